#include "script/ScriptType.h"

#include <gtest/gtest.h>
#include <strings.h>

#include <cctype>
#include <string>
#include <vector>

#include "common/LogRecorder.h"
#include "core/ClassType.h"
#include "core/ValueType.h"
#include "script/ScriptFixture.h"

namespace {

using ScriptTypeRegistryTest = ScriptTablesTest;
using ScriptTypeTest = ValueTypesTest;

void Nothing(ScriptDataStack&) {}

TEST_F(ScriptTypeRegistryTest, RegisteringATypeTwiceUnderOneIdAnswersTheFirst) {
  ScriptType* first = RegisterValueType("int", 1, 1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(RegisterValueType("integer", 2, 1), first);
  EXPECT_EQ(first->GetName(), "int");
  EXPECT_EQ(RegisterValueType("far", 1, 40)->GetId(), 40);
  EXPECT_EQ(GetScriptTypeCount(), 41);
  EXPECT_EQ(GetScriptType(20), nullptr);  // an empty slot
  EXPECT_EQ(GetScriptType(-1), nullptr);
  EXPECT_EQ(GetScriptType(41), nullptr);
  EXPECT_EQ(FindScriptType("far")->GetId(), 40);
  EXPECT_EQ(FindScriptType("Far"), nullptr);
  EXPECT_EQ(RegisterValueType("class", 1, 0x10000), nullptr);
}

TEST_F(ScriptTypeRegistryTest, ANinthMemberIsRefusedWithALogLine) {
  ScriptType* wide = RegisterValueType("wide", 9, 1);
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(wide->AddMember(std::string(1, char('a' + i)).c_str(), 1, i));
  LogRecorder log;
  EXPECT_FALSE(wide->AddMember("i", 1, 8));
  EXPECT_EQ(wide->GetMemberCount(), 8);
  EXPECT_TRUE(log.Contains("at most 8 members"));
  EXPECT_EQ(wide->FindMember("C"), 2);
  EXPECT_EQ(wide->FindMember("i"), -1);
}

TEST_F(ScriptTypeRegistryTest, AddFunctionStoresAtItsIndexAndRefusesBadSignatures) {
  ScriptType* type = RegisterValueType("int", 1, 1);
  RegisterValueType("bool", 1, 3);
  EXPECT_EQ(type->AddFunction("Odd():bool", 3, &Nothing, TYPE_FUNCTION_METHOD), 3);
  EXPECT_EQ(type->GetFunctionCount(), 4);
  EXPECT_EQ(type->GetFunction(0), nullptr);
  EXPECT_EQ(type->GetFunction(3)->operandWords, 1);
  EXPECT_EQ(type->GetFunction(3)->resultWords, 1);
  LogRecorder log;
  EXPECT_EQ(type->RegisterOperator("+(unknown):int", &Nothing), -1);
  EXPECT_EQ(type->AddFunction("Fine()", -2, &Nothing, TYPE_FUNCTION_METHOD), -1);
  EXPECT_TRUE(log.Contains("refused"));
  EXPECT_EQ(type->GetFunctionCount(), 4);
}

TEST_F(ScriptTypeTest, FindersFollowKindNameAndOperandRules) {
  ScriptType* intType = GetScriptType(VT_INT);
  ScriptType* floatType = GetScriptType(VT_FLOAT);
  ScriptType* stringType = GetScriptType(VT_STRING);
  EXPECT_EQ(intType->FindConversion(VT_FLOAT), 21);
  EXPECT_EQ(intType->FindConversion(VT_BOOL), 20);
  EXPECT_EQ(intType->FindConversion(VT_STRING), -1);
  EXPECT_EQ(intType->FindFunctionByKind(TYPE_FUNCTION_CONVERSION), 20);
  EXPECT_EQ(intType->FindFunctionByKind(TYPE_FUNCTION_INITIALISER), -1);
  EXPECT_EQ(floatType->FindMethod("isvalid"), 12);
  EXPECT_EQ(floatType->FindMethod("*"), -1);  // operators are not methods
  EXPECT_EQ(intType->FindMethod("tofloat"), 21);  // conversions are
  // Unary: the operand type is void.
  EXPECT_EQ(intType->FindOperator("-", VT_VOID), 18);
  EXPECT_EQ(intType->FindOperator("-", VT_INT), 13);
  // No "+(bool)" on int: none of bool's conversions leads to int either.
  EXPECT_EQ(intType->FindOperator("+", VT_BOOL), -1);
  // string + int is its own operator; an entity converts to bool, so string +
  // entity is "+(bool)"; nothing converts a quaternion.
  EXPECT_EQ(stringType->FindOperator("+", VT_INT), 7);
  EXPECT_EQ(stringType->FindOperator("+", VT_ENTITY), 8);
  EXPECT_EQ(stringType->FindOperator("+", VT_QUATERNION), -1);
  // float * int: no exact match, int converts to float, so the first "*(float)".
  EXPECT_EQ(floatType->FindOperator("*", VT_INT), 0);
  EXPECT_EQ(GetScriptType(VT_FLOAT3)->FindMember("Z"), 2);
  EXPECT_EQ(GetScriptType(0x10005), GetScriptType(VT_ENTITY));
}

// FindOperator as a scan of every function would answer it: the exact first
// argument first, then one the operand converts to.
int ScanForOperator(const ScriptType& type, const std::string& name, int operandType) {
  auto named = [&](const ScriptTypeFunction* function) {
    return function && function->kind == TYPE_FUNCTION_OPERATOR && strcasecmp(function->signature.name.c_str(), name.c_str()) == 0;
  };
  for (int i = 0; i < type.GetFunctionCount(); ++i)
    if (named(type.GetFunction(i)) && type.GetFunction(i)->signature.argumentTypes[0] == operandType) return i;
  const ScriptType* operand = GetScriptType(operandType);
  for (int i = 0; operand && i < type.GetFunctionCount(); ++i)
    if (named(type.GetFunction(i)) && operand->FindConversion(type.GetFunction(i)->signature.argumentTypes[0]) >= 0)
      return i;
  return -1;
}

TEST_F(ScriptTypeTest, FindOperatorAgreesWithAScanOfEveryFunction) {
  // Names of more than eight characters, two sharing their first eight, and
  // an operator slot overwritten by a method.
  ScriptType* intType = GetScriptType(VT_INT);
  int first = intType->RegisterOperator("longoperator1(int):int", &Nothing);
  intType->RegisterOperator("LongOperator2(float):int", &Nothing);
  intType->RegisterOperator("shiftsr(int):int", &Nothing);
  ASSERT_GE(first, 0);
  intType->AddFunction("Gone():int", first, &Nothing, TYPE_FUNCTION_METHOD);
  std::vector<std::string> names = {"longoperator1", "LONGOPERATOR2", "longoper", "longoperator", "SHIFTSR", "shiftsr2", ""};
  for (int id = 0; id < GetScriptTypeCount(); ++id)
    if (const ScriptType* type = GetScriptType(id))
      for (int i = 0; i < type->GetFunctionCount(); ++i)
        if (const ScriptTypeFunction* function = type->GetFunction(i); function && function->kind == TYPE_FUNCTION_OPERATOR) {
          names.push_back(function->signature.name);
          std::string upper = function->signature.name;
          for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
          names.push_back(upper);
        }
  int checked = 0;
  for (int id = 0; id < GetScriptTypeCount(); ++id) {
    const ScriptType* type = GetScriptType(id);
    if (!type) continue;
    for (const std::string& name : names)
      for (int operand = 0; operand <= GetScriptTypeCount(); ++operand) {
        ASSERT_EQ(type->FindOperator(name.c_str(), operand), ScanForOperator(*type, name, operand))
            << type->GetName() << " '" << name << "' " << operand;
        ++checked;
      }
  }
  EXPECT_GT(checked, 1000);
  EXPECT_EQ(intType->FindOperator(nullptr, VT_INT), -1);
}

TEST_F(ScriptTypeTest, CanConvertPairs) {
  auto* lamp = new ClassType("Lamp", nullptr, nullptr);
  auto* door = new ClassType("Door", nullptr, nullptr);
  int lampType = 0x10000 + lamp->GetClassIndex();
  int doorType = 0x10000 + door->GetClassIndex();
  struct Pair {
    int from, to;
    bool converts;
  } pairs[] = {
      {VT_INT, VT_INT, true},           {VT_INT, VT_FLOAT, true},       {VT_INT, VT_BOOL, true},
      {VT_FLOAT, VT_INT, false},        {VT_BOOL, VT_INT, false},       {VT_ENTITY, VT_BOOL, true},
      {lampType, VT_BOOL, true},        {VT_ENTITY, lampType, true},    {lampType, VT_ENTITY, true},
      {lampType, doorType, true},       {VT_STRING, 32, true}, {32, VT_STRING, true},
      {VT_STRING, VT_INT, false},       {VT_INT2, VT_FLOAT2, false},    {VT_FLOAT3, VT_FLOAT2, false},
      {VT_INT, VT_ENTITY, false},       {VT_ENTITY, VT_INT, false},     {lampType, VT_INT, false},
      {VT_VOID, VT_INT, false},         {99, 99, true},                 {99, VT_INT, false},
  };
  for (const Pair& pair : pairs)
    EXPECT_EQ(CanConvert(pair.from, pair.to), pair.converts) << pair.from << " -> " << pair.to;
}

TEST_F(ScriptTypeTest, TypeNameOfValueTypesClassesAndUnknownIds) {
  auto* lamp = new ClassType("Lamp", nullptr, nullptr);
  EXPECT_STREQ(TypeName(VT_FLOAT3), "float3");
  EXPECT_STREQ(TypeName(32), "string64");
  EXPECT_STREQ(TypeName(0x10000 + lamp->GetClassIndex()), "Lamp");
  EXPECT_STREQ(TypeName(0x10000 + 77), "Unknown");
  EXPECT_STREQ(TypeName(13), "Unknown");
  EXPECT_STREQ(TypeName(-3), "Unknown");
}

TEST_F(ScriptTypeTest, CallTypeFunctionNeverReadsOrWritesOutsideTheStack) {
  ScriptDataStack stack(4);
  EXPECT_EQ(CallTypeFunction(VT_INT, 12, stack), TYPE_CALL_UNDERFLOW);  // "+" on an empty stack
  stack.Push(IntToWord(2));
  EXPECT_EQ(CallTypeFunction(VT_INT, 12, stack), TYPE_CALL_UNDERFLOW);
  stack.Push(IntToWord(3));
  EXPECT_EQ(CallTypeFunction(VT_INT, 12, stack), TYPE_CALL_DONE);
  EXPECT_EQ(stack.GetSize(), 1);
  EXPECT_EQ(WordToInt(stack.GetBase()[0]), 5);
  EXPECT_EQ(CallTypeFunction(VT_INT, 99, stack), TYPE_CALL_UNKNOWN_FUNCTION);
  EXPECT_EQ(CallTypeFunction(VT_CHAR, 0, stack), TYPE_CALL_UNKNOWN_FUNCTION);
  EXPECT_EQ(CallTypeFunction(12, 0, stack), TYPE_CALL_UNKNOWN_FUNCTION);
  EXPECT_EQ(CallTypeFunction(-1, 0, stack), TYPE_CALL_UNKNOWN_FUNCTION);

  // string.ToString64 grows the stack by the string64's words less one.
  ScriptDataStack small(4);
  small.Push(TextToWord("abc"));
  EXPECT_EQ(CallTypeFunction(VT_STRING, GetScriptType(VT_STRING)->FindConversion(32), small), TYPE_CALL_OVERFLOW);
  EXPECT_EQ(small.GetSize(), 1);
}

}  // namespace
