#include <gtest/gtest.h>

#include "ScriptedPlatformFixture.h"

using FrameTiming = ScriptedPlatformTest;

TEST_F(FrameTiming, StartsWithTenMillisecondFramesAndTakesTheStartPause) {
  EXPECT_FLOAT_EQ(platform.GetFrameTime(), 0.01f);
  EXPECT_FLOAT_EQ(platform.GetRawFrameTime(), 0.01f);
  EXPECT_EQ(platform.GetFrameCount(), 0u);
  ASSERT_TRUE(platform.Init(0));
  EXPECT_EQ(backend.Calls(), std::vector<std::string>{"Sleep 50"});
  EXPECT_EQ(platform.GetTimerFrequency(), platform::ScriptedWindowSystem::kFrequency);
  EXPECT_EQ(GlobalPlatform, &platform);
}

// Each row is one frame: the clock moves inside the idle callback, the loop
// stops after the frame and the timing it recorded is read back.
TEST_F(FrameTiming, ClampsSmoothesAndKeepsHistoryFrameByFrame) {
  struct Frame {
    double advance;  // seconds the frame's callback moves the clock
    float raw;
    float clamped;
    float smoothed;
    float history[4];
  };
  const Frame frames[] = {
      // The first frame also spans Init's 50 ms pause.
      {0.20, 0.25f, 0.1f, 0.028f, {0.01f, 0.01f, 0.01f, 0.1f}},
      {0.05, 0.05f, 0.05f, 0.036f, {0.01f, 0.01f, 0.1f, 0.05f}},
      // A counter that went backwards.
      {-0.5, -0.5f, 0.000001f, 0.0340002f, {0.01f, 0.1f, 0.05f, 0.000001f}},
      // Exactly no time stays no time.
      {0.0, 0.0f, 0.0f, 0.0320002f, {0.1f, 0.05f, 0.000001f, 0.0f}},
      // Exactly the limit is kept.
      {0.1, 0.1f, 0.1f, 0.0500002f, {0.05f, 0.000001f, 0.0f, 0.1f}},
  };
  ASSERT_TRUE(platform.Init(0));
  uint32_t count = 0;
  for (const Frame& frame : frames) {
    platform.SetIdleCallback(AdvancingFrame(frame.advance, false));
    ASSERT_TRUE(platform.RunLoop());
    ++count;
    SCOPED_TRACE(testing::Message() << "frame " << count);
    EXPECT_EQ(platform.GetFrameCount(), count);
    EXPECT_FLOAT_EQ(platform.GetRawFrameTime(), frame.raw);
    EXPECT_FLOAT_EQ(platform.GetClampedFrameTime(), frame.clamped);
    EXPECT_NEAR(platform.GetFrameTime(), frame.smoothed, 1e-6);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(platform.GetFrameTimeHistory()[i], frame.history[i]) << i;
  }
}

TEST_F(FrameTiming, TheCallbackSeesThePreviousFramesSmoothedTime) {
  ASSERT_TRUE(platform.Init(0));
  std::vector<float> seen;
  platform.SetIdleCallback([&] {
    seen.push_back(platform.GetFrameTime());
    backend.AdvanceSeconds(0.2);
    return seen.size() < 2;
  });
  ASSERT_TRUE(platform.RunLoop());
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_FLOAT_EQ(seen[0], 0.01f);
  EXPECT_FLOAT_EQ(seen[1], 0.028f);  // (4 x 0.01 + 0.1, the first frame clamped) / 5
}

TEST_F(FrameTiming, TimeSecondsIsWallClockTimeSinceStart) {
  double start = platform.GetTimeSeconds();
  EXPECT_NEAR(start, 0.0, 1e-9);
  backend.AdvanceSeconds(1.5);
  EXPECT_NEAR(platform.GetTimeSeconds(), 1.5, 1e-9);
  // Waiting for messages takes no processor time but real time passes.
  ASSERT_TRUE(platform.Init(0));
  EXPECT_NEAR(platform.GetTimeSeconds(), 1.55, 1e-9);
}

TEST_F(FrameTiming, TimerFrequencyIsKeptAcrossTheSecondMark) {
  ASSERT_TRUE(platform.Init(0));
  int frames = 0;
  platform.SetIdleCallback([&] {
    backend.AdvanceSeconds(0.4);
    return ++frames < 4;  // 1.6 s in all: crosses the one-second mark once
  });
  ASSERT_TRUE(platform.RunLoop());
  EXPECT_EQ(platform.GetTimerFrequency(), platform::ScriptedWindowSystem::kFrequency);
  EXPECT_EQ(platform.GetFrameCount(), 4u);
}

// A fixed frame time holds whatever the clock does, and the platform's time
// is the frame time played since it was fixed, so a replayed run repeats.
TEST_F(FrameTiming, AFixedFrameTimeIgnoresTheClock) {
  ASSERT_TRUE(platform.Init(0));
  platform.SetFixedFrameTime(0.02f);
  EXPECT_EQ(platform.GetFrameTime(), 0.02f);
  EXPECT_EQ(platform.GetTimeSeconds(), 0.0);
  const double advances[] = {0.5, -0.2, 0.0, 0.013};
  for (double advance : advances) {
    platform.SetIdleCallback(AdvancingFrame(advance, false));
    ASSERT_TRUE(platform.RunLoop());
    EXPECT_EQ(platform.GetFrameTime(), 0.02f) << advance;
    EXPECT_EQ(platform.GetRawFrameTime(), 0.02f) << advance;
  }
  EXPECT_EQ(platform.GetTimeSeconds(), 4 * double(0.02f));
  platform.SetFixedFrameTime(0.0f);
  platform.SetIdleCallback(AdvancingFrame(0.05, false));
  ASSERT_TRUE(platform.RunLoop());
  EXPECT_FLOAT_EQ(platform.GetRawFrameTime(), 0.05f);
}
