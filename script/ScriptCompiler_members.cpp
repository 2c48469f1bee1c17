// What follows a primary: member access on values, entities and included
// scripts, the four kinds of call, indexing, "++" and "--".
#include "core/ValueType.h"
#include "script/DeclarationBlock.h"
#include "script/ScriptCompilerContext.h"
#include "script/ScriptKeywords.h"
#include "script/ScriptOpcodes.h"
#include "script/ScriptType.h"
#include "script/SymbolTable.h"

namespace {

// These kinds leave an address on top of the stack, so a member offset can be added to it.
// Property operands need the whole value instead.
bool HoldsAddress(const Operand& operand) {
  return operand.kind == LVALUE_VARIABLE || operand.kind == LVALUE_LOCAL || operand.kind == LVALUE_EXTERNAL;
}

// The declaration block of an entity's class ("Entity" for a plain entity).
int ClassOfEntityType(int type) {
  // Typed entities map straight to their class index. A plain entity uses the class declared as
  // "Entity".
  return type >= VT_ENTITY_OF_CLASS ? type - VT_ENTITY_OF_CLASS : FindClassDeclaration("Entity");
}

}  // namespace

// Postfix operators apply left to right: in "a.b[2]++", the member access comes first, then the
// index, then the increment. Any other token is put back.
void ScriptCodeCompiler::CompilePostfix(Operand& operand) {
  while (!Failed()) {
    int token = tokens.Next();
    if (token == '.') {
      operand = CompileMember(operand);
    } else if (token == '(') {
      if (operand.function == FUNCTION_NONE) {
        Error("Illegal '(' on non-function");
        break;
      }
      operand = CompileCall(operand);
    } else if (token == '[') {
      operand = CompileIndex(operand);
    } else if (token == KW_INCREMENT || token == KW_DECREMENT) {
      operand = CompileIncrement(operand, token == KW_INCREMENT);
    } else {
      tokens.Back();
      break;
    }
  }
}

