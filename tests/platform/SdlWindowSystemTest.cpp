// The SDL backend under SDL's "offscreen" driver (the test main selects it).
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/SdlWindowSystem.h"

TEST(VideoDriverChoice, OffscreenOnlyWithoutDisplayOrNamedDriver) {
  struct Case {
    const char* display;
    const char* wayland;
    const char* named;
    const char* driver;
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, "offscreen"},
      {"", "", "", "offscreen"},  // set but empty counts as unset
      {":0", nullptr, nullptr, ""},
      {nullptr, "wayland-0", nullptr, ""},
      {nullptr, nullptr, "dummy", ""},
      {":1", "wayland-0", "x11", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::ChooseVideoDriver(c.display, c.wayland, c.named), c.driver)
        << (c.display ? c.display : "-") << " " << (c.wayland ? c.wayland : "-") << " "
        << (c.named ? c.named : "-");
}

TEST(VideoDriverChoice, OnlyRealDriversShowBoxes) {
  EXPECT_TRUE(platform::IsDisplayDriver("x11"));
  EXPECT_TRUE(platform::IsDisplayDriver("wayland"));
  EXPECT_FALSE(platform::IsDisplayDriver("offscreen"));
  EXPECT_FALSE(platform::IsDisplayDriver("dummy"));
  EXPECT_FALSE(platform::IsDisplayDriver(""));
}

TEST(SdlWindowSystem, StartsHeadlessAndServesItsOperations) {
  platform::VideoStartReport report;
  std::unique_ptr<platform::WindowSystem> sdl = platform::StartSdlWindowSystem(report);
  ASSERT_TRUE(sdl) << report.error;
  EXPECT_EQ(report.driver, "offscreen");
  EXPECT_EQ(report.fallbackReason, "");

  // No window yet: nothing to show, and showing does nothing.
  EXPECT_FALSE(sdl->IsWindowShown());
  sdl->ShowWindow();
  EXPECT_FALSE(sdl->IsWindowShown());

  uint8_t keys[256];
  std::fill(std::begin(keys), std::end(keys), uint8_t(0xFF));
  ASSERT_TRUE(sdl->ReadKeyboard(keys));
  for (uint8_t key : keys) EXPECT_EQ(key, 0);
  sdl->SetMouseCapture(true);  // no window to capture for: nothing happens
  sdl->SetMouseCapture(false);

  EXPECT_GT(sdl->CounterFrequency(), 0u);
  uint64_t first = sdl->ReadCounter();
  EXPECT_LE(first, sdl->ReadCounter());
  EXPECT_LE(sdl->ListControllers().size(), size_t(platform::kMaxControllers));
  platform::ControllerState state;
  EXPECT_FALSE(sdl->ReadController(0, state));  // nothing opened
  EXPECT_FALSE(sdl->OpenController(platform::kMaxControllers));

  // The system cursor: the wait cursor and back; an unknown number shows the arrow.
  EXPECT_EQ(sdl->GetSystemCursor(), platform::kSystemCursorArrow);
  sdl->SetSystemCursor(platform::kSystemCursorWait);
  EXPECT_EQ(sdl->GetSystemCursor(), platform::kSystemCursorWait);
  sdl->SetSystemCursor(12345);
  EXPECT_EQ(sdl->GetSystemCursor(), platform::kSystemCursorArrow);

  // A posted quit comes back as our Quit event.
  platform::WindowEvent event;
  while (sdl->PollEvent(event)) {
  }
  sdl->PostQuit();
  ASSERT_TRUE(sdl->PollEvent(event));
  EXPECT_EQ(event.type, platform::WindowEventType::Quit);
}

TEST(SdlWindowSystem, ADriverThatFailsFallsBackToOffscreen) {
  const char* named = std::getenv("SDL_VIDEODRIVER");
  std::string saved = named ? named : "";
  setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
  platform::VideoStartReport report;
  std::unique_ptr<platform::WindowSystem> sdl = platform::StartSdlWindowSystem(report);
  setenv("SDL_VIDEODRIVER", saved.c_str(), 1);
  ASSERT_TRUE(sdl) << report.error;
  EXPECT_EQ(report.driver, "offscreen");
  EXPECT_NE(report.fallbackReason, "");
}

// An injected key is a real SDL key event for the event poll, and the
// keyboard snapshot holds it down until it is injected up.
TEST(SdlWindowSystem, AnInjectedKeyIsQueuedAndHeldInTheSnapshot) {
  platform::VideoStartReport report;
  std::unique_ptr<platform::WindowSystem> sdl = platform::StartSdlWindowSystem(report);
  ASSERT_TRUE(sdl) << report.error;
  std::string error;
  ASSERT_NE(sdl->CreateMainWindow("keys", 64, 48, 0, error), nullptr) << error;
  platform::WindowEvent event;
  while (sdl->PollEvent(event)) {
  }
  const uint8_t kUp = 0xC8;  // an extended key: the cursor block's up arrow
  sdl->InjectKey(kUp, true);
  uint8_t keys[256];
  ASSERT_TRUE(sdl->ReadKeyboard(keys));
  EXPECT_EQ(keys[kUp], 0x80);
  bool sawDown = false;
  while (sdl->PollEvent(event))
    if (event.type == platform::WindowEventType::KeyDown && event.scanCode == kUp) sawDown = true;
  EXPECT_TRUE(sawDown);
  ASSERT_TRUE(sdl->ReadKeyboard(keys));
  EXPECT_EQ(keys[kUp], 0x80) << "held until injected up";
  sdl->InjectKey(kUp, false);
  ASSERT_TRUE(sdl->ReadKeyboard(keys));
  EXPECT_EQ(keys[kUp], 0);
  bool sawUp = false;
  while (sdl->PollEvent(event))
    if (event.type == platform::WindowEventType::KeyUp && event.scanCode == kUp) sawUp = true;
  EXPECT_TRUE(sawUp);
}
