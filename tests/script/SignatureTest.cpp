#include "script/Signature.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/LogRecorder.h"
#include "core/TextHelpers.h"
#include "script/DeclarationBlock.h"
#include "script/ScriptType.h"
#include "script/ScriptFixture.h"

namespace {

using SignatureTest = ValueTypesTest;

struct SignatureCase {
  const char* text;
  bool parses;
  const char* name;
  std::vector<int> arguments;
  int result;
  int words;
};

TEST_F(SignatureTest, ParsesOperatorNamesTypesAndResults) {
  const SignatureCase cases[] = {
      {"==(int):bool", true, "==", {1}, 3, 1},
      {"<<(int):int", true, "<<", {1}, 1, 1},
      {"^^(bool):bool", true, "^^", {3}, 3, 1},
      {"++()", true, "++", {}, 0, 0},
      {"!():bool", true, "!", {}, 3, 0},
      {"-():int", true, "-", {}, 1, 0},
      {"~():int", true, "~", {}, 1, 0},
      {"=(float3):float3", true, "=", {8}, 8, 3},
      {"ApplyToVector(float3):float3", true, "ApplyToVector", {8}, 8, 3},
      {"+(string64):string64", true, "+", {32}, 32, 8},
      {"Mix(float3, quaternion, int)", true, "Mix", {8, 9, 1}, 0, 8},
      {"Bad(widget)", false, "", {}, 0, 0},
      {"Bad():widget", false, "", {}, 0, 0},
      {"Bad(int", false, "", {}, 0, 0},
      {"Bad int", false, "", {}, 0, 0},
      {"(int)", false, "", {}, 0, 0},
      {"@(int)", false, "", {}, 0, 0},
      {"Bad(int,)", false, "", {}, 0, 0},
      {"Bad(int):", false, "", {}, 0, 0},
      {"Bad(int):bool extra", false, "", {}, 0, 0},
      {"", false, "", {}, 0, 0},
  };
  for (const SignatureCase& c : cases) {
    SCOPED_TRACE(c.text);
    Signature signature;
    ASSERT_EQ(ParseSignature(c.text, signature), c.parses);
    if (!c.parses) continue;
    EXPECT_EQ(signature.name, c.name);
    ASSERT_EQ(signature.argumentCount, int(c.arguments.size()));
    for (size_t i = 0; i < c.arguments.size(); ++i) EXPECT_EQ(signature.argumentTypes[i], c.arguments[i]);
    EXPECT_EQ(signature.resultType, c.result);
    EXPECT_EQ(signature.argumentWords, c.words);
  }
}

TEST_F(SignatureTest, SixteenArgumentsParseAndASeventeenthIsRefusedWithALogLine) {
  std::string sixteen = "Many(int";
  for (int i = 1; i < 16; ++i) sixteen += ",int";
  Signature signature;
  EXPECT_TRUE(ParseSignature((sixteen + ")").c_str(), signature));
  EXPECT_EQ(signature.argumentCount, 16);

  LogRecorder log;
  EXPECT_FALSE(ParseSignature((sixteen + ",float)").c_str(), signature));
  EXPECT_EQ(signature.argumentCount, 16);  // nothing written past the array
  EXPECT_TRUE(log.Contains("more than 16 arguments"));
  EXPECT_FALSE(signature.AddArgument(1));
}

TEST_F(SignatureTest, TypeNamesParseAsWordsBeforeTheyAreKeywordsAndClassesAsClassTypes) {
  ResetGlobalState();  // value types without their names in the keyword table
  RegisterValueType("int", 1, 1);
  RegisterValueType("bool", 1, 3);
  CreateClassDeclaration("Enemy", 4);
  Signature signature;
  ASSERT_TRUE(ParseSignature("Hit(Enemy, int):bool", signature));
  EXPECT_EQ(signature.argumentTypes[0], 0x10004);
  EXPECT_EQ(signature.argumentTypes[1], 1);
  EXPECT_EQ(signature.argumentWords, 2);
  EXPECT_EQ(signature.resultType, 3);
  EXPECT_FALSE(ParseSignature("Hit(float)", signature));
}

TEST_F(SignatureTest, ChecksumFollowsItsFormula) {
  EXPECT_EQ(StringChecksum("abc"), 0x636261u);
  EXPECT_EQ(StringChecksum(""), 0u);
  Signature signature;
  ASSERT_TRUE(ParseSignature("ab(int,float):bool", signature));
  // (0x6261 + (1 << 0) + (2 << 4)) * (3 + 1)
  EXPECT_EQ(signature.Checksum(), (0x6261u + 1u + 32u) * 4u);
  // The ninth argument shifts by 0 again (k modulo 8).
  ASSERT_TRUE(ParseSignature("n(int,int,int,int,int,int,int,int,float)", signature));
  uint32 expected = StringChecksum("n");
  for (int k = 0; k < 8; ++k) expected += 1u << (4 * k);
  expected += 2u;
  EXPECT_EQ(signature.Checksum(), expected);
}

}  // namespace
