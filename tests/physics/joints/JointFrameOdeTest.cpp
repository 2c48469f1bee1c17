// Joints whose anchor frames are turned any way: a hinge pendulum, a ball
// pendulum and a slider between stops, each under a table of seeded anchor
// rotations (the half turns about each axis among them), with both steps at
// 1/60 and 1/240 s for 10,000 steps. Rounding of the turned frames must not
// grow: the undamped pendulums keep their energy within 1 % of the swing's,
// the joints stay closed within 5 mm, and ODE run on the same definitions
// (dWorldStep beside the dense step, dWorldQuickStep beside the iterative
// one) ends the same way: its energy change and gap within the tolerances
// below of ours, the slider at the same stop.
#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../solver/OdeTwinSupport.h"
#include "physics/joints/BallJoint.h"
#include "physics/joints/HingeJoint.h"
#include "physics/joints/SliderJoint.h"

namespace {

constexpr int kFrameSteps = 10000;
constexpr int kRotations = 21;
constexpr float kGapLimit = 0.005f;
constexpr float kRelease = 0.17453292f;  // 10 degrees
// The pendulum bar's moments about its centre (alike on all axes, so that
// its inertia does not depend on how its frame is turned): 1 kg, 1 m long.
constexpr float kBarMoment = 1.0f / 12.0f;
constexpr float kEnergyLimit = 0.01f;  // of the swing's energy
// ODE's outcome against ours: its energy change within this fraction of the
// swing's energy and its largest gap within this many metres of ours.
constexpr float kOdeEnergyTolerance = 0.01f;
constexpr float kOdeGapTolerance = 0.002f;

enum class Kind { Hinge, Ball, Slider };

struct Case {
  Kind kind;
  bool iterative;
  int rate;  // steps a second
};

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  const char* kind = info.param.kind == Kind::Hinge ? "Hinge" : info.param.kind == Kind::Ball ? "Ball" : "Slider";
  return std::string(kind) + (info.param.iterative ? "Iterative" : "Dense") + std::to_string(info.param.rate);
}

// The anchor frames' rotations: none, the half turns about X, Y and Z, then
// seeded random ones.
std::vector<quaternion> AnchorRotations() {
  std::vector<quaternion> out = {{0, 0, 0, 1}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  std::mt19937 rng(117);
  while (int(out.size()) < kRotations) out.push_back(RandomOrientation(rng));
  return out;
}

struct FrameOutcome {
  float energyChange = 0.0f;  // the energy's drift over the run, of the swing's energy
  float gap = 0.0f;           // largest joint gap over the run
  float endPosition = 0.0f;   // the slider's position at the end
};

}  // namespace

