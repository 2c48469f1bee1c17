#include <gtest/gtest.h>

#include <memory>

#include "ScriptedPlatformFixture.h"
#include "devices/InputDeviceFactory.h"
#include "devices/NullInputDevices.h"

using LinuxPlatformObject = ScriptedPlatformTest;

TEST_F(LinuxPlatformObject, DescribesItself) {
  EXPECT_STREQ(platform.GetName(), "Linux");
  EXPECT_EQ(platform.GetCapabilities(), 23u);
  EXPECT_EQ(platform.GetCapabilities() & PLATFORM_CAPS_EDITOR_UI, 0u);
  EXPECT_EQ(platform.GetInstanceHandle(), nullptr);
  EXPECT_EQ(platform.GetInterfaceRevision(), 1u);
  EXPECT_STREQ(platform.GetPlatformDetails(), "");
  EXPECT_STREQ(platform.GetLastErrorText(), "");
  EXPECT_EQ(platform.TestStateFlags(0xFFFFFFFF), PLATFORM_STATE_ACTIVE | PLATFORM_STATE_CURSOR);
  EXPECT_EQ(platform::GetWindowSystem(), &backend);
}

TEST_F(LinuxPlatformObject, WithoutAnInputFactoryMakesNullDevicesAndNoJoysticks) {
  std::unique_ptr<MouseDevice> mouse(platform.CreateMouse());
  std::unique_ptr<KeyboardDevice> keyboard(platform.CreateKeyboard());
  ASSERT_TRUE(mouse && keyboard);
  EXPECT_EQ(GlobalMouse, mouse.get());
  EXPECT_EQ(GlobalKeyboard, keyboard.get());
  EXPECT_TRUE(mouse->IsPresent());
  EXPECT_EQ(mouse->GetPosition(), int2(0, 0));
  EXPECT_FALSE(keyboard->IsKeyDown(0));
  EXPECT_EQ(platform.GetNumJoysticks(), 0u);
  EXPECT_EQ(platform.GetJoystick(0), nullptr);
}

namespace {

int g_liveJoysticks = 0;

class CountedJoystick : public NullJoystick {
 public:
  CountedJoystick() { ++g_liveJoysticks; }
  ~CountedJoystick() override { --g_liveJoysticks; }
};

class TenControllers : public InputDeviceFactory {
 public:
  MouseDevice* CreateMouse() override { return new NullMouse; }
  KeyboardDevice* CreateKeyboard() override { return new NullKeyboard; }
  uint32_t EnumerateJoysticks() override { return 10; }
  JoystickDevice* CreateJoystick(int index) override {
    created.push_back(index);
    return new CountedJoystick;
  }
  std::vector<int> created;
};

}  // namespace

TEST(LinuxPlatformJoysticks, CachesEightJoysticksCreatedOnFirstRequestAndDeletesThem) {
  TenControllers factory;
  SetInputDeviceFactory(&factory);
  {
    platform::ScriptedWindowSystem backend;
    LinuxPlatform platform(backend);
    EXPECT_EQ(platform.GetNumJoysticks(), 10u);
    JoystickDevice* second = platform.GetJoystick(1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(platform.GetJoystick(1), second);
    EXPECT_NE(platform.GetJoystick(7), nullptr);
    // The cache holds eight; an index beyond it or the count gets nothing.
    EXPECT_EQ(platform.GetJoystick(8), nullptr);
    EXPECT_EQ(platform.GetJoystick(10), nullptr);
    EXPECT_EQ(factory.created, (std::vector<int>{1, 7}));
    EXPECT_EQ(g_liveJoysticks, 2);
  }
  EXPECT_EQ(g_liveJoysticks, 0);
  SetInputDeviceFactory(nullptr);
}

TEST(LinuxPlatformLifetime, DestroyingThePlatformClearsItsGlobals) {
  platform::ScriptedWindowSystem backend;
  {
    LinuxPlatform platform(backend);
    ASSERT_TRUE(platform.Init(0));
    EXPECT_EQ(GlobalPlatform, &platform);
  }
  EXPECT_EQ(GlobalPlatform, nullptr);
  EXPECT_EQ(platform::GetWindowSystem(), nullptr);
}
