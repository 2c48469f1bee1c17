// Game pads through the real SDL path, headless: the program starts over the
// SDL window system (offscreen) with SDL's virtual joysticks plugged in, and
// the main loop polls the pads the input factory made for them.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "GameFolderFixture.h"
#include "app/CreatePlatform.h"
#include "app/MainLoop.h"
#include "app/StartUp.h"
#include "devices/DirectInputJoystick.h"
#include "devices/WindowSystemInputFactory.h"
#include "platform/VirtualController.h"
#include "platform/WindowSystem.h"
#include "render/device/DirectX9Device.h"

namespace {

using platform::VirtualController;

// Buttons of the common layout, and the raw joystick's first button.
constexpr int kPadA = 0;
constexpr int kPadLeftX = 0;

class VirtualPadStartUpTest : public GameFolderTest {
 protected:
  void TearDown() override {
    // The pads go before SDL does.
    pads.clear();
    GameFolderTest::TearDown();
    factory.reset();
    DirectInputJoystick::ResetMostRecentInput();
  }

  // Starts over SDL; plug runs once SDL is up, before the pads are listed.
  // The pads are read through a factory whose clock the test moves.
  bool StartSdl(const std::function<void()>& plug) {
    DirectInputJoystick::ResetMostRecentInput();
    return StartUp(
        [&]() -> Platform* {
          LinuxPlatform* made = CreateLinuxPlatform();
          platform = made;
          if (made && platform::GetWindowSystem()) plug();
          return made;
        },
        [] { return static_cast<RenderDevice*>(new DirectX9Device()); }, true);
  }
  void UseTestClock() {
    factory = std::make_unique<WindowSystemInputFactory>(*platform::GetWindowSystem(), [this] { return seconds; });
    SetInputDeviceFactory(factory.get());
  }
  VirtualController& Plug(const char* name, bool standardLayout) {
    pads.push_back(std::make_unique<VirtualController>(name, standardLayout));
    EXPECT_TRUE(pads.back()->Attach()) << pads.back()->GetError();
    return *pads.back();
  }
  // Plays frames of the main loop; between runs after each frame.
  void Play(int frames, const std::function<void(int frame)>& between) {
    int played = 0;
    platform->SetIdleCallback([&] {
      if (played == frames) return false;
      ++played;
      bool goOn = MainLoop();
      if (between) between(played);
      return goOn;
    });
    ASSERT_TRUE(platform->RunLoop());
    ASSERT_EQ(played, frames);
  }
  JoystickDevice* Pad(int index) { return GlobalPlatform->GetJoystick(uint32_t(index)); }

  std::vector<std::unique_ptr<VirtualController>> pads;
  std::unique_ptr<WindowSystemInputFactory> factory;
  double seconds = 0.0;
};

TEST_F(VirtualPadStartUpTest, AThreeSixtyStickAndAStandardPadAreReadEveryFrame) {
  ASSERT_TRUE(StartSdl([&] {
    Plug("Virtual 360 Stick", false);
    Plug("Virtual Gamepad", true);
    Plug("Virtual Flight Stick", false);
  }));
  ASSERT_EQ(GlobalPlatform->GetNumJoysticks(), 3u);
  std::string trace;
  Play(4, [&](int frame) {
    auto* stick = static_cast<DirectInputJoystick*>(Pad(0));
    auto* gamepad = static_cast<DirectInputJoystick*>(Pad(1));
    auto* other = static_cast<DirectInputJoystick*>(Pad(2));
    trace += std::to_string(frame) + ":";
    trace += stick->IsButtonDown(15) ? "A" : "-";
    trace += gamepad->IsButtonDown(15) ? "A" : "-";
    trace += gamepad->GetAxis(1) > 0.9f ? "R" : "-";
    trace += other->GetKind() == DirectInputJoystick::kKindGeneric && !other->IsButtonDown(15) ? "g" : "?";
    trace += " ";
    if (frame == 1) {
      pads[0]->SetButton(0, true);
      pads[1]->SetButton(kPadA, true);
      pads[1]->SetAxis(kPadLeftX, 32767);
      pads[2]->SetButton(0, true);
    }
    if (frame == 3) pads[0]->SetButton(0, false);
  });
  EXPECT_EQ(trace, "1:---g 2:AARg 3:AARg 4:-ARg ");
  EXPECT_EQ(static_cast<DirectInputJoystick*>(Pad(0))->GetKind(), DirectInputJoystick::kKindConverted);
  EXPECT_STREQ(Pad(1)->GetButtonName(15), "A");
  EXPECT_STREQ(Pad(2)->GetButtonName(15), "unknown");
}

TEST_F(VirtualPadStartUpTest, AnUnpluggedPadFailsAndComesBackWhenPluggedAgain) {
  ASSERT_TRUE(StartSdl([&] { Plug("Virtual Gamepad", true); }));
  UseTestClock();
  ASSERT_EQ(GlobalPlatform->GetNumJoysticks(), 1u);
  std::string trace;
  Play(7, [&](int frame) {
    JoystickDevice* pad = Pad(0);
    trace += std::to_string(frame) + ":" + (*pad->GetErrorText() ? "F" : "-") + (pad->IsButtonDown(15) ? "A" : "-") + " ";
    if (frame == 1) pads[0]->SetButton(kPadA, true);
    if (frame == 2) pads[0]->Detach();
    if (frame == 4) {
      pads[0]->Attach();
      pads[0]->SetButton(kPadA, true);
    }
    if (frame == 5) seconds += WindowSystemInputFactory::kRelistSeconds;
  });
  // Frame 3 fails the read. The controllers are listed again at most once a
  // second: frames 4 and 5 wait for that, frame 6 lists and opens the pad.
  EXPECT_EQ(trace, "1:-- 2:-A 3:F- 4:F- 5:F- 6:-A 7:-A ");
  EXPECT_STREQ(Pad(0)->GetErrorText(), "");
}

}  // namespace
