#include <gtest/gtest.h>

#include "ScriptedPlatformFixture.h"
#include "devices/NullInputDevices.h"

using platform::WindowEventType;

namespace {

class RunLoop : public ScriptedPlatformTest {
 protected:
  // Counts frames and records whether the window was minimised or inactive in
  // each; stops after `frames` frames.
  void CountFrames(int frames) {
    platform.SetIdleCallback([this, frames] {
      ++framesRun;
      minimisedFrames += platform.TestStateFlags(PLATFORM_STATE_MINIMIZED) != 0;
      inactiveFrames += platform.TestStateFlags(PLATFORM_STATE_ACTIVE) == 0;
      backend.AdvanceSeconds(0.016);
      return framesRun < frames;
    });
  }

  int framesRun = 0;
  int minimisedFrames = 0;
  int inactiveFrames = 0;
};

}  // namespace

TEST_F(RunLoop, WithoutIdleCallbackReturnsTrueAtOnce) {
  backend.QueueEvent(WindowEventType::Minimized);
  ASSERT_TRUE(platform.Init(0));
  EXPECT_TRUE(platform.RunLoop());
  EXPECT_EQ(backend.PendingEvents(), 1u);  // no message was handled
  EXPECT_EQ(backend.CountCalls("ShowWindow"), 0);
}

TEST_F(RunLoop, QuitEndsTheLoopWithFalseBeforeAnyFrame) {
  backend.QueueEvent(WindowEventType::Quit);
  ASSERT_TRUE(platform.Init(0));
  CountFrames(10);
  EXPECT_FALSE(platform.RunLoop());
  EXPECT_EQ(framesRun, 0);
  EXPECT_EQ(platform.GetFrameCount(), 0u);
}

TEST_F(RunLoop, IdleCallbackAnsweringFalseEndsTheLoopAfterThatFramesTiming) {
  ASSERT_TRUE(platform.Init(0));
  int frames = 0;
  platform.SetIdleCallback([&] {
    backend.AdvanceSeconds(++frames == 3 ? 0.03 : 0.01);
    return frames < 3;
  });
  EXPECT_TRUE(platform.RunLoop());
  EXPECT_EQ(platform.GetFrameCount(), 3u);
  EXPECT_FLOAT_EQ(platform.GetRawFrameTime(), 0.03f);
}

TEST_F(RunLoop, ShowsTheWindowOnlyWhileItIsHidden) {
  ASSERT_TRUE(platform.Init(0));
  CountFrames(3);
  EXPECT_TRUE(platform.RunLoop());
  EXPECT_EQ(framesRun, 3);
  EXPECT_EQ(backend.CountCalls("ShowWindow"), 1);
}

// Which window states let frames run, by run flags. A state that stops frames
// waits for messages until a later one (arriving during the wait) lifts it.
TEST_F(RunLoop, WindowStateAndRunFlagsDecideWhetherFramesRun) {
  struct Case {
    const char* name;
    WindowEventType stop;
    WindowEventType resume;
    uint32_t runFlags;
    bool framesGoOn;
  };
  const Case cases[] = {
      {"minimised", WindowEventType::Minimized, WindowEventType::Restored, 0, false},
      {"minimised, run flag 2", WindowEventType::Minimized, WindowEventType::Restored, PLATFORM_RUN_MINIMIZED, true},
      {"minimised, run flag 1", WindowEventType::Minimized, WindowEventType::Restored, PLATFORM_RUN_IN_BACKGROUND,
       false},
      {"inactive", WindowEventType::FocusLost, WindowEventType::FocusGained, 0, false},
      {"inactive, run flag 1", WindowEventType::FocusLost, WindowEventType::FocusGained, PLATFORM_RUN_IN_BACKGROUND,
       true},
      {"inactive, run flag 2", WindowEventType::FocusLost, WindowEventType::FocusGained, PLATFORM_RUN_MINIMIZED,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::ScriptedWindowSystem script;
    LinuxPlatform scripted(script);
    int frames = 0, stoppedFrames = 0;
    scripted.SetIdleCallback([&] {
      ++frames;
      bool stopped = c.stop == WindowEventType::Minimized ? scripted.TestStateFlags(PLATFORM_STATE_MINIMIZED) != 0
                                                          : scripted.TestStateFlags(PLATFORM_STATE_ACTIVE) == 0;
      stoppedFrames += stopped;
      script.AdvanceSeconds(0.016);
      return frames < 2;
    });
    script.QueueEvent(c.stop);
    script.QueueWait();
    script.QueueEvent(c.resume);
    ASSERT_TRUE(scripted.Init(c.runFlags));
    EXPECT_TRUE(scripted.RunLoop());
    EXPECT_EQ(frames, 2);
    EXPECT_EQ(script.Stalls(), 0);
    if (c.framesGoOn) {
      EXPECT_EQ(stoppedFrames, 2);  // the resume never arrives: nothing waited
      EXPECT_EQ(script.CountCalls("WaitForEvent"), 0);
    } else {
      EXPECT_EQ(stoppedFrames, 0);
      EXPECT_EQ(script.CountCalls("WaitForEvent"), 1);
    }
  }
}

TEST_F(RunLoop, QuitWhileWaitingEndsTheLoop) {
  backend.QueueEvent(WindowEventType::Minimized);
  backend.QueueWait();
  backend.QueueEvent(WindowEventType::Quit);
  ASSERT_TRUE(platform.Init(0));
  CountFrames(5);
  EXPECT_FALSE(platform.RunLoop());
  EXPECT_EQ(framesRun, 0);
  EXPECT_EQ(platform.GetFrameCount(), 0u);
  EXPECT_EQ(backend.Stalls(), 0);
}

TEST_F(RunLoop, CloseRequestQuits) {
  backend.QueueEvent(WindowEventType::CloseRequested);
  ASSERT_TRUE(platform.Init(0));
  CountFrames(5);
  EXPECT_FALSE(platform.RunLoop());
  EXPECT_EQ(framesRun, 0);
}

namespace {
class RecordingMouse : public NullMouse {
 public:
  void HandleMessage(const platform::MouseMessage& message) override { messages.push_back(message); }
  std::vector<platform::MouseMessage> messages;
};
}  // namespace

TEST_F(RunLoop, MouseMessagesReachTheMouseThenTheCallback) {
  RecordingMouse mouse;
  std::vector<std::string> order;
  platform.SetMouseCallback([&](const platform::MouseMessage& message) {
    order.push_back("callback");
    EXPECT_EQ(mouse.messages.size(), order.size());  // the mouse had it first
    EXPECT_EQ(message, mouse.messages.back());
  });
  platform::WindowEvent down;
  down.type = WindowEventType::Mouse;
  down.mouse = {platform::MouseMessageKind::LeftDown, 10, 20, 0};
  platform::WindowEvent wheel = down;
  wheel.mouse = {platform::MouseMessageKind::Wheel, 10, 20, -240};
  backend.QueueEvent(down);
  backend.QueueEvent(wheel);
  EXPECT_TRUE(platform.PumpMessages());
  ASSERT_EQ(mouse.messages.size(), 2u);
  EXPECT_EQ(mouse.messages[0], down.mouse);
  EXPECT_EQ(mouse.messages[1], wheel.mouse);
  EXPECT_EQ(order.size(), 2u);
}
