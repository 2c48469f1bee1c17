// The whole step chain against ODE: StepPhysics runs the hash space and our
// near callback; the world step installed here hands each step's contact
// joints to ODE's twin world as dContacts (the surface mapped per friction
// model: approx1 for the advanced models, the first friction direction for
// the cone ones), runs our island step, then dWorldStep on the twins.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OdeTwin.h"
#include "StepFixture.h"
#include "core/Random.h"
#include "physics/PhysicsSubsystem.h"
#include "physics/WorldStepSeam.h"
#include "physics/solver/StepWorld.h"

class PhysicsChainOdeTest : public StepFixture, public testing::WithParamInterface<int32> {
 protected:
  void SetUp() override {
    StepFixture::SetUp();
    MakeHashSpace();
    Ground();
    master->SetFrictionModel(GetParam());
    // ODE's twin has neither damping nor auto-idle.
    master->SetDamping(0.0f);
    master->SetAngularDamping(0.0f);
    master->SetIdleThreshold(0.0f);
    ode = std::make_unique<OdeTwinWorld>(*master);
    running = this;
    SetWorldStepFunction(&StepBoth);
    SeedRandom(1);
  }
  void TearDown() override {
    running = nullptr;
    ode.reset();
    StepFixture::TearDown();
  }

  // Between our collision pass and our world step: the pool's contacts to ODE.
  static void StepBoth(PhysicsMaster& world, float h) {
    running->ode->HandOverContacts(&running->feedbackOde, &running->feedbackOurs);
    StepWorld(&world, h);
    running->ode->Step(h);
  }
  RigidBody* TwinnedBox(float3 pos, quaternion orient = {}) {
    RigidBody* body = Box(pos, {1, 1, 1});
    body->SetOrient(orient);
    ode->Twin(body);
    return body;
  }
  // 200 steps, both worlds within 1 mm and 1 mrad of each other after every
  // one; the summed contact force on each body in its first contact step
  // within 1e-3 relative of ODE's joint feedback.
  void RunAndCompare(const std::vector<RigidBody*>& bodies) {
    std::vector<bool> forceCompared(bodies.size(), false);
    for (int step = 1; step <= 200; ++step) {
      master->StepPhysics(master->GetTimeStep());
      ode->ExpectStepAgrees(step, bodies, forceCompared, feedbackOurs, feedbackOde);
      if (HasFailure()) return;
    }
    for (size_t b = 0; b < bodies.size(); ++b) EXPECT_TRUE(forceCompared[b]) << "body " << b << " never touched";
  }

  static PhysicsChainOdeTest* running;
  std::unique_ptr<OdeTwinWorld> ode;
  std::vector<dJointFeedback> feedbackOde;
  std::vector<float3> feedbackOurs;
};

PhysicsChainOdeTest* PhysicsChainOdeTest::running = nullptr;

// A tilted box dropped on the plane: it lands on a corner, tips and settles.
TEST_P(PhysicsChainOdeTest, DroppedBoxMatchesOde) {
  RunAndCompare({TwinnedBox({0.0f, 1.2f, 0.0f}, QuaternionFromEuler(0.3f, 0.2f, 0.4f))});
}

// Ten boxes stacked with 1 cm gaps, each turned a little about the vertical
// and tilted by 2 mrad. (A level box landing on all four corners in one step
// makes ODE's solver meet a zero pivot step, which it gives up on.)
TEST_P(PhysicsChainOdeTest, TenBoxStackMatchesOde) {
  std::vector<RigidBody*> boxes;
  for (int i = 0; i < 10; ++i)
    boxes.push_back(TwinnedBox({0.0f, 0.51f + 1.01f * float(i), 0.0f}, QuaternionFromEuler(0.002f, 0.05f * float(i), 0.0f)));
  RunAndCompare(boxes);
}

std::string FrictionModelName(const testing::TestParamInfo<int32>& info) {
  static const char* const kNames[] = {"SimplePyramid", "SimpleCone", "AdvancedPyramid", "AdvancedCone"};
  return kNames[info.param];
}

INSTANTIATE_TEST_SUITE_P(FrictionModels, PhysicsChainOdeTest,
                         testing::Values(FRICTION_SIMPLE_PYRAMID, FRICTION_SIMPLE_CONE, FRICTION_ADVANCED_PYRAMID,
                                         FRICTION_ADVANCED_CONE),
                         FrictionModelName);
