#include <gtest/gtest.h>

#include <string>

#include "core/Log.h"
#include "core/NestedProfiler.h"

namespace {

uint64 g_ticks = 0;
uint64 ReadNestedFakeTicks() { return g_ticks; }

class NestedProfilerTest : public testing::Test {
 protected:
  void SetUp() override { g_ticks = 1000; }
  void TearDown() override { SetLogSink(nullptr); }
  NestedProfiler profiler{ReadNestedFakeTicks};
};

TEST_F(NestedProfilerTest, EnteringALevelEndsDeeperLevelsAndChargesEveryCurrentLevel) {
  int creating = profiler.AddSection(0, "Creating nodes", 0);
  int loading = profiler.AddSection(0, "Load properties", 0);
  profiler.Enter(0, creating);
  int createNode = profiler.AddSection(1, "Create node", 0);
  profiler.Enter(1, createNode);
  int sprite = profiler.AddSection(2, "Sprite", 0);
  profiler.Enter(2, sprite);
  EXPECT_EQ(profiler.GetCurrent(2), sprite);

  g_ticks += 40;
  profiler.Enter(0, creating);  // level 0 again: levels 1 and 2 end
  EXPECT_EQ(profiler.GetCurrent(0), creating);
  EXPECT_EQ(profiler.GetCurrent(1), -1);
  EXPECT_EQ(profiler.GetCurrent(2), -1);
  EXPECT_EQ(profiler.GetSection(0, creating)->ticks, 40u);
  EXPECT_EQ(profiler.GetSection(1, createNode)->ticks, 40u);
  EXPECT_EQ(profiler.GetSection(2, sprite)->ticks, 40u);

  g_ticks += 7;
  profiler.Enter(0, loading);  // only level 0 was current
  EXPECT_EQ(profiler.GetSection(0, creating)->ticks, 47u);
  EXPECT_EQ(profiler.GetSection(1, createNode)->ticks, 40u);
  EXPECT_EQ(profiler.GetSection(0, creating)->count, 2u);
  EXPECT_EQ(profiler.GetSection(0, loading)->count, 1u);
  EXPECT_EQ(profiler.GetSection(1, createNode)->count, 1u);
}

TEST_F(NestedProfilerTest, SectionsKeepTheParentCurrentWhenTheyWereAdded) {
  int orphan = profiler.AddSection(1, "Read id", 0);
  EXPECT_EQ(profiler.GetSection(1, orphan)->parent, -1);
  int top = profiler.AddSection(0, "Load properties", 0);
  EXPECT_EQ(profiler.GetSection(0, top)->parent, -1);
  profiler.Enter(0, top);
  static int marked = -1;
  int child = profiler.AddSection(1, "Apply props", PointerToWord(&marked));
  EXPECT_EQ(profiler.GetSection(1, child)->parent, top);
  EXPECT_EQ(profiler.GetSection(1, child)->userWord, PointerToWord(&marked));
  EXPECT_EQ(profiler.GetSectionCount(1), 2);

  std::string longName(80, 'n');
  const NestedProfiler::Section* cut = profiler.GetSection(2, profiler.AddSection(2, longName.c_str(), 0));
  EXPECT_EQ(cut->nameLength, 63u);
  EXPECT_EQ(std::string(cut->name), longName.substr(0, 63));
}

TEST_F(NestedProfilerTest, ClassSectionsGrowWithTheClassIndex) {
  NestedProfiler::ClassSections pass1;
  pass1.Enter(profiler, 2, 3, "Sprite");
  pass1.Enter(profiler, 2, 700, "Script_enemy");  // a class registered late
  pass1.Enter(profiler, 2, 3, "Sprite");
  EXPECT_EQ(profiler.GetSectionCount(2), 2);
  EXPECT_STREQ(profiler.GetSection(2, 0)->name, "Sprite");
  EXPECT_EQ(profiler.GetSection(2, 0)->count, 2u);
  EXPECT_STREQ(profiler.GetSection(2, 1)->name, "Script_enemy");
  EXPECT_EQ(profiler.GetCurrent(2), 0);
}

TEST_F(NestedProfilerTest, RefusesLevelsAndIndexesOutOfRange) {
  SetLogSink([](const char*, const char*) {});
  int section = profiler.AddSection(0, "Done", 0);
  profiler.Enter(0, section);
  EXPECT_EQ(profiler.AddSection(4, "deep", 0), -1);
  EXPECT_EQ(profiler.AddSection(-1, "shallow", 0), -1);
  profiler.Enter(0, 5);
  profiler.Enter(4, 0);
  profiler.Enter(1, -1);
  EXPECT_EQ(profiler.GetCurrent(0), section);
  EXPECT_EQ(profiler.GetSection(0, section)->count, 1u);
  EXPECT_EQ(profiler.GetSection(0, 5), nullptr);
}

}  // namespace
