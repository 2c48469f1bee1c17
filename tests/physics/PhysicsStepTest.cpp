// The per-frame update and the fixed step: the accumulator, the four methods
// with a counting world step, the order of a step, unusable steps, the step
// cap, damping, a master destroyed by a handler, pause and the menu handler.
#include <algorithm>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "StepFixture.h"
#include "common/LogRecorder.h"
#include "physics/joints/ContactJoint.h"
#include "scene/NamedEvents.h"
#include "scene/SceneGlobals.h"

class PhysicsStepTest : public StepFixture {};

TEST_F(PhysicsStepTest, TheAccumulatorRunsWholeStepsAndWaitsOnEquality) {
  master->SetTimeStep(0.03125f);
  master->UpdatePhysics(0.0625f);
  EXPECT_EQ(g_worldSteps.size(), 1u);
  EXPECT_EQ(master->GetAccumulator(), 0.03125f);
  master->UpdatePhysics(0.0625f);
  EXPECT_EQ(g_worldSteps.size(), 3u);
  for (float step : g_worldSteps) EXPECT_EQ(step, 0.03125f);

  g_worldSteps.clear();
  master->SetAccumulator(0.0f);
  master->SetSlowMotion(2.0f);
  master->UpdatePhysics(0.0625f);
  EXPECT_EQ(g_worldSteps.size(), 0u);
  master->UpdatePhysics(0.0625f);
  EXPECT_EQ(g_worldSteps.size(), 1u);
}

TEST_F(PhysicsStepTest, EachMethodStepsOrOnlyCollides) {
  space = Keep(new PhaseSpace(0));
  master->SetCollisionSpaceId(space->GetId());
  master->SetTimeStep(0.03125f);
  struct Case {
    int32 method;
    bool requested;
    size_t worldSteps;
    const char* calls;
  } cases[] = {
      {PHYSICS_OFF, false, 0, "broad 0,narrow 0,"},
      {PHYSICS_LCP, false, 1, "broad 0,narrow 0,world,"},
      {PHYSICS_ITERATIVE, false, 1, "broad 0,narrow 0,world,"},
      {PHYSICS_LCP_SINGLESTEP, false, 0, "broad 0,narrow 0,"},
      {PHYSICS_LCP_SINGLESTEP, true, 1, "broad 0,narrow 0,world,"},
  };
  for (const Case& c : cases) {
    g_calls.clear();
    g_worldSteps.clear();
    master->SetMethod(c.method);
    master->SetAccumulator(0.0f);
    if (c.requested) SendEvent("step", nullptr, false);
    master->UpdatePhysics(0.0625f);
    std::string calls;
    for (const std::string& call : g_calls) calls += call + ",";
    EXPECT_EQ(calls, c.calls) << c.method;
    EXPECT_EQ(g_worldSteps.size(), c.worldSteps) << c.method;
    EXPECT_FALSE(master->IsStepRequested());
    if (c.requested) {
      EXPECT_EQ(g_worldSteps[0], 0.03125f);
      EXPECT_EQ(master->GetAccumulator(), 0.0f);
    }
  }
}

TEST_F(PhysicsStepTest, AStepRunsItsPartsInOrderAndIntegrateGetsTheStep) {
  Recorder* recorder = MakeRecorder();
  SubscribeToEvent("integrate", recorder);
  auto* first = Keep(new PhaseSpace(0));
  first->AttachAsLastChild(recorder);
  auto* second = new PhaseSpace(1);
  second->AttachAsLastChild(recorder);
  auto* notSpace = new Recorder;
  notSpace->AttachAsLastChild(recorder);
  auto* third = new PhaseSpace(2);  // after a node that is no space: not in the world
  third->AttachAsLastChild(recorder);
  master->SetCollisionSpaceId(first->GetId());
  master->UpdatePhysics(0.015f);
  std::string calls;
  for (const std::string& call : g_calls) calls += call + ",";
  EXPECT_EQ(calls, "integrate,broad 0,broad 1,narrow 0,narrow 1,world,");
  ASSERT_EQ(recorder->integrateSteps.size(), 1u);
  EXPECT_EQ(recorder->integrateSteps[0], 0.01f);
}

TEST_F(PhysicsStepTest, UnusableStepsReturnAtOnceWithOneLogLineEach) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (float step : {0.0f, -0.01f, nan, 1e-30f}) {
    LogRecorder log;
    master->SetTimeStep(step);
    master->UpdatePhysics(0.016f);
    master->UpdatePhysics(0.016f);
    EXPECT_TRUE(g_worldSteps.empty()) << step;
    EXPECT_EQ(log.Lines().size(), 1u) << step;
    EXPECT_TRUE(log.Contains("not a usable step")) << step;
  }
  // A single step asked for with an unusable step makes none either.
  LogRecorder log;
  master->SetTimeStep(0.0f);
  master->SetMethod(PHYSICS_LCP_SINGLESTEP);
  master->RequestStep();
  master->UpdatePhysics(0.016f);
  EXPECT_TRUE(g_worldSteps.empty());
  EXPECT_FALSE(master->IsStepRequested());
}

TEST_F(PhysicsStepTest, AFrameRunsAtMostAThousandStepsAndDropsTheRest) {
  LogRecorder log;
  master->SetTimeStep(0.0001f);
  master->UpdatePhysics(1.0f);
  EXPECT_EQ(g_worldSteps.size(), size_t(kMaxStepsPerUpdate));
  EXPECT_EQ(master->GetAccumulator(), 0.0f);
  master->UpdatePhysics(1.0f);
  EXPECT_EQ(log.Lines().size(), 1u);
}