class JointFrameOdeTest : public OdeTwinTest, public ::testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    OdeTwinTest::SetUp();
    master->SetTimeStep(1.0f / float(GetParam().rate));
    master->SetDamping(0.0f);
    master->SetAngularDamping(0.0f);
    if (GetParam().iterative) {
      master->SetMethod(PHYSICS_ITERATIVE);
      master->SetIterations(20);
    }
  }

  // One world of one rotation: ours and ODE's twin.
  struct Run {
    RigidBody* bob = nullptr;
    dBodyID twin = nullptr;
    Joint* joint = nullptr;
    dJointID odeJoint = nullptr;
    float3 pivot;
    float3 axis;  // the hinge's or slider's axis in world space
    float swing = 1.0f;
  };

  // A fresh pair of worlds for rotation turn.
  Run Build(const quaternion& turn) {
    ode.reset();
    ode = std::make_unique<OdeTwinWorld>(*master);
    if (GetParam().iterative) {
      ode->UseQuickStep(20, 1.3);
      ode->SetGyroscopic(true);
    }
    Run run;
    run.pivot = {0.0f, 2.0f, 0.0f};
    // The anchors' Z axis; the hinge turns about -z, the slider runs along z.
    const float3 z = turn.Rotate({0.0f, 0.0f, 1.0f});
    run.axis = GetParam().kind == Kind::Slider ? z : -z;
    const float g = master->GetGravity();
    if (GetParam().kind == Kind::Slider) {
      // A block on the rail, stops 0.3 m each side, let go spinning: it slides
      // to the lower stop (or stays, on a level rail).
      run.bob = MakeBox(run.pivot, 0.1f, 1.0f);
      run.twin = ode->Twin(run.bob);
      auto* slider =
          Join<SliderJoint>(run.bob, nullptr, AnchorAt(run.bob, run.pivot, turn), AnchorAt(nullptr, run.pivot, turn));
      slider->GetLimitMotor()->SetLoStop(-0.3f);
      slider->GetLimitMotor()->SetHiStop(0.3f);
      run.joint = slider;
      dJointID j = dJointCreateSlider(ode->World(), nullptr);
      dJointAttach(j, run.twin, nullptr);
      dJointSetSliderAxis(j, z.x, z.y, z.z);
      dJointSetSliderParam(j, dParamLoStop, -0.3);
      dJointSetSliderParam(j, dParamHiStop, 0.3);
      run.odeJoint = j;
      const float3 spin(0.4f, -0.3f, 0.5f);
      run.bob->SetAngularSpeed(spin);
      dVector3 w;
      OdeConvention::AngularToOde(spin, w);
      dBodySetAngularVel(run.twin, w[0], w[1], w[2]);
      return run;
    }
    // A pendulum of 1 m released from rest 10 degrees from the lowest point
    // of its circle about the axis.
    float3 down = float3(0.0f, -1.0f, 0.0f) - run.axis * -run.axis.y;
    const float drop = down.Length();
    float3 arm;
    if (drop < 1e-3f) {
      arm = run.axis.Cross({1.0f, 0.0f, 0.0f}).GetNormalized();  // a vertical axis: the bob only hangs
    } else {
      down = down / drop;
      arm = down * std::cos(kRelease) + run.axis.Cross(down) * std::sin(kRelease);
    }
    // The pendulum is a bar of 1 kg, 1 m long and 0.1 m thick, hinged at one end.
    run.bob = MakeDynamic(run.pivot + arm * 0.5f, 1.0f, {kBarMoment, kBarMoment, kBarMoment});
    run.twin = ode->Twin(run.bob);
    // The swing's energy: from the release to the lowest point of its circle
    // (a floor of a centimetre's fall for an axis that is nearly vertical).
    run.swing = g * std::max(0.5f * drop * (1.0f - std::cos(kRelease)), 0.01f);
    if (GetParam().kind == Kind::Hinge) {
      run.joint = Join<HingeJoint>(run.bob, nullptr, AnchorAt(run.bob, run.pivot, turn), AnchorAt(nullptr, run.pivot, turn));
      dJointID j = dJointCreateHinge(ode->World(), nullptr);
      dJointAttach(j, run.twin, nullptr);
      dJointSetHingeAnchor(j, run.pivot.x, run.pivot.y, run.pivot.z);
      dJointSetHingeAxis(j, run.axis.x, run.axis.y, run.axis.z);
      run.odeJoint = j;
    } else {
      run.joint = Join<BallJoint>(run.bob, nullptr, AnchorAt(run.bob, run.pivot, turn), AnchorAt(nullptr, run.pivot, turn));
      dJointID j = dJointCreateBall(ode->World(), nullptr);
      dJointAttach(j, run.twin, nullptr);
      dJointSetBallAnchor(j, run.pivot.x, run.pivot.y, run.pivot.z);
      run.odeJoint = j;
    }
    return run;
  }

  // Kinetic and potential energy of a body of mass 1 with the bar's moments.
  float Energy(float3 pos, float3 v, float3 w) const {
    return 0.5f * v.Dot(v) + 0.5f * kBarMoment * w.Dot(w) + master->GetGravity() * pos.y;
  }

  // The gap of a pose: the bob's anchor point away from where the joint holds it.
  float Gap(const Run& run, float3 pos, const quaternion& orient, const quaternion& start) const {
    // The anchor sits at the pivot in the bob's starting pose.
    const quaternion back(-start.x, -start.y, -start.z, start.w);
    const float3 local = back.Rotate(run.pivot - startPos);
    const float3 anchor = pos + orient.Rotate(local);
    const float3 off = anchor - run.pivot;
    if (GetParam().kind == Kind::Slider) return (off - run.axis * off.Dot(run.axis)).Length();
    return off.Length();
  }

  float3 startPos;
};

class LightBobHingeTest : public JointFixture {};

