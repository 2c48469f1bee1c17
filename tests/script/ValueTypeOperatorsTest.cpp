// The value types' operators, methods and conversions on a data stack: one
// table of cases, each run through the native and, where the function has
// one, the intrinsic path, which must agree.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/ValueType.h"
#include "script/ScriptFixture.h"
#include "script/ScriptType.h"
#include "script/ValueTypeNatives.h"

namespace {

using Words = std::vector<Word>;

Words IntWords(int32 value) { return {IntToWord(value)}; }
Words FloatWords(float value) { return {FloatToWord(value)}; }
Words B(bool value) { return {BoolToWord(value)}; }
Words S(const char* text) { return {TextToWord(text)}; }
Words V2(float x, float y) { return {FloatToWord(x), FloatToWord(y)}; }
Words V3(float x, float y, float z) { return {FloatToWord(x), FloatToWord(y), FloatToWord(z)}; }
Words I2(int32 x, int32 y) { return {IntToWord(x), IntToWord(y)}; }
Words I3(int32 x, int32 y, int32 z) { return {IntToWord(x), IntToWord(y), IntToWord(z)}; }
Words Q(float x, float y, float z, float w) { return {FloatToWord(x), FloatToWord(y), FloatToWord(z), FloatToWord(w)}; }
Words S64(const std::string& text) {
  Words words(kString64Words, 0);
  std::memcpy(words.data(), text.data(), std::min(text.size(), size_t(kString64Bytes)));
  return words;
}
Words operator+(Words a, const Words& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();
const float kHalfRoot = std::sqrt(0.5f);
const std::string k63(63, 'k');

enum ResultForm { WORDS, TEXT, TEXT64, NEAR };

struct OperatorCase {
  int type;
  const char* signature;
  Words operands;
  Words expected;        // WORDS and NEAR: the result words
  std::string text = {}; // TEXT: the string result; TEXT64: the string64 result
  ResultForm form = WORDS;
  int checks = 0;        // failed "Division by zero" checks per run
};

int FindFunction(int typeId, const char* text) {
  Signature wanted;
  EXPECT_TRUE(ParseSignature(text, wanted)) << text;
  ScriptType* type = GetScriptType(typeId);
  for (int i = 0; type && i < type->GetFunctionCount(); ++i) {
    const ScriptTypeFunction* function = type->GetFunction(i);
    const Signature& s = function->signature;
    if (s.name == wanted.name && s.resultType == wanted.resultType && s.argumentCount == wanted.argumentCount &&
        std::equal(s.argumentTypes, s.argumentTypes + s.argumentCount, wanted.argumentTypes))
      return i;
  }
  return -1;
}

class ValueTypeOperatorsTest : public ValueTypesTest {
 protected:
  // The stack after the operation, from the first operand's word on.
  Words Run(const OperatorCase& c, int index, bool intrinsic) {
    ScriptDataStack stack(64);
    stack.Push(0xABCDu);  // a word below the operands that no function may touch
    stack.PushWords(c.operands.data(), int(c.operands.size()));
    const ScriptTypeFunction* function = GetScriptType(c.type)->GetFunction(index);
    if (intrinsic)
      stack.top = RunIntrinsic(function->intrinsic, stack.top);
    else
      EXPECT_EQ(CallTypeFunction(c.type, index, stack), TYPE_CALL_DONE);
    EXPECT_EQ(stack.GetBase()[0], 0xABCDu);
    EXPECT_EQ(stack.GetSize() - 1, function->resultWords);
    return Words(stack.GetBase() + 1, stack.top);
  }

  void Check(const OperatorCase& c, const Words& result) {
    switch (c.form) {
      case WORDS:
        EXPECT_EQ(result, c.expected);
        break;
      case NEAR:
        ASSERT_EQ(result.size(), c.expected.size());
        for (size_t i = 0; i < result.size(); ++i)
          EXPECT_NEAR(WordToFloat(result[i]), WordToFloat(c.expected[i]), 1e-6f) << "component " << i;
        break;
      case TEXT:
        ASSERT_EQ(result.size(), 1u);
        EXPECT_EQ(std::string(WordToText(result[0])), c.text);
        break;
      case TEXT64:
        ASSERT_EQ(result.size(), size_t(kString64Words));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(result.data())), c.text);
        break;
    }
  }

