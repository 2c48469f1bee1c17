// Jointed bodies against ODE: the dense step beside dWorldStep with ODE's
// ball, hinge, slider and fixed joints, step by step within 1e-3 m and
// 1e-3 rad; the iterative step beside dWorldQuickStep (same iterations,
// relaxation 1.3), compared by outcome: ODE draws its shuffle differently and
// does not warm start, so trajectories part.
//
// The joints' geometry maps as: the hinge axis is s = -z1 of anchor 1, the
// slider axis z1; angles, offsets, rates, stops and motor speeds then read
// the same in both. ODE's fixed joint holds body 2's origin to body 1, so
// the fixed pair's anchors sit there.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "../solver/OdeTwinSupport.h"
#include "core/math/Angles.h"
#include "physics/joints/BallJoint.h"
#include "physics/joints/FixedJoint.h"
#include "physics/joints/HingeJoint.h"
#include "physics/joints/SliderJoint.h"

namespace {


}  // namespace

class JointOdeTest : public OdeTwinTest {
 protected:
  // A cube of edge 2·half and its twin.
  RigidBody* Box(float3 pos, float half, float mass) {
    RigidBody* body = MakeBox(pos, half, mass);
    ode->Twin(body);
    return body;
  }
  RigidBody* Bar(float3 centre, float length, float mass) {
    RigidBody* body = MakeDynamic(centre, mass, {0.001f, mass * length * length / 12.0f, mass * length * length / 12.0f});
    ode->Twin(body);
    return body;
  }
  // Both worlds' ball joint at a world point.
  void Ball(RigidBody* a, RigidBody* b, float3 p) {
    Join<BallJoint>(a, b, AnchorAt(a, p), AnchorAt(b, p));
    dJointID j = dJointCreateBall(ode->World(), nullptr);
    dJointAttach(j, ode->TwinOf(a), b ? ode->TwinOf(b) : nullptr);
    dJointSetBallAnchor(j, p.x, p.y, p.z);
  }
  // Both worlds' hinge at p about the world direction s.
  std::pair<HingeJoint*, dJointID> Hinge(RigidBody* a, RigidBody* b, float3 p, float3 s) {
    quaternion q;
    q.FromDirection(-s);
    auto* ours = Join<HingeJoint>(a, b, AnchorAt(a, p, q), AnchorAt(b, p, q));
    dJointID j = dJointCreateHinge(ode->World(), nullptr);
    dJointAttach(j, ode->TwinOf(a), b ? ode->TwinOf(b) : nullptr);
    dJointSetHingeAnchor(j, p.x, p.y, p.z);
    dJointSetHingeAxis(j, s.x, s.y, s.z);
    return {ours, j};
  }
  void Run(int steps) {
    for (int step = 1; step <= steps; ++step) {
      StepBoth();
      ode->ExpectPosesAgree(step);
      if (HasFailure()) return;
    }
  }
};

// A sphere-like bob on a ball joint 1 m from the pivot, released at 30°.
TEST_F(JointOdeTest, BallPendulumMatchesDWorldStep) {
  const float start = 30.0f * kPi / 180.0f;
  RigidBody* bob = Box({std::sin(start), 1.0f - std::cos(start), 0.2f}, 0.05f, 1.0f);
  Ball(bob, nullptr, {0, 1, 0.2f});
  Run(500);
}

// A bar hinged at one end falls onto soft, bouncing stops; ODE's stop ERP,
// stop CFM and bounce beside ours.
TEST_F(JointOdeTest, HingeStopsWithSoftnessAndBounceMatchDWorldStep) {
  RigidBody* bar = Bar({0.5f, 0, 0}, 1.0f, 1.0f);
  auto [ours, theirs] = Hinge(bar, nullptr, {0, 0, 0}, {0, 0, 1});
  JointLimitMotor* lm = ours->GetLimitMotor();
  lm->SetLoStop(-0.5f);
  lm->SetHiStop(0.5f);
  lm->stopErp = 0.5f;
  lm->stopCfm = 1e-4f;
  lm->bounce = 0.3f;
  dJointSetHingeParam(theirs, dParamLoStop, -0.5);
  dJointSetHingeParam(theirs, dParamHiStop, 0.5);
  dJointSetHingeParam(theirs, dParamStopERP, 0.5);
  dJointSetHingeParam(theirs, dParamStopCFM, 1e-4);
  dJointSetHingeParam(theirs, dParamBounce, 0.3);
  float reached = 0.0f;
  for (int step = 1; step <= 500 && !HasFailure(); ++step) {
    StepBoth();
    ode->ExpectPosesAgree(step);
    EXPECT_NEAR(ours->GetPosition(), float(dJointGetHingeAngle(theirs)), 1e-3f) << step;
    reached = std::max(reached, std::fabs(ours->GetPosition()));
  }
  EXPECT_GT(reached, 0.5f);  // the stop was struck
}

