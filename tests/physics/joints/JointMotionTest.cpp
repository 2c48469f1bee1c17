// Jointed bodies stepped by the world step, with the dense and with the
// iterative stepper: a pendulum's period and amplitude, a hinge stop that
// catches a falling bar, motors that reach their speed and a motor target
// that is held.
#include <gtest/gtest.h>

#include <cmath>

#include "JointTestSupport.h"
#include "core/math/Angles.h"
#include "physics/joints/BallJoint.h"
#include "physics/joints/HingeJoint.h"
#include "physics/joints/SliderJoint.h"

namespace {

constexpr float kDegree = kPi / 180.0f;

struct Stepper {
  int method;
  int iterations;
  const char* name;
};
const Stepper kDense{PHYSICS_LCP, 5, "Dense"};
const Stepper kIterative{PHYSICS_ITERATIVE, 20, "Iterative"};

}  // namespace

class JointMotionTest : public JointFixture, public ::testing::WithParamInterface<Stepper> {
 protected:
  void SetUp() override {
    JointFixture::SetUp();
    master->SetMethod(GetParam().method);
    master->SetIterations(GetParam().iterations);
  }
  void Step() { StepWorld(master, master->GetTimeStep()); }
  bool Dense() const { return GetParam().method == PHYSICS_LCP; }
};

// A small sphere 1 m below a ball joint, released at 5°: the period of a
// physical pendulum, 2π √(I / (m g d)), over ten swings, with no amplitude lost.
TEST_P(JointMotionTest, PendulumSwingsWithItsPeriod) {
  const float mass = 1.0f, radius = 0.05f, d = 1.0f;
  const float moment = 0.4f * mass * radius * radius;
  const float start = 5.0f * kDegree;
  RigidBody* bob = MakeDynamic({d * std::sin(start), -d * std::cos(start), 0}, mass, {moment, moment, moment});
  Join<BallJoint>(bob, nullptr, AnchorAt(bob, {0, 0, 0}), AnchorAt(nullptr, {0, 0, 0}));
  const double expected = 2.0 * M_PI * std::sqrt((moment + mass * d * d) / (mass * master->GetGravity() * d));

  // Times of the downward zero crossings of x, interpolated within the step.
  std::vector<double> crossings;
  float firstPeak = 0.0f, lastPeak = 0.0f, previous = bob->GetPos().x;
  const float h = master->GetTimeStep();
  for (int step = 1; crossings.size() < 11 && step < 5000; ++step) {
    Step();
    const float x = bob->GetPos().x;
    if (previous > 0.0f && x <= 0.0f) crossings.push_back(h * (step - 1 + previous / (previous - x)));
    if (crossings.empty()) firstPeak = std::max(firstPeak, std::fabs(x));
    if (crossings.size() == 10) lastPeak = std::max(lastPeak, std::fabs(x));
    previous = x;
  }
  ASSERT_EQ(crossings.size(), 11u);
  const double period = (crossings[10] - crossings[0]) / 10.0;
  EXPECT_NEAR(period, expected, (Dense() ? 0.005 : 0.02) * expected);
  EXPECT_GT(lastPeak, 0.98f * d * std::sin(start));
  EXPECT_NEAR(firstPeak, d * std::sin(start), 1e-3f);
  // The joint holds the bob 1 m from the pivot.
  EXPECT_NEAR(bob->GetPos().Length(), d, 1e-3f);
}

// A bar hinged at one end, released level, falls onto a stop 30° below.
TEST_P(JointMotionTest, HingeStopCatchesAFallingBar) {
  const float length = 1.0f, mass = 1.0f, moment = mass * length * length / 12.0f;
  RigidBody* bar = MakeDynamic({0.5f * length, 0, 0}, mass, {0.001f, moment, moment});
  auto* hinge = Join<HingeJoint>(bar, nullptr, AnchorAt(bar, {0, 0, 0}), AnchorAt(nullptr, {0, 0, 0}));
  JointLimitMotor* lm = hinge->GetLimitMotor();
  const float stop = 30.0f * kDegree;
  lm->SetLoStop(-stop);
  lm->SetHiStop(stop);
  float deepest = 0.0f;
  for (int step = 0; step < 200; ++step) {
    Step();
    deepest = std::max(deepest, std::fabs(hinge->GetPosition()));
  }
  EXPECT_LE(deepest, stop + 3.0f * kDegree);
  EXPECT_GT(deepest, stop - 0.5f * kDegree);
  EXPECT_NEAR(std::fabs(hinge->GetPosition()), stop, 0.5f * kDegree);
  // It fell: the bar's free end is below the hinge.
  EXPECT_LT(bar->GetPos().y, -0.2f);
}

