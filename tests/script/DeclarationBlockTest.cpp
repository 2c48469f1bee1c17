#include "script/DeclarationBlock.h"

#include <gtest/gtest.h>

#include "core/ClassType.h"
#include "core/Property.h"
#include "core/ScriptFunction.h"
#include "script/ScriptFixture.h"
#include "script/ScriptKeywords.h"

namespace {

using DeclarationBlockTest = ValueTypesTest;

TEST_F(DeclarationBlockTest, AMethodAtIndexFiveOfAnEmptyBlockLeavesFiveEmptyEntries) {
  DeclarationBlock block("Lamp");
  DeclaredMethod* method = block.AddMethod("Toggle", 5, 3);
  ASSERT_NE(method, nullptr);
  ASSERT_EQ(block.GetMethodCount(), 6);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(block.GetMethod(i).signature.name, "");
  EXPECT_EQ(block.GetMethod(5).signature.resultType, 3);
  EXPECT_EQ(block.FindMethod("TOGGLE"), 5);
  EXPECT_EQ(block.FindMethod("Blink"), -1);
  EXPECT_EQ(block.AppendMethod("Blink", 0), 6);
  EXPECT_EQ(block.AddMethod("Never", -1, 0), nullptr);

  block.AddProperty("brightness", 2, 2);
  EXPECT_EQ(block.GetPropertyCount(), 3);
  EXPECT_EQ(block.FindProperty("Brightness"), 2);
  EXPECT_EQ(block.AppendProperty("colour", 1), 3);
  block.Clear();
  EXPECT_EQ(block.GetMethodCount(), 0);
  EXPECT_EQ(block.GetPropertyCount(), 0);
}

TEST_F(DeclarationBlockTest, ChecksumRotatesEachEntryByItsIndex) {
  DeclarationBlock block("B");
  block.AppendProperty("p", 1);
  block.AppendMethod("m", 0);
  block.AppendMethod("n", 1);
  // 'B' + rotl('p' * 2, 0) + rotl('m' * 1, 0) + rotl('n' * 2, 1)
  EXPECT_EQ(block.Checksum(), 0x42u + 0xE0u + 0x6Du + 0x1B8u);
}

TEST_F(DeclarationBlockTest, BuildsOneBlockPerScriptVisibleClassWithInheritedEntriesFirst) {
  auto* node = new ClassType("Node", nullptr, nullptr);
  node->AddPropertyOfType("name", PT_STRING);
  node->AddMethod("GetChild(int):Node", {}, FUNCTION_SCRIPT_METHOD);
  auto* hidden = new ClassType("Hidden", nullptr, nullptr);
  hidden->SetFlags(CLASS_DEFAULT_FLAGS & ~CLASS_SCRIPT_VISIBLE);
  auto* script = new ClassType("Script", nullptr, nullptr);
  script->SetParent(node);
  script->AddPropertyOfType("speed", PT_FLOAT);
  script->AddMethod("Push(float3,int):bool", {}, FUNCTION_SCRIPT_METHOD);
  RegisterGlobalFunction(new ScriptFunction("Blink(float3):int", nullptr, {}));

  BuildDeclarationBlocks();
  EXPECT_EQ(GetNumClassDeclarations(), 3);
  EXPECT_EQ(GetClassDeclaration(hidden->GetClassIndex()), nullptr);
  EXPECT_EQ(GetClassDeclaration(3), nullptr);
  EXPECT_EQ(GetClassDeclaration(-1), nullptr);
  EXPECT_EQ(GetScriptClassIndex(), script->GetClassIndex());
  EXPECT_EQ(GetNodeClassIndex(), node->GetClassIndex());
  EXPECT_EQ(FindClassDeclaration("Script"), script->GetClassIndex());
  EXPECT_EQ(FindClassDeclaration("script"), -1);

  DeclarationBlock* block = GetClassDeclaration(script->GetClassIndex());
  ASSERT_NE(block, nullptr);
  ASSERT_EQ(block->GetPropertyCount(), 2);
  EXPECT_EQ(block->GetProperty(0).name, "name");
  EXPECT_EQ(block->GetProperty(1).name, "speed");
  EXPECT_EQ(block->GetProperty(1).type, VT_FLOAT);
  ASSERT_EQ(block->GetMethodCount(), 2);
  EXPECT_EQ(block->GetMethod(0).signature.name, "GetChild");
  EXPECT_EQ(block->GetMethod(0).signature.resultType, 0x10000 + node->GetClassIndex());
  const Signature& push = block->GetMethod(1).signature;
  EXPECT_EQ(push.argumentCount, 2);
  EXPECT_EQ(push.argumentWords, 4);
  EXPECT_EQ(push.resultType, VT_BOOL);

  ASSERT_EQ(GetGlobalsBlock().GetMethodCount(), 1);
  EXPECT_EQ(GetGlobalsBlock().GetMethod(0).signature.name, "Blink");
  EXPECT_EQ(GetGlobalsBlock().GetMethod(0).signature.argumentWords, 3);

  RegisterClassTypeNames();
  const KeywordTable& keywords = GetScriptKeywords();
  int entry = keywords.Find("Script");
  ASSERT_GE(entry, 0);
  EXPECT_EQ(keywords.GetId(entry), 0x10000 + script->GetClassIndex());
  EXPECT_LT(keywords.Find("Hidden"), 0);
  entry = keywords.Find("float3");
  ASSERT_GE(entry, 0);
  EXPECT_EQ(keywords.GetId(entry), 0x20008);
  EXPECT_EQ(keywords.GetId(keywords.Find("stacksize")), KW_STACKSIZE);
}

}  // namespace
