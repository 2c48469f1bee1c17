#include "script/SymbolTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <string>
#include <vector>

namespace {

// A script variable "count", a function "Run" with a parameter and a local
// "count" in a block inside it.
struct ShadowedTable {
  SymbolTable table;
  int variable, function, parameter, local;
  ShadowedTable() {
    variable = table.AddSymbol("count", nullptr, 1, SYMBOL_VARIABLE, 0);
    function = table.AddSymbol("Run", nullptr, 13, SYMBOL_VARIABLE, 40);
    table.EnterScope();
    parameter = table.AddSymbol("speed", nullptr, 2, SYMBOL_LOCAL, -1);
    table.EnterScope();
    local = table.AddSymbol("Count", nullptr, 2, SYMBOL_LOCAL, 0);
  }
};

TEST(SymbolTableTest, FindSymbolAnswersTheInnermostDeclarationWithoutRegardToCase) {
  ShadowedTable t;
  EXPECT_EQ(t.table.FindSymbol("count"), t.local);
  EXPECT_EQ(t.table.FindSymbol("COUNT"), t.local);
  EXPECT_EQ(t.table.FindSymbol("run"), t.function);
  EXPECT_EQ(t.table.FindSymbol("missing"), -1);
  EXPECT_EQ(t.table.FindSymbol(nullptr), -1);
  EXPECT_EQ(t.table.GetSymbol(t.local).scopeDepth, 2);
  EXPECT_EQ(t.table.GetSymbol(t.variable).scopeDepth, 0);
}

TEST(SymbolTableTest, LeaveScopeMovesTheScopesSymbolsToTheExpiredListAndUnshadows) {
  ShadowedTable t;
  t.table.LeaveScope();
  EXPECT_EQ(t.table.GetScopeDepth(), 1);
  EXPECT_EQ(t.table.FindSymbol("count"), t.variable);
  EXPECT_EQ(t.table.FindSymbol("speed"), t.parameter);
  ASSERT_EQ(t.table.GetExpiredCount(), 1);
  EXPECT_EQ(t.table.GetExpiredSymbol(0).name, "Count");

  t.table.LeaveScope();
  EXPECT_EQ(t.table.FindSymbol("speed"), -1);
  EXPECT_EQ(t.table.GetSymbolCount(), 2);
  ASSERT_EQ(t.table.GetExpiredCount(), 2);
  EXPECT_EQ(t.table.GetExpiredSymbol(1).name, "speed");
  // Exact name and kind: the debugger's look-up of a local that went out of scope.
  EXPECT_EQ(t.table.FindExpiredSymbol("Count", SYMBOL_LOCAL), 0);
  EXPECT_EQ(t.table.FindExpiredSymbol("count", SYMBOL_LOCAL), -1);
  EXPECT_EQ(t.table.FindExpiredSymbol("speed", SYMBOL_VARIABLE), -1);

  // A new symbol of a left name is found again, at its own index.
  int again = t.table.AddSymbol("speed", nullptr, 1, SYMBOL_VARIABLE, 3);
  EXPECT_EQ(again, 2);
  EXPECT_EQ(t.table.FindSymbol("SPEED"), again);
}

// The name index against a plain model (a scan from the newest symbol in
// scope): thousands of names in nested scopes, shadowed and left in every
// order, so the index grows, probes past other names and closes the gaps
// that leaving a scope opens.
TEST(SymbolTableTest, FindSymbolAgreesWithAScanThroughGrowthShadowingAndLeftScopes) {
  std::mt19937 random(7);
  SymbolTable table;
  std::vector<std::pair<std::string, int>> model;  // name, depth; index = position
  auto scan = [&](const std::string& name) {
    for (int i = int(model.size()) - 1; i >= 0; --i)
      if (std::equal(name.begin(), name.end(), model[size_t(i)].first.begin(), model[size_t(i)].first.end(),
                     [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
        return i;
    return -1;
  };
  auto nameOf = [](unsigned n, bool upper) {
    std::string name = "v" + std::to_string(n);
    if (upper) std::transform(name.begin(), name.end(), name.begin(), [](char c) { return char(std::toupper(c)); });
    return name;
  };
  for (int step = 0; step < 20000; ++step) {
    unsigned action = random() % 10;
    if (action < 6) {
      std::string name = nameOf(random() % 3000, random() % 2);
      ASSERT_EQ(table.AddSymbol(name.c_str(), nullptr, 1, SYMBOL_LOCAL, 0), int(model.size()));
      model.emplace_back(name, table.GetScopeDepth());
    } else if (action < 8 || table.GetScopeDepth() == 0) {
      table.EnterScope();
    } else {
      table.LeaveScope();
      while (!model.empty() && model.back().second > table.GetScopeDepth()) model.pop_back();
    }
    ASSERT_EQ(table.GetSymbolCount(), int(model.size()));
    for (int probe = 0; probe < 4; ++probe) {
      std::string name = nameOf(random() % 3000, random() % 2);
      ASSERT_EQ(table.FindSymbol(name.c_str()), scan(name)) << name << " at step " << step;
    }
  }
  while (table.GetScopeDepth() > 0) table.LeaveScope();
  while (!model.empty() && model.back().second > 0) model.pop_back();
  for (unsigned n = 0; n < 3000; ++n) ASSERT_EQ(table.FindSymbol(nameOf(n, false).c_str()), scan(nameOf(n, false)));
}

TEST(SymbolTableTest, AddSymbolFillsTheWordsAndTheOwnIndexAddress) {
  SymbolTable table;
  table.AddSymbol("a", nullptr, 1, SYMBOL_VARIABLE, 0);
  int constant = table.AddSymbol("LIMIT", "0x10", 1, SYMBOL_CONSTANT, kSymbolOwnIndexAddress);
  const ScriptSymbol& symbol = table.GetSymbol(constant);
  EXPECT_EQ(symbol.address, constant);
  EXPECT_EQ(symbol.valueText, "0x10");
  EXPECT_EQ(symbol.added, 1);
  EXPECT_EQ(symbol.index, -1);
  EXPECT_EQ(symbol.functionFlags, 0u);
  EXPECT_EQ(symbol.scopeStart, 0);
}

TEST(SymbolTableTest, FindSymbolByTypeAndAddressAnswersTheLastMatch) {
  SymbolTable table;
  table.AddSymbol("First", nullptr, 13, SYMBOL_VARIABLE, 12);
  int variable = table.AddSymbol("twelve", nullptr, 1, SYMBOL_VARIABLE, 12);
  int second = table.AddSymbol("Second", nullptr, 13, SYMBOL_VARIABLE, 12);
  EXPECT_EQ(table.FindSymbolByTypeAndAddress(13, 12), second);
  EXPECT_EQ(table.FindSymbolByTypeAndAddress(1, 12), variable);
  EXPECT_EQ(table.FindSymbolByTypeAndAddress(13, 13), -1);
}

TEST(SymbolTableTest, LongNamesSharingTheirFirst31CharactersStayDistinct) {
  SymbolTable table;
  std::string common(31, 'n');
  int first = table.AddSymbol((common + "_first").c_str(), nullptr, 1, SYMBOL_VARIABLE, 0);
  int second = table.AddSymbol((common + "_second").c_str(), nullptr, 1, SYMBOL_VARIABLE, 1);
  EXPECT_EQ(table.FindSymbol((common + "_first").c_str()), first);
  EXPECT_EQ(table.FindSymbol((common + "_second").c_str()), second);
  EXPECT_EQ(table.FindSymbol(common.c_str()), -1);
}

TEST(SymbolTableTest, IncludedNamesIgnoreCaseAndExternRefsAndClearWork) {
  SymbolTable table;
  SymbolTable included;
  EXPECT_TRUE(table.AddIncludedName("Enemy"));
  EXPECT_FALSE(table.AddIncludedName("Enemy"));
  table.AddIncludedTable(&included);
  EXPECT_TRUE(table.IsIncluded("Enemy"));
  EXPECT_TRUE(table.IsIncluded("enemy"));
  EXPECT_FALSE(table.AddIncludedName("ENEMY"));
  EXPECT_FALSE(table.IsIncluded("Enemies"));
  table.AddExternRef("health", 17);
  ASSERT_EQ(table.GetExternRefCount(), 1);
  EXPECT_EQ(table.GetExternRef(0).name, "health");
  EXPECT_EQ(table.GetExternRef(0).codeIndex, 17);
  EXPECT_EQ(table.GetIncludedTable(0), &included);

  table.AddSymbol("x", nullptr, 1, SYMBOL_VARIABLE, 0);
  table.EnterScope();
  table.Clear();
  EXPECT_EQ(table.GetSymbolCount(), 0);
  EXPECT_EQ(table.GetScopeDepth(), 0);
  EXPECT_EQ(table.FindSymbol("x"), -1);
  EXPECT_EQ(table.GetIncludedCount(), 0);
  EXPECT_EQ(table.GetIncludedTableCount(), 0);
  EXPECT_EQ(table.GetExternRefCount(), 0);
}

}  // namespace
