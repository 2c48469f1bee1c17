#include "script/ScriptType.h"

#include "core/ClassType.h"
#include "core/Log.h"
#include "core/TextHelpers.h"
#include "core/ValueType.h"
#include "script/ScriptKeywords.h"

namespace {

std::vector<std::unique_ptr<ScriptType>> g_types;  // indexed by type id; null for empty slots

// ASCII letters folded, up to the first NUL, as strcasecmp does in the C
// locale; inline, since the compiler asks it for every operator it resolves.
bool SameNameNoCase(const std::string& a, const char* b) {
  if (!b) return false;
  for (const char* p = a.c_str();; ++p, ++b) {
    unsigned char x = FoldAsciiCase(static_cast<unsigned char>(*p));
    if (x != FoldAsciiCase(static_cast<unsigned char>(*b))) return false;
    if (x == 0) return true;
  }
}

// An operator's name as FindOperator compares it: up to its first NUL, ASCII
// letters folded, packed into a word when it has at most eight characters.
struct OperatorKey {
  uint64 key = 0;
  bool longName = false;
};

OperatorKey MakeOperatorKey(const char* name) {
  OperatorKey made;
  for (int i = 0; name[i] != 0; ++i) {
    if (i == 8) return {0, true};
    made.key |= uint64(FoldAsciiCase(static_cast<unsigned char>(name[i]))) << (8 * i);
  }
  return made;
}

}  // namespace

ScriptType::ScriptType(const char* typeName, int sizeWords, int typeId)
    : name(typeName ? typeName : ""), size(sizeWords), id(typeId) {}

bool ScriptType::AddMember(const char* memberName, int type, int offset) {
  if (int(members.size()) == MaxMembers) {
    LogPrintf("ScriptType \"%s\": member \"%s\" refused, a type has at most %d members", name.c_str(),
                memberName ? memberName : "", MaxMembers);
    return false;
  }
  members.push_back({memberName ? memberName : "", type, offset});
  return true;
}

int ScriptType::AddFunction(const char* signatureText, int index, ScriptTypeNative native, int kind,
                            ScriptIntrinsic intrinsic) {
  ScriptTypeFunction function;
  if (index < 0 || !ParseSignature(signatureText, function.signature)) {
    LogPrintf("ScriptType \"%s\": function \"%s\" refused (bad signature or index %d)", name.c_str(),
                signatureText ? signatureText : "", index);
    return -1;
  }
  function.kind = kind;
  function.intrinsic = intrinsic;
  function.native = native ? native : IntrinsicNative(intrinsic);
  function.operandWords = size + function.signature.argumentWords;
  function.resultWords = ScriptTypeWords(function.signature.resultType);
  if (index >= int(functions.size())) functions.resize(size_t(index) + 1);
  functions[size_t(index)] = std::move(function);
  // FindFunctionByKind is asked for every local a scope releases: its answers
  // are kept in a table made anew at every change.
  firstOfKind.fill(-1);
  for (size_t i = functions.size(); i-- > 0;)
    if (functions[i].kind >= 0 && functions[i].kind < kFunctionKinds) firstOfKind[size_t(functions[i].kind)] = int(i);
  // The compiler resolves an operator for every binary operation and
  // assignment: a scan of the operators alone, names compared as one word.
  operators.clear();
  for (size_t i = 0; i < functions.size(); ++i) {
    if (functions[i].kind != TYPE_FUNCTION_OPERATOR) continue;
    OperatorKey key = MakeOperatorKey(functions[i].signature.name.c_str());
    operators.push_back({key.key, key.longName, functions[i].signature.argumentTypes[0], int(i)});
  }
  return index;
}

int ScriptType::RegisterOperator(const char* signature, ScriptTypeNative native, ScriptIntrinsic intrinsic) {
  return AddFunction(signature, GetFunctionCount(), native, TYPE_FUNCTION_OPERATOR, intrinsic);
}

int ScriptType::RegisterMethod(const char* signature, ScriptTypeNative native, ScriptIntrinsic intrinsic) {
  return AddFunction(signature, GetFunctionCount(), native, TYPE_FUNCTION_METHOD, intrinsic);
}

int ScriptType::RegisterConversion(const char* signature, ScriptTypeNative native, ScriptIntrinsic intrinsic) {
  return AddFunction(signature, GetFunctionCount(), native, TYPE_FUNCTION_CONVERSION, intrinsic);
}

const ScriptTypeFunction* ScriptType::GetFunction(int index) const {
  if (index < 0 || index >= int(functions.size()) || functions[size_t(index)].kind < 0) return nullptr;
  return &functions[size_t(index)];
}

int ScriptType::FindConversion(int target) const {
  for (size_t i = 0; i < functions.size(); ++i)
    if (functions[i].kind == TYPE_FUNCTION_CONVERSION && functions[i].signature.resultType == target) return int(i);
  return -1;
}

