// Expressions: the operator levels from the conditional down to the unary
// operators, primaries and tuples, and how a value is made from an operand,
// stored into one and converted.
#include <cstring>

#include "core/ScriptFunction.h"
#include "core/ValueType.h"
#include "script/DeclarationBlock.h"
#include "script/ScriptCompilerContext.h"
#include "script/ScriptKeywords.h"
#include "script/ScriptOpcodes.h"
#include "script/ScriptType.h"
#include "script/SymbolTable.h"

namespace {

// The binary levels, loosest first; the unary operators come after the last.
constexpr int kBinaryLevels = 6;

// The binding level of a binary operator, 0 the loosest; -1 for any other token.
int BinaryLevelOf(int token) {
  // Levels run from 0, the loosest, to 5, the tightest. For example, in "a + b * c" the '+' is
  // level 4, so its right side is compiled with CompileBinary(5), which takes "b * c" before the
  // addition is emitted.
  switch (token) {
    case KW_AND:
    case KW_OR:
    case KW_XOR:
    case '&':
    case '|':
      return 0;  // logical and bitwise, one level, both operands always evaluated
    case KW_EQUAL:
    case KW_NOT_EQUAL:
      return 1;
    case '<':
    case '>':
    case KW_LESS_EQUAL:
    case KW_GREATER_EQUAL:
      return 2;
    case KW_SHIFT_LEFT:
    case KW_SHIFT_RIGHT:
      return 3;
    case '+':
    case '-':
      return 4;
    case '*':
    case '/':
    case '%':
    case '^':
      return 5;
  }
  // Every non-operator token gets -1, which is below every level, so CompileBinary puts it back
  // and stops at any level, level 0 included.
  return -1;
}

// An operator's text, kept while its operands are compiled and the tokens
// move on; the binary and unary operators are all one or two characters.
struct OperatorText {
  // The buffer is zeroed and copy() never writes its last byte, so text stays NUL-terminated: "<="
  // is kept whole, and a longer text would be cut to three characters.
  explicit OperatorText(std::string_view from) { from.copy(text, sizeof(text) - 1); }
  char text[4] = {};
};

// A negative class index (no class) gives the plain entity type; index 2 gives VT_ENTITY_OF_CLASS
// + 2.
int ClassTypeOf(int classIndex) { return classIndex >= 0 ? VT_ENTITY_OF_CLASS + classIndex : VT_ENTITY; }

}  // namespace

int ScriptCodeCompiler::OperandWords(const Operand& operand) const {
  // An array's size is its length times the element size: 4 elements of 3 words give 12 words.
  if (operand.type == VT_ARRAY) return operand.arrayLength * TypeWords(operand.elementType);
  return TypeWords(operand.type);
}

// Parsing starts at binary level 0, not at the conditional, so a '?' after the value is left for
// the caller. VT_VOID after a failure gives the caller's type checks a harmless type.
int ScriptCodeCompiler::CompileValue() {
  Operand operand = CompileBinary(0);
  MakeValue(operand);
  return Failed() ? VT_VOID : operand.type;
}

void ScriptCodeCompiler::MakeValue(Operand& operand) {
  if (Failed()) return;
  // A function named but not called cannot become a value. Only CompilePostfix's '(' turns it into
  // a call.
  if (operand.function != FUNCTION_NONE) return Error("Missing '(' after function '%s'", FunctionOperandName(operand).c_str());
  // Each kind pushed only what its enum comment lists. The emitted look-up turns that into the
  // value, and a constant pushes its bits only now.
  switch (operand.kind) {
    case LVALUE_NONE:
      return;
    case LVALUE_VARIABLE:
      // The word count covers the whole value, so an array variable loads all its elements.
      Emit(CMD_LOOKUP_VAR, OperandWords(operand));
      break;
    case LVALUE_PROPERTY:
      Emit(CMD_GET_PROPERTY);
      break;
    case LVALUE_LOCAL:
      Emit(CMD_LOOKUP_PARAM, OperandWords(operand));
      break;
    case LVALUE_CONSTANT:
      Emit(CMD_PUSH_CONST_INT, operand.constantBits);
      break;
    case LVALUE_EXTERNAL:
      Emit(CMD_LOOKUP_EXT_VAR, OperandWords(operand));
      break;
  }
  // Once the kind is cleared, a second MakeValue on the same operand emits nothing, so callers may
  // call it defensively.
  operand.kind = LVALUE_NONE;
}

