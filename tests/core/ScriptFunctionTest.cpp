#include <gtest/gtest.h>

#include <string>

#include "common/GlobalStateFixture.h"
#include "common/LogRecorder.h"
#include "core/ClassType.h"
#include "core/Entity.h"
#include "core/ScriptFunction.h"
#include "core/ValueType.h"
#include "core/math/Vector.h"

namespace {

class ScriptGadget : public Entity {
 public:
  static ClassType* ClassRecord;
  ClassType* GetClass() const override { return ClassRecord; }

  // Typed natives: arguments unpacked from words 1.., result packed into word 0 on.
  int Add(int a, int b) { return a + b; }
  float3 Scale(float3 v, float f) const { return {v.x * f, v.y * f, v.z * f}; }
  bool IsPositive(float value) { return value > 0; }
  void Remember(const char* text, ScriptGadget* other) {
    lastText = text;
    lastOther = other;
  }
  ScriptGadget* Self() { return this; }

  // Natives that take the block itself.
  void AddBlock(Word* block) { block[0] = block[1] + block[2]; }
  void ScaleBlock(Word* block) {
    float f = WordToFloat(block[4]);
    for (int i = 0; i < 3; ++i) block[i] = FloatToWord(WordToFloat(block[1 + i]) * f);
  }
  void IsPositiveBlock(Word* block) { block[0] = WordToFloat(block[1]) > 0 ? 1 : 0; }

  void CallScriptMethod(ScriptFunction* function, Word* block) override {
    scriptCalls++;
    lastScriptFunction = function;
    if (block) block[0] = 99;
  }

  std::string lastText;
  ScriptGadget* lastOther = nullptr;
  int scriptCalls = 0;
  ScriptFunction* lastScriptFunction = nullptr;
};
ClassType* ScriptGadget::ClassRecord = nullptr;

int Twice(int value) { return 2 * value; }

class ScriptFunctionTest : public GlobalStateTest {
 protected:
  void SetUp() override {
    GlobalStateTest::SetUp();
    RegisterEntityClass();
    ScriptGadget::ClassRecord = new ClassType("Gadget", nullptr, &ScriptGadget::ClassRecord);
    ScriptGadget::ClassRecord->SetParent(Entity::ClassRecord);
  }
  ClassType* gadgetClass() { return ScriptGadget::ClassRecord; }
};

TEST_F(ScriptFunctionTest, SignatureParsing) {
  const int gadgetCode = VT_ENTITY_OF_CLASS + gadgetClass()->GetClassIndex();
  const int entityCode = VT_ENTITY_OF_CLASS + Entity::ClassRecord->GetClassIndex();
  struct Case {
    const char* signature;
    const char* name;
    int argumentCount;
    int argumentWords;
    int argumentTypes[3];
    int resultCount;
    int resultWords;
    int resultType;
  };
  const Case cases[] = {
      {"CastTo(string):Entity", "CastTo", 1, 1, {VT_STRING}, 1, 1, entityCode},
      {"LineIntersect(float3, float3):float", "LineIntersect", 2, 6, {VT_FLOAT3, VT_FLOAT3}, 1, 1, VT_FLOAT},
      {"Delete()", "Delete", 0, 0, {}, 0, 0, VT_VOID},
      {"Play", "Play", 0, 0, {}, 0, 0, VT_VOID},
      {"GetWidth:float", "GetWidth", 0, 0, {}, 1, 1, VT_FLOAT},
      {"Mix(int float)", "Mix", 2, 2, {VT_INT, VT_FLOAT}, 0, 0, VT_VOID},  // comma optional
      {"Size():float, float", "Size", 0, 0, {}, 2, 2, VT_FLOAT},
      {"Pose():quaternion,int", "Pose", 0, 0, {}, 2, 5, VT_INT},
      {"Link(Gadget,int):Gadget", "Link", 2, 2, {gadgetCode, VT_INT}, 1, 1, gadgetCode},
      {"Aim(Vector, int):Bogus", "Aim", 2, 1, {VT_VOID, VT_INT}, 1, 0, VT_VOID},  // unknown types are void
      {"Open(int", "Open", 1, 1, {VT_INT}, 0, 0, VT_VOID},  // the end closes the list
      {"", "", 0, 0, {}, 0, 0, VT_VOID},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signature);
    ScriptFunction function(c.signature, nullptr, {});
    EXPECT_STREQ(function.GetName(), c.name);
    EXPECT_EQ(function.GetArgumentCount(), c.argumentCount);
    EXPECT_EQ(function.GetArgumentWords(), c.argumentWords);
    for (int i = 0; i < c.argumentCount; ++i) EXPECT_EQ(function.GetArgumentType(i), c.argumentTypes[i]) << i;
    EXPECT_EQ(function.GetResultCount(), c.resultCount);
    EXPECT_EQ(function.GetResultWords(), c.resultWords);
    EXPECT_EQ(function.GetResultType(), c.resultType);
    EXPECT_EQ(function.GetFlags(), uint32(FUNCTION_DEFAULT_FLAGS));
  }
}

