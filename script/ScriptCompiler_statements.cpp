// The statements of a function body: one per line, compound ones (if, while,
// for, blocks) with a statement of their own that may start on a later line.
#include <cfloat>

#include "core/ValueType.h"
#include "script/DeclarationBlock.h"
#include "script/ScriptCompilerContext.h"
#include "script/ScriptKeywords.h"
#include "script/ScriptOpcodes.h"
#include "script/ScriptType.h"
#include "script/SymbolTable.h"

namespace {

bool IsCompoundAssignment(int token) { return token >= KW_ADD_ASSIGN && token <= KW_DIV_ASSIGN; }

}  // namespace

void ScriptCodeCompiler::SkipLineEnds() {
  while (tokens.Next() == TOKEN_LINE_END) {
  }
  tokens.Back();
}

void ScriptCodeCompiler::CompileStatement() {
  statementFailed = false;
  if (nesting >= kMaxCompileNesting) {
    Error("Statements nested too deep (%d is maximum)", kMaxCompileNesting);
    tokens.SkipLine();
    return;
  }
  ++nesting;
  bool needsEnd = CompileStatementBody(tokens.Next());
  --nesting;
  if (statementFailed) {
    tokens.SkipLine();
    return;
  }
  if (!needsEnd) return;
  int next = tokens.Next();
  if (next == TOKEN_END || next == '}' || next == KW_ELSE || next == KW_ELSEIF) {
    tokens.Back();
  } else if (next != TOKEN_LINE_END) {
    Error("Unexpected token '%s'", std::string(tokens.Text()).c_str());
    tokens.SkipLine();
  }
}

// A statement that belongs to an if, else or loop: it handles its own line,
// so an error inside it is not the enclosing statement's.
static void CompileNestedStatement(ScriptCodeCompiler& compiler) {
  compiler.SkipLineEnds();
  compiler.CompileStatement();
  compiler.statementFailed = false;
}

// Returns whether the rest of the line is still to be checked.
bool ScriptCodeCompiler::CompileStatementBody(int token) {
  switch (token) {
    case TOKEN_LINE_END:
      return false;
    case TOKEN_END:
      Error("Unexpected end of file");
      return false;
    case '{':
      CompileBlock();
      return true;
    case KW_IF:
      CompileIf();
      return false;
    case KW_WHILE:
      CompileWhile();
      return false;
    case KW_FOR:
      CompileFor();
      return false;
    case KW_BREAK:
    case KW_CONTINUE:
      CompileBreakContinue(token == KW_BREAK);
      return true;
    case KW_RETURN:
      CompileReturn();
      return true;
    case KW_GOTO:
      CompileGoto();
      return true;
    case KW_SLEEP:
    case KW_SLEEPFRAME:
      CompileSleep(token == KW_SLEEPFRAME, false);
      return true;
    case KW_BREAKPOINT:
      Emit(CMD_BREAKPOINT);
      return true;
    case TOKEN_WORD:
    case KW_SELF:
    case KW_PARENT:
    case KW_ROOT:
      tokens.Back();
      CompileExpressionStatement();
      return true;
    default:
      break;
  }
  if (token == KW_PERSIST || token == KW_CONST || TypeOfKeyword(token) >= 0) {
    CompileLocalDeclaration(token, false);
    return true;
  }
  Error("Unexpected token '%s'", std::string(tokens.Text()).c_str());
  return false;
}

void ScriptCodeCompiler::CompileBlock() {
  OpenScope();
  for (;;) {
    statementFailed = false;
    int token = tokens.Next();
    if (token == '}') break;
    if (token == TOKEN_END) {
      Error("Missing '}'");
      tokens.Back();
      break;
    }
    if (token == TOKEN_LINE_END) continue;
    tokens.Back();
    CompileStatement();
  }
  bool failed = statementFailed;
  statementFailed = false;
  CloseScope(true);
  statementFailed = failed;
}

