#pragma once
// The registry of script value types: one ScriptType per type id (ValueType
// codes; string64 is 32 here) with its size in words, up to eight named
// members and its type functions (operators, methods, conversions,
// initialisers and releases). Compiled code calls a type function by type id
// and function index (CMD_FUNCLIB_CALL), so the order in which functions are
// added is data, as is the registry itself (ScriptType::Checksum).
//
// A type function works on a task's data stack (ScriptDataStack.h): it takes
// its receiver and arguments from the top (the receiver lowest) and leaves its
// result in the receiver's place. CallTypeFunction checks the stack first, so
// no function reads or writes outside it. Wherever a ScriptType is looked up
// for a class type (class index + 0x10000), "entity" stands in for it.
//
// Name look-ups: FindScriptType is exact; the member, method and operator
// look-ups ignore case.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "core/Types.h"
#include "script/ScriptDataStack.h"
#include "script/ScriptIntrinsic.h"
#include "script/Signature.h"


enum ScriptTypeFunctionKind {
  TYPE_FUNCTION_OPERATOR = 0,
  TYPE_FUNCTION_METHOD = 1,
  TYPE_FUNCTION_CONVERSION = 2,   // its result type is the target type
  TYPE_FUNCTION_INITIALISER = 3,  // run on the fresh words of a local declared without a value
  TYPE_FUNCTION_KIND_4 = 4,       // known to the registry, used by nobody
  TYPE_FUNCTION_RELEASE = 5,      // run on a local's words when its scope ends
};

struct ScriptTypeFunction {
  Signature signature;
  int kind = -1;  // -1: an empty slot left by AddFunction at a higher index
  ScriptTypeNative native = nullptr;
  ScriptIntrinsic intrinsic = INTRINSIC_NONE;  // run inline by the interpreter when set
  int operandWords = 0;  // taken from the stack: the receiver and the arguments
  int resultWords = 0;   // left in their place
};

struct ScriptTypeMember {
  std::string name;
  int type = 0;
  int offset = 0;  // in words from the value's first word
};

class ScriptType {
 public:
  static constexpr int MaxMembers = 8;

  ScriptType(const char* name, int sizeWords, int id);

  const std::string& GetName() const { return name; }
  int GetSize() const { return size; }
  int GetId() const { return id; }

  // A ninth member is refused (logged, false).
  bool AddMember(const char* memberName, int type, int offset);
  int GetMemberCount() const { return int(members.size()); }
  const ScriptTypeMember& GetMember(int index) const { return members[size_t(index)]; }

  // Stores a function at index, growing the list with empty slots. With an
  // intrinsic code, a null native is taken from the code. Returns index, or -1
  // (logged) when the signature does not parse or the index is negative.
  int AddFunction(const char* signature, int index, ScriptTypeNative native, int kind,
                  ScriptIntrinsic intrinsic = INTRINSIC_NONE);
  // Append with kinds operator, method and conversion; return the index or -1.
  int RegisterOperator(const char* signature, ScriptTypeNative native, ScriptIntrinsic intrinsic = INTRINSIC_NONE);
  int RegisterMethod(const char* signature, ScriptTypeNative native, ScriptIntrinsic intrinsic = INTRINSIC_NONE);
  int RegisterConversion(const char* signature, ScriptTypeNative native,
                         ScriptIntrinsic intrinsic = INTRINSIC_NONE);
  // The same, with the native of the intrinsic code.
  int RegisterOperator(const char* signature, ScriptIntrinsic intrinsic) {
    return RegisterOperator(signature, nullptr, intrinsic);
  }
  int RegisterMethod(const char* signature, ScriptIntrinsic intrinsic) {
    return RegisterMethod(signature, nullptr, intrinsic);
  }
  int RegisterConversion(const char* signature, ScriptIntrinsic intrinsic) {
    return RegisterConversion(signature, nullptr, intrinsic);
  }

  int GetFunctionCount() const { return int(functions.size()); }
  // Null for an empty slot or an index out of range.
  const ScriptTypeFunction* GetFunction(int index) const;

  // Indexes, -1 when none. FindConversion: the first conversion whose result
  // type is target. FindMethod: the first method or conversion of the name.
  int FindConversion(int target) const;
  int FindFunctionByKind(int kind) const;
  int FindMethod(const char* functionName) const;
  int FindMember(const char* memberName) const;
  // The first operator of the name whose first argument type is operandType
  // (void for a unary one), else the first of the name whose argument type
  // operandType converts to.
  int FindOperator(const char* operatorName, int operandType) const;

  uint32 Checksum() const;

 private:
  std::string name;
  int size = 0;
  int id = 0;
  std::vector<ScriptTypeMember> members;
  std::vector<ScriptTypeFunction> functions;
  // FindFunctionByKind's answers for the kinds above.
  static constexpr int kFunctionKinds = 6;
  std::array<int, kFunctionKinds> firstOfKind{-1, -1, -1, -1, -1, -1};
  // FindOperator's list, made anew at every change: the operators in index
  // order with their first argument type and their name folded and packed
  // into one word (a name of more than eight characters is compared whole).
  struct OperatorEntry {
    uint64 key = 0;
    bool longName = false;
    int operandType = 0;
    int index = 0;
  };
  std::vector<OperatorEntry> operators;
};

// The existing type at id, or a new one (the registry grows with empty slots).
// Null for a negative id or one at or above 0x10000.
ScriptType* RegisterValueType(const char* name, int sizeWords, int id);
// Null for a negative or unregistered id; "entity" for a class type.
ScriptType* GetScriptType(int id);
// Slots in the registry (the highest id + 1), empty ones included.
int GetScriptTypeCount();
ScriptType* FindScriptType(const char* name);
// Words of a value of the type: the registered size, else ValueTypeSize.
int ScriptTypeWords(int id);
// The registered type's name, the class name for a class type, else "Unknown".
const char* TypeName(int id);
// Enters every type's name into the keyword table (id 0x20000 + type id).
void RegisterValueTypeNames();
void ClearScriptTypes();

// Whether a value of one type may be used where the other is wanted: equal
// types; a conversion of the source type (class types as entity) to the
// target; entity to or from any class type; any class type to another.
bool CanConvert(int from, int to);

enum TypeCallResult {
  TYPE_CALL_DONE = 0,
  TYPE_CALL_UNKNOWN_FUNCTION,  // no such type, index or native
  TYPE_CALL_UNDERFLOW,         // fewer words on the stack than the operands
  TYPE_CALL_OVERFLOW,          // no room for a result wider than the operands
};
// Runs type function index of the type on the stack (CMD_FUNCLIB_CALL): the
// intrinsic when the function has one, else its native. Nothing is run unless
// the result is TYPE_CALL_DONE.
TypeCallResult CallTypeFunction(int type, int index, ScriptDataStack& stack);
