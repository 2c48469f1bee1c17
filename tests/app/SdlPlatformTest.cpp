// The platform over the real SDL backend, under SDL's "offscreen" driver (the
// test main selects it), so no display is needed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "app/CreatePlatform.h"
#include "common/DialogAnswerer.h"
#include "common/LogRecorder.h"

TEST(SdlPlatform, StartsHeadlessAndRunsFramesUntilTheIdleCallbackStops) {
  LogRecorder log;
  SetLogMask("info,warning,error,fatal");
  std::unique_ptr<LinuxPlatform> platform(CreateLinuxPlatform());
  SetLogMask("");
  ASSERT_TRUE(platform);
  EXPECT_TRUE(log.Contains("video driver \"offscreen\""));
  // Without a display no SDL box may appear: the installed answerer stays.
  EXPECT_EQ(platform::GetDialogService(), &DialogAnswerer::Instance());
  ASSERT_TRUE(platform->Init(0));
  double start = platform->GetTimeSeconds();
  int frames = 0;
  platform->SetIdleCallback([&] { return ++frames < 3; });
  EXPECT_TRUE(platform->RunLoop());
  EXPECT_EQ(frames, 3);
  EXPECT_EQ(platform->GetFrameCount(), 3u);
  EXPECT_GT(platform->GetTimerFrequency(), 0u);
  EXPECT_GE(platform->GetRawFrameTime(), 0.0f);
  // Init's pause is real time on this backend.
  EXPECT_GE(platform->GetTimeSeconds(), start);
  EXPECT_EQ(platform->GetNumJoysticks(), 0u);
}

TEST(SdlPlatform, LogsTheFallbackToOffscreen) {
  const char* named = std::getenv("SDL_VIDEODRIVER");
  std::string saved = named ? named : "";
  setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
  LogRecorder log;
  SetLogMask("warning");
  std::unique_ptr<LinuxPlatform> platform(CreateLinuxPlatform());
  SetLogMask("");
  setenv("SDL_VIDEODRIVER", saved.c_str(), 1);
  ASSERT_TRUE(platform);
  EXPECT_TRUE(log.Contains("video driver failed"));
  EXPECT_TRUE(log.Contains("using \"offscreen\""));
}

TEST(SdlPlatform, MakesARealWindowSizesItAndGoesFullscreenAndBack) {
  std::unique_ptr<LinuxPlatform> platform(CreateLinuxPlatform());
  ASSERT_TRUE(platform);
  ASSERT_TRUE(platform->Init(0));
  ASSERT_NE(platform->CreateMainWindow("Kavel test", 0, 0, 320, 240, 14, 0), nullptr);
  platform->SetWindowPosition(40, 30);
  platform->SetWindowSize(400, 300);
  EXPECT_EQ(platform->GetWindowSize(), int2(400, 300));
  EXPECT_EQ(platform->GetClientSize(), int2(400, 300));
  EXPECT_EQ(platform->GetWindowPosition(), int2(40, 30));
  int2 screen = platform->GetScreenSize();
  EXPECT_GT(screen.x, 0);
  EXPECT_GT(screen.y, 0);

  // The offscreen driver keeps the window's size in fullscreen; a desktop
  // would give it the screen's.
  ASSERT_TRUE(platform->SetStateFlags(PLATFORM_STATE_FULLSCREEN, PLATFORM_STATE_FULLSCREEN));
  EXPECT_EQ(platform->TestStateFlags(PLATFORM_STATE_FULLSCREEN), PLATFORM_STATE_FULLSCREEN);
  platform->SetWindowSize(200, 100);  // moved meanwhile: leaving fullscreen puts it back
  platform->SetWindowPosition(5, 5);
  ASSERT_TRUE(platform->SetStateFlags(PLATFORM_STATE_FULLSCREEN, 0));
  EXPECT_EQ(platform->GetWindowSize(), int2(400, 300));
  EXPECT_EQ(platform->GetWindowPosition(), int2(40, 30));

  // The run loop shows the window and runs its frames.
  int frames = 0;
  platform->SetIdleCallback([&] { return ++frames < 2; });
  EXPECT_TRUE(platform->RunLoop());
  EXPECT_EQ(frames, 2);
}