void ScriptCodeCompiler::CompileLocalDeclaration(int token, bool inForHeader) {
  bool modified = false;
  while (token == KW_PERSIST || token == KW_CONST) {
    modified = true;
    token = tokens.Next();
  }
  int type = TypeOfKeyword(token);
  if (type < 0) return Error("Type expected");
  if (tokens.Next() != TOKEN_WORD) return Error("Literal expected");
  std::string name(tokens.Text());
  if (tokens.Next() == '(') return Error("Nested functions are not allowed");
  tokens.Back();
  // The local is declared all the same.
  if (modified) Error("Illegal type modifier on local/dynamic variable");
  int existing = symbols.FindSymbol(std::string_view(name));
  if (existing >= 0 && symbols.GetSymbol(existing).scopeDepth == symbols.GetScopeDepth())
    Error("Identifier is already declared");

  int scopeStart = Here();
  int words = TypeWords(type);
  ScriptType* scriptType = GetScriptType(type);
  int initialiser = scriptType ? scriptType->FindFunctionByKind(TYPE_FUNCTION_INITIALISER) : -1;
  if (initialiser >= 0) {
    Emit(CMD_POP, -words);
    EmitTypeCall(type, initialiser);
  }
  if (tokens.Next() == '=') {
    Operand value = CompileConditional();
    MakeValue(value);
    if (!Failed() && !CanConvert(value.type, type))
      Error("Type mismatch in assignment (%s = %s)", TypeName(type), TypeName(value.type));
    Convert(value.type, type);
    if (initialiser >= 0) {
      int assign = scriptType->FindOperator("=", type);
      if (assign >= 0) EmitTypeCall(type, assign);
    }
  } else {
    tokens.Back();
    if (initialiser < 0) Emit(CMD_POP, -words);
  }
  (void)inForHeader;
  int local = symbols.AddSymbol(std::string_view(name), {}, type, SYMBOL_LOCAL, localWords);
  symbols.GetSymbol(local).scopeStart = scopeStart;
  localWords += words;
}

void ScriptCodeCompiler::CompileCondition() {
  if (tokens.Next() != '(') return Error("Missing '('");
  int type = CompileValue();
  if (Failed()) return;
  if (tokens.Next() != ')') return Error("Missing ')'");
  if (type != VT_BOOL && type != VT_INT && !IsEntityValueType(type))
    Error("Wrong type between '()'. Boolean, int or ref expected.");
}

void ScriptCodeCompiler::CompileIf() {
  if (nesting >= kMaxCompileNesting) return Error("Statements nested too deep (%d is maximum)", kMaxCompileNesting);
  ++nesting;
  OpenScope();
  CompileCondition();
  if (!Failed()) {
    int skipThen = Emit(CMD_JUMPIFNOT, 0);
    CompileNestedStatement(*this);
    SkipLineEnds();
    int token = tokens.Next();
    if (token == KW_ELSE || token == KW_ELSEIF) {
      int skipElse = Emit(CMD_JUMP, 0);
      PatchJump(skipThen, Here());
      if (token == KW_ELSE) {
        CompileNestedStatement(*this);
      } else {
        CompileIf();
        if (statementFailed) tokens.SkipLine();
        statementFailed = false;
      }
      PatchJump(skipElse, Here());
    } else {
      tokens.Back();
      PatchJump(skipThen, Here());
    }
  }
  bool failed = statementFailed;
  statementFailed = false;
  CloseScope(true);
  statementFailed = failed;
  --nesting;
}

void ScriptCodeCompiler::CompileWhile() {
  int start = Here();
  CompileCondition();
  if (Failed()) return;
  int exit = Emit(CMD_JUMPIFNOT, 0);
  loops.push_back({symbols.GetScopeDepth(), localWords, {}, {}});
  CompileNestedStatement(*this);
  EmitJumpTo(CMD_JUMP, start);
  PatchJump(exit, Here());
  LoopFixups loop = std::move(loops.back());
  loops.pop_back();
  for (int jump : loop.breaks) PatchJump(jump, Here());
  for (int jump : loop.continues) PatchJump(jump, start);
}

