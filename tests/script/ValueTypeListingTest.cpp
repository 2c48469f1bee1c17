// Pins the registration of the value types: every type with its size and
// members, and every function in index order with its kind and intrinsic
// code. Compiled code refers to these indexes, so any change here must be
// deliberate.
#include <gtest/gtest.h>

#include <string>

#include "script/ScriptFixture.h"
#include "script/ScriptType.h"

namespace {

const char* const kKindNames[] = {"operator", "method", "conversion", "initialiser", "kind4", "release"};

std::string SignatureText(const Signature& signature) {
  std::string text = signature.name + "(";
  for (int i = 0; i < signature.argumentCount; ++i) {
    if (i) text += ",";
    text += TypeName(signature.argumentTypes[i]);
  }
  text += ")";
  if (signature.resultType) text += std::string(":") + TypeName(signature.resultType);
  return text;
}

std::string Listing() {
  std::string text;
  for (int id = 0; id < GetScriptTypeCount(); ++id) {
    ScriptType* type = GetScriptType(id);
    if (!type) continue;
    text += type->GetName() + " id=" + std::to_string(id) + " words=" + std::to_string(type->GetSize());
    for (int m = 0; m < type->GetMemberCount(); ++m) {
      const ScriptTypeMember& member = type->GetMember(m);
      text += " " + member.name + ":" + TypeName(member.type) + "@" + std::to_string(member.offset);
    }
    text += "\n";
    for (int i = 0; i < type->GetFunctionCount(); ++i) {
      const ScriptTypeFunction* function = type->GetFunction(i);
      text += "  " + std::to_string(i) + " " + kKindNames[function->kind] + " " + SignatureText(function->signature);
      if (function->intrinsic != INTRINSIC_NONE) text += std::string(" [") + IntrinsicName(function->intrinsic) + "]";
      text += "\n";
    }
  }
  return text;
}

using ValueTypeListingTest = ValueTypesTest;

TEST_F(ValueTypeListingTest, EveryTypesFunctionsInIndexOrder) {
  const char* expected = R"(void id=0 words=0
int id=1 words=1
  0 operator &(int):int [INT_AND]
  1 operator |(int):int [INT_OR]
  2 operator ^(int):int [INT_XOR]
  3 operator >(int):bool [INT_GREATER]
  4 operator <(int):bool [INT_LESS]
  5 operator >=(int):bool [INT_GREATER_EQUAL]
  6 operator <=(int):bool [INT_LESS_EQUAL]
  7 operator ==(int):bool [INT_EQUAL]
  8 operator !=(int):bool [INT_NOT_EQUAL]
  9 operator *(int):int [INT_MULTIPLY]
  10 operator /(int):int [INT_DIVIDE]
  11 operator %(int):int [INT_REMAINDER]
  12 operator +(int):int [INT_ADD]
  13 operator -(int):int [INT_SUBTRACT]
  14 operator <<(int):int [INT_SHIFT_LEFT]
  15 operator >>(int):int [INT_SHIFT_RIGHT]
  16 operator ++() [INT_INCREMENT]
  17 operator --() [INT_DECREMENT]
  18 operator -():int [INT_NEGATE]
  19 operator ~():int [INT_NOT]
  20 conversion ToBool():bool [INT_TO_BOOL]
  21 conversion ToFloat():float [INT_TO_FLOAT]
float id=2 words=1
  0 operator *(float):float [FLOAT_MULTIPLY]
  1 operator >(float):bool [FLOAT_GREATER]
  2 operator <(float):bool [FLOAT_LESS]
  3 operator >=(float):bool [FLOAT_GREATER_EQUAL]
  4 operator <=(float):bool [FLOAT_LESS_EQUAL]
  5 operator ==(float):bool [FLOAT_EQUAL]
  6 operator !=(float):bool [FLOAT_NOT_EQUAL]
  7 operator *(float):float [FLOAT_MULTIPLY]
  8 operator /(float):float [FLOAT_DIVIDE]
  9 operator +(float):float [FLOAT_ADD]
  10 operator -(float):float [FLOAT_SUBTRACT]
  11 operator -():float [FLOAT_NEGATE]
  12 method IsValid():bool [FLOAT_IS_VALID]
  13 operator %(float):float [FLOAT_REMAINDER]
  14 operator *(float3):float3 [FLOAT_SCALE_FLOAT3]
bool id=3 words=1
  0 operator &&(bool):bool [BOOL_AND]
  1 operator ||(bool):bool [BOOL_OR]
  2 operator ^^(bool):bool [BOOL_XOR]
  3 operator ==(bool):bool [BOOL_EQUAL]
  4 operator !=(bool):bool [BOOL_NOT_EQUAL]
  5 operator !():bool [BOOL_NOT]
char id=4 words=1
int2 id=5 words=2 x:int@0 y:int@1
  0 operator *(int):int2
  1 operator /(int):int2
  2 operator +(int2):int2
  3 operator -(int2):int2
  4 operator ==(int2):bool
  5 operator !=(int2):bool
  6 operator -():int2
  7 method ToFloat2():float2
float2 id=6 words=2 x:float@0 y:float@1
  0 operator *(float):float2 [FLOAT2_SCALE]
  1 operator *(float2):float [FLOAT2_DOT]
  2 operator /(float):float2
  3 operator +(float2):float2 [FLOAT2_ADD]
  4 operator -(float2):float2 [FLOAT2_SUBTRACT]
  5 operator ^(float2):float
  6 operator ==(float2):bool
  7 operator !=(float2):bool
  8 operator -():float2
  9 method GetLength():float
  10 method GetNormalized():float2
  11 method ToFloat3():float3
  12 method ToInt2():int2
int3 id=7 words=3 x:int@0 y:int@1 z:int@2
  0 operator *(int):int3
  1 operator /(int):int3
  2 operator +(int3):int3
  3 operator -(int3):int3
  4 operator ==(int3):bool
  5 operator !=(int3):bool
  6 operator -():int3
float3 id=8 words=3 x:float@0 y:float@1 z:float@2
  0 operator *(float):float3 [FLOAT3_SCALE]
  1 operator *(float3):float [FLOAT3_DOT]
  2 operator /(float):float3 [FLOAT3_DIVIDE]
  3 operator +(float3):float3 [FLOAT3_ADD]
  4 operator -():float3 [FLOAT3_NEGATE]
  5 operator -(float3):float3 [FLOAT3_SUBTRACT]
  6 operator ^(float3):float3 [FLOAT3_CROSS]
  7 operator ==(float3):bool [FLOAT3_EQUAL]
  8 operator !=(float3):bool [FLOAT3_NOT_EQUAL]
  9 method GetLength():float [FLOAT3_LENGTH]
  10 method GetSqrLength():float [FLOAT3_SQUARED_LENGTH]
  11 method GetNormalized():float3 [FLOAT3_NORMALIZED]
  12 method ToFloat2():float2
quaternion id=9 words=4 x:float@0 y:float@1 z:float@2 w:float@3
  0 operator *(quaternion):quaternion
  1 operator *(float):quaternion
  2 operator ==(quaternion):bool
  3 operator !=(quaternion):bool
  4 operator !():quaternion
  5 method ApplyToVector(float3):float3
  6 method ToEuler():float3
entity id=10 words=1
  0 operator ==(entity):bool [INT_EQUAL]
  1 operator !=(entity):bool [INT_NOT_EQUAL]
  2 conversion ToBool():bool [INT_TO_BOOL]
string id=11 words=1
  0 operator +(string):string
  1 operator -(string):string
  2 operator ==(string):bool
  3 operator !=(string):bool
  4 operator >(string):bool
  5 operator <(string):bool
  6 operator +(float):string
  7 operator +(int):string
  8 operator +(bool):string
  9 method ToLower():string
  10 conversion ToString64():string64
  11 operator +(float2):string
  12 operator +(float3):string
string64 id=32 words=8
  0 operator +(string64):string64
  1 operator ==(string64):bool
  2 operator !=(string64):bool
  3 conversion ToString():string
)";
  EXPECT_EQ(Listing(), expected);
}

TEST_F(ValueTypeListingTest, RegisteringAgainAddsNothing) {
  std::string before = Listing();
  RegisterValueTypeOperators();
  EXPECT_EQ(Listing(), before);
}

}  // namespace