  void RunCases(const std::vector<OperatorCase>& cases) {
    for (const OperatorCase& c : cases) {
      SCOPED_TRACE(std::string(TypeName(c.type)) + " " + c.signature);
      int index = FindFunction(c.type, c.signature);
      ASSERT_GE(index, 0);
      Checks().clear();
      Words native = Run(c, index, false);
      Check(c, native);
      EXPECT_EQ(int(Checks().size()), c.checks);
      if (GetScriptType(c.type)->GetFunction(index)->intrinsic == INTRINSIC_NONE) continue;
      Checks().clear();
      EXPECT_EQ(Run(c, index, true), native) << "the intrinsic path differs";
      EXPECT_EQ(int(Checks().size()), c.checks);
    }
  }
};

TEST_F(ValueTypeOperatorsTest, IntOperatorsWrapAndNeverTrap) {
  RunCases({
      {VT_INT, "/(int):int", IntWords(7) + IntWords(-2), IntWords(-3)},
      {VT_INT, "%(int):int", IntWords(7) + IntWords(-2), IntWords(1)},
      {VT_INT, "/(int):int", IntWords(-7) + IntWords(2), IntWords(-3)},
      {VT_INT, "%(int):int", IntWords(-7) + IntWords(2), IntWords(-1)},
      {VT_INT, ">>(int):int", IntWords(-7) + IntWords(1), IntWords(-4)},
      {VT_INT, "<<(int):int", IntWords(1) + IntWords(33), IntWords(2)},
      {VT_INT, "<<(int):int", IntWords(1) + IntWords(31), IntWords(INT_MIN)},
      {VT_INT, ">>(int):int", IntWords(INT_MIN) + IntWords(-1), IntWords(-1)},
      {VT_INT, "/(int):int", IntWords(INT_MIN) + IntWords(-1), IntWords(INT_MIN)},
      {VT_INT, "%(int):int", IntWords(INT_MIN) + IntWords(-1), IntWords(0)},
      {VT_INT, "/(int):int", IntWords(5) + IntWords(0), IntWords(0), {}, WORDS, 1},
      {VT_INT, "%(int):int", IntWords(5) + IntWords(0), IntWords(0), {}, WORDS, 1},
      {VT_INT, "+(int):int", IntWords(INT_MAX) + IntWords(1), IntWords(INT_MIN)},
      {VT_INT, "*(int):int", IntWords(65536) + IntWords(65536), IntWords(0)},
      {VT_INT, "-(int):int", IntWords(INT_MIN) + IntWords(1), IntWords(INT_MAX)},
      {VT_INT, "-():int", IntWords(INT_MIN), IntWords(INT_MIN)},
      {VT_INT, "~():int", IntWords(0), IntWords(-1)},
      {VT_INT, "&(int):int", IntWords(12) + IntWords(10), IntWords(8)},
      {VT_INT, "|(int):int", IntWords(12) + IntWords(10), IntWords(14)},
      {VT_INT, "^(int):int", IntWords(12) + IntWords(10), IntWords(6)},
      {VT_INT, "<(int):bool", IntWords(-1) + IntWords(1), B(true)},
      {VT_INT, ">=(int):bool", IntWords(INT_MIN) + IntWords(INT_MAX), B(false)},
      {VT_INT, "==(int):bool", IntWords(-5) + IntWords(-5), B(true)},
      {VT_INT, "!=(int):bool", IntWords(-5) + IntWords(5), B(true)},
      {VT_INT, "++()", IntWords(4), {}},
      {VT_INT, "--()", IntWords(4), {}},
      {VT_INT, "ToBool():bool", IntWords(-3), B(true)},
      {VT_INT, "ToFloat():float", IntWords(-3), FloatWords(-3.0f)},
  });
  // A negative result fills the word's upper half (sign-extended).
  EXPECT_EQ(IntToWord(-3), 0xFFFFFFFFFFFFFFFDull);
}