// A motor too weak to hold the bar level (torque 3 against a weight's 5):
// its row works at its bound; a free wheel's motor reaches its speed.
TEST_F(JointOdeTest, HingeMotorsMatchDWorldStep) {
  RigidBody* bar = Bar({0.5f, 0, 0}, 1.0f, 1.0f);
  auto [weak, weakOde] = Hinge(bar, nullptr, {0, 0, 0}, {0, 0, 1});
  weak->GetLimitMotor()->SetVel(1.0f);
  weak->GetLimitMotor()->SetFMax(3.0f);
  dJointSetHingeParam(weakOde, dParamVel, 1.0);
  dJointSetHingeParam(weakOde, dParamFMax, 3.0);
  RigidBody* wheel = Box({3, 0, 0}, 0.3f, 2.0f);
  RigidBody* hub = Box({3, 0, 0.5f}, 0.1f, 0.5f);
  Ball(hub, nullptr, {3, 0, 0.5f});
  auto [spin, spinOde] = Hinge(wheel, hub, {3, 0, 0.25f}, {0.3f, 0.2f, 0.93f});
  spin->GetLimitMotor()->SetVel(-2.0f);
  spin->GetLimitMotor()->SetFMax(2.0f);
  dJointSetHingeParam(spinOde, dParamVel, -2.0);
  dJointSetHingeParam(spinOde, dParamFMax, 2.0);
  for (int step = 1; step <= 500 && !HasFailure(); ++step) {
    StepBoth();
    ode->ExpectPosesAgree(step);
    EXPECT_NEAR(weak->GetPositionRate(), float(dJointGetHingeAngleRate(weakOde)), 1e-3f) << step;
  }
  EXPECT_NEAR(spin->GetPositionRate(), -2.0f, 0.02f);
}

// A block on a rail tilted 30°, its motor climbing at 0.5 m/s.
TEST_F(JointOdeTest, MotoredSliderMatchesDWorldStep) {
  RigidBody* block = Box({0, 1, 0}, 0.2f, 1.0f);
  const float3 axis(std::cos(kPi / 6), std::sin(kPi / 6), 0.0f);
  quaternion q;
  q.FromDirection(axis);
  auto* ours = Join<SliderJoint>(block, nullptr, AnchorAt(block, {0, 1, 0}, q), AnchorAt(nullptr, {0, 1, 0}, q));
  ours->GetLimitMotor()->SetVel(0.5f);
  ours->GetLimitMotor()->SetFMax(8.0f);
  dJointID j = dJointCreateSlider(ode->World(), nullptr);
  dJointAttach(j, ode->TwinOf(block), nullptr);
  dJointSetSliderAxis(j, axis.x, axis.y, axis.z);
  dJointSetSliderParam(j, dParamVel, 0.5);
  dJointSetSliderParam(j, dParamFMax, 8.0);
  for (int step = 1; step <= 500 && !HasFailure(); ++step) {
    StepBoth();
    ode->ExpectPosesAgree(step);
    EXPECT_NEAR(ours->GetPosition(), float(dJointGetSliderPosition(j)), 1e-3f) << step;
  }
  EXPECT_NEAR(ours->GetPositionRate(), 0.5f, 0.005f);
}

// Two boxes welded by a fixed joint swing as one from a ball joint.
TEST_F(JointOdeTest, FixedPairMatchesDWorldStep) {
  RigidBody* upper = Box({0.4f, 0.0f, 0.1f}, 0.2f, 1.0f);
  RigidBody* lower = Box({0.7f, -0.5f, 0.3f}, 0.15f, 0.7f);
  upper->SetAngularSpeed({0.3f, -0.4f, 0.2f});
  lower->SetAngularSpeed({0.3f, -0.4f, 0.2f});
  dBodySetAngularVel(ode->TwinOf(upper), -0.3, 0.4, -0.2);
  dBodySetAngularVel(ode->TwinOf(lower), -0.3, 0.4, -0.2);
  Ball(upper, nullptr, {0, 0.3f, 0});
  Join<FixedJoint>(lower, upper, AnchorAt(lower, lower->GetPos()), AnchorAt(upper, lower->GetPos()));
  dJointID j = dJointCreateFixed(ode->World(), nullptr);
  dJointAttach(j, ode->TwinOf(lower), ode->TwinOf(upper));
  dJointSetFixed(j);
  Run(500);
}

// Ten links on ball joints, released level; chaotic, so 100 steps.
TEST_F(JointOdeTest, TenLinkChainMatchesDWorldStep) {
  RigidBody* previous = nullptr;
  for (int i = 0; i < 10; ++i) {
    RigidBody* link = Box({0.3f * i + 0.15f, 2.0f, 0.02f * i}, 0.1f, 1.0f);
    Ball(link, previous, {0.3f * i, 2.0f, 0.02f * i});
    previous = link;
  }
  Run(100);
}

// The iterative step beside dWorldQuickStep: a pendulum's period within 1 %.
TEST_F(JointOdeTest, IterativePendulumPeriodMatchesQuickStep) {
  master->SetMethod(PHYSICS_ITERATIVE);
  master->SetIterations(20);
  ode->UseQuickStep(20, 1.3);
  ode->SetGyroscopic(true);
  const float start = 5.0f * kPi / 180.0f;
  RigidBody* bob = Box({std::sin(start), 1.0f - std::cos(start), 0}, 0.05f, 1.0f);
  Ball(bob, nullptr, {0, 1, 0});
  double crossings[2][2] = {};
  int counts[2] = {};
  float previous[2] = {bob->GetPos().x, bob->GetPos().x};
  const float h = master->GetTimeStep();
  for (int step = 1; step < 5000 && (counts[0] < 11 || counts[1] < 11); ++step) {
    StepBoth();
    const float x[2] = {bob->GetPos().x, float(dBodyGetPosition(ode->TwinOf(bob))[0])};
    for (int k = 0; k < 2; ++k) {
      if (previous[k] > 0.0f && x[k] <= 0.0f && counts[k] < 11) {
        const double t = h * (step - 1 + previous[k] / (previous[k] - x[k]));
        if (counts[k] == 0) crossings[k][0] = t;
        crossings[k][1] = t;
        ++counts[k];
      }
      previous[k] = x[k];
    }
  }
  ASSERT_EQ(counts[0], 11);
  ASSERT_EQ(counts[1], 11);
  const double ours = (crossings[0][1] - crossings[0][0]) / 10, theirs = (crossings[1][1] - crossings[1][0]) / 10;
  EXPECT_NEAR(ours, theirs, 0.01 * theirs);
}
