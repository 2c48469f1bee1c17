// A 50-link hinge chain, one end hinged to the world, released at 45° below
// level and stepped 200 times by the iterative step (20 sweeps, relaxation
// 1.3) beside ODE's dWorldQuickStep on the same chain: boxes of 0.1 × 0.1 × 1,
// density 1, gravity 10, erp 0.2, cfm 1e-5. A long chain of light links is
// where a sweep's corrections travel slowest, so the joint gaps grow while it
// falls (at 1/60 s both peak near 9 cm mid-fall and end anywhere between 3
// and 5 cm): ours must peak no more than a quarter above ODE's and stay held.
#include <ode/ode.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "../PhysicsFixture.h"
#include "collision/shapes/CollisionBox.h"
#include "physics/joints/HingeJoint.h"
#include "physics/solver/StepIslandIterative.h"
#include "physics/solver/StepWorld.h"

namespace {

constexpr int kLinks = 50;
constexpr int kSteps = 200;
constexpr int kIterations = 20;
constexpr float kLength = 1.0f, kWidth = 0.1f;
const float3 kDown(0.70710677f, -0.70710677f, 0.0f);  // along the chain

float3 JointPos(int i) { return kDown * (kLength * float(i)); }
float3 Centre(int i) { return kDown * (kLength * (float(i) + 0.5f)); }

// The largest joint gap after each step.
std::vector<float> OdeGaps(float step) {
  dInitODE2(0);
  dRandSetSeed(0);
  dWorldID world = dWorldCreate();
  dWorldSetGravity(world, 0, -10, 0);
  dWorldSetERP(world, 0.2);
  dWorldSetCFM(world, 1e-5);
  dWorldSetQuickStepNumIterations(world, kIterations);
  dWorldSetQuickStepW(world, 1.3);
  std::vector<dBodyID> links;
  std::vector<dJointID> hinges;
  dMatrix3 R;
  dRFromAxisAndAngle(R, 0, 0, 1, -0.7853982);
  for (int i = 0; i < kLinks; ++i) {
    dBodyID b = dBodyCreate(world);
    dMass m;
    dMassSetBoxTotal(&m, kLength * kWidth * kWidth, kLength, kWidth, kWidth);
    dBodySetMass(b, &m);
    const float3 c = Centre(i);
    dBodySetPosition(b, c.x, c.y, c.z);
    dBodySetRotation(b, R);
    dJointID j = dJointCreateHinge(world, nullptr);
    dJointAttach(j, b, i > 0 ? links.back() : nullptr);
    const float3 p = JointPos(i);
    dJointSetHingeAnchor(j, p.x, p.y, p.z);
    dJointSetHingeAxis(j, 0, 0, -1);
    links.push_back(b);
    hinges.push_back(j);
  }
  std::vector<float> gaps;
  for (int s = 0; s < kSteps; ++s) {
    dWorldQuickStep(world, step);
    float gap = 0.0f;
    for (dJointID j : hinges) {
      dVector3 a, b;
      dJointGetHingeAnchor(j, a);
      dJointGetHingeAnchor2(j, b);
      gap = std::max(gap, float(std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                                          (a[2] - b[2]) * (a[2] - b[2]))));
    }
    gaps.push_back(gap);
  }
  dWorldDestroy(world);
  return gaps;
}

class HingeChainOdeTest : public PhysicsFixture, public ::testing::WithParamInterface<int> {
 protected:
  std::vector<float> OurGaps(float step) {
    SetIterativeSeed(0);
    PhysicsMaster* master = MakeMaster();
    master->SetTimeStep(step);
    master->SetGravity(10.0f);
    master->SetMethod(PHYSICS_ITERATIVE);
    master->SetIterations(kIterations);
    std::vector<RigidBody*> links;
    std::vector<std::unique_ptr<HingeJoint>> hinges;
    for (int i = 0; i < kLinks; ++i) {
      RigidBody* body = MakeBody(Centre(i));
      body->SetOrient(QuaternionFromEuler(0.0f, 0.0f, -0.7853982f));
      auto* box = new CollisionBox;
      box->SetSize({kLength, kWidth, kWidth});
      box->AttachAsLastChild(body);
      master->AddBody(body);
      auto* a = new Pivot;
      a->AttachAsLastChild(body);
      a->SetWorldPos(JointPos(i));
      a->SetWorldOrient({});
      Pivot* b = i > 0 ? new Pivot : Keep(new Pivot);
      if (i > 0) b->AttachAsLastChild(links.back());
      b->SetWorldPos(JointPos(i));
      b->SetWorldOrient({});
      auto hinge = std::make_unique<HingeJoint>();
      hinge->SetAnchors(a, b);
      hinge->Attach(body, i > 0 ? links.back() : nullptr);
      hinges.push_back(std::move(hinge));
      links.push_back(body);
    }
    std::vector<float> gaps;
    for (int s = 0; s < kSteps; ++s) {
      StepWorld(master, step);
      float gap = 0.0f;
      for (auto& hinge : hinges)
        gap = std::max(gap, (hinge->GetAnchor1()->GetWorldPos() - hinge->GetAnchor2()->GetWorldPos()).Length());
      gaps.push_back(gap);
    }
    return gaps;
  }
};

}  // namespace

TEST_P(HingeChainOdeTest, FiftyLinksHoldTogetherAsWellAsQuickStep) {
  const float step = 1.0f / float(GetParam());
  const std::vector<float> ours = OurGaps(step);
  const std::vector<float> ode = OdeGaps(step);
  const float ourPeak = *std::max_element(ours.begin(), ours.end());
  const float odePeak = *std::max_element(ode.begin(), ode.end());
  // ODE's own peak moves by about a tenth with its shuffle seed.
  EXPECT_LE(ourPeak, 1.25f * odePeak);
  EXPECT_LT(ourPeak, 0.1f);  // a tenth of a link
}

INSTANTIATE_TEST_SUITE_P(StepsPerSecond, HingeChainOdeTest, ::testing::Values(60, 100, 240));
