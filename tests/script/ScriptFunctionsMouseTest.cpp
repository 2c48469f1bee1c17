// The mouse in the built-in function library, on a fake mouse device that
// answers button tests only for the caller named as the button's capture
// owner (the empty name while it is not captured).
#include <gtest/gtest.h>

#include <string>

#include "devices/MouseDevice.h"
#include "script/LibraryFixture.h"

namespace {

class FakeMouse : public MouseDevice {
 public:
  bool IsPresent() override { return true; }
  void Poll() override {}
  void EndFrame() override {}
  int2 GetPosition() override { return position; }
  void SetPosition(int32_t x, int32_t y) override { position = int2(x, y); }
  int2 GetMovement() override { return movement; }
  int32_t GetWheel() override { return wheel; }
  void CaptureButton(int button, const char* name) override { owner[button] = name; }
  void ReleaseButton(int button) override { owner[button].clear(); }
  bool IsButtonCaptured(int button) override { return !owner[button].empty(); }
  const char* GetButtonOwner(int button) override { return owner[button].c_str(); }
  void UnusedOperation(int, int) override {}
  bool IsButtonPressed(int button, const char* caller) override { return pressed[button] && Owns(button, caller); }
  bool IsButtonReleased(int button, const char* caller) override { return released[button] && Owns(button, caller); }
  bool IsButtonDown(int button, const char* caller) override { return down[button] && Owns(button, caller); }
  bool IsClicked(int) override { return false; }
  bool ConsumeButtonPress(int) override { return false; }
  void HandleMessage(const platform::MouseMessage&) override {}

  int2 position;
  int2 movement;
  int32_t wheel = 0;
  std::string owner[4];
  bool pressed[4] = {};
  bool released[4] = {};
  bool down[4] = {};

 private:
  bool Owns(int button, const char* caller) const { return owner[button] == caller; }
};

class ScriptFunctionsMouseTest : public LibraryTest {};

TEST_F(ScriptFunctionsMouseTest, WithoutAMouseNothingIsPresentMovedOrPressed) {
  ASSERT_EQ(GlobalMouse, nullptr);
  EXPECT_FALSE(Call<bool>("IsMousePresent"));
  EXPECT_EQ(Call<float2>("GetMousePos"), float2());
  EXPECT_EQ(Call<float2>("GetMouseDelta"), float2());
  EXPECT_EQ(Call("GetMouseWheelDelta"), 0);
  EXPECT_FALSE(Call<bool>("IsMouseButtonDown", 0));
  EXPECT_FALSE(Call<bool>("IsMouseCaptured", 0));
  EXPECT_STREQ(Call<const char*>("GetMouseCaptureName", 0), "");
  Call<void>("CaptureMouse", 0, "tool");
  Call<void>("SetMousePos", float2(1.0f, 2.0f));
}

TEST_F(ScriptFunctionsMouseTest, PositionMovementAndWheelComeFromTheDevice) {
  FakeMouse mouse;
  mouse.position = int2(320, -4);
  mouse.movement = int2(-7, 9);
  mouse.wheel = -240;
  EXPECT_TRUE(Call<bool>("IsMousePresent"));
  EXPECT_EQ(Call<float2>("GetMousePos"), float2(320.0f, -4.0f));
  EXPECT_EQ(Call<float2>("GetMouseDelta"), float2(-7.0f, 9.0f));
  EXPECT_EQ(Call("GetMouseWheelDelta"), -240);
  Call<void>("SetMousePos", float2(10.9f, -3.7f));
  EXPECT_EQ(mouse.position, int2(10, -3));  // truncated toward zero
}

TEST_F(ScriptFunctionsMouseTest, ButtonsAreAnsweredThroughTheCaptureOwnersName) {
  FakeMouse mouse;
  mouse.pressed[1] = mouse.down[1] = true;
  mouse.released[2] = true;

  // Not captured: asked with the empty name.
  EXPECT_TRUE(Call<bool>("IsMouseButtonPressed", 1));
  EXPECT_TRUE(Call<bool>("IsMouseButtonDown", 1));
  EXPECT_FALSE(Call<bool>("IsMouseButtonReleased", 1));
  EXPECT_TRUE(Call<bool>("IsMouseButtonReleased", 2));

  // A capture by another owner does not hide the button from scripts.
  Call<void>("CaptureMouse", 1, "gizmo");
  EXPECT_EQ(mouse.owner[1], "gizmo");
  EXPECT_TRUE(Call<bool>("IsMouseCaptured", 1));
  EXPECT_FALSE(Call<bool>("IsMouseCaptured", 2));
  EXPECT_STREQ(Call<const char*>("GetMouseCaptureName", 1), "gizmo");
  EXPECT_TRUE(Call<bool>("IsMouseButtonPressed", 1));
  EXPECT_TRUE(Call<bool>("IsMouseButtonDown", 1));
  EXPECT_FALSE(mouse.IsButtonDown(1, ""));  // while the device itself hides it from other callers

  Call<void>("ReleaseMouseCapture", 1);
  EXPECT_FALSE(Call<bool>("IsMouseCaptured", 1));
  EXPECT_STREQ(Call<const char*>("GetMouseCaptureName", 1), "");
  EXPECT_TRUE(Call<bool>("IsMouseButtonDown", 1));
  EXPECT_FALSE(Call<bool>("IsMouseButtonDown", 0));
}

}  // namespace