Operand ScriptCodeCompiler::CompileMember(Operand object) {
  Operand result;
  if (tokens.Next() != TOKEN_WORD) return Error("Invalid token following '.' access operator"), result;
  std::string word(tokens.Text());
  int type = object.type;

  if (type == VT_CLASS) {
    // A class name is no object.
    DeclarationBlock* block = GetClassDeclaration(object.classIndex);
    if (block && block->FindMethod(word.c_str()) >= 0) return Error("Can't call member function on non-entity"), result;
    // The first three characters are dropped, so "GetPos" and "SetPos" both look up what follows
    // the prefix.
    if (block && word.size() > 3 && block->FindProperty(word.c_str() + 3) >= 0)
      return Error("Can't access property on non-entity"), result;
    return Error("Unknown property or function %s on class %s", word.c_str(), TypeName(type)), result;
  }

  if (IsEntityValueType(type)) {
    int classIndex = ClassOfEntityType(type);
    DeclarationBlock* block = GetClassDeclaration(classIndex);
    int method = block ? block->FindMethod(word.c_str()) : -1;
    if (method >= 0) {
      // The entity is pushed before the arguments, as FUNCTION_CLASS calls expect.
      MakeValue(object);
      NameFunctionOperand(result, word);
      result.function = FUNCTION_CLASS;
      result.functionIndex = method;
      result.functionClass = classIndex;
      result.type = VT_FUNCTION;
      return result;
    }
    // GetPos and SetPos both name the property "pos".
    int property = block && word.size() > 3 ? block->FindProperty(word.c_str() + 3) : -1;
    if (property >= 0) {
      MakeValue(object);
      int propertyType = block->GetProperty(property).type;
      // Only a leading 'G' compiles as a getter; every other three-letter prefix is compiled as a
      // setter below.
      if (word[0] == 'G') {
        if (tokens.Next() != '(') return Error("'(' expected after Get..."), result;
        if (tokens.Next() != ')') return Error("'()' expected after Get..."), result;
        // Stack order: entity, property id, then CMD_GET_PROPERTY, the same layout MakeValue uses
        // for LVALUE_PROPERTY.
        Emit(CMD_PUSH_CONST_INT, property);
        Emit(CMD_GET_PROPERTY);
        result.type = propertyType;
        return result;
      }
      // The setter pushes entity, property id, then the converted value. The returned operand is
      // left default.
      Emit(CMD_PUSH_CONST_INT, property);
      if (tokens.Next() != '(') return Error("Missing '('"), result;
      int valueType = CompileValue();
      if (Failed()) return result;
      if (tokens.Next() != ')') return Error("Missing ')'"), result;
      if (!CanConvert(valueType, propertyType))
        return Error("Property type mismatch (%s expected, %s given)", TypeName(propertyType), TypeName(valueType)),
               result;
      Convert(valueType, propertyType);
      Emit(CMD_SET_PROPERTY, TypeWords(propertyType));
      return result;
    }
    // Included scripts are searched only when the entity's class is this script's own class.
    if (classIndex >= 0 && classIndex == GetScriptClassIndex()) {
      // Another script: the symbols of the included scripts, in include order.
      for (int i = 0; i < symbols.GetIncludedTableCount(); ++i) {
        const SymbolTable* table = symbols.GetIncludedTable(i);
        int index = table ? table->FindSymbol(word.c_str()) : -1;
        if (index < 0) continue;
        const ScriptSymbol& symbol = table->GetSymbol(index);
        // The entity is pushed for every kind found; a constant pops it again just below.
        MakeValue(object);
        if (symbol.type == VT_FUNCTION) {
          NameFunctionOperand(result, word);
          result.function = FUNCTION_EXTERNAL;
          result.functionIndex = index;
          result.externTable = table;
          result.type = VT_FUNCTION;
          return result;
        }
        if (symbol.kind == SYMBOL_CONSTANT) {
          Emit(CMD_POP, 1);
          result.kind = LVALUE_CONSTANT;
          result.type = symbol.type;
          result.constantBits =
              symbol.type == VT_FLOAT ? ParseScriptFloatBits(symbol.valueText) : ParseScriptInteger(symbol.valueText);
          return result;
        }
        if (symbol.kind != SYMBOL_VARIABLE && symbol.kind != SYMBOL_PERSISTENT)
          return Error("Illegal access to extern (%s is not a variable or const)", word.c_str()), result;
        // The linker writes the variable's address.
        int at = Emit(CMD_PUSH_CONST_INT, -1);
        AddExternRef(word, at + 1);
        result.kind = LVALUE_EXTERNAL;
        result.type = symbol.type;
        result.arrayLength = symbol.arrayLength;
        result.elementType = symbol.elementType;
        return result;
      }
    }
    if (GetGlobalsBlock().FindMethod(word.c_str()) >= 0) return Error("Can't call global function on entity"), result;
    return Error("Unknown property or function %s on class %s", word.c_str(),
                 block ? block->GetName().c_str() : TypeName(type)),
           result;
  }

  // Arrays have no type entry, so they get no methods or members here.
  ScriptType* valueType = type == VT_ARRAY ? nullptr : GetScriptType(type);
  int function = valueType ? valueType->FindMethod(word.c_str()) : -1;
  if (function >= 0) {
    MakeValue(object);
    if (tokens.Next() != '(') return Error("Missing ("), result;
    const Signature& signature = valueType->GetFunction(function)->signature;
    int count = 0;
    if (tokens.Next() != ')') {
      tokens.Back();
      for (;;) {
        int argumentType = CompileValue();
        if (Failed()) return result;
        // Checked after the extra argument has been compiled, so the error points past it.
        if (count >= signature.argumentCount) return Error("Too many parameters"), result;
        int wanted = signature.argumentTypes[count];
        if (!CanConvert(argumentType, wanted))
          return Error("Type mismatch on parameter %d (%s expected, %s given)", count + 1, TypeName(wanted),
                       TypeName(argumentType)),
                 result;
        Convert(argumentType, wanted);
        ++count;
        int token = tokens.Next();
        if (token == ')') break;
        if (token != ',') return Error("Missing ). Parameters are currently not allowed on data functions."), result;
      }
    }
    if (count < signature.argumentCount) return Error("Too few parameters"), result;
    EmitTypeCall(type, function);
    result.type = signature.resultType;
    return result;
  }
  int member = valueType ? valueType->FindMember(word.c_str()) : -1;
  if (member >= 0) {
    const ScriptTypeMember& picked = valueType->GetMember(member);
    int memberWords = TypeWords(picked.type);
    // On an address the member's address is computed and the lvalue kind is kept, so the member
    // can still be assigned to.
    if (HoldsAddress(object)) {
      Emit(CMD_PUSH_CONST_INT, picked.offset);
      Emit(CMD_ARRAY_INDEX, memberWords);
      result.kind = object.kind;
    } else {
      // On a value the whole value is pushed, and CMD_ARRAY_LOOKUP picks memberWords at the offset
      // out of TypeWords(type) words.
      MakeValue(object);
      Emit(CMD_PUSH_CONST_INT, picked.offset);
      Emit(CMD_ARRAY_LOOKUP, TypeWords(type), memberWords);
    }
    result.type = picked.type;
    return result;
  }
  Error("Unknown function or variable '%s' on type '%s'", word.c_str(), TypeName(type));
  return result;
}