TEST_F(ScriptFunctionTest, ParseNameAgreesWithParseSignature) {
  for (const char* text : {"Run", "_x1", "update", "A_very_long_name_of_a_function_that_goes_on_and_on", "1abc",
                           "a b", " lead", "f(int)", "g:float", "h(int,float):vec3", "", "tab\t", "x-y", "\xC3\xA9t\xC3\xA9"}) {
    ScriptFunction parsed(nullptr, 0), named(nullptr, 0);
    parsed.ParseSignature(text);
    named.ParseName(text);
    EXPECT_STREQ(named.GetName(), parsed.GetName()) << text;
    EXPECT_EQ(named.GetArgumentCount(), parsed.GetArgumentCount()) << text;
    EXPECT_EQ(named.GetResultType(), parsed.GetResultType()) << text;
  }
}

TEST_F(ScriptFunctionTest, MoreThanSixteenArgumentsAreDropped) {
  LogRecorder log;
  std::string signature = "Many(";
  for (int i = 0; i < 18; ++i) signature += "int,";
  signature += "int)";
  ScriptFunction function(signature.c_str(), nullptr, {});
  EXPECT_EQ(function.GetArgumentCount(), ScriptFunction::MaxArguments);
  EXPECT_EQ(function.GetArgumentWords(), ScriptFunction::MaxArguments);
  EXPECT_TRUE(log.Contains("more than 16 arguments"));
}

TEST_F(ScriptFunctionTest, BothCallFormsFillTheBlock) {
  ClassType* type = gadgetClass();
  struct Case {
    const char* label;
    ScriptFunction* function;
    Word arguments[4];
    int resultWords;
    Word expected[3];
  };
  const Case cases[] = {
      {"typed, one word", type->AddMethod("Add(int,int):int", Native<&ScriptGadget::Add>, FUNCTION_SCRIPT_METHOD), {5, Word(-7)}, 1,
       {Word(-2)}},
      {"block, one word", type->AddMethod("AddBlock(int,int):int", Native<&ScriptGadget::AddBlock>, FUNCTION_METHOD), {5, Word(-7)},
       1, {Word(-2)}},
      {"typed, three words",
       type->AddMethod("Scale(float3,float):float3", Native<&ScriptGadget::Scale>, FUNCTION_SCRIPT_METHOD),
       {FloatToWord(1), FloatToWord(-2), FloatToWord(0.5f), FloatToWord(2)},
       3,
       {FloatToWord(2), FloatToWord(-4), FloatToWord(1)}},
      {"block, three words",
       type->AddMethod("ScaleBlock(float3,float):float3", Native<&ScriptGadget::ScaleBlock>, FUNCTION_METHOD),
       {FloatToWord(1), FloatToWord(-2), FloatToWord(0.5f), FloatToWord(2)},
       3,
       {FloatToWord(2), FloatToWord(-4), FloatToWord(1)}},
      {"typed, bool true", type->AddMethod("IsPositive(float):bool", Native<&ScriptGadget::IsPositive>, FUNCTION_SCRIPT_METHOD),
       {FloatToWord(3)}, 1, {1}},
      {"typed, bool false", type->FindMethod("IsPositive", false), {FloatToWord(-3)}, 1, {0}},
      {"block, bool true",
       type->AddMethod("IsPositiveBlock(float):bool", Native<&ScriptGadget::IsPositiveBlock>, FUNCTION_METHOD), {FloatToWord(3)}, 1,
       {1}},
      {"block, bool false", type->FindMethod("IsPositiveBlock", false), {FloatToWord(-3)}, 1, {0}},
  };
  ScriptGadget gadget;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_NE(c.function, nullptr);
    EXPECT_TRUE(c.function->HasNative());
    // Word 0 on holds garbage that the result must replace completely.
    Word block[8] = {0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF};
    for (int i = 0; i < 4; ++i) block[1 + i] = c.arguments[i];
    c.function->Call(&gadget, block);
    for (int i = 0; i < c.resultWords; ++i) EXPECT_EQ(block[i], c.expected[i]) << "word " << i;
  }
  EXPECT_EQ(gadget.scriptCalls, 0);
}

