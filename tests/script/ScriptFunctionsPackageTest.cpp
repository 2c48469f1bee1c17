// The package of words shared by all scripts: sizes, values of every width,
// bounds that hold near INT_MAX, and texts that read back only from words
// "SetPackageString" stored.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "common/LogRecorder.h"
#include "core/StringPool.h"
#include "script/LibraryFixture.h"

namespace {

class ScriptFunctionsPackageTest : public LibraryTest {
 protected:
  static std::string PackageText(int32 index) {
    const char* text = Call<const char*>("GetPackageString", 0, index);
    EXPECT_TRUE(StringPoolContains(text));
    return text;
  }
};

TEST_F(ScriptFunctionsPackageTest, EveryWidthRoundTripsAndTheSizeIsKeptWhenResized) {
  EXPECT_EQ(Call("GetPackageSize", 0), 0);
  EXPECT_EQ(Call("PushPackage", 9), 0);
  EXPECT_EQ(Call("GetPackageSize", 0), 9);
  Call<void>("SetPackageInt", 0, 0, -5);
  Call<void>("SetPackageFloat", 0, 1, 2.5f);
  Call<void>("SetPackageInt2", 0, 2, int2(7, -8));
  Call<void>("SetPackageFloat3", 0, 4, float3(1, 2, 3));
  Call<void>("SetPackageEntity", 0, 7, MakeObjectId(2, 3));
  Call<void>("SetPackageFloat2", 0, 8, float2(4, 5));  // does not fit at the last word
  EXPECT_EQ(Call("GetPackageInt", 0, 0), -5);
  EXPECT_EQ(Call<float>("GetPackageFloat", 0, 1), 2.5f);
  EXPECT_EQ(Call<int2>("GetPackageInt2", 0, 2), int2(7, -8));
  EXPECT_EQ(Call<float3>("GetPackageFloat3", 0, 4), float3(1, 2, 3));
  EXPECT_EQ(Call<float2>("GetPackageFloat2", 0, 5), float2(2, 3));  // words overlap freely
  EXPECT_EQ(Call<ObjectId>("GetPackageEntity", 0, 7), MakeObjectId(2, 3));
  EXPECT_EQ(Call("GetPackageInt", 0, 8), 0);
  // The package number is not used, and PopPackage changes nothing.
  EXPECT_EQ(Call("GetPackageInt", 3, 0), -5);
  EXPECT_EQ(Call("PopPackage"), 0);
  EXPECT_EQ(Call("GetPackageSize", 0), 9);

  // Shrinking keeps the words below the new size, growing adds zero words.
  Call("PushPackage", 2);
  Call("PushPackage", 6);
  EXPECT_EQ(Call("GetPackageInt", 0, 0), -5);
  EXPECT_EQ(Call<float>("GetPackageFloat", 0, 1), 2.5f);
  EXPECT_EQ(Call<int2>("GetPackageInt2", 0, 2), int2(0, 0));
  EXPECT_EQ(Call<float3>("GetPackageFloat3", 0, 3), float3(0, 0, 0));
}

TEST_F(ScriptFunctionsPackageTest, ValuesAreStoredOnlyWhenAllTheirWordsFit) {
  Call("PushPackage", 4);
  Call<void>("SetPackageFloat3", 0, 1, float3(1, 2, 3));
  EXPECT_EQ(Call<float3>("GetPackageFloat3", 0, 1), float3(1, 2, 3));
  Call<void>("SetPackageFloat3", 0, 2, float3(7, 8, 9));  // would need word 4
  EXPECT_EQ(Call<float3>("GetPackageFloat3", 0, 1), float3(1, 2, 3));
  EXPECT_EQ(Call<float3>("GetPackageFloat3", 0, 2), float3(0, 0, 0));

  // Indexes whose last word would wrap past INT_MAX, and negative ones.
  const int32 outside[] = {-1, 4, INT_MAX, INT_MAX - 1, INT_MAX - 2, INT_MIN};
  for (int32 index : outside) {
    SCOPED_TRACE(index);
    Call<void>("SetPackageInt", 0, index, 99);
    Call<void>("SetPackageInt2", 0, index, int2(99, 99));
    Call<void>("SetPackageFloat3", 0, index, float3(99, 99, 99));
    Call<void>("SetPackageString", 0, index, "99");
    EXPECT_EQ(Call("GetPackageInt", 0, index), 0);
    EXPECT_EQ(Call<int2>("GetPackageInt2", 0, index), int2(0, 0));
    EXPECT_EQ(Call<float3>("GetPackageFloat3", 0, index), float3(0, 0, 0));
    EXPECT_EQ(Call<ObjectId>("GetPackageEntity", 0, index), 0u);
    EXPECT_EQ(PackageText(index), "");
  }
  EXPECT_EQ(Call("GetPackageInt", 0, 0), 0);
  EXPECT_EQ(Call<float3>("GetPackageFloat3", 0, 1), float3(1, 2, 3));
}

TEST_F(ScriptFunctionsPackageTest, OnlyWordsStoredAsTextReadBackAsText) {
  Call("PushPackage", 5);
  ResetStringPool();
  Call<void>("SetPackageString", 0, 0, StringPoolStore("first"));
  Call<void>("SetPackageInt", 0, 1, 0x1000);
  Call<void>("SetPackageFloat", 0, 2, 1.0f);
  Call<void>("SetPackageEntity", 0, 3, MakeObjectId(0, 5));
  EXPECT_EQ(PackageText(0), "first");
  for (int32 index = 1; index <= 4; ++index) EXPECT_EQ(PackageText(index), "") << index;

  // An integer made from a stored text's address is still no text.
  const char* second = StringPoolStore("second");
  Call<void>("SetPackageString", 0, 1, second);
  EXPECT_EQ(PackageText(1), "second");
  Call<void>("SetPackageInt", 0, 1, int32(PointerToWord(second)));
  EXPECT_EQ(PackageText(1), "");

  // A text word overwritten by a number is no longer text.
  Call<void>("SetPackageInt", 0, 0, 7);
  EXPECT_EQ(PackageText(0), "");
}

TEST_F(ScriptFunctionsPackageTest, AStoredTextSurvivesThePoolWrappingOverIt) {
  Call("PushPackage", 1);
  ResetStringPool();
  const char* stored = StringPoolStore("keep me");
  Call<void>("SetPackageString", 0, 0, stored);
  // Fill the ring until it comes round and overwrites the stored bytes.
  std::string filler(1000, 'z');
  for (int i = 0; i < 70; ++i) StringPoolStore(filler.c_str());
  EXPECT_STRNE(stored, "keep me");
  EXPECT_EQ(PackageText(0), "keep me");
}

TEST_F(ScriptFunctionsPackageTest, ASizeOutsideTheLimitsIsRefusedAndLogged) {
  Call("PushPackage", 3);
  Call<void>("SetPackageInt", 0, 2, 11);
  LogRecorder log;
  EXPECT_EQ(Call("PushPackage", -1), 0);
  EXPECT_EQ(Call("PushPackage", INT_MAX), 0);
  EXPECT_TRUE(log.Contains("PushPackage: size -1 refused"));
  EXPECT_TRUE(log.Contains("PushPackage: size 2147483647 refused"));
  EXPECT_EQ(Call("GetPackageSize", 0), 3);
  EXPECT_EQ(Call("GetPackageInt", 0, 2), 11);
}

TEST_F(ScriptFunctionsPackageTest, TheResetEmptiesThePackage) {
  Call("PushPackage", 3);
  ResetScriptFunctionLibrary();
  EXPECT_EQ(Call("GetPackageSize", 0), 0);
}

}  // namespace
