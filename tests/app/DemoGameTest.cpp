// The demo game shipped in demo/, played as the player plays it: its files in
// a temporary game folder that is the working folder, the real start-up and
// main loop over the scripted window system, every frame a fixed 0.02 s, and
// the recorded input in "demo_input.txt" replayed into the window system
// before each frame's input poll, until the game ends by itself.
//
// The first play runs on the OpenGL backend (Mesa's software renderer, a
// 320 x 240 window) with the sound device on OpenAL Soft's loopback output,
// rendered by hand after every frame. At moments found from the referee's
// log lines the presented image is compared with its golden image
// (tests/app/golden/demo_*.png); a missing or failing one writes
// "<name>_actual.png" beside it, to be checked by eye and renamed. The same
// recording is played again in this process on the recording backend, and
// then by the player program itself, headless: both must end on the same
// frame and leave every rigid body exactly where the first play left it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "DemoFolder.h"
#include "GameFolderFixture.h"
#include "app/InputReplay.h"
#include "app/PlayerLoop.h"
#include "app/StartUp.h"
#include "common/GoldenImageCompare.h"
#include "common/LogRecorder.h"
#include "core/GlobalState.h"
#include "core/ClassType.h"
#include "devices/DirectSoundDevice.h"
#include "platform/audio/AudioOutput.h"
#include "render/device/DirectX9Device.h"
#include "render/device/GoldenImage.h"
#include "scene/Node.h"
#include "scene/Pivot.h"
#include "scene/SceneGlobals.h"

namespace {

constexpr int kGameWidth = 320;
constexpr int kGameHeight = 240;
constexpr float kStep = 0.02f;
// The round ends by itself long before; the cap only stops a broken game.
constexpr double kCapSeconds = 45.0;
// Start-up's sound device mixes 22050 frames a second: 441 per game frame.
constexpr int kSoundRate = 22050;
constexpr int kSoundFramesPerStep = 441;
// A frame whose loudest sample stays below this is silent.
constexpr float kSilence = 1e-4f;
// The pickup sound is heard within this many frames of its "coin collected".
constexpr long kSoundLatencyFrames = 3;
// Frames after the first "coin collected" line when the burst of particles
// is well under way, and after "round over" when the end screen shows.
constexpr long kCoinShotDelay = 5;
constexpr long kEndShotDelay = 40;
// Software rasterisers of other versions may place a few edges differently.
constexpr GoldenTolerance kGameTolerance{8, kGameWidth * kGameHeight / 100};
// The end screen darkens: its frame's mean brightness is at most this share
// of the frame before it.
constexpr double kEndScreenBrightnessShare = 0.7;
// How far a body may stand from where the recorded run left it (golden text).
constexpr float kBodyTolerance = 1e-3f;

// The score the recording earns: all nine coins.
constexpr int kExpectedScore = 9;

// The referee's lines (the game's contract with its tests).
constexpr const char* kRoundBegins = "round begins";
constexpr const char* kCoinCollected = "coin collected: score ";
constexpr const char* kRoundOver = "round over: score ";
// The demo names no highscore server: the score is kept, and the game goes on.
constexpr const char* kNoHighscoreServer = "no highscore server: the score stays here";

struct LoggedLine {
  long frame;  // -1: during start-up
  std::string text;
};

struct Body {
  std::string path;
  float3 position;
};

// What one play of the demo leaves behind.
struct DemoRun {
  std::vector<LoggedLine> lines;
  long frames = 0;
  double played = 0.0;
  bool endedByItself = false;
  std::vector<float> loudness;  // per frame: the loudest sample heard
  std::map<std::string, std::vector<uint32_t>> shots;
  std::vector<uint32_t> beforeEnd;  // the last frame before the end screen
  std::vector<Body> bodiesAtStart;
  std::vector<Body> bodies;  // at the end, in tree order
  uint64_t bodyHash = 0;
};

// The frame of the first line holding text, or -2 when none does.
long FrameOfLine(const DemoRun& run, const std::string& text) {
  for (const LoggedLine& line : run.lines)
    if (line.text.find(text) != std::string::npos) return line.frame;
  return -2;
}

// The number after prefix in the last line that holds it, or -1.
int LastNumberAfter(const DemoRun& run, const std::string& prefix) {
  int number = -1;
  for (const LoggedLine& line : run.lines) {
    size_t at = line.text.find(prefix);
    if (at != std::string::npos) number = std::atoi(line.text.c_str() + at + prefix.size());
  }
  return number;
}

// The mean of the red, green and blue channels over 0xAARRGGBB pixels, 0..1.
double MeanBrightness(const std::vector<uint32_t>& pixels) {
  double sum = 0.0;
  for (uint32_t pixel : pixels) sum += double((pixel >> 16) & 0xFF) + double((pixel >> 8) & 0xFF) + double(pixel & 0xFF);
  return pixels.empty() ? 0.0 : sum / (3.0 * 255.0 * double(pixels.size()));
}

std::string NodePath(Node* node) {
  std::string path;
  for (; node; node = node->GetParent()) path = "/" + std::string(node->GetName()) + path;
  return path;
}

// Every rigid body below node, in tree order.
void CollectBodies(Node* node, const ClassType* bodyClass, std::vector<Body>& bodies) {
  for (Node* child = node->GetFirstChild(); child; child = child->GetNextSibling()) {
    if (child->GetClass()->IsA(bodyClass)) {
      auto* pivot = static_cast<Pivot*>(child);
      bodies.push_back({NodePath(child), pivot->GetWorldPos()});
    }
    CollectBodies(child, bodyClass, bodies);
  }
}

std::string DescribeBodies(const std::vector<Body>& bodies) {
  std::ostringstream text;
  text.setf(std::ios::fixed);
  text.precision(4);
  for (const Body& body : bodies)
    text << body.path << " " << body.position.x << " " << body.position.y << " " << body.position.z << "\n";
  return text.str();
}

class DemoGameTest : public GameFolderTest {
 protected:
  void SetUp() override {
    GameFolderTest::SetUp();
    SetLogMask("info,warning,error,fatal");
  }
  void TearDown() override {
    GameFolderTest::TearDown();
    SetLogMask("");
  }

