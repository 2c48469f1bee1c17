#pragma once
// The code pass's working state and its operations, shared by the compiler's
// files: ScriptCompiler.cpp (the pass, function definitions, scopes),
// ScriptCompiler_statements.cpp, ScriptCompiler_expressions.cpp (operator
// levels, primaries, conversions) and ScriptCompiler_members.cpp (member
// access, calls, indexing, increments). Not for use outside the compiler.
//
// An expression compiles to an Operand: what it left on the stack so far
// (LvalueKind) and its type. A value is made from it (MakeValue) only where
// the value is needed, so that the same operand can still be a store target.
//
// Error handling: the first error of a statement is reported and counted;
// the operations check Failed() and return early, the statement's rest of
// line is skipped, and the next statement reports again.
#include <cstdarg>
#include <string>
#include <vector>

#include "core/Types.h"
#include "script/ScriptCompiler.h"
#include "script/ScriptTokens.h"
#include "script/Signature.h"

class SymbolTable;
class DeclarationBlock;
class ScriptType;
struct ScriptSymbol;

enum LvalueKind {
  LVALUE_NONE = 0,      // a value on the stack (or nothing, for void)
  LVALUE_VARIABLE = 1,  // a script variable: its address pushed
  LVALUE_PROPERTY = 2,  // entity and property id pushed
  LVALUE_LOCAL = 3,     // a parameter or local: its frame offset pushed
  LVALUE_CONSTANT = 4,  // nothing pushed yet
  LVALUE_EXTERNAL = 5,  // a variable of another script: entity and address pushed
};

enum FunctionSource {
  FUNCTION_NONE = 0,
  FUNCTION_LOCAL,     // of this script: the symbol index
  FUNCTION_GLOBAL,    // a global function: its id
  FUNCTION_EXTERNAL,  // of an included script: the symbol in that table
  FUNCTION_CLASS,     // a class method: its id, the entity pushed
};

struct Operand {
  int type = 0;
  LvalueKind kind = LVALUE_NONE;
  int32 constantBits = 0;  // LVALUE_CONSTANT
  int arrayLength = 0;     // an array: its length and element type
  int elementType = 0;
  int classIndex = -1;  // a class name used as a value
  FunctionSource function = FUNCTION_NONE;
  int functionIndex = -1;
  int functionClass = -1;  // FUNCTION_CLASS: the class index of the declaration block
  const SymbolTable* externTable = nullptr;
  // A function: its name (as written) in the compiler's operandNames, for
  // messages and external references. An index keeps the operand a plain
  // value: operands are returned and passed by value at every level.
  int nameIndex = -1;
};

struct LoopFixups {
  int scopeDepth = 0;       // the symbol scope depth outside the loop's body
  int localWords = 0;       // local words when the loop began
  std::vector<int> breaks;  // operand words of CMD_JUMP to patch
  std::vector<int> continues;
};

struct GotoFixup {
  int codeIndex = 0;
  int symbol = 0;
};

struct PendingExternRef {
  std::string name;
  int codeIndex = 0;
};

class ScriptCodeCompiler {
 public:
  ScriptCodeCompiler(ReaderStream& stream, SymbolTable& symbols);
  bool Compile(CompiledCode& out);

  // --- shared by the compiler's files ---
  void Error(const char* format, ...) __attribute__((format(printf, 2, 3)));
  bool Failed() const { return statementFailed; }

  // Code emission; each returns the index of the opcode word. Inline, and
  // word by word: a range insert of a short list costs several times a push.
  int Emit(int32 opcode) {
    code.push_back(opcode);
    return Here() - 1;
  }
  int Emit(int32 opcode, int32 a) {
    code.push_back(opcode);
    code.push_back(a);
    return Here() - 2;
  }
  int Emit(int32 opcode, int32 a, int32 b) {
    code.push_back(opcode);
    code.push_back(a);
    code.push_back(b);
    return Here() - 3;
  }
  int Emit(int32 opcode, int32 a, int32 b, int32 c) {
    code.push_back(opcode);
    code.push_back(a);
    code.push_back(b);
    code.push_back(c);
    return Here() - 4;
  }
  void EmitString(std::string_view text);
  int Here() const { return int(code.size()); }
  // Makes the jump whose opcode is at jumpIndex land on target.
  void PatchJump(int jumpIndex, int target);
  void EmitJumpTo(int32 opcode, int target);
  void EmitTypeCall(int type, int index);

  // Statements (ScriptCompiler_statements.cpp).
  void CompileStatement();
  bool CompileStatementBody(int token);
  void CompileBlock();
  void CompileLocalDeclaration(int token, bool inForHeader);
  void CompileIf();
  void CompileWhile();
  void CompileFor();
  void CompileBreakContinue(bool isBreak);
  void CompileReturn();
  void CompileGoto();
  void CompileSleep(bool sleepFrame, bool asValue);
  void CompileCondition();
  void CompileExpressionStatement();
  void SkipLineEnds();