TEST_F(ValueTypeOperatorsTest, FloatOperatorsFollowIeeeAndTheirChecks) {
  RunCases({
      {VT_FLOAT, "%(float):float", FloatWords(5.5f) + FloatWords(2.0f), FloatWords(1.5f)},
      {VT_FLOAT, "%(float):float", FloatWords(-5.5f) + FloatWords(2.0f), FloatWords(-1.5f)},
      {VT_FLOAT, "/(float):float", FloatWords(1.0f) + FloatWords(0.0f), FloatWords(kInfinity), {}, WORDS, 1},
      {VT_FLOAT, "/(float):float", FloatWords(1.0f) + FloatWords(-0.0f), FloatWords(-kInfinity)},  // only +0.0 fails the check
      {VT_FLOAT, "/(float):float", FloatWords(7.0f) + FloatWords(2.0f), FloatWords(3.5f)},
      {VT_FLOAT, "==(float):bool", FloatWords(kNaN) + FloatWords(kNaN), B(false)},
      {VT_FLOAT, "!=(float):bool", FloatWords(kNaN) + FloatWords(kNaN), B(true)},
      {VT_FLOAT, "<(float):bool", FloatWords(kNaN) + FloatWords(1.0f), B(false)},
      {VT_FLOAT, ">(float):bool", FloatWords(kNaN) + FloatWords(1.0f), B(false)},
      {VT_FLOAT, "<=(float):bool", FloatWords(1.0f) + FloatWords(kNaN), B(false)},
      {VT_FLOAT, ">=(float):bool", FloatWords(1.0f) + FloatWords(kNaN), B(false)},
      {VT_FLOAT, "==(float):bool", FloatWords(0.0f) + FloatWords(-0.0f), B(true)},
      {VT_FLOAT, "IsValid():bool", FloatWords(kInfinity), B(false)},
      {VT_FLOAT, "IsValid():bool", FloatWords(-kInfinity), B(true)},
      {VT_FLOAT, "IsValid():bool", FloatWords(kNaN), B(false)},
      {VT_FLOAT, "IsValid():bool", FloatWords(3.40281e38f), B(true)},
      {VT_FLOAT, "IsValid():bool", FloatWords(std::numeric_limits<float>::max()), B(false)},
      {VT_FLOAT, "*(float):float", FloatWords(1.5f) + FloatWords(-2.0f), FloatWords(-3.0f)},
      {VT_FLOAT, "+(float):float", FloatWords(1.5f) + FloatWords(2.25f), FloatWords(3.75f)},
      {VT_FLOAT, "-(float):float", FloatWords(1.5f) + FloatWords(2.25f), FloatWords(-0.75f)},
      {VT_FLOAT, "-():float", FloatWords(0.0f), FloatWords(-0.0f)},
      {VT_FLOAT, "*(float3):float3", FloatWords(2.0f) + V3(1.0f, -2.0f, 0.5f), V3(2.0f, -4.0f, 1.0f)},
  });
}

TEST_F(ValueTypeOperatorsTest, BoolAndEntityOperators) {
  RunCases({
      {VT_BOOL, "&&(bool):bool", B(true) + IntWords(7), B(true)},
      {VT_BOOL, "&&(bool):bool", B(true) + B(false), B(false)},
      {VT_BOOL, "||(bool):bool", B(false) + IntWords(-1), B(true)},
      {VT_BOOL, "^^(bool):bool", IntWords(2) + IntWords(3), B(false)},
      {VT_BOOL, "^^(bool):bool", IntWords(2) + IntWords(0), B(true)},
      {VT_BOOL, "==(bool):bool", IntWords(2) + IntWords(3), B(true)},
      {VT_BOOL, "!=(bool):bool", IntWords(0) + IntWords(3), B(true)},
      {VT_BOOL, "!():bool", IntWords(5), B(false)},
      {VT_ENTITY, "==(entity):bool", {0x10001u, 0x10001u}, B(true)},
      {VT_ENTITY, "!=(entity):bool", {0x10001u, 0x10002u}, B(true)},
      {VT_ENTITY, "ToBool():bool", {0u}, B(false)},
      {VT_ENTITY, "ToBool():bool", {0xF0000001u}, B(true)},
  });
}