void ScriptCodeCompiler::Store(const Operand& target) {
  // LVALUE_NONE and LVALUE_CONSTANT emit nothing here, so callers must reject such targets first,
  // as CompileIncrement does.
  int words = OperandWords(target);
  switch (target.kind) {
    case LVALUE_VARIABLE:
      Emit(CMD_ASSIGN_VAR, words);
      break;
    case LVALUE_PROPERTY:
      Emit(CMD_SET_PROPERTY, words);
      break;
    case LVALUE_LOCAL:
      Emit(CMD_ASSIGN_PARAM, words);
      break;
    case LVALUE_EXTERNAL:
      Emit(CMD_ASSIGN_EXT_VAR, words);
      break;
    default:
      break;
  }
}

void ScriptCodeCompiler::Convert(int from, int to) {
  // Entity types, class types among them, pass between each other without code.
  if (Failed() || from == to || (IsEntityValueType(from) && IsEntityValueType(to))) return;
  ScriptType* source = GetScriptType(from);
  // If no conversion is found, nothing is emitted. The callers in these files check CanConvert
  // before they call this.
  int index = source ? source->FindConversion(to) : -1;
  if (index >= 0) EmitTypeCall(from, index);
}

// The slot is the top six bits of the hash below.
static_assert(ScriptCodeCompiler::kOperatorChoices == 1 << (32 - 26));

int ScriptCodeCompiler::FindOperatorChoice(const ScriptType& owner, int left, const char* op, int operand) {
  // Packs up to three characters, the first in the low byte: "<=" becomes '<' | '=' << 8. A fourth
  // character skips the cache and searches directly.
  uint32 packed = 0;
  for (int i = 0; op[i] != 0; ++i) {
    if (i == 3) return owner.FindOperator(op, operand);
    packed |= uint32(static_cast<unsigned char>(op[i])) << (8 * i);
  }
  // Multiplies each key part by an odd constant and XORs the results. The top six bits then pick
  // one of the 64 slots.
  uint32 slot = (uint32(left) * 0x9E3779B1u ^ packed * 0x85EBCA6Bu ^ uint32(operand) * 0xC2B2AE35u) >> 26;
  OperatorChoice& choice = operatorChoices[slot];
  // On a key mismatch the slot is overwritten. A failed search (-1) is cached too, so an invalid
  // pair is not searched again.
  if (choice.left != left || choice.op != packed || choice.right != operand)
    choice = {left, packed, operand, owner.FindOperator(op, operand)};
  return choice.index;
}

int ScriptCodeCompiler::ResolveOperator(int left, const char* op, int right) {
  ScriptType* owner = GetScriptType(left);
  if (!owner) return Error("Unknown datatype before '%s'", op), -1;
  // Class types are entities to the operators.
  int operand = IsEntityValueType(right) ? VT_ENTITY : right;
  int index = FindOperatorChoice(*owner, left, op, operand);
  if (index < 0)
    return Error("Invalid combination of operator '%s' and operands '%s' and '%s'", op, TypeName(left),
                 TypeName(right)),
           -1;
  const Signature& signature = owner->GetFunction(index)->signature;
  // The right value sits on top of the stack and is converted to the operator's parameter type
  // before the call.
  Convert(operand, signature.argumentTypes[0]);
  EmitTypeCall(owner->GetId(), index);
  return signature.resultType;
}

