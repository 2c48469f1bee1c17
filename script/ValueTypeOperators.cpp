#include "script/ValueTypeOperators.h"

#include "core/Log.h"
#include "core/ValueType.h"
#include "script/ScriptIntrinsic.h"
#include "script/ScriptType.h"
#include "script/ValueTypeNatives.h"

namespace {

using namespace script_ops;

constexpr int kString64Id = VT_STRING64_ALIAS;  // string64's id among the script types

struct TypeEntry {
  const char* name;
  int id;
};

// Registration order of the types.
const TypeEntry kTypes[] = {
    {"void", VT_VOID},     {"bool", VT_BOOL},       {"int", VT_INT},     {"float", VT_FLOAT},
    {"char", VT_CHAR},     {"string", VT_STRING},   {"string64", kString64Id}, {"entity", VT_ENTITY},
    {"int2", VT_INT2},     {"int3", VT_INT3},       {"float2", VT_FLOAT2}, {"float3", VT_FLOAT3},
    {"quaternion", VT_QUATERNION},
};

void AddComponents(ScriptType* type, int count, int componentType) {
  static const char* const kNames[] = {"x", "y", "z", "w"};
  for (int i = 0; i < count; ++i) type->AddMember(kNames[i], componentType, i);
}

void RegisterBool(ScriptType* t) {
  t->RegisterOperator("&&(bool):bool", INTRINSIC_BOOL_AND);
  t->RegisterOperator("||(bool):bool", INTRINSIC_BOOL_OR);
  t->RegisterOperator("^^(bool):bool", INTRINSIC_BOOL_XOR);
  t->RegisterOperator("==(bool):bool", INTRINSIC_BOOL_EQUAL);
  t->RegisterOperator("!=(bool):bool", INTRINSIC_BOOL_NOT_EQUAL);
  t->RegisterOperator("!():bool", INTRINSIC_BOOL_NOT);
}

void RegisterInt(ScriptType* t) {
  t->RegisterOperator("&(int):int", INTRINSIC_INT_AND);
  t->RegisterOperator("|(int):int", INTRINSIC_INT_OR);
  t->RegisterOperator("^(int):int", INTRINSIC_INT_XOR);
  t->RegisterOperator(">(int):bool", INTRINSIC_INT_GREATER);
  t->RegisterOperator("<(int):bool", INTRINSIC_INT_LESS);
  t->RegisterOperator(">=(int):bool", INTRINSIC_INT_GREATER_EQUAL);
  t->RegisterOperator("<=(int):bool", INTRINSIC_INT_LESS_EQUAL);
  t->RegisterOperator("==(int):bool", INTRINSIC_INT_EQUAL);
  t->RegisterOperator("!=(int):bool", INTRINSIC_INT_NOT_EQUAL);
  t->RegisterOperator("*(int):int", INTRINSIC_INT_MULTIPLY);
  t->RegisterOperator("/(int):int", INTRINSIC_INT_DIVIDE);
  t->RegisterOperator("%(int):int", INTRINSIC_INT_REMAINDER);
  t->RegisterOperator("+(int):int", INTRINSIC_INT_ADD);
  t->RegisterOperator("-(int):int", INTRINSIC_INT_SUBTRACT);
  t->RegisterOperator("<<(int):int", INTRINSIC_INT_SHIFT_LEFT);
  t->RegisterOperator(">>(int):int", INTRINSIC_INT_SHIFT_RIGHT);
  t->RegisterOperator("++()", INTRINSIC_INT_INCREMENT);
  t->RegisterOperator("--()", INTRINSIC_INT_DECREMENT);
  t->RegisterOperator("-():int", INTRINSIC_INT_NEGATE);
  t->RegisterOperator("~():int", INTRINSIC_INT_NOT);
  t->RegisterConversion("ToBool():bool", INTRINSIC_INT_TO_BOOL);
}

void RegisterFloat(ScriptType* t) {
  t->RegisterOperator("*(float):float", INTRINSIC_FLOAT_MULTIPLY);
  t->RegisterOperator(">(float):bool", INTRINSIC_FLOAT_GREATER);
  t->RegisterOperator("<(float):bool", INTRINSIC_FLOAT_LESS);
  t->RegisterOperator(">=(float):bool", INTRINSIC_FLOAT_GREATER_EQUAL);
  t->RegisterOperator("<=(float):bool", INTRINSIC_FLOAT_LESS_EQUAL);
  t->RegisterOperator("==(float):bool", INTRINSIC_FLOAT_EQUAL);
  t->RegisterOperator("!=(float):bool", INTRINSIC_FLOAT_NOT_EQUAL);
  t->RegisterOperator("*(float):float", INTRINSIC_FLOAT_MULTIPLY);  // a second time: its index is data
  t->RegisterOperator("/(float):float", INTRINSIC_FLOAT_DIVIDE);
  t->RegisterOperator("+(float):float", INTRINSIC_FLOAT_ADD);
  t->RegisterOperator("-(float):float", INTRINSIC_FLOAT_SUBTRACT);
  t->RegisterOperator("-():float", INTRINSIC_FLOAT_NEGATE);
  t->RegisterMethod("IsValid():bool", INTRINSIC_FLOAT_IS_VALID);
  t->RegisterOperator("%(float):float", INTRINSIC_FLOAT_REMAINDER);
}

void RegisterString(ScriptType* t) {
  t->RegisterOperator("+(string):string", &StackNative<&StringAdd>);
  t->RegisterOperator("-(string):string", &StackNative<&StringRemove>);
  t->RegisterOperator("==(string):bool", &StackNative<&StringEqual>);
  t->RegisterOperator("!=(string):bool", &StackNative<&StringNotEqual>);
  t->RegisterOperator(">(string):bool", &StackNative<&StringGreater>);
  t->RegisterOperator("<(string):bool", &StackNative<&StringLess>);
  t->RegisterOperator("+(float):string", &StackNative<&StringAddFloat>);
  t->RegisterOperator("+(int):string", &StackNative<&StringAddInt>);
  t->RegisterOperator("+(bool):string", &StackNative<&StringAddBool>);
  t->RegisterMethod("ToLower():string", &StackNative<&StringToLower>);
}

void RegisterString64(ScriptType* t) {
  t->RegisterOperator("+(string64):string64", &StackNative<&String64Add>);
  t->RegisterOperator("==(string64):bool", &StackNative<&String64Equal>);
  t->RegisterOperator("!=(string64):bool", &StackNative<&String64NotEqual>);
  t->RegisterConversion("ToString():string", &StackNative<&String64ToString>);
}

void RegisterEntity(ScriptType* t) {
  // Ids compare as the int words do.
  t->RegisterOperator("==(entity):bool", INTRINSIC_INT_EQUAL);
  t->RegisterOperator("!=(entity):bool", INTRINSIC_INT_NOT_EQUAL);
  t->RegisterConversion("ToBool():bool", INTRINSIC_INT_TO_BOOL);
}

template <int N>
void RegisterIntVector(ScriptType* t, const char* name) {
  std::string v = name;
  t->RegisterOperator(("*(int):" + v).c_str(), &StackNative<&IntVectorScale<N>>);
  t->RegisterOperator(("/(int):" + v).c_str(), &StackNative<&IntVectorDivide<N>>);
  t->RegisterOperator(("+(" + v + "):" + v).c_str(), &StackNative<&IntVectorAdd<N>>);
  t->RegisterOperator(("-(" + v + "):" + v).c_str(), &StackNative<&IntVectorSubtract<N>>);
  t->RegisterOperator(("==(" + v + "):bool").c_str(), &StackNative<&IntVectorEqual<N>>);
  t->RegisterOperator(("!=(" + v + "):bool").c_str(), &StackNative<&IntVectorNotEqual<N>>);
  t->RegisterOperator(("-():" + v).c_str(), &StackNative<&IntVectorNegate<N>>);
}

void RegisterFloat2(ScriptType* t) {
  t->RegisterOperator("*(float):float2", INTRINSIC_FLOAT2_SCALE);
  t->RegisterOperator("*(float2):float", INTRINSIC_FLOAT2_DOT);
  t->RegisterOperator("/(float):float2", &StackNative<&Float2Divide>);
  t->RegisterOperator("+(float2):float2", INTRINSIC_FLOAT2_ADD);
  t->RegisterOperator("-(float2):float2", INTRINSIC_FLOAT2_SUBTRACT);
  t->RegisterOperator("^(float2):float", &StackNative<&Float2Cross>);
  t->RegisterOperator("==(float2):bool", &StackNative<&Float2Equal>);
  t->RegisterOperator("!=(float2):bool", &StackNative<&Float2NotEqual>);
  t->RegisterOperator("-():float2", &StackNative<&Float2Negate>);
  t->RegisterMethod("GetLength():float", &StackNative<&Float2Length>);
  t->RegisterMethod("GetNormalized():float2", &StackNative<&Float2Normalized>);
  t->RegisterMethod("ToFloat3():float3", &StackNative<&Float2ToFloat3>);
  t->RegisterMethod("ToInt2():int2", &StackNative<&Float2ToInt2>);
}

void RegisterFloat3(ScriptType* t) {
  t->RegisterOperator("*(float):float3", INTRINSIC_FLOAT3_SCALE);
  t->RegisterOperator("*(float3):float", INTRINSIC_FLOAT3_DOT);
  t->RegisterOperator("/(float):float3", INTRINSIC_FLOAT3_DIVIDE);
  t->RegisterOperator("+(float3):float3", INTRINSIC_FLOAT3_ADD);
  t->RegisterOperator("-():float3", INTRINSIC_FLOAT3_NEGATE);
  t->RegisterOperator("-(float3):float3", INTRINSIC_FLOAT3_SUBTRACT);
  t->RegisterOperator("^(float3):float3", INTRINSIC_FLOAT3_CROSS);
  t->RegisterOperator("==(float3):bool", INTRINSIC_FLOAT3_EQUAL);
  t->RegisterOperator("!=(float3):bool", INTRINSIC_FLOAT3_NOT_EQUAL);
  t->RegisterMethod("GetLength():float", INTRINSIC_FLOAT3_LENGTH);
  t->RegisterMethod("GetSqrLength():float", INTRINSIC_FLOAT3_SQUARED_LENGTH);
  t->RegisterMethod("GetNormalized():float3", INTRINSIC_FLOAT3_NORMALIZED);
  t->RegisterMethod("ToFloat2():float2", &StackNative<&Float3ToFloat2>);
}

void RegisterQuaternion(ScriptType* t) {
  t->RegisterOperator("*(quaternion):quaternion", &StackNative<&QuaternionMultiply>);
  t->RegisterOperator("*(float):quaternion", &StackNative<&QuaternionScale>);
  t->RegisterOperator("==(quaternion):bool", &StackNative<&QuaternionEqual>);
  t->RegisterOperator("!=(quaternion):bool", &StackNative<&QuaternionNotEqual>);
  t->RegisterOperator("!():quaternion", &StackNative<&QuaternionConjugate>);
  t->RegisterMethod("ApplyToVector(float3):float3", &StackNative<&QuaternionApplyToVector>);
  t->RegisterMethod("ToEuler():float3", &StackNative<&QuaternionToEulerAngles>);
}

}  // namespace

