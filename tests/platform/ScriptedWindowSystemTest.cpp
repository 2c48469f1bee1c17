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

TEST(ScriptedWindowSystem, KeyEventsMoveTheSnapshotOnceWhenGatheredOrPolled) {
  platform::ScriptedWindowSystem script;
  WindowEvent down;
  down.type = WindowEventType::KeyDown;
  down.scanCode = 30;
  WindowEvent up = down;
  up.type = WindowEventType::KeyUp;
  script.QueueEvent(down);
  script.QueueWait();
  script.QueueEvent(up);

  uint8_t keys[256];
  ASSERT_TRUE(script.ReadKeyboard(keys));  // gathers the batch that has arrived
  EXPECT_EQ(keys[30], 0x80);
  script.keys[30] = 0;  // the test lets go of the key by hand
  WindowEvent event;
  ASSERT_TRUE(script.PollEvent(event));  // the key-down was gathered already
  EXPECT_EQ(event.type, WindowEventType::KeyDown);
  EXPECT_EQ(script.keys[30], 0);

  script.keys[30] = 0x80;
  script.WaitForEvent();
  ASSERT_TRUE(script.PollEvent(event));  // not gathered: polling applies it
  EXPECT_EQ(event.type, WindowEventType::KeyUp);
  EXPECT_EQ(script.keys[30], 0);

  script.keyboardReadable = false;
  EXPECT_FALSE(script.ReadKeyboard(keys));
}

TEST(ScriptedWindowSystem, MouseCaptureIsRecorded) {
  platform::ScriptedWindowSystem script;
  script.SetMouseCapture(true);
  EXPECT_TRUE(script.mouseCaptured);
  script.SetMouseCapture(false);
  EXPECT_FALSE(script.mouseCaptured);
  EXPECT_EQ(script.Calls(), (std::vector<std::string>{"SetMouseCapture on", "SetMouseCapture off"}));
}
