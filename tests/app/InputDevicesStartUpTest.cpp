// The keyboard and the mouse as a game gets them: start-up over the scripted
// window system and the recording 3D backend installs the input devices of
// the window system, and the run loop plays frames of the main loop, each a
// fixed 0.02 s on the backend's clock. Input events are queued between frames.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "GameFolderFixture.h"
#include "app/MainLoop.h"
#include "app/StartUp.h"
#include "common/LogRecorder.h"
#include "core/Log.h"
#include "devices/DirectInputKeyboard.h"
#include "devices/Win32Mouse.h"
#include "devices/WindowSystemInputFactory.h"

namespace {

using platform::MouseMessageKind;
using platform::WindowEventType;

constexpr double kFrameSeconds = 0.02;

class InputDevicesStartUpTest : public GameFolderTest {
 protected:
  void TearDown() override {
    GameFolderTest::TearDown();
    SetLogMask("");
  }

  // Plays frames of the main loop; after frame n (counting from 1) runs
  // between[n], as events that come before the next frame; observe runs at
  // the end of every frame.
  void Play(int frames, std::function<void(int frame)> observe) {
    int played = 0;
    platform->SetIdleCallback([&] {
      if (played == frames) return false;
      ++played;
      bool goOn = MainLoop();
      if (observe) observe(played);
      if (auto found = between.find(played); found != between.end()) found->second();
      backend.AdvanceSeconds(kFrameSeconds);
      return goOn;
    });
    ASSERT_TRUE(platform->RunLoop());
    ASSERT_EQ(played, frames);
  }

  void QueueKey(WindowEventType type, int code) {
    platform::WindowEvent event;
    event.type = type;
    event.scanCode = kKeyTable[code].scanCode;
    backend.QueueEvent(event);
  }
  void QueueMouse(MouseMessageKind kind) {
    platform::WindowEvent event;
    event.type = WindowEventType::Mouse;
    event.mouse = platform::MouseMessage{kind, 50, 60, 0};
    backend.QueueEvent(event);
  }

  std::map<int, std::function<void()>> between;
};

TEST_F(InputDevicesStartUpTest, StartUpInstallsTheWindowSystemDevicesAndShutdownRemovesThem) {
  ASSERT_TRUE(Start(true));
  EXPECT_NE(dynamic_cast<WindowSystemInputFactory*>(&GetInputDeviceFactory()), nullptr);
  EXPECT_NE(dynamic_cast<DirectInputKeyboard*>(GlobalKeyboard), nullptr);
  EXPECT_NE(dynamic_cast<Win32Mouse*>(GlobalMouse), nullptr);
  EXPECT_EQ(GlobalPlatform->GetNumJoysticks(), 0u);
  Shutdown();
  EXPECT_EQ(GlobalKeyboard, nullptr);
  EXPECT_EQ(GlobalMouse, nullptr);
  EXPECT_EQ(dynamic_cast<WindowSystemInputFactory*>(&GetInputDeviceFactory()), nullptr);
}

TEST_F(InputDevicesStartUpTest, AKeyPressedBetweenFramesReadsPressedInExactlyOneFrame) {
  ASSERT_TRUE(Start(true));
  between[2] = [&] { QueueKey(WindowEventType::KeyDown, KEY_SPACE); };
  between[4] = [&] { QueueKey(WindowEventType::KeyUp, KEY_SPACE); };
  std::string pressed, down, released;
  Play(6, [&](int) {
    pressed += GlobalKeyboard->IsKeyPressed(KEY_SPACE) ? 'P' : '-';
    down += GlobalKeyboard->IsKeyDown(KEY_SPACE) ? 'D' : '-';
    released += GlobalKeyboard->IsKeyReleased(KEY_SPACE) ? 'R' : '-';
  });
  EXPECT_EQ(pressed, "--P---");
  EXPECT_EQ(down, "--DD--");
  EXPECT_EQ(released, "----R-");
}

TEST_F(InputDevicesStartUpTest, TheKeyboardIsNotPolledWhileTheWindowLacksTheFocus) {
  temp.Write("config.txt", "continue_in_background = \"true\"\n");
  ASSERT_TRUE(Start(true));
  between[1] = [&] {
    backend.QueueEvent(WindowEventType::FocusLost);
    QueueKey(WindowEventType::KeyDown, KEY_A);
  };
  between[3] = [&] { backend.QueueEvent(WindowEventType::FocusGained); };
  std::string pressed, down;
  Play(5, [&](int) {
    pressed += GlobalKeyboard->IsKeyPressed(KEY_A) ? 'P' : '-';
    down += GlobalKeyboard->IsKeyDown(KEY_A) ? 'D' : '-';
  });
  EXPECT_EQ(pressed, "---P-");
  EXPECT_EQ(down, "---DD");
}

TEST_F(InputDevicesStartUpTest, WaitingForTheReleaseOfAKeyThatStaysDownReturns) {
  LogRecorder log;
  ASSERT_TRUE(Start(true));
  SetLogMask("warning");
  between[1] = [&] { QueueKey(WindowEventType::KeyDown, KEY_ESCAPE); };
  double waited = -1.0;
  Play(3, [&](int frame) {
    if (frame != 2) return;
    double before = GlobalPlatform->GetTimeSeconds();
    GlobalKeyboard->WaitKeyReleased(KEY_ESCAPE);
    waited = GlobalPlatform->GetTimeSeconds() - before;
  });
  EXPECT_GE(waited, DirectInputKeyboard::kWaitLimitSeconds);
  EXPECT_LT(waited, DirectInputKeyboard::kWaitLimitSeconds + 0.05);
  EXPECT_TRUE(GlobalKeyboard->IsKeyDown(KEY_ESCAPE));
  EXPECT_TRUE(log.Contains("WaitKeyReleased: key \"Esc\" still down"));
}

TEST_F(InputDevicesStartUpTest, MouseButtonsReachTheMouseWhichCapturesAndClicksOnThePlatformClock) {
  ASSERT_TRUE(Start(true));
  // A quick click (released a frame after its press) and a slow one (after 15).
  between[1] = [&] { QueueMouse(MouseMessageKind::LeftDown); };
  between[2] = [&] { QueueMouse(MouseMessageKind::LeftUp); };
  between[3] = [&] { QueueMouse(MouseMessageKind::RightDown); };
  between[18] = [&] { QueueMouse(MouseMessageKind::RightUp); };
  std::vector<uint32_t> left, right;
  Play(19, [&](int) {
    auto& mouse = static_cast<Win32Mouse&>(*GlobalMouse);
    left.push_back(mouse.GetButtonState(0));
    right.push_back(mouse.GetButtonState(2));
  });
  // After each frame's end only the held and click-candidate bits remain.
  EXPECT_EQ(left[1], Win32Mouse::kHeld | Win32Mouse::kClickCandidate);
  EXPECT_EQ(left[2], Win32Mouse::kClickCandidate);  // a click: 20 ms, no movement
  EXPECT_EQ(right[3], Win32Mouse::kHeld | Win32Mouse::kClickCandidate);
  EXPECT_EQ(right[18], 0u);  // 300 ms: too late for a click
  EXPECT_EQ(backend.CountCalls("SetMouseCapture on"), 2);
  EXPECT_EQ(backend.CountCalls("SetMouseCapture off"), 2);
  EXPECT_FALSE(backend.mouseCaptured);
}

}  // namespace