// The operator of the type itself, else the first conversion whose target
// type has it.
int ScriptCodeCompiler::ResolveUnaryOperator(int type, const char* op) {
  ScriptType* owner = GetScriptType(type);
  if (!owner) return Error("Unknown datatype before '%s'", op), -1;
  // Asks for an operator taking no operand; an entry with arguments does not count as unary.
  int index = owner->FindOperator(op, VT_VOID);
  if (index >= 0 && owner->GetFunction(index)->signature.argumentCount == 0) {
    EmitTypeCall(owner->GetId(), index);
    return owner->GetFunction(index)->signature.resultType;
  }
  // Fallback: the first conversion, in function order, whose target type has the unary operator.
  // It emits the conversion call and then that type's operator.
  for (int i = 0; i < owner->GetFunctionCount(); ++i) {
    const ScriptTypeFunction* conversion = owner->GetFunction(i);
    if (!conversion || conversion->kind != TYPE_FUNCTION_CONVERSION) continue;
    ScriptType* target = GetScriptType(conversion->signature.resultType);
    int found = target ? target->FindOperator(op, VT_VOID) : -1;
    if (found < 0 || target->GetFunction(found)->signature.argumentCount != 0) continue;
    EmitTypeCall(owner->GetId(), i);
    EmitTypeCall(target->GetId(), found);
    return target->GetFunction(found)->signature.resultType;
  }
  return Error("Invalid combination of operator '%s' and operands '%s' and '%s'", op, TypeName(type), "void"), -1;
}

// The loop makes chains left-associative: "a ? b : c ? d : e" compiles as "(a ? b : c) ? d : e",
// because the second branch is read at level 0, which stops at '?'.
Operand ScriptCodeCompiler::CompileConditional() {
  Operand result = CompileBinary(0);
  while (!Failed()) {
    if (tokens.Next() != '?') {
      tokens.Back();
      break;
    }
    MakeValue(result);
    if (result.type != VT_BOOL) {
      if (!CanConvert(result.type, VT_BOOL)) {
        Error("boolean expression expected before '?'");
        break;
      }
      Convert(result.type, VT_BOOL);
    }
    // The zero operand is a placeholder, patched once the start of the second branch is known.
    int skipFirst = Emit(CMD_JUMPIFNOT, 0);
    Operand first = CompileBinary(0);
    MakeValue(first);
    if (Failed()) break;
    if (tokens.Next() != ':') {
      Error("Missing ':' after '?'");
      break;
    }
    // Code order: condition, JUMPIFNOT to second, first branch, JUMP to end, second branch, end.
    int skipSecond = Emit(CMD_JUMP, 0);
    PatchJump(skipFirst, Here());
    Operand second = CompileBinary(0);
    MakeValue(second);
    PatchJump(skipSecond, Here());
    // The result takes the second branch's type; the first branch's type is not compared with it.
    result = Operand{};
    result.type = second.type;
  }
  return result;
}

// Operators of the given level and tighter, left to right within a level.
// One frame per operator rather than one per level: an operand is read once,
// and the token after it is looked at once, whatever level it ends.
Operand ScriptCodeCompiler::CompileBinary(int level) {
  // Past the last binary level, only unary operators and primaries remain.
  if (level >= kBinaryLevels) return CompileUnary();
  Operand left = CompileUnary();
  while (!Failed()) {
    int token = tokens.Next();
    int tokenLevel = BinaryLevelOf(token);
    // A looser operator ends this call and goes back to a caller that accepts its level. For "a *
    // b + c" at level 0, the left side becomes "a * b" and the loop then takes "+ c".
    if (tokenLevel < level) {
      tokens.Back();
      break;
    }
    // Copied now because compiling the right side moves the tokens on.
    OperatorText op(tokens.Text());
    // Left's load is emitted before right's code, so the left value lies below the right value on
    // the stack.
    MakeValue(left);
    Operand right = CompileBinary(tokenLevel + 1);
    MakeValue(right);
    if (Failed()) break;
    int type = ResolveOperator(left.type, op.text, right.type);
    left = Operand{};
    left.type = type < 0 ? VT_VOID : type;
  }
  return left;
}

