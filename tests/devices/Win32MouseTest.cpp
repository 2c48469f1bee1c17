// The mouse over the scripted window system: button messages on the scripted
// clock (clicks, double clicks), owners, the wheel, the cursor and the
// capture calls the backend records.
#include "devices/Win32Mouse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "devices/WindowSystemInputFactory.h"
#include "platform/ScriptedWindowSystem.h"

namespace {

using platform::MouseMessage;
using platform::MouseMessageKind;

class MouseTest : public testing::Test {
 protected:
  void Send(MouseMessageKind kind, int32_t x = 0, int32_t y = 0) { mouse.HandleMessage(MouseMessage{kind, x, y, 0}); }
  // The platform's clock, in seconds.
  void SetClock(double seconds) {
    backend.AdvanceTicks(int64_t(std::llround(seconds * 1e6)) - int64_t(backend.ReadCounter()));
  }

  platform::ScriptedWindowSystem backend;
  WindowSystemInputFactory factory{backend};
  std::unique_ptr<MouseDevice> device{factory.CreateMouse()};
  Win32Mouse& mouse = static_cast<Win32Mouse&>(*device);
};

TEST_F(MouseTest, AReleaseNearAndSoonAfterItsPressClicksForThatFrameOnly) {
  constexpr double kDay = 86400.0;
  struct Case {
    const char* what;
    MouseMessageKind down, up;
    int button;
    double pressAt;  // seconds of platform time
    int32_t dx, dy;
    double heldMs;
    bool clicks;
  };
  const Case cases[] = {
      {"still", MouseMessageKind::LeftDown, MouseMessageKind::LeftUp, 0, 1000, 0, 0, 0, true},
      {"4 px in 200 ms", MouseMessageKind::LeftDown, MouseMessageKind::LeftUp, 0, 1000, 4, 0, 200, true},
      {"5 px", MouseMessageKind::LeftDown, MouseMessageKind::LeftUp, 0, 1000, 5, 0, 10, false},
      {"3 and 3 px", MouseMessageKind::LeftDown, MouseMessageKind::LeftUp, 0, 1000, 3, -3, 10, false},
      {"201 ms", MouseMessageKind::LeftDown, MouseMessageKind::LeftUp, 0, 1000, 0, 0, 201, false},
      {"middle", MouseMessageKind::MiddleDown, MouseMessageKind::MiddleUp, 1, 1000, 0, -4, 150, true},
      {"right, 5 px", MouseMessageKind::RightDown, MouseMessageKind::RightUp, 2, 1000, 0, 5, 150, false},
      // A drag far outside the window: 32-bit squares would wrap to a click.
      {"65536 px", MouseMessageKind::LeftDown, MouseMessageKind::LeftUp, 0, 1000, 65536, 0, 10, false},
      {"after 25 days", MouseMessageKind::LeftDown, MouseMessageKind::LeftUp, 0, 25 * kDay, 1, 1, 100, true},
      {"across 2^32 ms", MouseMessageKind::LeftDown, MouseMessageKind::LeftUp, 0, 4294967.2, 0, 0, 150, true},
      {"201 ms across 2^32 ms", MouseMessageKind::LeftDown, MouseMessageKind::LeftUp, 0, 4294967.2, 0, 0, 201, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetClock(c.pressAt);
    Send(c.down, 100, 200);
    EXPECT_TRUE(mouse.IsButtonPressed(c.button, ""));
    EXPECT_TRUE(mouse.IsButtonDown(c.button, ""));
    backend.AdvanceSeconds(c.heldMs / 1000.0);
    Send(c.up, 100 + c.dx, 200 + c.dy);
    EXPECT_TRUE(mouse.IsButtonReleased(c.button, ""));
    EXPECT_FALSE(mouse.IsButtonDown(c.button, ""));
    EXPECT_EQ(mouse.IsClicked(c.button), c.clicks);
    mouse.EndFrame();
    EXPECT_FALSE(mouse.IsClicked(c.button));
    EXPECT_FALSE(mouse.IsButtonReleased(c.button, ""));
    EXPECT_FALSE(mouse.IsButtonPressed(c.button, ""));
  }
}

TEST_F(MouseTest, ADoubleClickPressesButtonThreeAndCancelsTheLeftClick) {
  Send(MouseMessageKind::LeftDown);
  Send(MouseMessageKind::LeftUp);
  ASSERT_TRUE(mouse.IsClicked(0));
  mouse.EndFrame();

  backend.AdvanceSeconds(0.1);
  Send(MouseMessageKind::LeftDoubleClick);
  EXPECT_TRUE(mouse.IsButtonPressed(3, ""));
  EXPECT_TRUE(mouse.IsButtonDown(3, ""));
  EXPECT_EQ(mouse.GetButtonState(0) & Win32Mouse::kClickCandidate, 0u);
  mouse.EndFrame();

  Send(MouseMessageKind::LeftUp);
  EXPECT_TRUE(mouse.IsButtonReleased(0, ""));
  EXPECT_TRUE(mouse.IsButtonReleased(3, ""));
  EXPECT_FALSE(mouse.IsButtonDown(3, ""));
  EXPECT_FALSE(mouse.IsClicked(0));
  mouse.EndFrame();
  EXPECT_EQ(mouse.GetButtonState(3), 0u);
}

TEST_F(MouseTest, ACapturedButtonIsSeenOnlyByItsOwnerUntilTheFrameOfItsRelease) {
  Send(MouseMessageKind::RightDown);
  {
    std::string owner = "ClickHandler";  // a script's temporary text
    mouse.CaptureButton(2, owner.c_str());
    owner = "something else";
  }
  EXPECT_TRUE(mouse.IsButtonCaptured(2));
  EXPECT_STREQ(mouse.GetButtonOwner(2), "ClickHandler");
  EXPECT_FALSE(mouse.IsButtonPressed(2, ""));
  EXPECT_FALSE(mouse.IsButtonPressed(2, nullptr));
  EXPECT_FALSE(mouse.IsButtonPressed(2, "MockupMesh"));
  EXPECT_TRUE(mouse.IsButtonPressed(2, "ClickHandler"));
  EXPECT_FALSE(mouse.ConsumeButtonPress(2));  // the empty owner cannot see it
  mouse.EndFrame();
  EXPECT_TRUE(mouse.IsButtonDown(2, "ClickHandler"));
  EXPECT_FALSE(mouse.IsButtonDown(2, ""));

  Send(MouseMessageKind::RightUp);
  EXPECT_TRUE(mouse.IsButtonReleased(2, "ClickHandler"));
  EXPECT_FALSE(mouse.IsButtonReleased(2, ""));
  EXPECT_STREQ(mouse.GetButtonOwner(2), "ClickHandler");  // for the rest of the frame
  mouse.EndFrame();
  EXPECT_FALSE(mouse.IsButtonCaptured(2));
  EXPECT_STREQ(mouse.GetButtonOwner(2), "");

  mouse.CaptureButton(1, nullptr);  // a null owner captures nothing
  EXPECT_FALSE(mouse.IsButtonCaptured(1));
  mouse.CaptureButton(1, "MockupMesh");
  mouse.ReleaseButton(1);
  EXPECT_FALSE(mouse.IsButtonCaptured(1));
}

TEST_F(MouseTest, ConsumingAPressHidesItButKeepsTheButtonHeld) {
  Send(MouseMessageKind::LeftDown);
  EXPECT_TRUE(mouse.ConsumeButtonPress(0));
  EXPECT_FALSE(mouse.IsButtonPressed(0, ""));
  EXPECT_TRUE(mouse.IsButtonDown(0, ""));
  EXPECT_FALSE(mouse.ConsumeButtonPress(0));
}

TEST_F(MouseTest, TwoWheelNotchesSumToTwoHundredFortyForOneFrame) {
  mouse.HandleMessage(platform::MakeMouseWheelMessage(1, false, 0, 0));
  mouse.HandleMessage(platform::MakeMouseWheelMessage(1, false, 0, 0));
  EXPECT_EQ(mouse.GetWheel(), 240);
  mouse.EndFrame();
  EXPECT_EQ(mouse.GetWheel(), 0);
  mouse.HandleMessage(platform::MakeMouseWheelMessage(-3, false, 0, 0));
  EXPECT_EQ(mouse.GetWheel(), -360);
}

TEST_F(MouseTest, PressesCaptureTheMouseAndReleasesLetItGoButDoubleClicksDoNeither) {
  const struct {
    MouseMessageKind kind;
    const char* call;
  } steps[] = {
      {MouseMessageKind::LeftDown, "SetMouseCapture on"},     {MouseMessageKind::LeftUp, "SetMouseCapture off"},
      {MouseMessageKind::LeftDoubleClick, nullptr},           {MouseMessageKind::LeftUp, "SetMouseCapture off"},
      {MouseMessageKind::MiddleDown, "SetMouseCapture on"},   {MouseMessageKind::MiddleUp, "SetMouseCapture off"},
      {MouseMessageKind::RightDown, "SetMouseCapture on"},    {MouseMessageKind::RightDoubleClick, nullptr},
      {MouseMessageKind::RightUp, "SetMouseCapture off"},     {MouseMessageKind::MiddleDoubleClick, nullptr},
      {MouseMessageKind::Wheel, nullptr},
  };
  std::vector<std::string> expected;
  for (const auto& step : steps) {
    Send(step.kind);
    if (step.call) expected.push_back(step.call);
  }
  EXPECT_EQ(backend.Calls(), expected);
  EXPECT_FALSE(backend.mouseCaptured);
}

TEST_F(MouseTest, ButtonNumbersOutsideZeroToThreeAreNeverDownNorCaptured) {
  Send(MouseMessageKind::LeftDown);
  Send(MouseMessageKind::MiddleDown);
  Send(MouseMessageKind::RightDown);
  Send(MouseMessageKind::LeftDoubleClick);
  for (int button : {-1, 4, 5, 1000}) {
    mouse.CaptureButton(button, "ClickHandler");
    EXPECT_FALSE(mouse.IsButtonCaptured(button));
    EXPECT_STREQ(mouse.GetButtonOwner(button), "");
    mouse.ReleaseButton(button);
    for (const char* owner : {"", "ClickHandler"}) {
      EXPECT_FALSE(mouse.IsButtonPressed(button, owner));
      EXPECT_FALSE(mouse.IsButtonDown(button, owner));
      EXPECT_FALSE(mouse.IsButtonReleased(button, owner));
    }
    EXPECT_FALSE(mouse.IsClicked(button));
    EXPECT_FALSE(mouse.ConsumeButtonPress(button));
  }
  EXPECT_TRUE(mouse.IsButtonPressed(3, ""));
}

TEST_F(MouseTest, PollReadsTheCursorAndItsMovementAndSetPositionPlacesItInClientPixels) {
  backend.cursorX = 30;
  backend.cursorY = 40;
  platform::ScriptedWindowSystem fresh;
  fresh.cursorX = 7;
  fresh.cursorY = 9;
  std::unique_ptr<MouseDevice> second(WindowSystemInputFactory(fresh).CreateMouse());
  EXPECT_EQ(second->GetPosition(), int2(7, 9));  // where the cursor is when made
  EXPECT_EQ(second->GetMovement(), int2(0, 0));
  second.reset();

  mouse.Poll();
  backend.cursorX = 25;
  backend.cursorY = 52;
  mouse.Poll();
  EXPECT_EQ(mouse.GetPosition(), int2(25, 52));
  EXPECT_EQ(mouse.GetMovement(), int2(-5, 12));
  mouse.Poll();
  EXPECT_EQ(mouse.GetMovement(), int2(0, 0));

  backend.client = platform::WindowRect{100, 200, 640, 480};
  mouse.SetPosition(10, 20);
  EXPECT_EQ(backend.CountCalls("SetCursorPosition 10 20"), 1);
  mouse.Poll();
  EXPECT_EQ(mouse.GetPosition(), int2(10, 20));
}

}  // namespace
