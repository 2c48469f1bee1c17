// The declaration pass: variables, constants and function signatures of one
// script, with function bodies skipped by counting braces.
#include <cstdarg>
#include <cstdio>

#include "core/Log.h"
#include "core/ValueType.h"
#include "script/DeclarationBlock.h"
#include "script/ScriptCompiler.h"
#include "script/ScriptCompilerContext.h"
#include "script/ScriptKeywords.h"
#include "script/ScriptType.h"
#include "script/SymbolTable.h"

namespace {

// Elements of one array, so that its words stay far inside an int.
constexpr int kMaxArrayLength = 1000000;

// Parses one script's declarations, one statement at a time. Each statement either ends cleanly or
// raises one error, and that error makes Run skip the rest of its line. Functions, variables and
// constants go into the symbol table, and persistent variables and functions also go into the
// declaration block.
class DeclarationParser {
 public:
  // The token reader's own errors go through Error with "%s", so a '%' in its message is printed
  // as it stands.
  DeclarationParser(ReaderStream& stream, SymbolTable& table, DeclarationBlock& declarations)
      : tokens(stream, [this](const char* message) { Error("%s", message); }), symbols(table), block(declarations) {}

  bool Run();
  // Words taken by the script-level variables, both plain and persistent, with arrays counted
  // whole; constants take none.
  int GetVariableWords() const { return variableWords; }