  // Expressions (ScriptCompiler_expressions.cpp).
  Operand CompileAssignmentLevel();
  Operand CompileConditional();
  Operand CompileBinary(int level);
  Operand CompileUnary();
  Operand CompilePrimary();
  Operand CompileIdentifier(std::string_view name);
  Operand CompileTuple();
  void MakeValue(Operand& operand);
  // Words of the operand's value (an array: all its elements).
  int OperandWords(const Operand& operand) const;
  void Store(const Operand& target);
  // Emits the conversion of a value of type from to type to (nothing when
  // they are equal, class types counting as entity).
  void Convert(int from, int to);
  // Emits the operator and returns its result type; -1 after an error.
  int ResolveOperator(int left, const char* op, int right);
  // owner->FindOperator(op, operand) through operatorChoices; left is the
  // type owner stands for.
  int FindOperatorChoice(const ScriptType& owner, int left, const char* op, int operand);
  int ResolveUnaryOperator(int type, const char* op);
  // A value of the expression, loaded; its type (void after an error).
  int CompileValue();

  // Members, calls, indexing (ScriptCompiler_members.cpp).
  // The postfix operators after a primary, applied to operand in place.
  void CompilePostfix(Operand& operand);
  Operand CompileMember(Operand object);
  Operand CompileCall(Operand function);
  Operand CompileIndex(Operand operand);
  Operand CompileIncrement(Operand operand, bool increment);
  // Arguments after '(' up to ')', converted to the signature's types.
  bool CompileArguments(const Signature& signature, int* classArgument);
  const Signature* SignatureOf(const Operand& function) const;

  // Scopes (ScriptCompiler.cpp).
  void OpenScope();
  // Releases and (unless handing the count to CMD_RETURN) pops the scope's
  // locals, then leaves it.
  void CloseScope(bool pop);
  // Emits the release calls of the locals deeper than depth; returns their words.
  int ReleaseLocalsDeeperThan(int depth);
  int TypeWords(int type) const;
  bool InStateFunction() const;
  void AddExternRef(const std::string& name, int codeIndex) { externRefs.push_back({name, codeIndex}); }
  // Makes operand a function operand named name.
  void NameFunctionOperand(Operand& operand, std::string_view name) {
    operandNames.emplace_back(name);
    operand.nameIndex = int(operandNames.size()) - 1;
  }
  const std::string& FunctionOperandName(const Operand& operand) const {
    return operandNames[size_t(operand.nameIndex)];
  }

  ScriptTokens tokens;
  SymbolTable& symbols;
  std::vector<int32> code;
  std::vector<int32> lineTable;
  int stackSize = 256;
  int errorCount = 0;
  bool statementFailed = false;
  int nesting = 0;            // statements within statements, against kMaxCompileNesting
  int expressionNesting = 0;  // unary levels and parentheses, against the same

  // The function being compiled (none at script level).
  int functionSymbol = -1;
  const Signature* functionSignature = nullptr;
  int parameterWords = 0;
  int localWords = 0;
  int bodyScopeDepth = 0;
  bool returnedAtTop = false;
  std::vector<int> scopeLocalWords;  // local words at each open scope's start
  std::vector<LoopFixups> loops;
  std::vector<GotoFixup> gotos;
  std::vector<PendingExternRef> externRefs;
  // The parameters of the function being defined; a member so that their
  // list keeps its room from one function to the next.
  struct FunctionParameter {
    std::string name;
    int type;
  };
  std::vector<FunctionParameter> functionParameters;
  // Names of the function operands of the current script-level item.
  std::vector<std::string> operandNames;

  // The operator functions found by ResolveOperator in this pass, by left
  // type, operator text and right type: the type system does not change
  // while a script compiles, and most expressions repeat a few pairs. A
  // direct-mapped table: a new pair takes the place of an old one.
  struct OperatorChoice {
    int left = -1;
    uint32 op = 0;  // the text's bytes, first in the low byte (at most three)
    int right = 0;
    int index = -1;
  };
  static constexpr int kOperatorChoices = 64;
  OperatorChoice operatorChoices[kOperatorChoices];

 private:
  void CompileScriptLevel();
  void CompileInclude();
  void CompileStackSize();
  void CompileFunction(const std::string& name);
  bool ReadDeclarationHead(int token, std::string& name);
  void FinishPass();
};

// Reads an integer text as the compiler does: hexadecimal digits after an
// 'x', else decimal; the value wraps to 32 bits.
int32 ParseScriptInteger(std::string_view text);
// The bits of a float text.
int32 ParseScriptFloatBits(std::string_view text);
// The type id of a type-name keyword, or -1.
int TypeOfKeyword(int token);