const Signature* ScriptCodeCompiler::SignatureOf(const Operand& function) const {
  // Returns null for a missing block or an out-of-range index, which CompileCall reports as an
  // illegal call.
  auto method = [](const DeclarationBlock* block, int index) -> const Signature* {
    if (!block || index < 0 || index >= block->GetMethodCount()) return nullptr;
    return &block->GetMethod(index).signature;
  };
  switch (function.function) {
    case FUNCTION_LOCAL:
      // A local function's symbol stores its method index in the current script's block.
      return method(&GetCurrentScriptBlock(), symbols.GetSymbol(function.functionIndex).index);
    case FUNCTION_GLOBAL:
      return method(&GetGlobalsBlock(), function.functionIndex);
    case FUNCTION_EXTERNAL:
      return method(&GetExternsBlock(), function.externTable->GetSymbol(function.functionIndex).index);
    case FUNCTION_CLASS:
      return method(GetClassDeclaration(function.functionClass), function.functionIndex);
    case FUNCTION_NONE:
      break;
  }
  return nullptr;
}

// Each argument is compiled and converted before the next, so the stack holds the converted
// arguments in order.
bool ScriptCodeCompiler::CompileArguments(const Signature& signature, int* classArgument) {
  int count = 0;
  if (tokens.Next() != ')') {
    tokens.Back();
    for (;;) {
      Operand argument = CompileBinary(0);
      MakeValue(argument);
      if (Failed()) return false;
      if (count >= signature.argumentCount) return Error("Too many parameters"), false;
      int wanted = signature.argumentTypes[count];
      if (!CanConvert(argument.type, wanted))
        return Error("Type mismatch on parameter %d (%s expected, %s given)", count + 1, TypeName(wanted),
                     TypeName(argument.type)),
               false;
      Convert(argument.type, wanted);
      // The last class-name argument is recorded; CompileCall uses it to narrow an entity result.
      if (argument.type == VT_CLASS && classArgument) *classArgument = argument.classIndex;
      ++count;
      int token = tokens.Next();
      if (token == ')') break;
      if (token != ',') return Error("Missing ')' after function param list"), false;
    }
  }
  if (count < signature.argumentCount) return Error("Too few parameters"), false;
  return true;
}

// '(' was read after a function.
Operand ScriptCodeCompiler::CompileCall(Operand function) {
  Operand result;
  const Signature* signature = SignatureOf(function);
  if (!signature) return Error("Illegal '(' on non-function"), result;
  // State functions may be called only from state functions.
  if (function.function == FUNCTION_LOCAL &&
      (symbols.GetSymbol(function.functionIndex).functionFlags & SYMBOL_FUNCTION_STATE) && !InStateFunction())
    return Error("Can't call state from non-state function"), result;
  int classArgument = -1;
  if (!CompileArguments(*signature, &classArgument)) return result;
  int resultWords = TypeWords(signature->resultType);
  switch (function.function) {
    case FUNCTION_LOCAL:
      // -1 while the body comes later in the file: it fails when run.
      Emit(CMD_LOCAL_CALL, symbols.GetSymbol(function.functionIndex).address);
      break;
    case FUNCTION_GLOBAL:
      Emit(CMD_GLOBAL_CALL, function.functionIndex);
      break;
    case FUNCTION_EXTERNAL: {
      // Operands: the address (-1 until linked, recorded at at + 1), the argument words and the
      // result words.
      int at = Emit(CMD_EXTERNAL_CALL, -1, signature->argumentWords, resultWords);
      AddExternRef(FunctionOperandName(function), at + 1);
      break;
    }
    case FUNCTION_CLASS:
      Emit(CMD_CLASS_CALL, function.functionIndex, signature->argumentWords);
      break;
    case FUNCTION_NONE:
      break;
  }
  result.type = signature->resultType;
  // A call given class index 3 that returns an entity becomes VT_ENTITY_OF_CLASS + 3, so member
  // access on the result finds that class's methods.
  if (classArgument >= 0 && result.type == VT_ENTITY) result.type = VT_ENTITY_OF_CLASS + classArgument;
  return result;
}

