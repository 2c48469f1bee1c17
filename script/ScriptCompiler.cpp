#include "script/ScriptCompiler.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/ReaderStream.h"
#include "core/ValueType.h"
#include "script/CompileSpares.h"
#include "script/DeclarationBlock.h"
#include "script/IncludedTables.h"
#include "script/ScriptCompilerContext.h"
#include "script/ScriptKeywords.h"
#include "script/ScriptOpcodes.h"
#include "script/ScriptSearchPath.h"
#include "script/ScriptType.h"
#include "script/ScriptTypeSystem.h"
#include "script/SymbolTable.h"

void LogCompileError(int line, const char* message) { LogPrintf("Error in line %d: %s", line, message); }

int32 ParseScriptInteger(std::string_view text) {
  // Most constants are a few decimal digits; up to 18 cannot overflow the
  // 64 bits that strtoull reads into, so they give its result.
  if (!text.empty() && text.size() <= 18) {
    uint64_t value = 0;
    size_t i = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10 + uint64_t(text[i] - '0');
    if (i == text.size()) return int32(uint32(value));
  }
  // strtoull needs an ending NUL, which a view of the source has not.
  std::string terminated(text);
  size_t x = terminated.find_first_of("xX");
  if (x != std::string::npos) return int32(uint32(std::strtoull(terminated.c_str() + x + 1, nullptr, 16)));
  return int32(uint32(std::strtoull(terminated.c_str(), nullptr, 10)));
}

int32 ParseScriptFloatBits(std::string_view text) {
  // A view of the source goes on past the number ("1.5e-3" is the token
  // "1.5e"), so strtof reads a terminated copy.
  return std::bit_cast<int32>(std::strtof(std::string(text).c_str(), nullptr));
}

int TypeOfKeyword(int token) {
  if (token >= KW_VALUE_TYPE) return token - KW_VALUE_TYPE;
  if (token >= KW_CLASS_TYPE) return token;  // a class type is the class index + 0x10000, as its keyword
  return -1;
}

ScriptCodeCompiler::ScriptCodeCompiler(ReaderStream& stream, SymbolTable& table)
    : tokens(stream, [this](const char* message) { Error("%s", message); }), symbols(table) {}

