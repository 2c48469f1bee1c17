// Recorded keyboard input: the reader of recordings (good files, every kind of
// bad line, named by file and line) and the replay, which hands each key to
// the window system before its frame polls input, so the keyboard device of
// a started game sees it on exactly that frame.
#include <gtest/gtest.h>

#include <vector>

#include "GameFolderFixture.h"
#include "app/InputReplay.h"
#include "app/PlayerLoop.h"
#include "common/LogRecorder.h"
#include "devices/KeyCodes.h"
#include "devices/KeyboardDevice.h"

namespace {

class InputRecordingTest : public testing::Test {
 protected:
  void SetUp() override { SetLogMask("info,warning,error,fatal"); }
  void TearDown() override { SetLogMask(""); }
  LogRecorder log;
};

TEST_F(InputRecordingTest, ReadsFramesActionsAndEveryFormOfAKeyName) {
  InputRecording recording;
  ASSERT_TRUE(recording.Parse("# the demo's opening\n"
                              "\n"
                              "0 down Up      # roll forward\n"
                              "0 down KEY_LEFT\r\n"
                              "  12 up up\n"
                              "12 up left\n"
                              "30 down Page Up\n"
                              "30 DOWN a\n"
                              "31 up A\n",
                              "opening.txt"));
  struct Expected {
    long frame;
    bool down;
    int32_t key;
  };
  const Expected expected[] = {{0, true, KEY_UP},     {0, true, KEY_LEFT},   {12, false, KEY_UP},
                               {12, false, KEY_LEFT}, {30, true, KEY_PGUP}};
  ASSERT_FALSE(log.Contains("opening.txt")) << "a good file logs nothing";
  ASSERT_EQ(recording.Keys().size(), 7u);
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(recording.Keys()[i].frame, expected[i].frame);
    EXPECT_EQ(recording.Keys()[i].down, expected[i].down);
    EXPECT_EQ(recording.Keys()[i].key, expected[i].key);
    EXPECT_EQ(recording.Keys()[i].scanCode, kKeyTable[expected[i].key].scanCode);
  }
  EXPECT_EQ(recording.LastFrame(), 31);
}

