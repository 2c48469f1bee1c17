#include <gtest/gtest.h>

#include "platform/ScriptedWindowSystem.h"

using platform::WindowEvent;
using platform::WindowEventType;

TEST(ScriptedWindowSystem, LaterBatchesArriveOnlyThroughAWait) {
  platform::ScriptedWindowSystem script;
  script.QueueEvent(WindowEventType::Minimized);
  script.QueueWait();
  script.QueueEvent(WindowEventType::Restored);
  WindowEvent event;
  ASSERT_TRUE(script.PollEvent(event));
  EXPECT_EQ(event.type, WindowEventType::Minimized);
  EXPECT_FALSE(script.PollEvent(event));
  script.WaitForEvent();
  ASSERT_TRUE(script.PollEvent(event));
  EXPECT_EQ(event.type, WindowEventType::Restored);
  EXPECT_EQ(script.Stalls(), 0);
}

TEST(ScriptedWindowSystem, AWaitWithNothingLeftDeliversQuitAndCountsAStall) {
  platform::ScriptedWindowSystem script;
  script.WaitForEvent();
  WindowEvent event;
  ASSERT_TRUE(script.PollEvent(event));
  EXPECT_EQ(event.type, WindowEventType::Quit);
  EXPECT_EQ(script.Stalls(), 1);
}

TEST(ScriptedWindowSystem, SleepMovesTheClockAndIsRecorded) {
  platform::ScriptedWindowSystem script;
  uint64_t before = script.ReadCounter();
  script.Sleep(50);
  EXPECT_EQ(script.ReadCounter() - before, 50000u);
  EXPECT_EQ(script.CountCalls("Sleep 50"), 1);
}
