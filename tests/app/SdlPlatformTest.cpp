// The platform over the real SDL backend, under SDL's "offscreen" driver (the
// test main selects it), so no display is needed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "app/CreatePlatform.h"
#include "common/LogRecorder.h"

TEST(SdlPlatform, StartsHeadlessAndRunsFramesUntilTheIdleCallbackStops) {
  LogRecorder log;
  SetLogMask("info,warning,error,fatal");
  std::unique_ptr<LinuxPlatform> platform(CreateLinuxPlatform());
  SetLogMask("");
  ASSERT_TRUE(platform);
  EXPECT_TRUE(log.Contains("video driver \"offscreen\""));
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