TEST_F(InputRecordingTest, ABadLineIsNamedByFileAndLineAndNothingIsKept) {
  struct Case {
    const char* line;
    const char* error;
  };
  const Case cases[] = {
      {"5 down", "expected \"<frame> <down|up> <key>\""},
      {"five down Up", "the frame \"five\" is not a frame number"},
      {"-1 down Up", "the frame \"-1\" is not a frame number"},
      {"7x down Up", "the frame \"7x\" is not a frame number"},
      {"99999999999999999999999 down Up", "is not a frame number"},
      {"5 press Up", "\"press\" is neither \"down\" nor \"up\""},
      {"5 down Hyperspace", "no key is named \"Hyperspace\""},
      {"5 down None", "no key is named \"None\""},
      {"2 up Up", "frame 2 comes after frame 4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    LogRecorder lines;
    InputRecording recording;
    std::string text = "# header\n4 down Up\n" + std::string(c.line) + "\n6 up Up\n";
    EXPECT_FALSE(recording.Parse(text, "demo_input.txt"));
    EXPECT_TRUE(recording.Keys().empty());
    ASSERT_EQ(lines.Lines().size(), 1u);
    EXPECT_EQ(lines.Lines()[0].channel, "error");
    EXPECT_EQ(lines.Lines()[0].text.rfind("demo_input.txt:3: ", 0), 0u) << lines.Lines()[0].text;
    EXPECT_NE(lines.Lines()[0].text.find(c.error), std::string::npos) << lines.Lines()[0].text;
  }
}

TEST_F(InputRecordingTest, EveryBadLineIsReportedAndAMissingFileIsNamed) {
  InputRecording recording;
  EXPECT_FALSE(recording.Parse("1 down Up\nx\n2 up Up\ny\n", "rec.txt"));
  EXPECT_TRUE(log.Contains("rec.txt:2: "));
  EXPECT_TRUE(log.Contains("rec.txt:4: "));
  EXPECT_FALSE(recording.Load("/nonexistent/recording.txt"));
  EXPECT_TRUE(log.Contains("/nonexistent/recording.txt: the input recording cannot be read"));
}

TEST(InputReplay, InjectsEachFramesKeysOnceAndCatchesUpSkippedFrames) {
  InputRecording recording;
  ASSERT_TRUE(recording.Parse("0 down Up\n2 down Left\n2 up Up\n5 up Left\n", "r"));
  platform::ScriptedWindowSystem backend;
  InputReplay replay(std::move(recording));
  EXPECT_EQ(replay.BeforeFrame(0, backend), 1);
  EXPECT_EQ(replay.BeforeFrame(0, backend), 0) << "a frame's keys go in once";
  EXPECT_EQ(replay.BeforeFrame(1, backend), 0);
  EXPECT_FALSE(replay.Finished());
  EXPECT_EQ(replay.BeforeFrame(9, backend), 3);
  EXPECT_TRUE(replay.Finished());
  EXPECT_EQ(backend.PendingEvents(), 4u);
}

// A small game started as the player starts it; the replay's keys reach the
// keyboard device through the backend on the frames the recording names.
class ReplayedGameTest : public GameFolderTest {};

TEST_F(ReplayedGameTest, AReplayedKeyReachesTheKeyboardOnItsFrame) {
  temp.Write("config.txt", "autorun = \"level.scene\"\n");
  temp.Write("level.scene", "version = 41\nidsystem = 0\nobj1 {\n\tclass = \"Node\"\n\tname = \"game\"\n\tflags = 1\n}\n");
  ASSERT_TRUE(Start());
  ASSERT_NE(GlobalKeyboard, nullptr);
  InputRecording recording;
  ASSERT_TRUE(recording.Parse("0 down Right\n3 down Space\n4 up Right\n6 up Space\n", "r"));
  PlayerLoop loop;
  loop.maxFrames = 8;
  loop.replay = std::make_unique<InputReplay>(std::move(recording));
  platform->SetFixedFrameTime(0.02f);
  struct Seen {
    bool rightDown, rightPressed, rightReleased, spacePressed, spaceDown;
  };
  std::vector<Seen> seen;
  platform->SetIdleCallback([&] {
    bool goOn = loop.Frame();
    if (goOn)
      seen.push_back({GlobalKeyboard->IsKeyDown(KEY_RIGHT), GlobalKeyboard->IsKeyPressed(KEY_RIGHT),
                      GlobalKeyboard->IsKeyReleased(KEY_RIGHT), GlobalKeyboard->IsKeyPressed(KEY_SPACE),
                      GlobalKeyboard->IsKeyDown(KEY_SPACE)});
    return goOn;
  });
  ASSERT_TRUE(platform->RunLoop());
  ASSERT_EQ(seen.size(), 8u);
  // Read after each frame's main loop, before the next frame's poll.
  const Seen expected[] = {
      {true, true, false, false, false},  {true, false, false, false, false}, {true, false, false, false, false},
      {true, false, false, true, true},   {false, false, true, false, true},  {false, false, false, false, true},
      {false, false, false, false, false}, {false, false, false, false, false},
  };
  for (size_t frame = 0; frame < seen.size(); ++frame) {
    SCOPED_TRACE(frame);
    EXPECT_EQ(seen[frame].rightDown, expected[frame].rightDown);
    EXPECT_EQ(seen[frame].rightPressed, expected[frame].rightPressed);
    EXPECT_EQ(seen[frame].rightReleased, expected[frame].rightReleased);
    EXPECT_EQ(seen[frame].spacePressed, expected[frame].spacePressed);
    EXPECT_EQ(seen[frame].spaceDown, expected[frame].spaceDown);
  }
  EXPECT_EQ(loop.Frames(), 8);
  EXPECT_NEAR(loop.Played(), 8 * 0.02, 1e-6);
}

}  // namespace