TEST_F(ScriptFunctionTest, TextAndObjectsTravelAsWords) {
  ClassType* type = gadgetClass();
  ScriptFunction* remember = type->AddMethod("Remember(string,Gadget)", Native<&ScriptGadget::Remember>, FUNCTION_METHOD);
  ScriptFunction* self = type->AddMethod("Self():Gadget", Native<&ScriptGadget::Self>, FUNCTION_METHOD);
  ScriptGadget gadget, other;
  gadget.SetId(3);
  other.SetId(4);
  Word block[3] = {0, PointerToWord("hello"), other.GetId()};
  remember->Call(&gadget, block);
  EXPECT_EQ(gadget.lastText, "hello");
  EXPECT_EQ(gadget.lastOther, &other);
  block[2] = 77;  // no such object
  remember->Call(&gadget, block);
  EXPECT_EQ(gadget.lastOther, nullptr);
  self->Call(&gadget, block);
  EXPECT_EQ(block[0], 3u);
}

TEST_F(ScriptFunctionTest, FunctionsWithoutNativeGoToTheObject) {
  auto* scripted = new ScriptFunction(gadgetClass(), 12);
  scripted->AddArgumentType(VT_INT);
  scripted->SetResultType(VT_FLOAT);
  gadgetClass()->AddMethodObject(scripted);
  EXPECT_EQ(scripted->GetArgumentWords(), 1);
  EXPECT_EQ(scripted->GetResultCount(), 1);
  EXPECT_EQ(scripted->GetCodeIndex(), 12);

  ScriptGadget gadget;
  Word block[2] = {0, 5};
  scripted->Call(&gadget, block);
  EXPECT_EQ(gadget.scriptCalls, 1);
  EXPECT_EQ(gadget.lastScriptFunction, scripted);
  EXPECT_EQ(block[0], 99u);
  scripted->SetResultType(VT_VOID);
  EXPECT_EQ(scripted->GetResultCount(), 0);
}

TEST_F(ScriptFunctionTest, MissingBlockOrObjectIsRefused) {
  LogRecorder log;
  ScriptFunction* add = gadgetClass()->AddMethod("Add(int,int):int", Native<&ScriptGadget::Add>, FUNCTION_SCRIPT_METHOD);
  ScriptFunction* self = gadgetClass()->AddMethod("Self():Gadget", Native<&ScriptGadget::Self>, FUNCTION_METHOD);
  ScriptGadget gadget;
  add->Call(&gadget, nullptr);
  EXPECT_TRUE(log.Contains("needs an argument block"));
  self->Call(&gadget, nullptr);  // no arguments: runs, the result is dropped
  Word block[3] = {1, 2, 3};
  add->Call(nullptr, block);
  EXPECT_TRUE(log.Contains("needs an object"));
  EXPECT_EQ(block[0], 1u);
}