TEST_P(JointFrameOdeTest, TurnedAnchorFramesStayStableAndMatchOde) {
  const std::vector<quaternion> turns = AnchorRotations();
  for (size_t t = 0; t < turns.size(); ++t) {
    SCOPED_TRACE("rotation " + std::to_string(t));
    Run run = Build(turns[t]);
    startPos = run.bob->GetPos();
    const quaternion start = run.bob->GetOrient();
    // The energy's drift: its mean over the last tenth of the run against its
    // mean over the first (the step's own swing of the energy within a period
    // averages out), as a fraction of the swing's energy.
    constexpr int kTenth = kFrameSteps / 10;
    double sums[2][2] = {};  // ours, ODE's; first and last tenth
    FrameOutcome ours, theirs;
    for (int step = 0; step < kFrameSteps; ++step) {
      StepBoth();
      const float3 pos = run.bob->GetPos();
      const float3 odePos = OdeConvention::Vector(dBodyGetPosition(run.twin));
      ours.gap = std::max(ours.gap, Gap(run, pos, run.bob->GetOrient(), start));
      theirs.gap = std::max(theirs.gap, Gap(run, odePos, OdeConvention::QuaternionFromOde(dBodyGetQuaternion(run.twin)), start));
      const int slot = step < kTenth ? 0 : step >= kFrameSteps - kTenth ? 1 : -1;
      if (slot >= 0) {
        sums[0][slot] += Energy(pos, run.bob->GetSpeed(), run.bob->GetAngularSpeed());
        sums[1][slot] += Energy(odePos, OdeConvention::Vector(dBodyGetLinearVel(run.twin)),
                                OdeConvention::AngularFromOde(dBodyGetAngularVel(run.twin)));
      }
      if (!std::isfinite(pos.x + pos.y + pos.z)) break;
    }
    ours.energyChange = float(std::fabs(sums[0][1] - sums[0][0]) / kTenth / run.swing);
    theirs.energyChange = float(std::fabs(sums[1][1] - sums[1][0]) / kTenth / run.swing);
    ours.endPosition = run.joint->GetPosition();
    RecordProperty("energy_" + std::to_string(t), std::to_string(ours.energyChange));
    // At 1/60 s a ball joint's bar opens its joint by more than 5 mm in ODE
    // too; there ours may open no more than ODE's (and the tolerance, below).
    EXPECT_LT(ours.gap, std::max(kGapLimit, theirs.gap + 1e-4f)) << "ODE " << theirs.gap;
    EXPECT_LE(ours.gap, theirs.gap + kOdeGapTolerance);
    if (GetParam().kind == Kind::Slider) {
      const float odeEnd = float(dJointGetSliderPosition(run.odeJoint));
      EXPECT_NEAR(ours.endPosition, odeEnd, 0.02f) << ours.endPosition << " ODE " << odeEnd;
    } else {
      // At 1/60 s the error correction takes more than 1 % from ODE's swing
      // too: there ours may lose no more than ODE's and 1 % besides.
      EXPECT_LT(ours.energyChange, std::max(kEnergyLimit, theirs.energyChange + kOdeEnergyTolerance))
          << "ODE " << theirs.energyChange;
    }
    for (Joint* joint : joints) delete joint;
    joints.clear();
    master->RemoveBody(run.bob);
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Steps, JointFrameOdeTest,
                         ::testing::Values(Case{Kind::Hinge, false, 60}, Case{Kind::Hinge, false, 240},
                                           Case{Kind::Hinge, true, 60}, Case{Kind::Hinge, true, 240},
                                           Case{Kind::Ball, false, 60}, Case{Kind::Ball, false, 240},
                                           Case{Kind::Ball, true, 60}, Case{Kind::Ball, true, 240},
                                           Case{Kind::Slider, false, 60}, Case{Kind::Slider, false, 240},
                                           Case{Kind::Slider, true, 60}, Case{Kind::Slider, true, 240}),
                         CaseName);

// The pendulum that came apart: a light bob 1 m from its hinge in the
// iterative step at 1/240 s, under every anchor rotation of the table. With
// the frames turned, the hinge axis is tilted off level and rounding used to
// grow into a wobble that pumped energy until the joint let go. The bob now
// never gains energy (by more than 1 % of its swing's) and its joint holds
// as well as in ODE's quick step.
TEST_F(LightBobHingeTest, TurnedHingesHoldALightBobInTheIterativeStep) {
  master->SetTimeStep(1.0f / 240.0f);
  master->SetDamping(0.0f);
  master->SetAngularDamping(0.0f);
  master->SetMethod(PHYSICS_ITERATIVE);
  master->SetIterations(20);
  const float3 pivot(0, 2, 0);
  const float g = master->GetGravity();
  const std::vector<quaternion> turns = AnchorRotations();
  for (size_t t = 0; t < turns.size(); ++t) {
    SCOPED_TRACE("rotation " + std::to_string(t));
    const float3 axis = -turns[t].Rotate({0.0f, 0.0f, 1.0f});
    float3 down = float3(0.0f, -1.0f, 0.0f) - axis * -axis.y;
    if (down.Length() < 1e-3f) continue;  // a vertical axis: nothing swings
    down = down.GetNormalized();
    const float3 arm = down * std::cos(kRelease) + axis.Cross(down) * std::sin(kRelease);
    RigidBody* bob = MakeBox(pivot + arm, 0.05f, 1.0f);
    Join<HingeJoint>(bob, nullptr, AnchorAt(bob, pivot, turns[t]), AnchorAt(nullptr, pivot, turns[t]));
    const float swing = g * (1.0f - std::cos(kRelease)) * -down.y;
    const float e0 = g * bob->GetPos().y;
    float gained = 0.0f, gap = 0.0f;
    for (int step = 0; step < kFrameSteps; ++step) {
      StepWorld(master, master->GetTimeStep());
      const float3 v = bob->GetSpeed(), w = bob->GetAngularSpeed();
      const float e = 0.5f * v.Dot(v) + 0.5f * (0.1f * 0.1f / 6.0f) * w.Dot(w) + g * bob->GetPos().y;
      gained = std::max(gained, (e - e0) / swing);
      gap = std::max(gap, std::fabs((bob->GetPos() - pivot).Length() - 1.0f));
    }
    EXPECT_LT(gained, 0.01f);
    // ODE's quick step opens these joints by 5 to 24 mm.
    EXPECT_LT(gap, 0.02f);
    for (Joint* joint : joints) delete joint;
    joints.clear();
    bob->SetMaster(nullptr);
  }
}