// The step is compiled where it stands, taken out of the code and emitted
// again after the body; a continue jumps to the condition and skips it.
void ScriptCodeCompiler::CompileFor() {
  OpenScope();
  auto finish = [&] {
    bool failed = statementFailed;
    statementFailed = false;
    CloseScope(true);
    statementFailed = failed;
  };
  if (tokens.Next() != '(') return Error("Missing '('"), finish();
  int token = tokens.Next();
  if (TypeOfKeyword(token) >= 0) {
    CompileLocalDeclaration(token, true);
  } else if (token != ';') {
    tokens.Back();
    CompileExpressionStatement();
  } else {
    tokens.Back();
  }
  if (Failed()) return finish();
  if (tokens.Next() != ';') return Error("Missing ';'"), finish();
  int condition = Here();
  int type = CompileValue();
  if (Failed()) return finish();
  if (type != VT_BOOL && type != VT_INT && !IsEntityValueType(type))
    return Error("Wrong type between '()'. Boolean, int or ref expected."), finish();
  if (tokens.Next() != ';') return Error("Missing ';'"), finish();
  int exit = Emit(CMD_JUMPIFNOT, 0);

  int stepStart = Here();
  size_t refsBefore = externRefs.size();
  CompileExpressionStatement();
  if (Failed()) return finish();
  if (tokens.Next() != ')') return Error("Missing ')'"), finish();
  std::vector<int32> step(code.begin() + stepStart, code.end());
  code.resize(size_t(stepStart));
  std::vector<PendingExternRef> stepRefs(externRefs.begin() + long(refsBefore), externRefs.end());
  externRefs.resize(refsBefore);

  loops.push_back({symbols.GetScopeDepth(), localWords, {}, {}});
  CompileNestedStatement(*this);
  int stepAt = Here();
  code.insert(code.end(), step.begin(), step.end());
  for (PendingExternRef& ref : stepRefs) {
    ref.codeIndex += stepAt - stepStart;
    externRefs.push_back(ref);
  }
  EmitJumpTo(CMD_JUMP, condition);
  PatchJump(exit, Here());
  LoopFixups loop = std::move(loops.back());
  loops.pop_back();
  for (int jump : loop.breaks) PatchJump(jump, Here());
  for (int jump : loop.continues) PatchJump(jump, condition);
  finish();
}

void ScriptCodeCompiler::CompileBreakContinue(bool isBreak) {
  if (loops.empty()) return Error(isBreak ? "'Break' found outside loop" : "'Continue' found outside loop");
  LoopFixups& loop = loops.back();
  ReleaseLocalsDeeperThan(loop.scopeDepth);
  if (localWords > loop.localWords) Emit(CMD_POP, localWords - loop.localWords);
  int jump = Emit(CMD_JUMP, 0);
  (isBreak ? loop.breaks : loop.continues).push_back(jump);
}

void ScriptCodeCompiler::CompileReturn() {
  if (functionSymbol < 0) return Error("Illegal return outside function");
  int resultType = functionSignature ? functionSignature->resultType : VT_VOID;
  int next = tokens.Next();
  tokens.Back();
  bool hasValue = next != TOKEN_LINE_END && next != TOKEN_END && next != '}';
  if (resultType != VT_VOID) {
    if (!hasValue) return Error("Return type is inconsistent with declaration");
    int type = CompileValue();
    if (Failed()) return;
    if (!CanConvert(type, resultType)) return Error("Return type is inconsistent with declaration");
    Convert(type, resultType);
  } else if (hasValue) {
    return Error("Return type is inconsistent with declaration");
  }
  if (symbols.GetScopeDepth() == bodyScopeDepth) returnedAtTop = true;
  ReleaseLocalsDeeperThan(0);
  Emit(CMD_RETURN, parameterWords + localWords, TypeWords(resultType));
}

