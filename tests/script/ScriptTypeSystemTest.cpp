#include "script/ScriptTypeSystem.h"

#include <gtest/gtest.h>

#include "core/TextHelpers.h"
#include "script/IncludedTables.h"
#include "script/ScriptFixture.h"
#include "script/ScriptKeywords.h"
#include "script/ScriptType.h"
#include "script/SymbolTable.h"

namespace {

using ScriptTypeSystemTest = ScriptTablesTest;

void IgnoreError(int, const char*) {}

TEST_F(ScriptTypeSystemTest, InitStoresTheCallbackAndFillsTheKeywordTable) {
  RegisterValueType("int", 1, 1);
  RegisterValueType("float3", 3, 8);
  InitScriptTypeSystem(&IgnoreError);
  EXPECT_EQ(GetCompileErrorCallback(), &IgnoreError);
  const KeywordTable& keywords = GetScriptKeywords();
  EXPECT_EQ(keywords.GetWhitespace(), " \t");
  struct Entry {
    const char* text;
    int id;
  } entries[] = {{"&&", 256}, {"/=", 272}, {"if", 273}, {"//", 285}, {"stacksize", 299},
                 {"int", 0x20001}, {"float3", 0x20008}};
  for (const Entry& entry : entries) {
    int index = keywords.Find(entry.text);
    ASSERT_GE(index, 0) << entry.text;
    EXPECT_EQ(keywords.GetId(index), entry.id) << entry.text;
  }
  EXPECT_EQ(keywords.GetCount(), 44 + 2);
  // A second init adds no duplicates.
  InitScriptTypeSystem(&IgnoreError);
  EXPECT_EQ(GetScriptKeywords().GetCount(), 46);
}

TEST_F(ScriptTypeSystemTest, TypeChecksumFollowsItsFormula) {
  ScriptType* type = RegisterValueType("ab", 2, 5);
  RegisterValueType("int", 1, 1);
  type->AddMember("x", 1, 0);
  type->AddMember("y", 1, 1);
  auto nothing = [](ScriptDataStack&) {};
  type->RegisterOperator("m()", nothing);
  type->RegisterOperator("n():int", nothing);
  uint32 expected = StringChecksum("ab") + 2u;
  expected += 'm';                  // rotl('m' * 1, 0)
  expected += ('n' * 2u) << 1;      // rotl('n' * 2, 1)
  expected += 'x' + (0u << 4) + 1u; // rotl(member 0, 0)
  expected += ('y' + (1u << 4) + 1u) << 1;
  EXPECT_EQ(type->Checksum(), expected);
}

TEST_F(ScriptTypeSystemTest, IncludedTablesAreKeptByNameWithoutRegardToCaseUntilRemovedOrReset) {
  SymbolTable* table = CreateIncludedTable("Enemy");
  table->AddSymbol("health", nullptr, 1, SYMBOL_VARIABLE, 0);
  EXPECT_EQ(FindIncludedTable("Enemy"), table);
  // Names stand for file titles, which compare without regard to case.
  EXPECT_EQ(FindIncludedTable("enemy"), table);
  EXPECT_EQ(FindIncludedTable("Enem"), nullptr);
  EXPECT_FALSE(GetIncludedTableFlag("Enemy"));
  SetIncludedTableFlag("Enemy", true);
  EXPECT_TRUE(GetIncludedTableFlag("Enemy"));
  // Parsing the script again replaces its table.
  SymbolTable* again = CreateIncludedTable("Enemy");
  EXPECT_EQ(again->GetSymbolCount(), 0);
  EXPECT_FALSE(GetIncludedTableFlag("Enemy"));
  CreateIncludedTable("Door");
  EXPECT_EQ(GetIncludedTableCount(), 2);
  RemoveIncludedTable("Door");
  EXPECT_EQ(FindIncludedTable("Door"), nullptr);
  ResetGlobalState();
  EXPECT_EQ(GetIncludedTableCount(), 0);
}

TEST(ScriptDataStackTest, PushPopAndMoveKeepWordOrder) {
  ScriptDataStack stack(8);
  EXPECT_EQ(stack.GetRoom(), 8);
  Word values[] = {1, 2, 3};
  stack.Push(9);
  stack.PushWords(values, 3);
  EXPECT_EQ(stack.GetSize(), 4);
  Word out[2];
  stack.PopWords(out, 2);
  EXPECT_EQ(out[0], 2u);
  EXPECT_EQ(out[1], 3u);
  EXPECT_EQ(stack.Pop(), 1u);
  stack.MoveTop(3);
  EXPECT_EQ(stack.GetSize(), 4);
  stack.MoveTop(-4);
  EXPECT_EQ(stack.GetSize(), 0);
  EXPECT_EQ(ScriptDataStack(-5).GetCapacity(), 0);
}

}  // namespace
