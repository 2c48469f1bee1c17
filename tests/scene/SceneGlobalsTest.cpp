#include <gtest/gtest.h>

#include "SceneFixture.h"
#include "scene/DeferredDeletion.h"
#include "scene/NamedEvents.h"
#include "scene/SceneGlobals.h"

namespace {

class SceneGlobalsTest : public SceneTest {};

// Tests rely on the one global reset to start clean: the scene's own state is
// part of it.
TEST_F(SceneGlobalsTest, TheGlobalResetClearsSceneStateAndSubscriptions) {
  Probe* root = Make("root");
  SceneRoot = root;
  GamePlaying = GamePaused = true;
  ScenePhase = SCENEPHASE_LOADING;
  FrameTime = UpdateTimeStep = 0.5f;
  NodeDeletionPending = true;
  SubscribeToEvent("ping", root);
  SubscribeClassToEvent("pong", Probe::ClassRecord);
  root->Destroy();

  ResetGlobalState();
  EXPECT_EQ(SceneRoot, nullptr);
  EXPECT_FALSE(GamePlaying);
  EXPECT_FALSE(GamePaused);
  EXPECT_EQ(ScenePhase, SCENEPHASE_NONE);
  EXPECT_EQ(FrameTime, 0.0f);
  EXPECT_EQ(UpdateTimeStep, 0.0f);
  EXPECT_FALSE(NodeDeletionPending);
  EXPECT_EQ(GetNumEventSubscribers("ping"), 0);
  SetUp();
  Make("fresh");
  EXPECT_TRUE(SendEvent("pong", nullptr, true));
  EXPECT_TRUE(Journal().empty());  // the class subscription is gone
}

}  // namespace