TEST_F(ValueTypeOperatorsTest, TextOperators) {
  RunCases({
      {VT_STRING, "==(string):bool", S("Abc") + S("aBC"), B(true)},
      {VT_STRING, "!=(string):bool", S("Abc") + S("aBC"), B(false)},
      {VT_STRING, "<(string):bool", S("apple") + S("Banana"), B(true)},
      {VT_STRING, ">(string):bool", S("apple") + S("Banana"), B(false)},
      {VT_STRING, "-(string):string", S("abcabc") + S("bc"), {}, "aabc", TEXT},
      {VT_STRING, "-(string):string", S("abc") + S("x"), {}, "abc", TEXT},
      {VT_STRING, "+(string):string", S("ab") + S("cd"), {}, "abcd", TEXT},
      {VT_STRING, "+(string):string", S("ab") + Words{0u}, {}, "ab", TEXT},  // a null text reads as ""
      {VT_STRING, "+(float):string", S("v=") + FloatWords(1.5f), {}, "v=1.500000", TEXT},
      {VT_STRING, "+(int):string", S("n=") + IntWords(-42), {}, "n=-42", TEXT},
      {VT_STRING, "+(bool):string", S("b=") + IntWords(9), {}, "b=1", TEXT},
      {VT_STRING, "+(float2):string", S("p") + V2(1.0f, -2.0f), {}, "p(1.000000,-2.000000)", TEXT},
      {VT_STRING, "+(float3):string", S("") + V3(0.5f, 0.0f, 3.0f), {}, "(0.500000,0.000000,3.000000)", TEXT},
      {VT_STRING, "ToLower():string", S("MiXeD 1_Ä"), {}, "mixed 1_Ä", TEXT},
      {VT_STRING, "ToString64():string64", S("short"), {}, "short", TEXT64},
      {VT_STRING, "ToString64():string64", S((k63 + "tail").c_str()), {}, k63, TEXT64},
      {32, "+(string64):string64", S64("ab") + S64("cd"), {}, "abcd", TEXT64},
      {32, "+(string64):string64", S64(k63) + S64("more"), {}, k63, TEXT64},
      {32, "+(string64):string64", S64(std::string(64, 'u')) + S64("v"), {}, std::string(63, 'u'), TEXT64},
      {32, "==(string64):bool", S64("Name") + S64("nAME"), B(true)},
      {32, "!=(string64):bool", S64("Name") + S64("Names"), B(true)},
      {32, "ToString():string", S64("copy me"), {}, "copy me", TEXT},
  });
}

TEST_F(ValueTypeOperatorsTest, IntVectorOperators) {
  RunCases({
      {VT_INT3, "+(int3):int3", I3(1, 2, 3) + I3(10, 20, 30), I3(11, 22, 33)},
      {VT_INT3, "-(int3):int3", I3(1, 2, 3) + I3(10, 20, 30), I3(-9, -18, -27)},
      {VT_INT3, "*(int):int3", I3(1, -2, 3) + IntWords(3), I3(3, -6, 9)},
      {VT_INT3, "/(int):int3", I3(7, -7, INT_MIN) + IntWords(-2), I3(-3, 3, 1 << 30)},
      {VT_INT3, "/(int):int3", I3(7, -7, INT_MIN) + IntWords(0), I3(0, 0, 0), {}, WORDS, 1},
      {VT_INT3, "/(int):int3", I3(INT_MIN, 1, 2) + IntWords(-1), I3(INT_MIN, -1, -2)},
      {VT_INT3, "==(int3):bool", I3(1, 2, 3) + I3(1, 2, 3), B(true)},
      {VT_INT3, "!=(int3):bool", I3(1, 2, 3) + I3(1, 2, 4), B(true)},
      {VT_INT3, "-():int3", I3(1, INT_MIN, 0), I3(-1, INT_MIN, 0)},
      {VT_INT2, "+(int2):int2", I2(INT_MAX, 1) + I2(1, 1), I2(INT_MIN, 2)},
      {VT_INT2, "/(int):int2", I2(9, -9) + IntWords(0), I2(0, 0), {}, WORDS, 1},
      {VT_INT2, "ToFloat2():float2", I2(-3, 4), V2(-3.0f, 4.0f)},
  });
}