 private:
  // Only the first error of a statement is logged and counted; later ones are dropped until Run
  // clears failed.
  void Error(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void ParseDeclaration(int token);
  void ParseFunction(const std::string& name, int resultType, bool persist, bool isConst, bool isState, bool isSignal,
                     int enclosing);
  void ParseVariable(const std::string& name, int type, bool persist, bool isConst, bool isState, bool isSignal);

  ScriptTokens tokens;
  SymbolTable& symbols;
  DeclarationBlock& block;
  // The parameter types of the function being declared; a member so that
  // the list keeps its room from one function to the next.
  std::vector<int> parameterTypes;
  // Running address: each plain or persistent variable gets the current value as its address, then
  // the value grows by the variable's words.
  int variableWords = 0;
  int errors = 0;
  bool failed = false;  // an error on this line was reported
};

void DeclarationParser::Error(const char* format, ...) {
  if (failed) return;
  failed = true;
  ++errors;
  char message[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(message, sizeof(message), format, args);
  va_end(args);
  LogPrintf("Declaration error in line %d: %s", tokens.TokenLine(), message);
}

// Clears the symbol table first, so a second run starts from nothing. Succeeds only when no
// statement reported an error.
bool DeclarationParser::Run() {
  symbols.Clear();
  for (;;) {
    failed = false;
    int token = tokens.Next();
    if (token == TOKEN_END) break;
    if (token == TOKEN_LINE_END) continue;
    if (token == KW_STACKSIZE || token == KW_INCLUDE) {
      tokens.SkipLine();
      continue;
    }
    if (token == KW_PERSIST || token == KW_CONST || token == KW_STATE || token == KW_SIGNAL ||
        TypeOfKeyword(token) >= 0) {
      ParseDeclaration(token);
    } else {
      Error("Unexpected token '%s'", std::string(tokens.Text()).c_str());
    }
    // After an error the rest of the line is dropped, so parsing starts again on the next line.
    if (failed) tokens.SkipLine();
  }
  return errors == 0;
}

// Modifiers are taken only in the order persist, const, state, signal. A modifier out of that
// order reaches TypeOfKeyword as the type, and fails with "Type expected" unless it is a type
// keyword.
void DeclarationParser::ParseDeclaration(int token) {
  bool persist = false, isConst = false, isState = false, isSignal = false;
  if (token == KW_PERSIST) persist = true, token = tokens.Next();
  if (token == KW_CONST) isConst = true, token = tokens.Next();
  if (token == KW_STATE) isState = true, token = tokens.Next();
  if (token == KW_SIGNAL) isSignal = true, token = tokens.Next();
  if (isState && isSignal) return Error("State function can't receive signals");
  int type = TypeOfKeyword(token);
  if (type < 0) return Error("Type expected");
  if (tokens.Next() != TOKEN_WORD) return Error("literal expected");
  std::string name(tokens.Text());
  int enclosing = -1;
  // "outer.inner" declares a function nested in the already declared function outer, and the
  // symbol is named with the dot.
  if (tokens.Next() == '.') {
    if (tokens.Next() != TOKEN_WORD) return Error("Literal expected after '.'");
    enclosing = symbols.FindSymbol(name.c_str());
    if (enclosing < 0) return Error("Nested declaration on unknown function '%s'", name.c_str());
    if (symbols.GetSymbol(enclosing).type != VT_FUNCTION)
      return Error("Nested declaration on non-function '%s'", name.c_str());
    (name += '.') += tokens.Text();
  } else {
    // The token was not '.', so it is put back for the '(' test below.
    tokens.Back();
  }
  // A '(' after the name makes a function; anything else is put back and the declaration is read
  // as a variable.
  if (tokens.Next() == '(') return ParseFunction(name, type, persist, isConst, isState, isSignal, enclosing);
  tokens.Back();
  ParseVariable(name, type, persist, isConst, isState, isSignal);
}

// Records the method and its symbol before reading the parameters. A nested function's symbol
// stores the enclosing symbol's index where others store SYMBOL_VARIABLE, and its parameters are
// never added to the method's signature.
void DeclarationParser::ParseFunction(const std::string& name, int resultType, bool persist, bool isConst, bool isState,
                                      bool isSignal, int enclosing) {
  bool nested = enclosing >= 0;
  // Reported, and the body still skipped, so that the next lines parse.
  if (!nested && symbols.FindSymbol(std::string_view(name)) >= 0) Error("Function-name is already used");
  // Like the duplicate name, this is only reported: the method is still recorded and its body
  // skimmed.
  if (persist || isConst) Error("Illegal type modifier on function");
  uint32 flags = SYMBOL_FUNCTION_BASE_FLAGS;
  if (isSignal) flags |= SYMBOL_FUNCTION_SIGNAL;
  if (isState) flags |= SYMBOL_FUNCTION_STATE;
  if (nested) flags |= SYMBOL_FUNCTION_NESTED;
  int method = block.AppendMethod(name.c_str(), resultType);
  block.GetMethod(method).isState = isState;
  block.GetMethod(method).flags = flags;
  int symbol = symbols.AddSymbol(std::string_view(name), {}, VT_FUNCTION, nested ? enclosing : SYMBOL_VARIABLE, -1);
  symbols.GetSymbol(symbol).functionFlags = flags;
  // The symbol keeps the method's index, which links the name to its entry in the block.
  symbols.GetSymbol(symbol).index = method;

  std::vector<int>& parameters = parameterTypes;
  parameters.clear();
  int token = tokens.Next();
  // Reads "type name" pairs separated by commas. For example, "(int a, float b)" leaves the types
  // int, float; "()" leaves none.
  while (token != ')') {
    int type = TypeOfKeyword(token);
    if (type < 0) return Error("Type expected");
    if (tokens.Next() != TOKEN_WORD) return Error("Literal expected after type");
    parameters.push_back(type);
    if (!nested && !block.GetMethod(method).signature.AddArgument(type)) return Error("Too many parameters");
    token = tokens.Next();
    if (token == ',')
      token = tokens.Next();
    else if (token != ')')
      return Error("Missing ')'");
  }
  // A signal function must return void and take exactly three parameters, convertible to entity,
  // entity and float in that order.
  if (isSignal) {
    if (resultType != VT_VOID) {
      Error("Signal function must return void");
    } else if (parameters.size() != 3 || !CanConvert(parameters[0], VT_ENTITY) ||
               !CanConvert(parameters[1], VT_ENTITY) || !CanConvert(parameters[2], VT_FLOAT)) {
      Error("Signal function must take three parameters (entity caller, entity activator, float value)");
    }
  }
  // Blank lines are skipped, so the '{' may stand on a later line.
  while (tokens.Next() == TOKEN_LINE_END) {
  }
  if (tokens.Kind() != '{') return Error("Missing '{'");
  int openLine = tokens.TokenLine();
  // The body is compiled by the code pass; here only its braces count.
  tokens.SetSkimming(true);
  // Depth starts at 1 for the opening brace. For "{ { } }" after it, depth goes 2, 1, 0, and the
  // loop stops after the last '}'.
  for (int depth = 1; depth > 0;) {
    token = tokens.NextInBlock();
    if (token == '{') ++depth;
    if (token == '}') --depth;
    // Skimming is switched off before the error, and failed is cleared so that a missing '}' is
    // always reported.
    if (token == TOKEN_END) {
      tokens.SetSkimming(false);
      failed = false;  // the earlier error of this declaration must not hide this one
      return Error("'{' on line %d did not have matching '}'", openLine);
    }
  }
  tokens.SetSkimming(false);
}

// A persistent variable becomes a property plus an addressed symbol. A constant keeps its number's
// text and takes no words. A plain variable only gets an addressed symbol.
void DeclarationParser::ParseVariable(const std::string& name, int type, bool persist, bool isConst, bool isState,
                                      bool isSignal) {
  if (symbols.FindSymbol(std::string_view(name)) >= 0) return Error("Identifier is already declared");
  if (isState || isSignal) return Error("State or signal must be function");
  int words = ScriptTypeWords(type);
  int property = -1;
  int symbol;
  if (persist) {
    property = block.AppendProperty(name.c_str(), type);
    symbol = symbols.AddSymbol(std::string_view(name), {}, type, SYMBOL_PERSISTENT, variableWords);
    symbols.GetSymbol(symbol).index = property;
    variableWords += words;
  } else if (isConst) {
    if (tokens.Next() != '=') return Error("'=' expected after declaration");
    if (tokens.Next() != TOKEN_NUMBER) return Error("Only numeric const values are allowed (for now)");
    symbol = symbols.AddSymbol(std::string_view(name), tokens.Text(), type, SYMBOL_CONSTANT, kSymbolOwnIndexAddress);
  } else {
    symbol = symbols.AddSymbol(std::string_view(name), {}, type, SYMBOL_VARIABLE, variableWords);
    variableWords += words;
  }
  int token = tokens.Next();
  if (token == '[') {
    if (persist || isConst) return Error("Illegal type modifier on array");
    // A number holding '.' is a float literal and is rejected as a length.
    if (tokens.Next() != TOKEN_NUMBER || tokens.Text().find('.') != std::string::npos)
      return Error("Integer expected between []");
    int32 length = ParseScriptInteger(tokens.Text());
    if (length < 1) return Error("Array-size must be >= 1");
    // The limit keeps length times element words well inside an int.
    if (length > kMaxArrayLength) return Error("Array-size must be <= %d", kMaxArrayLength);
    if (tokens.Next() != ']') return Error("Missing ']'");
    ScriptSymbol& array = symbols.GetSymbol(symbol);
    array.type = VT_ARRAY;
    array.elementType = type;
    array.arrayLength = length;
    // One element was already counted above. For example, with one word per element, "a[10]" adds
    // 9 more words, giving 10 in all.
    variableWords += (length - 1) * words;
    token = tokens.Next();
  }
  if (token == '=') return Error("Static assignment not implemented");
  // Only persistent variables may carry a format. The raw text up to '>' becomes the property's
  // format.
  if (token == '<') {
    if (!persist) return Error("Format specification ('<') on non-property");
    std::string format;
    if (!tokens.ReadRawUntil('>', format)) return Error("Missing '>'");
    block.GetProperty(property).format = format;
    return;
  }
  // The token is not part of the declaration, so it is put back for Run to read.
  tokens.Back();
}

}  // namespace

// Rewinds the stream so the pass always reads from the start. The variable words are written even
// when the pass fails.
bool ParseDeclarations(ReaderStream& stream, SymbolTable& symbols, DeclarationBlock& block, int* variableWords) {
  stream.Seek(0);
  DeclarationParser parser(stream, symbols, block);
  bool ok = parser.Run();
  if (variableWords) *variableWords = parser.GetVariableWords();
  return ok;
}
