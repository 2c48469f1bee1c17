// Platform-backed functions of the built-in function library (frame counter,
// clock, client size, the cursor flag) on the Linux platform object over the
// scripted window system, whose clock the test advances by hand.
#include <gtest/gtest.h>

#include "app/LinuxPlatform.h"
#include "platform/ScriptedWindowSystem.h"
#include "script/LibraryFixture.h"

namespace {

class ScriptFunctionsPlatformTest : public LibraryTest {};

TEST_F(ScriptFunctionsPlatformTest, WithoutAPlatformTheAnswersAreZero) {
  ASSERT_EQ(GlobalPlatform, nullptr);
  EXPECT_EQ(Call("GetTotalFrameCount"), 0);
  EXPECT_EQ(Call("GetTotalMilliSeconds"), 0);
  EXPECT_EQ(Call<int2>("GetWindowSize"), int2());
  Call<void>("EnableMousePointer", false);
}

TEST_F(ScriptFunctionsPlatformTest, FramesClockSizeAndCursorComeFromThePlatform) {
  platform::ScriptedWindowSystem windows;
  LinuxPlatform platform(windows);
  ASSERT_TRUE(platform.Init(0));
  ASSERT_NE(platform.CreateMainWindow("game", 0, 0, 640, 480, 0, 0), nullptr);
  int2 client = platform.GetClientSize();
  EXPECT_GT(client.x, 0);
  EXPECT_EQ(Call<int2>("GetWindowSize"), client);

  int frames = 0;
  platform.SetIdleCallback([&frames] { return ++frames < 3; });
  platform.RunLoop();
  EXPECT_EQ(Call("GetTotalFrameCount"), int32(platform.GetFrameCount()));
  EXPECT_GE(platform.GetFrameCount(), 3u);

  int32 before = Call("GetTotalMilliSeconds");
  windows.AdvanceSeconds(2.5);
  EXPECT_EQ(Call("GetTotalMilliSeconds") - before, 2500);

  Call<void>("EnableMousePointer", false);
  EXPECT_EQ(platform.TestStateFlags(PLATFORM_STATE_CURSOR), 0u);
  Call<void>("EnableMousePointer", true);
  EXPECT_EQ(platform.TestStateFlags(PLATFORM_STATE_CURSOR), PLATFORM_STATE_CURSOR);
}

}  // namespace