Operand ScriptCodeCompiler::CompileUnary() {
  // The error return comes before the increment, so the counter stays balanced.
  if (expressionNesting >= kMaxCompileNesting) {
    Error("Expression nested too deep (%d levels is maximum)", kMaxCompileNesting);
    return Operand{};
  }
  ++expressionNesting;
  Operand result;
  int token = tokens.Next();
  if (token == '!' || token == '~' || token == '-') {
    OperatorText op(tokens.Text());
    Operand operand = CompileUnary();
    MakeValue(operand);
    if (!Failed()) {
      int type = ResolveUnaryOperator(operand.type, op.text);
      result.type = type < 0 ? VT_VOID : type;
    }
  } else {
    tokens.Back();
    result = CompilePrimary();
    // Postfix operators bind only to the primary, so "-a.b" negates "a.b".
    CompilePostfix(result);
  }
  --expressionNesting;
  return result;
}

Operand ScriptCodeCompiler::CompilePrimary() {
  Operand result;
  int token = tokens.Next();
  switch (token) {
    case TOKEN_NUMBER:
      // A decimal point makes the number a float; any other number is an integer.
      if (tokens.Text().find('.') != std::string::npos) {
        Emit(CMD_PUSH_CONST_FLOAT, ParseScriptFloatBits(tokens.Text()));
        result.type = VT_FLOAT;
      } else {
        Emit(CMD_PUSH_CONST_INT, ParseScriptInteger(tokens.Text()));
        result.type = VT_INT;
      }
      return result;
    case TOKEN_STRING:
      // Code keeps a text up to its first NUL: what stood after it would be
      // read as instructions.
      if (tokens.Text().find('\0') != std::string::npos)
        return Error("NUL character inside string constant"), result;
      EmitString(tokens.Text());
      result.type = VT_STRING;
      return result;
    case KW_TRUE:
    case KW_FALSE:
      Emit(CMD_PUSH_CONST_INT, token == KW_TRUE ? 1 : 0);
      result.type = VT_BOOL;
      return result;
    case KW_NONE:
      Emit(CMD_PUSH_CONST_INT, 0);
      result.type = VT_ENTITY;
      return result;
    case KW_SELF:
      Emit(CMD_PUSH_SELF);
      // With no class index, ClassTypeOf gives the plain entity type.
      result.type = ClassTypeOf(GetScriptClassIndex());
      return result;
    case KW_ROOT:
    case KW_PARENT:
      Emit(token == KW_ROOT ? CMD_PUSH_ROOT : CMD_GET_PARENT);
      result.type = ClassTypeOf(GetNodeClassIndex());
      return result;
    case KW_SLEEP:
    case KW_SLEEPFRAME:
      CompileSleep(token == KW_SLEEPFRAME, true);
      result.type = VT_FLOAT;
      return result;
    case '(':
      return CompileTuple();
    case TOKEN_WORD:
      return CompileIdentifier(tokens.Text());
    default:
      break;
  }
  // Class-type keywords form a contiguous range. The offset is the class index, pushed as a
  // VT_CLASS value and kept for CompileMember and CompileArguments.
  if (token >= KW_CLASS_TYPE && token < KW_VALUE_TYPE) {
    result.classIndex = token - KW_CLASS_TYPE;
    Emit(CMD_PUSH_CONST_INT, result.classIndex);
    result.type = VT_CLASS;
    return result;
  }
  Error("Unexpected token %s", std::string(tokens.Text()).c_str());
  return result;
}