TEST_F(ScriptFunctionTest, NativesMustFitTheirSignature) {
  struct Case {
    const char* signature;
    NativeBinding native;
    bool fits;
  };
  const Case cases[] = {
      {"Add(int,int):int", Native<&ScriptGadget::Add>, true},
      {"Add(bool,entity):Gadget", Native<&ScriptGadget::Add>, true},  // one-word integer kinds
      {"Add(int):int", Native<&ScriptGadget::Add>, false},
      {"Add(int,int,int):int", Native<&ScriptGadget::Add>, false},
      {"Add(int,float):int", Native<&ScriptGadget::Add>, false},
      {"Add(int,string):int", Native<&ScriptGadget::Add>, false},
      {"Add(int,int):float", Native<&ScriptGadget::Add>, false},
      {"Add(int,int)", Native<&ScriptGadget::Add>, false},
      {"Add(int,int):int2", Native<&ScriptGadget::Add>, false},
      {"Scale(float3,float):float3", Native<&ScriptGadget::Scale>, true},
      {"Scale(float3,float):float,float,float", Native<&ScriptGadget::Scale>, true},
      {"Scale(int3,float):float3", Native<&ScriptGadget::Scale>, true},  // same words
      {"Scale(float2,float):float3", Native<&ScriptGadget::Scale>, false},
      {"Scale(float3,float):quaternion", Native<&ScriptGadget::Scale>, false},
      {"Remember(string,Gadget)", Native<&ScriptGadget::Remember>, true},
      {"Remember(string,entity)", Native<&ScriptGadget::Remember>, true},
      {"Remember(string,int)", Native<&ScriptGadget::Remember>, false},
      {"Remember(int,Gadget)", Native<&ScriptGadget::Remember>, false},
      {"Self():Gadget", Native<&ScriptGadget::Self>, true},
      {"Self():Unknown", Native<&ScriptGadget::Self>, false},
      {"AddBlock(float3):quaternion", Native<&ScriptGadget::AddBlock>, true},  // reads the block itself
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signature);
    LogRecorder log;
    ScriptFunction* function = gadgetClass()->AddMethod(c.signature, c.native, FUNCTION_METHOD);
    EXPECT_EQ(function->HasNative(), c.fits);
    EXPECT_EQ(log.Contains("does not fit its signature"), !c.fits);
  }
  // Refused natives keep their method's place: positions are ids.
  EXPECT_EQ(gadgetClass()->GetOwnMethods().size(), std::size(cases));
}

TEST_F(ScriptFunctionTest, GlobalFunctionsKeepTheirOrder) {
  RegisterGlobalFunction(new ScriptFunction("Twice(int):int", nullptr, Native<&Twice>));
  RegisterGlobalFunction(new ScriptFunction("Other()", nullptr, {}));
  ASSERT_EQ(GetGlobalFunctionCount(), 2);
  EXPECT_STREQ(GetGlobalFunction(1)->GetName(), "Other");
  EXPECT_EQ(GetGlobalFunction(2), nullptr);
  Word block[2] = {0, 21};
  GetGlobalFunction(0)->Call(nullptr, block);
  EXPECT_EQ(block[0], 42u);
  ClearGlobalFunctions();
  EXPECT_EQ(GetGlobalFunctionCount(), 0);
}

TEST_F(ScriptFunctionTest, ConstantsKeepTheirFirstValue) {
  AddScriptConstant("COLL_SOLID", 1);
  AddScriptConstant("COLL_SOLID", 2);
  int32 value = 0;
  EXPECT_TRUE(LookupScriptConstant("COLL_SOLID", value));
  EXPECT_EQ(value, 1);
  EXPECT_FALSE(LookupScriptConstant("coll_solid", value));
  EXPECT_FALSE(LookupScriptConstant(nullptr, value));
  ClearScriptConstants();
  EXPECT_FALSE(LookupScriptConstant("COLL_SOLID", value));
}

TEST_F(ScriptFunctionTest, ConstantsAreWalkedInAscendingByteOrderOfTheirNames) {
  for (const char* name : {"b", "B_LONGER", "\xE9t\xE9", "a", "B", "_x", "AB"}) AddScriptConstant(name, int32(name[0]));
  std::string order;
  ForEachScriptConstantInNameOrder([&](const std::string& name, int32 value) {
    EXPECT_EQ(value, int32(name[0]));
    order += name + " ";
  });
  // Upper case before '_' before lower case; a byte above 0x7F last.
  EXPECT_EQ(order, "AB B B_LONGER _x a b \xE9t\xE9 ");
}

}  // namespace