void RegisterValueTypeOperators() {
  if (ScriptType* existing = GetScriptType(VT_BOOL); existing && existing->GetFunctionCount() > 0) return;
  // Every type first, so that any signature may name any of them.
  for (const TypeEntry& entry : kTypes) RegisterValueType(entry.name, ValueTypeSize(entry.id), entry.id);
  if (ValueTypeSize(kString64Id) != kString64Words)
    LogPrintf("RegisterValueTypeOperators: string64 takes %d words, its operators expect %d",
              ValueTypeSize(kString64Id), kString64Words);
  AddComponents(GetScriptType(VT_INT2), 2, VT_INT);
  AddComponents(GetScriptType(VT_INT3), 3, VT_INT);
  AddComponents(GetScriptType(VT_FLOAT2), 2, VT_FLOAT);
  AddComponents(GetScriptType(VT_FLOAT3), 3, VT_FLOAT);
  AddComponents(GetScriptType(VT_QUATERNION), 4, VT_FLOAT);

  ScriptType* intType = GetScriptType(VT_INT);
  ScriptType* floatType = GetScriptType(VT_FLOAT);
  ScriptType* stringType = GetScriptType(VT_STRING);

  // The order within each type is binding; the additions to an earlier type
  // stand where its history put them.
  RegisterBool(GetScriptType(VT_BOOL));
  RegisterInt(intType);
  RegisterFloat(floatType);
  intType->RegisterConversion("ToFloat():float", INTRINSIC_INT_TO_FLOAT);
  RegisterString(stringType);
  RegisterString64(GetScriptType(kString64Id));
  stringType->RegisterConversion("ToString64():string64", &StackNative<&StringToString64>);
  RegisterEntity(GetScriptType(VT_ENTITY));
  RegisterIntVector<2>(GetScriptType(VT_INT2), "int2");
  GetScriptType(VT_INT2)->RegisterMethod("ToFloat2():float2", &StackNative<&Int2ToFloat2>);
  RegisterIntVector<3>(GetScriptType(VT_INT3), "int3");
  RegisterFloat2(GetScriptType(VT_FLOAT2));
  stringType->RegisterOperator("+(float2):string", &StackNative<&StringAddFloat2>);
  RegisterFloat3(GetScriptType(VT_FLOAT3));
  stringType->RegisterOperator("+(float3):string", &StackNative<&StringAddFloat3>);
  floatType->RegisterOperator("*(float3):float3", INTRINSIC_FLOAT_SCALE_FLOAT3);
  RegisterQuaternion(GetScriptType(VT_QUATERNION));

  RegisterValueTypeNames();
}