TEST_F(ValueTypeOperatorsTest, FloatVectorOperators) {
  RunCases({
      {VT_FLOAT3, "^(float3):float3", V3(1, 0, 0) + V3(0, 1, 0), V3(0, 0, -1)},
      {VT_FLOAT3, "^(float3):float3", V3(0, 1, 0) + V3(1, 0, 0), V3(0, 0, 1)},
      {VT_FLOAT3, "GetNormalized():float3", V3(0, 0, 0), V3(0, 0, 0)},
      {VT_FLOAT3, "GetNormalized():float3", V3(0, 3, 4), V3(0, 0.6f, 0.8f)},
      {VT_FLOAT3, "GetLength():float", V3(0, 3, 4), FloatWords(5)},
      {VT_FLOAT3, "GetSqrLength():float", V3(0, 3, 4), FloatWords(25)},
      {VT_FLOAT3, "*(float3):float", V3(1, 2, 3) + V3(4, 5, 6), FloatWords(32)},
      {VT_FLOAT3, "*(float):float3", V3(1, 2, 3) + FloatWords(2), V3(2, 4, 6)},
      {VT_FLOAT3, "/(float):float3", V3(1, 2, 3) + FloatWords(-0.0f), V3(-kInfinity, -kInfinity, -kInfinity), {}, WORDS, 1},
      {VT_FLOAT3, "+(float3):float3", V3(1, 2, 3) + V3(4, 5, 6), V3(5, 7, 9)},
      {VT_FLOAT3, "-(float3):float3", V3(1, 2, 3) + V3(4, 5, 6), V3(-3, -3, -3)},
      {VT_FLOAT3, "-():float3", V3(1, -2, 0), V3(-1, 2, -0.0f)},
      {VT_FLOAT3, "==(float3):bool", V3(1, 2, kNaN) + V3(1, 2, kNaN), B(false)},
      {VT_FLOAT3, "!=(float3):bool", V3(1, 2, 3) + V3(1, 2, 3), B(false)},
      {VT_FLOAT3, "ToFloat2():float2", V3(1, 2, 3), V2(1, 2)},
      {VT_FLOAT2, "^(float2):float", V2(1, 0) + V2(0, 1), FloatWords(-1)},
      {VT_FLOAT2, "*(float2):float", V2(1, 2) + V2(3, 4), FloatWords(11)},
      {VT_FLOAT2, "*(float):float2", V2(1, 2) + FloatWords(3), V2(3, 6)},
      {VT_FLOAT2, "/(float):float2", V2(1, 2) + FloatWords(0), V2(kInfinity, kInfinity), {}, WORDS, 1},
      {VT_FLOAT2, "+(float2):float2", V2(1, 2) + V2(3, 4), V2(4, 6)},
      {VT_FLOAT2, "-(float2):float2", V2(1, 2) + V2(3, 4), V2(-2, -2)},
      {VT_FLOAT2, "-():float2", V2(1, 0), V2(-1, -0.0f)},
      {VT_FLOAT2, "GetLength():float", V2(3, 4), FloatWords(5)},
      {VT_FLOAT2, "GetNormalized():float2", V2(0, 0), V2(0, 0)},
      {VT_FLOAT2, "ToFloat3():float3", V2(1, 2), V3(1, 2, 0)},
      {VT_FLOAT2, "ToInt2():int2", V2(2.9f, -2.9f), I2(2, -2)},
      {VT_FLOAT2, "ToInt2():int2", V2(kNaN, 3e9f), I2(INT_MIN, INT_MIN)},
      {VT_FLOAT2, "==(float2):bool", V2(0, 1) + V2(-0.0f, 1), B(true)},
  });
}