void ScriptCodeCompiler::Error(const char* format, ...) {
  if (statementFailed) return;
  statementFailed = true;
  ++errorCount;
  char message[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(message, sizeof(message), format, args);
  va_end(args);
  CompileErrorCallback callback = GetCompileErrorCallback();
  (callback ? callback : &LogCompileError)(tokens.TokenLine(), message);
}

// --- emission ----------------------------------------------------------------

void ScriptCodeCompiler::EmitString(std::string_view text) {
  code.push_back(CMD_PUSH_CONST_STRING);
  size_t start = code.size();
  code.resize(start + size_t(StringConstantWords(int(text.size()))), 0);
  std::memcpy(code.data() + start, text.data(), text.size());
}

void ScriptCodeCompiler::PatchJump(int jumpIndex, int target) {
  code[size_t(jumpIndex) + 1] = target - (jumpIndex + 2);
}

void ScriptCodeCompiler::EmitJumpTo(int32 opcode, int target) { PatchJump(Emit(opcode, 0), target); }

void ScriptCodeCompiler::EmitTypeCall(int type, int index) {
  if (type >= VT_ENTITY_OF_CLASS) type = VT_ENTITY;
  Emit(CMD_FUNCLIB_CALL, int32((uint32(type) << 16) | (uint32(index) & 0xFFFF)));
}

int ScriptCodeCompiler::TypeWords(int type) const { return ScriptTypeWords(type); }

bool ScriptCodeCompiler::InStateFunction() const {
  return functionSymbol >= 0 && (symbols.GetSymbol(functionSymbol).functionFlags & SYMBOL_FUNCTION_STATE);
}

// --- scopes ------------------------------------------------------------------

void ScriptCodeCompiler::OpenScope() {
  symbols.EnterScope();
  scopeLocalWords.push_back(localWords);
}

// A release function receives a copy of the local's words; what it frees is
// its own business, and the words themselves go with the scope.
int ScriptCodeCompiler::ReleaseLocalsDeeperThan(int depth) {
  int released = 0;
  for (int i = symbols.GetSymbolCount() - 1; i >= 0; --i) {
    const ScriptSymbol& symbol = symbols.GetSymbol(i);
    if (symbol.scopeDepth <= depth) break;
    if (symbol.kind != SYMBOL_LOCAL) continue;
    ScriptType* type = GetScriptType(symbol.type);
    int release = type ? type->FindFunctionByKind(TYPE_FUNCTION_RELEASE) : -1;
    if (release < 0) continue;
    Emit(CMD_PUSH_CONST_INT, symbol.address);
    Emit(CMD_LOOKUP_PARAM, TypeWords(symbol.type));
    EmitTypeCall(symbol.type, release);
    ++released;
  }
  return released;
}

void ScriptCodeCompiler::CloseScope(bool pop) {
  int depth = symbols.GetScopeDepth();
  for (int i = symbols.GetSymbolCount() - 1; i >= 0 && symbols.GetSymbol(i).scopeDepth >= depth; --i)
    symbols.GetSymbol(i).scopeEnd = Here();
  ReleaseLocalsDeeperThan(depth - 1);
  int start = scopeLocalWords.empty() ? 0 : scopeLocalWords.back();
  if (!scopeLocalWords.empty()) scopeLocalWords.pop_back();
  if (pop && localWords > start) Emit(CMD_POP, localWords - start);
  if (pop) localWords = start;
  symbols.LeaveScope();
}

// --- the pass ----------------------------------------------------------------

bool ScriptCodeCompiler::Compile(CompiledCode& out) {
  symbols.ClearExternRefs();
  // A call of a function whose body comes later is -1, also when the
  // declarations come from an earlier pass.
  for (int i = 0; i < symbols.GetSymbolCount(); ++i)
    if (symbols.GetSymbol(i).type == VT_FUNCTION) symbols.GetSymbol(i).address = -1;
  tokens.SetLineTable(&lineTable, &code);
  CompileScriptLevel();
  FinishPass();
  out.errorCount = errorCount;
  out.stackSize = stackSize;
  out.code = std::move(code);
  out.lineTable = std::move(lineTable);
  if (errorCount > 0) {
    out.code.clear();
    out.lineTable.clear();
    return false;
  }
  return true;
}

void ScriptCodeCompiler::FinishPass() {
  Emit(CMD_EXIT);
  lineTable.push_back(Here());
  if (errorCount > 0) {
    LogPrintf("%d errors found", errorCount);
    return;
  }
  for (const GotoFixup& fixup : gotos) code[size_t(fixup.codeIndex)] = symbols.GetSymbol(fixup.symbol).address;
  for (const PendingExternRef& ref : externRefs) symbols.AddExternRef(ref.name.c_str(), ref.codeIndex);
}

void ScriptCodeCompiler::CompileScriptLevel() {
  while (errorCount == 0) {
    statementFailed = false;
    operandNames.clear();
    int token = tokens.Next();
    if (token == TOKEN_END) return;
    if (token == TOKEN_LINE_END) continue;
    if (token == KW_STACKSIZE) {
      CompileStackSize();
    } else if (token == KW_INCLUDE) {
      CompileInclude();
    } else if (token == KW_PERSIST || token == KW_CONST || token == KW_STATE || token == KW_SIGNAL ||
               TypeOfKeyword(token) >= 0) {
      std::string name;
      if (!ReadDeclarationHead(token, name)) {
        tokens.SkipLine();
        continue;
      }
      if (tokens.Next() == '(') {
        CompileFunction(name);
        continue;
      }
      // A script-level variable: declared by the first pass.
      tokens.SkipLine();
      continue;
    } else {
      Error("Illegal command outside function - did you forget a '{'? Compilation cancelled.");
      while (tokens.Next() != TOKEN_END) {
      }
      return;
    }
    if (statementFailed) tokens.SkipLine();
  }
}

// Modifiers, the type and the name (with '.' and a second word for a nested
// declaration); the first pass has reported what is wrong with them.
bool ScriptCodeCompiler::ReadDeclarationHead(int token, std::string& name) {
  while (token == KW_PERSIST || token == KW_CONST || token == KW_STATE || token == KW_SIGNAL) token = tokens.Next();
  if (TypeOfKeyword(token) < 0) return false;
  if (tokens.Next() != TOKEN_WORD) return false;
  name = tokens.Text();
  if (tokens.Next() == '.') {
    if (tokens.Next() != TOKEN_WORD) return false;
    (name += '.') += tokens.Text();
  } else {
    tokens.Back();
  }
  return true;
}

void ScriptCodeCompiler::CompileStackSize() {
  if (tokens.Next() != '=') return Error("'=' expected after 'stacksize'");
  if (tokens.Next() != TOKEN_NUMBER || tokens.Text().find('.') != std::string::npos)
    return Error("Integer expected after 'stacksize ='");
  int32 value = ParseScriptInteger(tokens.Text());
  if (value > 0) stackSize = value;
}

void ScriptCodeCompiler::CompileInclude() {
  if (tokens.Next() != TOKEN_WORD) return Error("Script-name expected after 'include'");
  std::string name(tokens.Text());
  SymbolTable* table = FindIncludedTable(name.c_str());
  FileSystem* fileSystem = FileSystem::Get();
  for (int i = 0; !table && fileSystem && i < GetScriptSearchPathCount(); ++i) {
    std::string folder = GetScriptSearchPath(i);
    // A folder given without its separator still names a folder.
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
    std::string path = folder + name + ".script";
    if (!fileSystem->Exists(path.c_str())) continue;
    ReaderStream* stream = fileSystem->OpenRead(path.c_str(), 0);
    if (!stream) continue;
    LogPrintf("(Including '%s')", path.c_str());
    table = CreateIncludedTable(name.c_str());
    ParseDeclarations(*stream, *table, GetExternsBlock(), nullptr);
    delete stream;
  }
  if (!table) return Error("Couldn't find include-file '%s' in search-paths", name.c_str());
  if (symbols.AddIncludedName(name.c_str())) symbols.AddIncludedTable(table);
}

void ScriptCodeCompiler::CompileFunction(const std::string& name) {
  int index = symbols.FindSymbol(std::string_view(name));
  if (index < 0 || symbols.GetSymbol(index).type != VT_FUNCTION) {
    Error("Declaration problem. Maybe you have a stray '{'? See previous error messages.");
    tokens.SkipLine();
    return;
  }
  int address = Here();
  symbols.GetSymbol(index).address = address;
  DeclarationBlock& block = GetCurrentScriptBlock();
  int methodIndex = symbols.GetSymbol(index).index;
  DeclaredMethod* method =
      methodIndex >= 0 && methodIndex < block.GetMethodCount() ? &block.GetMethod(methodIndex) : nullptr;
  if (method) method->codeAddress = address;
  functionSymbol = index;
  functionSignature = method ? &method->signature : nullptr;

  // Parameters: the last one ends just below the frame base.
  std::vector<FunctionParameter>& parameters = functionParameters;
  parameters.clear();
  auto fail = [&](const char* message) {
    Error("%s", message);
    tokens.SkipLine();
    functionSymbol = -1;
  };
  int token = tokens.Next();
  while (token != ')') {
    int type = TypeOfKeyword(token);
    if (type < 0) return fail("Type expected");
    if (tokens.Next() != TOKEN_WORD) return fail("Literal expected after type");
    parameters.push_back({std::string(tokens.Text()), type});
    token = tokens.Next();
    if (token == ',')
      token = tokens.Next();
    else if (token != ')')
      return fail("Missing ')'");
  }
  parameterWords = 0;
  for (const FunctionParameter& parameter : parameters) parameterWords += TypeWords(parameter.type);
  symbols.EnterScope();
  int offset = -parameterWords;
  for (const FunctionParameter& parameter : parameters) {
    int local = symbols.AddSymbol(std::string_view(parameter.name), {}, parameter.type, SYMBOL_LOCAL, offset);
    symbols.GetSymbol(local).scopeStart = address;
    offset += TypeWords(parameter.type);
  }

  SkipLineEnds();
  if (tokens.Next() != '{') {
    Error("Missing '{'");
    symbols.LeaveScope();
    functionSymbol = -1;
    return;
  }
  localWords = 0;
  scopeLocalWords.clear();
  loops.clear();
  OpenScope();
  bodyScopeDepth = symbols.GetScopeDepth();
  returnedAtTop = false;
  bool ended = false;
  while (!ended) {
    statementFailed = false;
    int next = tokens.Next();
    if (next == '}') {
      ended = true;
    } else if (next == TOKEN_END) {
      Error("Unexpected end of file");
      break;
    } else if (next != TOKEN_LINE_END) {
      tokens.Back();
      CompileStatement();
    }
  }
  statementFailed = false;
  int resultType = functionSignature ? functionSignature->resultType : VT_VOID;
  // Locals and parameters are handed to CMD_RETURN, not popped.
  for (int i = symbols.GetSymbolCount() - 1; i >= 0 && symbols.GetSymbol(i).scopeDepth >= 1; --i)
    symbols.GetSymbol(i).scopeEnd = Here();
  ReleaseLocalsDeeperThan(0);
  Emit(CMD_RETURN, parameterWords + localWords, TypeWords(resultType));
  scopeLocalWords.clear();
  symbols.LeaveScope();
  symbols.LeaveScope();
  if (ended && resultType != VT_VOID && !returnedAtTop) Error("Function must return a value");
  functionSymbol = -1;
  functionSignature = nullptr;
  localWords = 0;
}

// --- entry points ----------------------------------------------------------

CompiledCode::~CompiledCode() {
  KeepSpareList(SPARE_CODE_WORDS, code);
  KeepSpareList(SPARE_LINE_TABLE, lineTable);
}

bool CompileProgram(ReaderStream& stream, SymbolTable& symbols, CompiledCode& out) {
  stream.Seek(0);
  ScriptCodeCompiler compiler(stream, symbols);
  compiler.code = TakeSpareList(SPARE_CODE_WORDS);
  compiler.lineTable = TakeSpareList(SPARE_LINE_TABLE);
  // Code runs at about two words for five bytes of source: room for that up
  // front spares the copies of a long script's code as it grows.
  compiler.code.reserve(size_t(std::max(stream.GetSize(), 0)) / 2);
  return compiler.Compile(out);
}