// On an address the element's address is computed, after a range check that
// the address arithmetic itself does not make (an index beside the array
// would reach the variable next to it); a value is picked out, which checks
// its index itself.
Operand ScriptCodeCompiler::CompileIndex(Operand operand) {
  Operand result;
  int elementType = 0;
  int count = 0;
  // Vector types are indexed by word, so their element count is their word count.
  switch (operand.type) {
    case VT_ARRAY:
      elementType = operand.elementType;
      count = operand.arrayLength;
      break;
    case VT_INT2:
    case VT_INT3:
      elementType = VT_INT;
      count = TypeWords(operand.type);
      break;
    case VT_FLOAT2:
    case VT_FLOAT3:
    case VT_QUATERNION:
      elementType = VT_FLOAT;
      count = TypeWords(operand.type);
      break;
    default:
      return Error("Using '[' on non-array type"), result;
  }
  int elementWords = TypeWords(elementType);
  bool address = HoldsAddress(operand);
  if (!address) MakeValue(operand);
  int indexType = CompileValue();
  if (Failed()) return result;
  if (tokens.Next() != ']') return Error("Missing ']'"), result;
  // A non-int index is converted only when a conversion exists.
  if (indexType != VT_INT && CanConvert(indexType, VT_INT)) Convert(indexType, VT_INT);
  if (address) {
    // The index is duplicated so the range check (a lookup of zero words among count elements)
    // uses one copy and CMD_ARRAY_INDEX the other.
    Emit(CMD_DUPLICATE, 1);
    Emit(CMD_ARRAY_LOOKUP, count, 0);
    Emit(CMD_ARRAY_INDEX, elementWords);
    result.kind = operand.kind;
  } else {
    // On a value, elementWords are picked out of count elements.
    Emit(CMD_ARRAY_LOOKUP, count, elementWords);
  }
  result.type = elementType;
  return result;
}

Operand ScriptCodeCompiler::CompileIncrement(Operand operand, bool increment) {
  Operand result;
  if (operand.type != VT_INT) return Error(increment ? "Can't increment non-int" : "Can't decrement non-int"), result;
  if (operand.kind == LVALUE_NONE)
    return Error(increment ? "Can't increment r-value" : "Can't decrement r-value"), result;
  if (operand.kind == LVALUE_CONSTANT)
    return Error(increment ? "Can't increment const" : "Can't decrement const"), result;
  // Property and external operands have two words pushed, the others one. They are duplicated so
  // that MakeValue uses one copy and Store the other.
  bool twoWords = operand.kind == LVALUE_PROPERTY || operand.kind == LVALUE_EXTERNAL;
  Emit(CMD_DUPLICATE, twoWords ? 2 : 1);
  Operand current = operand;
  MakeValue(current);
  // For a local: offset, offset, look-up, then 1 or -1, int '+', and the assign back through the
  // first offset.
  Emit(CMD_PUSH_CONST_INT, increment ? 1 : -1);
  ScriptType* intType = GetScriptType(VT_INT);
  int add = intType ? intType->FindOperator("+", VT_INT) : -1;
  if (add < 0) return Error("Unknown datatype before '%s'", "+"), result;
  EmitTypeCall(VT_INT, add);
  Store(operand);
  // Returns a default operand rather than the old or new value.
  return result;
}