// A hinge motor spins a wheel up to its speed within half a second.
TEST_P(JointMotionTest, HingeMotorReachesItsSpeed) {
  RigidBody* wheel = MakeDynamic({0, 1, 0}, 1.0f, {0.25f, 0.25f, 0.5f});
  auto* hinge = Join<HingeJoint>(wheel, nullptr, AnchorAt(wheel, {0, 1, 0}), AnchorAt(nullptr, {0, 1, 0}));
  hinge->GetLimitMotor()->SetVel(2.0f);
  hinge->GetLimitMotor()->SetFMax(100.0f);
  for (int step = 0; step < 50; ++step) Step();
  EXPECT_NEAR(hinge->GetPositionRate(), 2.0f, 0.02f);
  for (int step = 0; step < 50; ++step) Step();
  EXPECT_NEAR(hinge->GetPositionRate(), 2.0f, 0.02f);
}

// A slider motor pulls a block along a horizontal rail up to its speed,
// against gravity held by the rail.
TEST_P(JointMotionTest, SliderMotorReachesItsSpeed) {
  RigidBody* block = MakeDynamic({0, 1, 0}, 1.0f, {0.2f, 0.2f, 0.2f});
  auto* slider = Join<SliderJoint>(block, nullptr, AnchorAt(block, {0, 1, 0}), AnchorAt(nullptr, {0, 1, 0}));
  slider->GetLimitMotor()->SetVel(0.5f);
  slider->GetLimitMotor()->SetFMax(100.0f);
  for (int step = 0; step < 50; ++step) Step();
  EXPECT_NEAR(slider->GetPositionRate(), 0.5f, 0.005f);
  EXPECT_NEAR(block->GetPos().y, 1.0f, 1e-3f);
  // Along the rail (world Z of the anchors, the slide axis), nowhere else.
  EXPECT_NEAR(block->GetPos().x, 0.0f, 1e-4f);
  EXPECT_NEAR(std::fabs(block->GetSpeed().z), 0.5f, 0.005f);
}

// A motor target is driven to and held there, within 0.001.
TEST_P(JointMotionTest, MotorTargetStopsAtTheTarget) {
  RigidBody* wheel = MakeDynamic({0, 1, 0}, 1.0f, {0.25f, 0.25f, 0.5f});
  auto* hinge = Join<HingeJoint>(wheel, nullptr, AnchorAt(wheel, {0, 1, 0}), AnchorAt(nullptr, {0, 1, 0}));
  JointLimitMotor* lm = hinge->GetLimitMotor();
  lm->SetFMax(100.0f);
  lm->SetMotorTarget(hinge->GetPosition(), 1.0f, 2.0f);
  for (int step = 0; step < 200 && lm->targetMode != JOINT_TARGET_NONE; ++step) Step();
  EXPECT_EQ(lm->targetMode, JOINT_TARGET_NONE);
  for (int step = 0; step < 100; ++step) Step();
  EXPECT_NEAR(hinge->GetPosition(), 1.0f, 0.001f);

  RigidBody* block = MakeDynamic({3, 1, 0}, 1.0f, {0.2f, 0.2f, 0.2f});
  auto* slider = Join<SliderJoint>(block, nullptr, AnchorAt(block, {3, 1, 0}), AnchorAt(nullptr, {3, 1, 0}));
  JointLimitMotor* slide = slider->GetLimitMotor();
  slide->SetFMax(100.0f);
  slide->SetMotorTarget(slider->GetPosition(), -0.3f, 0.5f);
  for (int step = 0; step < 300; ++step) Step();
  EXPECT_EQ(slide->targetMode, JOINT_TARGET_NONE);
  EXPECT_NEAR(slider->GetPosition(), -0.3f, 0.001f);
}

INSTANTIATE_TEST_SUITE_P(Steppers, JointMotionTest, ::testing::Values(kDense, kIterative),
                         [](const auto& info) { return std::string(info.param.name); });