int ScriptType::FindFunctionByKind(int kind) const {
  if (kind < 0) return -1;
  if (kind >= kFunctionKinds) {
    for (size_t i = 0; i < functions.size(); ++i)
      if (functions[i].kind == kind) return int(i);
    return -1;
  }
  return firstOfKind[size_t(kind)];
}

int ScriptType::FindMethod(const char* functionName) const {
  for (size_t i = 0; i < functions.size(); ++i) {
    int kind = functions[i].kind;
    if ((kind == TYPE_FUNCTION_METHOD || kind == TYPE_FUNCTION_CONVERSION) &&
        SameNameNoCase(functions[i].signature.name, functionName))
      return int(i);
  }
  return -1;
}

int ScriptType::FindMember(const char* memberName) const {
  for (size_t i = 0; i < members.size(); ++i)
    if (SameNameNoCase(members[i].name, memberName)) return int(i);
  return -1;
}

int ScriptType::FindOperator(const char* operatorName, int operandType) const {
  if (!operatorName) return -1;
  OperatorKey key = MakeOperatorKey(operatorName);
  auto named = [&](const OperatorEntry& entry) {
    if (entry.longName || key.longName)
      return entry.longName && key.longName && SameNameNoCase(functions[size_t(entry.index)].signature.name, operatorName);
    return entry.key == key.key;
  };
  for (const OperatorEntry& entry : operators)
    if (entry.operandType == operandType && named(entry)) return entry.index;
  ScriptType* operand = GetScriptType(operandType);
  if (!operand) return -1;
  for (const OperatorEntry& entry : operators)
    if (named(entry) && operand->FindConversion(entry.operandType) >= 0) return entry.index;
  return -1;
}

uint32 ScriptType::Checksum() const {
  uint32 sum = StringChecksum(name.c_str()) + uint32(size);
  for (size_t i = 0; i < functions.size(); ++i) sum += RotateLeft(functions[i].signature.Checksum(), int(i));
  for (size_t j = 0; j < members.size(); ++j) {
    const ScriptTypeMember& member = members[j];
    sum += RotateLeft(StringChecksum(member.name.c_str()) + (uint32(member.offset) << 4) + uint32(member.type), int(j));
  }
  return sum;
}

// --- the registry ------------------------------------------------------------

ScriptType* RegisterValueType(const char* name, int sizeWords, int id) {
  if (id < 0 || id >= VT_ENTITY_OF_CLASS) {
    LogPrintf("RegisterValueType: type id %d of \"%s\" is out of range", id, name ? name : "");
    return nullptr;
  }
  if (id >= int(g_types.size())) g_types.resize(size_t(id) + 1);
  if (!g_types[size_t(id)]) g_types[size_t(id)] = std::make_unique<ScriptType>(name, sizeWords, id);
  return g_types[size_t(id)].get();
}

ScriptType* GetScriptType(int id) {
  if (id >= VT_ENTITY_OF_CLASS) id = VT_ENTITY;
  if (id < 0 || id >= int(g_types.size())) return nullptr;
  return g_types[size_t(id)].get();
}

int GetScriptTypeCount() { return int(g_types.size()); }

ScriptType* FindScriptType(const char* name) {
  if (!name) return nullptr;
  for (const auto& type : g_types)
    if (type && type->GetName() == name) return type.get();
  return nullptr;
}

int ScriptTypeWords(int id) {
  if (ScriptType* type = GetScriptType(id)) return type->GetSize();
  return ValueTypeSize(id);
}

const char* TypeName(int id) {
  if (id >= VT_ENTITY_OF_CLASS) {
    ClassType* type = GetClassByIndex(id - VT_ENTITY_OF_CLASS);
    return type ? type->GetName() : "Unknown";
  }
  ScriptType* type = GetScriptType(id);
  return type ? type->GetName().c_str() : "Unknown";
}

void RegisterValueTypeNames() {
  for (const auto& type : g_types)
    if (type) AddTypeNameKeyword(type->GetName().c_str(), KW_VALUE_TYPE + type->GetId());
}

void ClearScriptTypes() { g_types.clear(); }

bool CanConvert(int from, int to) {
  if (from == to) return true;
  bool fromClass = from >= VT_ENTITY_OF_CLASS;
  bool toClass = to >= VT_ENTITY_OF_CLASS;
  if ((from == VT_ENTITY || fromClass) && (to == VT_ENTITY || toClass)) return true;
  ScriptType* source = GetScriptType(from);
  return source && source->FindConversion(to) >= 0;
}

TypeCallResult CallTypeFunction(int type, int index, ScriptDataStack& stack) {
  ScriptType* owner = GetScriptType(type);
  const ScriptTypeFunction* function = owner ? owner->GetFunction(index) : nullptr;
  if (!function || !function->native) return TYPE_CALL_UNKNOWN_FUNCTION;
  if (stack.GetSize() < function->operandWords) return TYPE_CALL_UNDERFLOW;
  if (function->resultWords - function->operandWords > stack.GetRoom()) return TYPE_CALL_OVERFLOW;
  function->native(stack);
  return TYPE_CALL_DONE;
}
