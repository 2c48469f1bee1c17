#include <gtest/gtest.h>

#include <memory>

#include "devices/InputDeviceFactory.h"
#include "devices/NullInputDevices.h"

TEST(NullInputDevices, NullFactoryMakesPresentDevicesThatReadNothing) {
  InputDeviceFactory& factory = GetInputDeviceFactory();
  EXPECT_EQ(factory.EnumerateJoysticks(), 0u);

  std::unique_ptr<MouseDevice> mouse(factory.CreateMouse());
  EXPECT_EQ(GlobalMouse, mouse.get());
  EXPECT_TRUE(mouse->IsPresent());
  mouse->HandleMessage(platform::MouseMessage{platform::MouseMessageKind::LeftDown, 5, 5, 0});
  mouse->Poll();
  EXPECT_EQ(mouse->GetPosition(), int2(0, 0));
  EXPECT_EQ(mouse->GetMovement(), int2(0, 0));
  EXPECT_FALSE(mouse->IsButtonDown(0, ""));
  EXPECT_FALSE(mouse->IsClicked(0));
  EXPECT_EQ(mouse->GetWheel(), 0);

  std::unique_ptr<KeyboardDevice> keyboard(factory.CreateKeyboard());
  EXPECT_EQ(GlobalKeyboard, keyboard.get());
  EXPECT_TRUE(keyboard->IsPresent());
  keyboard->Poll();
  EXPECT_FALSE(keyboard->IsKeyDown(40));
  EXPECT_FALSE(keyboard->IsCtrlDown());
  EXPECT_EQ(keyboard->GetCurrentKeyPressed(), KEY_NONE);
  EXPECT_EQ(keyboard->GetCurrentKeyDown(), KEY_NONE);

  std::unique_ptr<JoystickDevice> joystick(factory.CreateJoystick(0));
  EXPECT_TRUE(joystick->IsPresent());
  EXPECT_TRUE(joystick->Poll());
  EXPECT_FALSE(joystick->IsButtonDown(15));
  EXPECT_EQ(joystick->GetAxis(0), 0.0f);
  EXPECT_EQ(joystick->GetNumAxes(), 29);

  mouse.reset();
  keyboard.reset();
  EXPECT_EQ(GlobalMouse, nullptr);
  EXPECT_EQ(GlobalKeyboard, nullptr);
}

TEST(NullInputDevices, DestroyingAnOlderDeviceLeavesTheNewerGlobal) {
  auto first = std::make_unique<NullMouse>();
  auto second = std::make_unique<NullMouse>();
  EXPECT_EQ(GlobalMouse, second.get());
  first.reset();
  EXPECT_EQ(GlobalMouse, second.get());
  second.reset();
  EXPECT_EQ(GlobalMouse, nullptr);
}

namespace {
class OneJoystickFactory : public InputDeviceFactory {
 public:
  MouseDevice* CreateMouse() override { return new NullMouse; }
  KeyboardDevice* CreateKeyboard() override { return new NullKeyboard; }
  uint32_t EnumerateJoysticks() override { return 1; }
  JoystickDevice* CreateJoystick(int) override { return new NullJoystick; }
};
}  // namespace

TEST(NullInputDevices, InstalledFactoryAnswersUntilNullRestoresTheNullOne) {
  OneJoystickFactory factory;
  SetInputDeviceFactory(&factory);
  EXPECT_EQ(&GetInputDeviceFactory(), &factory);
  EXPECT_EQ(GetInputDeviceFactory().EnumerateJoysticks(), 1u);
  SetInputDeviceFactory(nullptr);
  EXPECT_NE(&GetInputDeviceFactory(), &factory);
  EXPECT_EQ(GetInputDeviceFactory().EnumerateJoysticks(), 0u);
}