  // Plays the demo from a fresh copy of its files: on the OpenGL backend with
  // loopback sound (pictures and sound taken), or on the recording backend.
  // Shuts down and resets the engine's global state afterwards.
  void Play(bool onOpenGl, DemoRun& run) {
    CopyDemoFolder(temp.Path(""), kGameWidth, kGameHeight);
    backend = platform::ScriptedWindowSystem{};
    backend.screen = backend.workArea = platform::WindowRect{0, 0, kGameWidth, kGameHeight};
    backend.borders = platform::WindowBorders{};  // the client is the whole window
    openGl = loopbackSound = onOpenGl;
    LogRecorder log;
    ASSERT_TRUE(Start(true));
    for (const LogRecorder::Line& line : log.Lines()) run.lines.push_back({-1, line.text});
    auto* device = static_cast<DirectX9Device*>(GetStartUpRenderDevice());
    ASSERT_NE(device, nullptr);
    ASSERT_NE(SceneRoot, nullptr);
    const ClassType* bodyClass = FindClass("RigidBody");
    ASSERT_NE(bodyClass, nullptr);
    CollectBodies(SceneRoot, bodyClass, run.bodiesAtStart);
    platform::AudioOutput* sound = nullptr;
    if (onOpenGl) {
      // What start-up left on the screen: the loading screen, full.
      run.shots["demo_loading"] = ReadBackBuffer(*device, kGameWidth, kGameHeight);
      ASSERT_NE(LoopbackSoundDevice(), nullptr);
      sound = LoopbackSoundDevice()->GetOutput();
      ASSERT_NE(sound, nullptr) << "no loopback output";
      ASSERT_EQ(sound->GetRate(), kSoundRate);
    }

    InputRecording recording;
    ASSERT_TRUE(recording.Load("demo_input.txt"));
    PlayerLoop loop;
    loop.maxSeconds = kCapSeconds;
    loop.replay = std::make_unique<InputReplay>(std::move(recording));
    platform->SetFixedFrameTime(kStep);
    long coinShot = -1, endShot = -1;
    std::vector<float> mixed(size_t(kSoundFramesPerStep) * 2);
    std::vector<uint32_t> previous;  // the frame before this one
    platform->SetIdleCallback([&] {
      const long frame = loop.Frames();
      const size_t before = log.Lines().size();
      const bool goOn = loop.Frame();
      if (loop.Frames() == frame) return false;  // the cap: no frame ran
      for (size_t i = before; i < log.Lines().size(); ++i) {
        const std::string& text = log.Lines()[i].text;
        run.lines.push_back({frame, text});
        if (coinShot < 0 && text.find(kCoinCollected) != std::string::npos) coinShot = frame + kCoinShotDelay;
        if (endShot < 0 && text.find(kRoundOver) != std::string::npos) {
          endShot = frame + kEndShotDelay;
          run.beforeEnd = previous;  // the end screen comes up in this frame
        }
      }
      if (!goOn) {
        run.endedByItself = true;
        return false;
      }
      if (!sound) return true;
      sound->RenderFrames(mixed.data(), kSoundFramesPerStep);
      float loudest = 0.0f;
      for (float sample : mixed) loudest = std::max(loudest, std::fabs(sample));
      run.loudness.push_back(loudest);
      if (frame == 0) run.shots["demo_first_frame"] = ReadBackBuffer(*device, kGameWidth, kGameHeight);
      if (frame == coinShot) run.shots["demo_coin"] = ReadBackBuffer(*device, kGameWidth, kGameHeight);
      if (frame == endShot) run.shots["demo_end"] = ReadBackBuffer(*device, kGameWidth, kGameHeight);
      if (endShot < 0) previous = ReadBackBuffer(*device, kGameWidth, kGameHeight);
      return true;
    });
    ASSERT_TRUE(platform->RunLoop());
    run.frames = loop.Frames();
    run.played = loop.Played();
    if (SceneRoot) CollectBodies(SceneRoot, bodyClass, run.bodies);
    run.bodyHash = HashRigidBodies(SceneRoot);
    Shutdown();
    ResetGlobalState();
    platform = nullptr;
    gfx = nullptr;
  }
};

TEST_F(DemoGameTest, TheRecordedRoundPlaysToItsEndAndRepeatsExactly) {
  DemoRun first;
  Play(true, first);
  if (HasFatalFailure()) return;

  // The round began, collected every coin the recording reaches, and ended
  // by itself with the score the recording earns.
  EXPECT_TRUE(first.endedByItself) << "the game did not end within " << kCapSeconds << " s";
  const long begins = FrameOfLine(first, kRoundBegins);
  const long firstCoin = FrameOfLine(first, kCoinCollected);
  const long over = FrameOfLine(first, kRoundOver);
  EXPECT_GE(begins, -1);
  ASSERT_GE(firstCoin, 0) << "no coin was collected";
  ASSERT_GE(over, firstCoin);
  const int score = LastNumberAfter(first, kRoundOver);
  EXPECT_EQ(score, kExpectedScore);
  EXPECT_EQ(LastNumberAfter(first, kCoinCollected), score);
  EXPECT_LT(first.played, 30.0) << "the recording collects its coins in well under 30 s";
  EXPECT_GE(FrameOfLine(first, kNoHighscoreServer), over);

  // The presented images at the chosen moments.
  for (const char* name : {"demo_loading", "demo_first_frame", "demo_coin", "demo_end"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(first.shots.count(name), 1u) << "no picture was taken";
    ExpectMatchesGoldenImage(first.shots[name], kGameWidth, kGameHeight, KAVEL_APP_GOLDEN_DIR, name, kGameTolerance);
  }

  // The end screen darkens the picture (and blurs it, which the golden image
  // shows).
  ASSERT_FALSE(first.beforeEnd.empty());
  const double before = MeanBrightness(first.beforeEnd), after = MeanBrightness(first.shots["demo_end"]);
  EXPECT_LE(after, before * kEndScreenBrightnessShare) << "mean brightness " << before << " before the end screen, "
                                                        << after << " with it";

  // The pickup sound: nothing is heard before the first coin, and the sound
  // is there within a few frames of it.
  ASSERT_GT(first.loudness.size(), size_t(firstCoin + kSoundLatencyFrames));
  for (long frame = 0; frame < firstCoin; ++frame)
    ASSERT_LT(first.loudness[size_t(frame)], kSilence) << "sound at frame " << frame << ", before the first coin";
  float pickup = 0.0f;
  for (long frame = firstCoin; frame <= firstCoin + kSoundLatencyFrames; ++frame)
    pickup = std::max(pickup, first.loudness[size_t(frame)]);
  EXPECT_GT(pickup, 0.01f) << "the pickup sound is not heard";

  // The ball pushed some of the bodies, and they stand where the recorded
  // run left them (demo_bodies.txt; a missing or different one writes
  // demo_bodies_actual.txt).
  ASSERT_FALSE(first.bodies.empty());
  ASSERT_EQ(first.bodies.size(), first.bodiesAtStart.size());
  int moved = 0;
  for (size_t i = 0; i < first.bodies.size(); ++i) {
    const float3 from = first.bodiesAtStart[i].position, to = first.bodies[i].position;
    if (std::hypot(to.x - from.x, to.y - from.y, to.z - from.z) > 0.1f) ++moved;
  }
  EXPECT_GT(moved, 0) << "no body was pushed";
  const std::filesystem::path golden = std::filesystem::path(KAVEL_APP_GOLDEN_DIR) / "demo_bodies.txt";
  std::istringstream expected(ReadWholeFile(golden));
  bool sameBodies = bool(std::filesystem::exists(golden));
  for (const Body& body : first.bodies) {
    std::string path;
    float x = 0, y = 0, z = 0;
    if (!(expected >> path >> x >> y >> z) || path != body.path ||
        std::fabs(x - body.position.x) > kBodyTolerance || std::fabs(y - body.position.y) > kBodyTolerance ||
        std::fabs(z - body.position.z) > kBodyTolerance)
      sameBodies = false;
  }
  if (!sameBodies)
    std::ofstream(std::filesystem::path(KAVEL_APP_GOLDEN_DIR) / "demo_bodies_actual.txt") << DescribeBodies(first.bodies);
  EXPECT_TRUE(sameBodies) << "the bodies stand elsewhere:\n" << DescribeBodies(first.bodies);

  // The same recording played again in this process, on the recording
  // backend, ends on the same frame with every body at the same bits.
  DemoRun second;
  Play(false, second);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(second.endedByItself);
  EXPECT_EQ(second.frames, first.frames);
  EXPECT_EQ(FrameOfLine(second, kRoundOver), over);
  EXPECT_EQ(LastNumberAfter(second, kRoundOver), score);
  EXPECT_EQ(second.bodyHash, first.bodyHash) << DescribeBodies(second.bodies);

  // The player program, a second process, plays the same recording headless
  // as ./run.sh does: it ends by itself with status 0, logs the score, and
  // leaves every body at the same bits.
  TempFolder game;
  CopyDemoFolder(game.Path(""), kGameWidth, kGameHeight);
  const std::string command = "cd '" + game.Path("") + "' && SDL_VIDEODRIVER=offscreen LIBGL_ALWAYS_SOFTWARE=1 " +
                              "XDG_DATA_HOME='" + game.Path("") + "' '" + KAVEL_PLAYER_PATH +
                              "' --replay demo_input.txt --fixed-step 0.02 --seconds 40 --log 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
  const int status = pclose(pipe);
  ASSERT_TRUE(WIFEXITED(status)) << output;
  EXPECT_EQ(WEXITSTATUS(status), 0) << output;
  EXPECT_NE(output.find(std::string(kRoundOver) + std::to_string(kExpectedScore)), std::string::npos) << output;
  const std::string played = "kavel: " + std::to_string(first.frames) + " frames played in ";
  EXPECT_NE(output.find(played), std::string::npos) << "the program played another number of frames\n" << output;
  char hash[32];
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(first.bodyHash));
  EXPECT_NE(output.find(std::string("kavel: rigid bodies' hash ") + hash), std::string::npos)
      << "the bodies stand elsewhere after the program's play\n" << output;
}

}  // namespace