TEST_F(PhysicsStepTest, ANonFiniteFrameTimeResetsTheAccumulator) {
  master->UpdatePhysics(std::numeric_limits<float>::infinity());
  EXPECT_EQ(master->GetAccumulator(), 0.0f);
  EXPECT_TRUE(g_worldSteps.empty());
  master->UpdatePhysics(0.015f);
  EXPECT_EQ(g_worldSteps.size(), 1u);
}

TEST_F(PhysicsStepTest, DampingScalesWithDragAndBrakesFastSpins) {
  RigidBody* body = MakeBody();
  MakeVolume(body, {}, 2.0f, 1.0f, 1.0f, 1.0f);
  RigidBody* frozen = MakeBody();
  frozen->SetState(BODY_STATIC);
  frozen->SetSpeed({1, 0, 0});
  master->AddBody(body);
  master->AddBody(frozen);
  body->SetSpeed({1, 0, 0});
  body->SetDrag(0.998f);  // with the world's 0.002: the whole speed
  body->SetAngularSpeed({0, 0, 200});
  master->ApplyDamping(0.01f);
  EXPECT_NEAR(body->GetForce().x, -(2.0f / 0.01f), 1e-2f);
  // Spin above 100 rad/s: at least half of it, about the z axis (moment 1).
  EXPECT_NEAR(body->GetTorque().z, -(1.0f / 0.01f) * 0.5f * 200.0f, 1.0f);
  EXPECT_EQ(frozen->GetForce(), float3());
}

TEST_F(PhysicsStepTest, AHandlerThatDestroysTheMasterEndsTheStep) {
  Recorder* recorder = MakeRecorder();
  SubscribeToEvent("integrate", recorder);
  recorder->onHandle = [](Recorder*) { GetGlobalPhysicsMaster()->Destroy(); };
  made.erase(std::find(made.begin(), made.end(), master));
  master->SetTimeStep(0.01f);
  master->UpdatePhysics(0.05f);  // would be four steps
  EXPECT_EQ(GetGlobalPhysicsMaster(), nullptr);
  EXPECT_EQ(recorder->integrateSteps.size(), 1u);
  EXPECT_TRUE(g_worldSteps.empty());
}

TEST_F(PhysicsStepTest, PauseRemembersTheRunningMethod) {
  for (int32 running : {PHYSICS_LCP, PHYSICS_ITERATIVE}) {
    master->SetMethod(running);
    EXPECT_TRUE(PhysicsMenuHandler(PHYSICS_MENU_PAUSE, 0));
    EXPECT_EQ(master->GetMethod(), PHYSICS_LCP_SINGLESTEP);
    EXPECT_TRUE(PhysicsMenuHandler(PHYSICS_MENU_PAUSE, 2));
    EXPECT_TRUE(PhysicsMenuHandler(PHYSICS_MENU_PAUSE, 0));
    EXPECT_EQ(master->GetMethod(), running);
    EXPECT_FALSE(PhysicsMenuHandler(PHYSICS_MENU_PAUSE, 2));
  }
  master->SetMethod(PHYSICS_OFF);
  PhysicsMenuHandler(PHYSICS_MENU_PAUSE, 0);
  EXPECT_EQ(master->GetMethod(), PHYSICS_LCP);
}

TEST_F(PhysicsStepTest, TheStepItemIsEnabledOnlyWhilePlayingAndPaused) {
  EXPECT_TRUE(PhysicsMenuHandler(PHYSICS_MENU_PAUSE, 1));
  EXPECT_FALSE(PhysicsMenuHandler(PHYSICS_MENU_STEP, 1));
  master->SetMethod(PHYSICS_LCP_SINGLESTEP);
  EXPECT_FALSE(PhysicsMenuHandler(PHYSICS_MENU_STEP, 1));
  GamePlaying = true;
  EXPECT_TRUE(PhysicsMenuHandler(PHYSICS_MENU_STEP, 1));
  GamePaused = true;
  EXPECT_FALSE(PhysicsMenuHandler(PHYSICS_MENU_STEP, 1));
  EXPECT_FALSE(PhysicsMenuHandler(PHYSICS_MENU_STEP, 2));
  EXPECT_TRUE(PhysicsMenuHandler(PHYSICS_MENU_STEP, 0));
  EXPECT_TRUE(master->IsStepRequested());
  GamePlaying = GamePaused = false;
}

TEST_F(PhysicsStepTest, WithoutAMasterTheItemsAnswerFalse) {
  master->Destroy();
  made.erase(std::find(made.begin(), made.end(), master));
  for (int32 code : {PHYSICS_MENU_PAUSE, PHYSICS_MENU_STEP})
    for (int32 query : {0, 1, 2}) EXPECT_FALSE(PhysicsMenuHandler(code, query));
}

TEST_F(PhysicsStepTest, TheMasterUpdatesWhileAGamePlays) {
  EXPECT_TRUE(PhysicsMaster::ClassRecord->GetFlags() & CLASS_UPDATE_IN_GAME);
  master->Update(0.015f, UPDATE_GAME);
  EXPECT_EQ(g_worldSteps.size(), 1u);
}
