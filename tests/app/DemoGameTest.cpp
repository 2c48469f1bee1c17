// The demo game shipped in demo/, played as the player plays it: its files in
// a temporary game folder that is the working folder, start-up over the
// scripted window system and the recording 3D backend, then the run loop with
// the main loop as its frame, each frame a fixed 0.02 s on the backend's
// clock, until 2.5 s of frame time have been played.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "GameFolderFixture.h"
#include "app/MainLoop.h"
#include "common/LogRecorder.h"
#include "core/ClassType.h"
#include "scene/Node.h"
#include "scene/Pivot.h"
#include "scene/SceneGlobals.h"

namespace {

constexpr double kFrameSeconds = 0.02;
constexpr double kPlaySeconds = 2.5;

class DemoGameTest : public GameFolderTest {
 protected:
  void SetUp() override {
    GameFolderTest::SetUp();
    for (const auto& entry : std::filesystem::directory_iterator(KAVEL_DEMO_DIR))
      std::filesystem::copy_file(entry.path(), temp.Path(entry.path().filename().string()));
  }

  // The player's frame: the main loop, then the clock moves on by one frame.
  void Play(double seconds) {
    platform->SetIdleCallback([this, seconds] {
      if (played >= seconds) return false;
      ++frames;
      bool goOn = MainLoop();
      played += FrameTime;
      backend.AdvanceSeconds(kFrameSeconds);
      return goOn;
    });
    ASSERT_TRUE(platform->RunLoop());
  }

  // The names of node's children, in child order.
  static std::vector<std::string> ChildNames(const Node* node) {
    std::vector<std::string> names;
    for (Node* child = node->GetFirstChild(); child; child = child->GetNextSibling()) names.push_back(child->GetName());
    return names;
  }

  LogRecorder log;
  int frames = 0;
  double played = 0.0;
};

// The x and z the referee logged for second n, read back from its line.
bool LoggedPosition(const LogRecorder& log, int second, float& x, float& z) {
  const std::string prefix = "second " + std::to_string(second) + ": the orbiter is at ";
  for (const LogRecorder::Line& line : log.Lines()) {
    size_t at = line.text.find(prefix);
    if (at != std::string::npos)
      return std::sscanf(line.text.c_str() + at + prefix.size(), "%f, %f", &x, &z) == 2;
  }
  return false;
}

// True when (x, z) lies on the patrol's closed curve through the corners at
// +-4: it bends out past the square's edges (5 from the centre at their
// middles) and never comes nearer than the edges nor farther than a corner.
bool OnThePatrolCurve(float x, float z) {
  const float fromCentre = std::hypot(x, z);
  return fromCentre >= 4.0f - 1e-3f && fromCentre <= std::sqrt(32.0f) + 1e-3f;
}

TEST_F(DemoGameTest, TheDemoPlaysItsRoundForTwoAndAHalfSeconds) {
  ASSERT_TRUE(Start());
  ASSERT_NE(platform, nullptr);
  ASSERT_NE(gfx, nullptr);

  // The scene as the file lays it out, every node below the root "Demo".
  ASSERT_NE(SceneRoot, nullptr);
  EXPECT_STREQ(SceneRoot->GetName(), "Demo");
  EXPECT_EQ(ChildNames(SceneRoot),
            (std::vector<std::string>{"Arena", "Patrol", "Orbiter", "Eye", "View", "Lights", "Lamp", "Referee"}));
  const struct {
    const char* name;
    const char* className;
  } expected[] = {{"Arena", "ContainerBox"}, {"Patrol", "PathController"}, {"Orbiter", "Pivot"},
                  {"Eye", "Camera"},         {"View", "RenderTarget"},     {"Lights", "LightManager"},
                  {"Lamp", "OmniLight"},     {"Referee", "Script_game"}};
  for (const auto& node : expected) {
    SCOPED_TRACE(node.name);
    Node* found = SceneRoot->GetChildByName(node.name);
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->GetClass()->GetName(), node.className);
  }
  Node* patrol = SceneRoot->GetChildByName("Patrol");
  EXPECT_EQ(ChildNames(patrol), (std::vector<std::string>{"Corner3", "Corner2", "Corner1", "Corner0"}));
  auto* orbiter = static_cast<Pivot*>(SceneRoot->GetChildByName("Orbiter"));
  const float3 start = orbiter->GetWorldPos();
  EXPECT_TRUE(GamePlaying);

  Play(kPlaySeconds);
  EXPECT_GE(played, kPlaySeconds);
  EXPECT_LT(played, kPlaySeconds + 0.1);
  EXPECT_TRUE(GamePlaying);

  // The referee opened the round and reported seconds 1 and 2 only.
  EXPECT_TRUE(log.Contains("the round begins"));
  float x1 = 0, z1 = 0, x2 = 0, z2 = 0;
  ASSERT_TRUE(LoggedPosition(log, 1, x1, z1));
  ASSERT_TRUE(LoggedPosition(log, 2, x2, z2));
  EXPECT_FALSE(log.Contains("second 3:"));

  // The patrol took the orbiter along its path at 2 units a second: every
  // reported place and the place where it stands now lie on the path, the
  // second between the reports covered about 2 units, and it never stood still.
  const float3 end = orbiter->GetWorldPos();
  EXPECT_TRUE(OnThePatrolCurve(x1, z1)) << x1 << ", " << z1;
  EXPECT_TRUE(OnThePatrolCurve(x2, z2)) << x2 << ", " << z2;
  EXPECT_TRUE(OnThePatrolCurve(end.x, end.z)) << end.x << ", " << end.z;
  EXPECT_NEAR(end.y, 0.0f, 1e-5f);
  const float oneSecond = std::hypot(x2 - x1, z2 - z1);
  EXPECT_GT(oneSecond, 1.8f);
  EXPECT_LT(oneSecond, 2.1f);
  EXPECT_GT(std::hypot(x1 - start.x, z1 - start.z), 1.0f) << start.x << ", " << start.z;
  EXPECT_GT(std::hypot(end.x - x2, end.z - z2), 0.5f);

  // The render target cleared its view with its background colour every frame.
  size_t backgroundClears = 0;
  for (const std::string& line : gfx->CallLog().Lines())
    if (line.rfind("Clear(", 0) == 0 && line.find("Target") != std::string::npos &&
        line.find("0xFF203048") != std::string::npos)
      ++backgroundClears;
  EXPECT_GE(backgroundClears, size_t(frames)) << gfx->CallLog().Text().substr(0, 4000);
}

}  // namespace