// '(' was read: one element keeps its type; several form the first value
// type whose members match them exactly.
Operand ScriptCodeCompiler::CompileTuple() {
  Operand result;
  std::vector<int> types;
  for (;;) {
    // Each element is loaded as a value in order, so the elements lie on the stack in member
    // order.
    int type = CompileValue();
    if (Failed()) return result;
    types.push_back(type);
    // The check follows the push, so MaxArguments elements are accepted and one more is an error.
    if (int(types.size()) > Signature::MaxArguments)
      return Error("Too many elements in expression list (%d is maximum)", Signature::MaxArguments), result;
    int token = tokens.Next();
    if (token == ')') break;
    if (token != ',') return Error("Missing ')'"), result;
  }
  // A single element is just a parenthesized value. It is already loaded, so it cannot be a store
  // target.
  if (types.size() == 1) {
    result.type = types[0];
    return result;
  }
  // Types are tried in id order and the first exact match wins. No conversion is tried: (1, 2.0)
  // matches only a type with an int member and then a float member.
  for (int id = 0; id < GetScriptTypeCount(); ++id) {
    ScriptType* candidate = GetScriptType(id);
    if (!candidate || candidate->GetMemberCount() != int(types.size())) continue;
    bool match = true;
    for (size_t i = 0; i < types.size() && match; ++i) match = candidate->GetMember(int(i)).type == types[i];
    if (match) {
      result.type = id;
      return result;
    }
  }
  Error("Elements in tuple did not match with any known data type. Types must match exactly.");
  return result;
}

Operand ScriptCodeCompiler::CompileIdentifier(std::string_view name) {
  Operand result;
  // A word token holds no NUL, so its whole text is the name.
  int index = symbols.FindSymbol(name);
  if (index >= 0) {
    const ScriptSymbol& symbol = symbols.GetSymbol(index);
    // Functions are only named here; the call is compiled when CompilePostfix meets '('.
    if (symbol.type == VT_FUNCTION) {
      NameFunctionOperand(result, name);
      result.function = FUNCTION_LOCAL;
      result.functionIndex = index;
      result.type = VT_FUNCTION;
      return result;
    }
    result.type = symbol.type;
    result.arrayLength = symbol.arrayLength;
    result.elementType = symbol.elementType;
    switch (symbol.kind) {
      case SYMBOL_VARIABLE:
      case SYMBOL_PERSISTENT:
        // The address is pushed as a constant; MakeValue or Store uses it later.
        Emit(CMD_PUSH_CONST_INT, symbol.address);
        result.kind = LVALUE_VARIABLE;
        return result;
      case SYMBOL_LOCAL:
        Emit(CMD_PUSH_CONST_INT, symbol.address);
        result.kind = LVALUE_LOCAL;
        return result;
      // Constants push nothing yet. The bits are parsed from the symbol's text as float or integer
      // according to its type.
      case SYMBOL_CONSTANT:
        result.kind = LVALUE_CONSTANT;
        result.constantBits =
            symbol.type == VT_FLOAT ? ParseScriptFloatBits(symbol.valueText) : ParseScriptInteger(symbol.valueText);
        return result;
      // Other symbol kinds fall through to the global and constant look-ups below.
      default:
        break;
    }
  }
  // Past the script's own symbols: the look-ups below take a terminated name.
  std::string ownName(name);
  int global = GetGlobalsBlock().FindMethod(ownName.c_str());
  if (global >= 0) {
    NameFunctionOperand(result, name);
    result.function = FUNCTION_GLOBAL;
    result.functionIndex = global;
    result.type = VT_FUNCTION;
    return result;
  }
  int32 value = 0;
  // A script constant found here is always pushed as an int.
  if (LookupScriptConstant(ownName.c_str(), value)) {
    Emit(CMD_PUSH_CONST_INT, value);
    result.type = VT_INT;
    return result;
  }
  Error("Unknown identifier '%s'", ownName.c_str());
  // Declared, so that later uses raise nothing more.
  symbols.AddSymbol(ownName.c_str(), "", VT_INT, SYMBOL_VARIABLE, 0);
  result.type = VT_INT;
  return result;
}