void ScriptCodeCompiler::CompileGoto() {
  if (functionSymbol < 0) return Error("Illegal goto outside function");
  int target = tokens.Next() == TOKEN_WORD ? symbols.FindSymbol(tokens.Text()) : -1;
  if (target < 0 || symbols.GetSymbol(target).type != VT_FUNCTION) return Error("Can't goto non-local function");
  const ScriptSymbol& state = symbols.GetSymbol(target);
  if (!(state.functionFlags & SYMBOL_FUNCTION_STATE)) return Error("Can't goto non-state function");
  DeclarationBlock& block = GetCurrentScriptBlock();
  Signature none;
  const Signature& signature =
      state.index >= 0 && state.index < block.GetMethodCount() ? block.GetMethod(state.index).signature : none;

  std::vector<int> types;
  if (tokens.Next() == '(') {
    if (tokens.Next() != ')') {
      tokens.Back();
      for (;;) {
        int type = CompileValue();
        if (Failed()) return;
        types.push_back(type);
        if (int(types.size()) > Signature::MaxArguments) return Error("Too many parameters");
        int token = tokens.Next();
        if (token == ')') break;
        if (token != ',') return Error("Missing ')'");
      }
    }
  } else {
    tokens.Back();
  }
  if (int(types.size()) != signature.argumentCount)
    return Error("Wrong number of parameters (%d expected, %d given)", signature.argumentCount, int(types.size()));
  for (size_t i = 0; i < types.size(); ++i)
    if (types[i] != signature.argumentTypes[i])
      return Error("Invalid type on parameter %d (%d expected, %d given)", int(i) + 1, signature.argumentTypes[i],
                   types[i]);
  int at;
  if (InStateFunction()) {
    at = Emit(CMD_GOTO, -1);
  } else {
    Emit(CMD_PUSH_SELF);
    at = Emit(CMD_EXTERNAL_GOTO, -1, signature.argumentWords);
  }
  gotos.push_back({at + 1, target});
}

// As a statement the time slept, pushed when the node wakes, is dropped; as
// a value it is the expression's float.
void ScriptCodeCompiler::CompileSleep(bool sleepFrame, bool asValue) {
  if (functionSymbol < 0)
    return Error(sleepFrame ? "Illegal sleepframe outside function" : "Illegal sleep outside function");
  if (!InStateFunction())
    return Error(sleepFrame ? "Illegal sleepframe in non-state function" : "Illegal sleep in non-state function");
  if (sleepFrame) {
    Emit(CMD_SLEEPFRAME);
  } else {
    int next = tokens.Next();
    tokens.Back();
    if (next == TOKEN_NUMBER || next == TOKEN_WORD) {
      Operand seconds = asValue ? CompileUnary() : CompileBinary(0);
      MakeValue(seconds);
      if (Failed()) return;
      if (seconds.type != VT_FLOAT) return Error("Expression after 'sleep' doesn't evaluate to a float");
    } else {
      // Until the node is woken.
      Emit(CMD_PUSH_CONST_FLOAT, std::bit_cast<int32>(FLT_MAX));
    }
    Emit(CMD_SLEEP);
  }
  if (!asValue) Emit(CMD_POP, 1);
}

void ScriptCodeCompiler::CompileExpressionStatement() {
  Operand target = CompileBinary(0);
  if (Failed()) return;
  int token = tokens.Next();
  if (token != '=' && !IsCompoundAssignment(token)) {
    tokens.Back();
    if (target.function != FUNCTION_NONE) return MakeValue(target);  // reports the missing call
    // What the expression left on the stack goes.
    int words = 0;
    switch (target.kind) {
      case LVALUE_NONE:
        words = target.type == VT_VOID ? 0 : OperandWords(target);
        break;
      case LVALUE_VARIABLE:
      case LVALUE_LOCAL:
        words = 1;
        break;
      case LVALUE_PROPERTY:
      case LVALUE_EXTERNAL:
        words = 2;
        break;
      case LVALUE_CONSTANT:
        break;
    }
    if (words > 0) Emit(CMD_POP, words);
    return;
  }
  // The operator's first character (the '+' of "+="), kept past the value's tokens.
  const char op[2] = {tokens.Text()[0], '\0'};
  if (target.kind == LVALUE_CONSTANT) return Error("Left side of '=' is const");
  if (target.kind == LVALUE_NONE) return Error("Left side of '=' must be l-value");
  int valueType;
  if (token == '=') {
    Operand value = CompileConditional();
    MakeValue(value);
    valueType = value.type;
  } else {
    bool twoWords = target.kind == LVALUE_PROPERTY || target.kind == LVALUE_EXTERNAL;
    Emit(CMD_DUPLICATE, twoWords ? 2 : 1);
    Operand current = target;
    MakeValue(current);
    Operand value = CompileConditional();
    MakeValue(value);
    if (Failed()) return;
    valueType = ResolveOperator(target.type, op, value.type);
  }
  if (Failed()) return;
  if (!CanConvert(valueType, target.type))
    return Error("Type mismatch in assignment (%s = %s)", TypeName(target.type), TypeName(valueType));
  Convert(valueType, target.type);
  Store(target);
}