TEST_F(ValueTypeOperatorsTest, QuaternionOperators) {
  Words q = Q(0, 0, kHalfRoot, kHalfRoot);  // 90 degrees about z
  RunCases({
      {VT_QUATERNION, "*(quaternion):quaternion", q + Q(0, 0, -kHalfRoot, kHalfRoot), Q(0, 0, 0, 1), {}, NEAR},
      {VT_QUATERNION, "!():quaternion", q, Q(-0.0f, -0.0f, -kHalfRoot, kHalfRoot)},
      {VT_QUATERNION, "*(float):quaternion", q + FloatWords(0), Q(0, 0, 0, 1), {}, NEAR},
      {VT_QUATERNION, "*(float):quaternion", q + FloatWords(1), q, {}, NEAR},
      {VT_QUATERNION, "==(quaternion):bool", q + q, B(true)},
      {VT_QUATERNION, "!=(quaternion):bool", q + Q(0, 0, 0, 1), B(true)},
      {VT_QUATERNION, "ToEuler():float3", Q(0, 0, 0, 1), V3(0, 0, 0), {}, NEAR},
  });
  // q * !q is the identity: through the stack, the conjugate and the product.
  ScriptDataStack stack(16);
  stack.PushWords(q.data(), 4);
  stack.PushWords(q.data(), 4);
  ASSERT_EQ(CallTypeFunction(VT_QUATERNION, FindFunction(VT_QUATERNION, "!():quaternion"), stack), TYPE_CALL_DONE);
  ASSERT_EQ(CallTypeFunction(VT_QUATERNION, FindFunction(VT_QUATERNION, "*(quaternion):quaternion"), stack),
            TYPE_CALL_DONE);
  ASSERT_EQ(stack.GetSize(), 4);
  quaternion identity = WordsToQuaternion(stack.GetBase());
  EXPECT_NEAR(identity.x, 0.0f, 1e-6f);
  EXPECT_NEAR(identity.y, 0.0f, 1e-6f);
  EXPECT_NEAR(identity.z, 0.0f, 1e-6f);
  EXPECT_NEAR(identity.w, 1.0f, 1e-6f);
  // ApplyToVector agrees with the engine's own rotation.
  ScriptDataStack vector(16);
  vector.PushWords(q.data(), 4);
  Words x = V3(1, 0, 0);
  vector.PushWords(x.data(), 3);
  ASSERT_EQ(CallTypeFunction(VT_QUATERNION, FindFunction(VT_QUATERNION, "ApplyToVector(float3):float3"), vector),
            TYPE_CALL_DONE);
  ASSERT_EQ(vector.GetSize(), 3);
  EXPECT_EQ(WordsToFloat3(vector.GetBase()), WordsToQuaternion(q.data()).Rotate(float3(1, 0, 0)));
}

// Every registered function, native and intrinsic, leaves exactly its result's
// words in place of its operands, on operands of all-zero words.
TEST_F(ValueTypeOperatorsTest, EveryFunctionMovesTheStackByItsSignature) {
  for (int id = 0; id < GetScriptTypeCount(); ++id) {
    ScriptType* type = GetScriptType(id);
    for (int i = 0; type && i < type->GetFunctionCount(); ++i) {
      const ScriptTypeFunction* function = type->GetFunction(i);
      SCOPED_TRACE(type->GetName() + " #" + std::to_string(i) + " " + function->signature.name);
      for (bool intrinsic : {false, true}) {
        if (intrinsic && function->intrinsic == INTRINSIC_NONE) continue;
        ScriptDataStack stack(64);
        stack.MoveTop(function->operandWords);
        std::fill(stack.GetBase(), stack.top, Word(0));
        if (intrinsic)
          stack.top = RunIntrinsic(function->intrinsic, stack.top);
        else
          ASSERT_EQ(CallTypeFunction(id, i, stack), TYPE_CALL_DONE);
        EXPECT_EQ(stack.GetSize(), function->resultWords);
      }
    }
  }
}

}  // namespace
