// SDL's virtual joysticks through the SDL backend: a pad of the common layout
// and a raw joystick are listed, opened and read in the shape of
// ControllerState, and an unplugged one fails its reads.
#include "platform/VirtualController.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/SdlWindowSystem.h"

namespace {

class VirtualControllerTest : public testing::Test {
 protected:
  void SetUp() override {
    platform::VideoStartReport report;
    sdl = platform::StartSdlWindowSystem(report);
    ASSERT_TRUE(sdl) << report.error;
    ASSERT_EQ(report.controllerError, "");
  }
  // Lets the window system take its events, as the main loop does.
  void Pump() {
    platform::WindowEvent event;
    while (sdl->PollEvent(event)) {
    }
  }

  std::unique_ptr<platform::WindowSystem> sdl;
};

TEST_F(VirtualControllerTest, APadOfTheCommonLayoutIsReadThroughItsMapping) {
  platform::VirtualController pad("Virtual Pad", true);
  ASSERT_TRUE(pad.Attach()) << pad.GetError();
  Pump();
  std::vector<platform::ControllerInfo> listed = sdl->ListControllers();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_TRUE(listed[0].standardLayout);
  EXPECT_EQ(listed[0].instanceName, "Virtual Pad");
  ASSERT_TRUE(sdl->OpenController(0));

  enum { kLeftX, kLeftY, kRightX, kRightY, kLeftTrigger, kRightTrigger };
  enum { kA, kB, kX, kY, kBack, kGuide, kStart, kLeftStick, kRightStick, kLeftShoulder, kRightShoulder, kUp };
  pad.SetAxis(kLeftX, 32767);
  pad.SetAxis(kRightY, -32768);
  pad.SetAxis(kLeftTrigger, 32767);
  pad.SetButton(kB, true);
  pad.SetButton(kStart, true);
  pad.SetButton(kUp, true);
  Pump();
  platform::ControllerState state;
  ASSERT_TRUE(sdl->ReadController(0, state));
  EXPECT_EQ(state.x, 1000);
  EXPECT_EQ(state.ry, -1000);
  EXPECT_EQ(state.z, -1000);  // the left trigger on the negative half
  EXPECT_EQ(state.pov[0], 0);
  EXPECT_NE(state.buttons[1], 0);  // B
  EXPECT_NE(state.buttons[7], 0);  // start
  EXPECT_EQ(state.buttons[0], 0);

  pad.Detach();
  Pump();
  EXPECT_FALSE(sdl->ReadController(0, state));
  sdl->CloseController(0);
  EXPECT_TRUE(sdl->ListControllers().empty());
}

TEST_F(VirtualControllerTest, ARawJoystickIsReadAsItStands) {
  platform::VirtualController stick("Virtual 360 Stick", false);
  ASSERT_TRUE(stick.Attach()) << stick.GetError();
  Pump();
  std::vector<platform::ControllerInfo> listed = sdl->ListControllers();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_FALSE(listed[0].standardLayout);
  EXPECT_EQ(listed[0].productName, "Virtual 360 Stick");
  ASSERT_TRUE(sdl->OpenController(0));
  stick.SetAxis(1, -32768);  // y
  stick.SetAxis(2, 16384);   // z
  stick.SetHat(2 | 4);       // right and down
  stick.SetButton(3, true);
  Pump();
  platform::ControllerState state;
  ASSERT_TRUE(sdl->ReadController(0, state));
  EXPECT_EQ(state.y, -1000);
  EXPECT_EQ(state.z, 500);
  EXPECT_EQ(state.pov[0], 13500);
  EXPECT_NE(state.buttons[3], 0);
  sdl->CloseController(0);
}

}  // namespace
