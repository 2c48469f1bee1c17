// Shell-backed functions of the built-in function library (frame counter,
// clock, client size, the cursor) and the pauses a script asks for: they reach
// the shell only through the shell seam, which a test fills with its own
// answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/LogRecorder.h"

#include "scene/SceneGlobals.h"
#include "scene/ShellServices.h"
#include "script/LibraryFixture.h"

namespace {

class FakeShell : public ShellServices {
 public:
  uint32 GetFrameCount() override { return frames; }
  double GetTimeSeconds() override { return seconds; }
  int2 GetClientSize() override { return client; }
  void SetCursorShown(bool shown) override { cursor.push_back(shown); }
  void RefreshEditorMenus() override { ++menuRefreshes; }

  uint32 frames = 0;
  double seconds = 0.0;
  int2 client;
  std::vector<bool> cursor;
  int menuRefreshes = 0;
};

class ScriptFunctionsShellTest : public LibraryTest {
 protected:
  void TearDown() override {
    SetShellServices(nullptr);
    LibraryTest::TearDown();
  }
  FakeShell shell;
};

TEST_F(ScriptFunctionsShellTest, WithoutAShellTheAnswersAreZero) {
  EXPECT_EQ(Call("GetTotalFrameCount"), 0);
  EXPECT_EQ(Call("GetTotalMilliSeconds"), 0);
  EXPECT_EQ(Call<int2>("GetWindowSize"), int2());
  Call<void>("EnableMousePointer", false);
}

TEST_F(ScriptFunctionsShellTest, FramesClockSizeAndCursorComeFromTheShell) {
  SetShellServices(&shell);
  shell.frames = 42;
  shell.seconds = 2.5;
  shell.client = int2(640, 480);
  EXPECT_EQ(Call("GetTotalFrameCount"), 42);
  EXPECT_EQ(Call("GetTotalMilliSeconds"), 2500);
  EXPECT_EQ(Call<int2>("GetWindowSize"), int2(640, 480));
  // Like every script int, the milliseconds wrap after about 24 days.
  shell.seconds = 4294968.0;  // 2^32 + 704 milliseconds
  EXPECT_EQ(Call("GetTotalMilliSeconds"), 704);
  Call<void>("EnableMousePointer", false);
  Call<void>("EnableMousePointer", true);
  EXPECT_EQ(shell.cursor, (std::vector<bool>{false, true}));
}

TEST_F(ScriptFunctionsShellTest, TheLogShowsTheGameTimeOfTheFrame) {
  SetShellServices(&shell);
  LogRecorder log;
  testing::internal::CaptureStdout();
  shell.frames = 10;
  shell.seconds = 2.5;
  Call<void>("log", "first");
  shell.seconds = 2.54;  // the clock runs on within the frame
  Call<void>("log", "same frame");
  shell.frames = 11;
  shell.seconds = 2.75;
  Call<void>("log", "next frame");
  testing::internal::GetCapturedStdout();
  std::vector<std::string> lines;
  for (const LogRecorder::Line& line : log.Lines())
    if (line.channel == "script") lines.push_back(line.text);
  EXPECT_EQ(lines, (std::vector<std::string>{"2.50: first", "2.50: same frame", "2.75: next frame"}));
}

TEST_F(ScriptFunctionsShellTest, APauseRefreshesTheShellsMenusOnlyWhileAGameIsPlaying) {
  SetShellServices(&shell);
  SetGamePaused(true);
  EXPECT_FALSE(GamePaused);
  EXPECT_EQ(shell.menuRefreshes, 0);
  GamePlaying = true;
  SetGamePaused(true);
  EXPECT_TRUE(GamePaused);
  EXPECT_EQ(shell.menuRefreshes, 1);
  SetGamePaused(false);
  EXPECT_FALSE(GamePaused);
  EXPECT_EQ(shell.menuRefreshes, 2);
}

}  // namespace
