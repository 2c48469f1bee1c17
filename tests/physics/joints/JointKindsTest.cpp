// The joint kinds' row counts, limits, motors and special rows.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "JointTestSupport.h"
#include "core/math/Angles.h"
#include "physics/joints/BallJoint.h"
#include "physics/joints/FixedJoint.h"
#include "physics/joints/HingeJoint.h"
#include "physics/joints/NullJoint.h"
#include "physics/joints/SliderJoint.h"

namespace {


quaternion TurnAboutZ(float angle) { return {0.0f, 0.0f, std::sin(0.5f * angle), std::cos(0.5f * angle)}; }

}  // namespace

class JointKindsTest : public JointFixture {
 protected:
  void SetUp() override {
    JointFixture::SetUp();
    body1 = MakeDynamic({0, 0, 0}, 1.0f, {0.1f, 0.1f, 0.1f});
    body2 = MakeDynamic({1, 0, 0}, 1.0f, {0.1f, 0.1f, 0.1f});
    anchor1 = AnchorAt(body1, {0.5f, 0, 0});
    anchor2 = AnchorAt(body2, {0.5f, 0, 0});
  }
  HingeJoint* Hinge() { return Join<HingeJoint>(body1, body2, anchor1, anchor2); }
  SliderJoint* Slider() { return Join<SliderJoint>(body1, body2, anchor1, anchor2); }

  RigidBody* body1 = nullptr;
  RigidBody* body2 = nullptr;
  Pivot* anchor1 = nullptr;
  Pivot* anchor2 = nullptr;
};

TEST_F(JointKindsTest, CreateJointMakesEachKind) {
  const struct {
    int request;
    int kind;
  } cases[] = {{1, JOINT_BALL}, {2, JOINT_HINGE}, {7, JOINT_HINGE}, {3, JOINT_FIXED}, {4, JOINT_NULL}, {8, JOINT_SLIDER}};
  for (auto [request, kind] : cases) {
    std::unique_ptr<Joint> joint(CreateJoint(request));
    ASSERT_NE(joint, nullptr) << request;
    EXPECT_EQ(joint->GetJointType(), kind) << request;
    EXPECT_EQ(joint->GetLimitMotor() != nullptr, kind == JOINT_HINGE || kind == JOINT_SLIDER) << request;
  }
}

// Rows (m, nub) of each kind in its plain state; a disabled ball has none.
TEST_F(JointKindsTest, RowCounts) {
  auto* ball = Join<BallJoint>(body1, body2, anchor1, anchor2);
  EXPECT_EQ(ReadRows(*ball).m, 3);
  ball->SetEnabled(false);
  RowsRead none = ReadRows(*ball);
  EXPECT_EQ(none.m, 0);
  EXPECT_EQ(none.nub, 0);
  EXPECT_EQ(ReadRows(*Join<FixedJoint>(body1, body2, anchor1, anchor2)).nub, 6);
  EXPECT_EQ(ReadRows(*Join<NullJoint>(body1, body2, anchor1, anchor2)).m, 0);
  for (Joint* joint : {static_cast<Joint*>(Hinge()), static_cast<Joint*>(Slider())}) {
    RowsRead rows = ReadRows(*joint);
    EXPECT_EQ(rows.m, 5);
    EXPECT_EQ(rows.nub, 5);
    joint->GetLimitMotor()->SetFMax(1.0f);
    EXPECT_EQ(ReadRows(*joint).m, 6);
  }
}

// Stops outside -pi..pi on both sides are never tested, whatever the angle.
TEST_F(JointKindsTest, HingeStopsBeyondPiAreNeverTested) {
  HingeJoint* hinge = Hinge();
  hinge->GetLimitMotor()->SetLoStop(-4.0f);
  hinge->GetLimitMotor()->SetHiStop(4.0f);
  for (float angle : {0.0f, 3.0f, -3.0f}) {
    anchor2->SetWorldOrient(TurnAboutZ(angle));
    EXPECT_EQ(ReadRows(*hinge).m, 5) << angle;
    EXPECT_EQ(hinge->GetLimitMotor()->limit, JOINT_LIMIT_FREE);
  }
}

TEST_F(JointKindsTest, HingeAngleOfAlikeAndThreeQuarterTurnedAnchors) {
  HingeJoint* hinge = Hinge();
  EXPECT_FLOAT_EQ(hinge->GetPosition(), 0.0f);
  anchor2->SetWorldOrient(TurnAboutZ(1.5f * kPi));
  EXPECT_NEAR(std::fabs(hinge->GetPosition()), 0.5f * kPi, 1e-5f);
  // A quarter turn reads the opposite way round from three quarters.
  const float threeQuarters = hinge->GetPosition();
  anchor2->SetWorldOrient(TurnAboutZ(0.5f * kPi));
  EXPECT_NEAR(hinge->GetPosition(), -threeQuarters, 1e-5f);
}

TEST_F(JointKindsTest, SliderPositionIsTheOffsetAgainstZ) {
  anchor2->SetWorldPos(anchor1->GetWorldPos() + anchor1->GetWorldZAxis() * 0.5f);
  EXPECT_NEAR(Slider()->GetPosition(), -0.5f, 1e-6f);
}

TEST_F(JointKindsTest, StopsDragEachOtherAlong) {
  JointLimitMotor lm;
  lm.SetHiStop(1.0f);
  lm.SetLoStop(2.0f);
  EXPECT_EQ(lm.histop, 2.0f);
  lm.SetHiStop(-1.0f);
  EXPECT_EQ(lm.lostop, -1.0f);
}

// Reset takes the world's cfm and erp and keeps the target mode.
TEST_F(JointKindsTest, ResetTakesTheWorldsSoftnessAndKeepsTheTargetMode) {
  master->SetErp(0.3f);
  master->SetCfm(2e-4f);
  HingeJoint* hinge = Hinge();
  JointLimitMotor* lm = hinge->GetLimitMotor();
  EXPECT_EQ(lm->stopErp, 0.3f);
  EXPECT_EQ(lm->stopCfm, 2e-4f);
  EXPECT_EQ(lm->normalCfm, 2e-4f);
  EXPECT_EQ(lm->targetMode, JOINT_TARGET_NONE);
  lm->SetMotorTarget(0.0f, 1.0f, 2.0f);
  lm->SetFMax(3.0f);
  hinge->AddToWorld(master);
  EXPECT_EQ(lm->fmax, 0.0f);
  EXPECT_EQ(lm->histop, kSolverInfinity);
  EXPECT_EQ(lm->targetMode, JOINT_TARGET_UP);
}

TEST_F(JointKindsTest, MotorTargetIsReachedAtItsStopAndHeldInAWindow) {
  HingeJoint* hinge = Hinge();
  JointLimitMotor* lm = hinge->GetLimitMotor();
  lm->SetMotorTarget(0.5f, 0.2f, -1.0f);
  EXPECT_EQ(lm->vel, -1.0f);
  EXPECT_EQ(lm->lostop, 0.2f);
  EXPECT_EQ(lm->targetMode, JOINT_TARGET_DOWN);
  anchor2->SetWorldOrient(TurnAboutZ(0.3f));
  const float sign = hinge->GetPosition() > 0 ? 1.0f : -1.0f;
  anchor2->SetWorldOrient(TurnAboutZ(0.19f * sign));
  ReadRows(*hinge);
  EXPECT_EQ(lm->targetMode, JOINT_TARGET_NONE);
  EXPECT_FLOAT_EQ(lm->histop, 0.2001f);
  EXPECT_EQ(lm->vel, 0.0f);

  lm->SetMotorTarget(0.0f, 0.0f, 1.0f);
  EXPECT_EQ(lm->lostop, 0.0f);
  EXPECT_EQ(lm->histop, 0.0f);
  lm->SetMotorTarget(0.0f, 0.7f, -2.0f);
  EXPECT_EQ(lm->vel, 2.0f);
  EXPECT_EQ(lm->histop, 0.7f);
  EXPECT_TRUE(lm->TestLimit(0.8f));
  EXPECT_FLOAT_EQ(lm->lostop, 0.6999f);
}

// The joint's own cfm goes into row 0 alone.
TEST_F(JointKindsTest, JointCfmReplacesRowZerosOnly) {
  for (Joint* joint : {static_cast<Joint*>(Join<BallJoint>(body1, body2, anchor1, anchor2)),
                       static_cast<Joint*>(Join<FixedJoint>(body1, body2, anchor1, anchor2)),
                       static_cast<Joint*>(Hinge()), static_cast<Joint*>(Slider())}) {
    if (joint->GetLimitMotor()) joint->GetLimitMotor()->SetFMax(1.0f);
    joint->SetCfm(0.001f);
    RowsRead rows = ReadRows(*joint, 100.0f, 0.2f, 1e-5f);
    EXPECT_EQ(rows.cfm[0], 0.001f) << joint->GetJointType();
    JointLimitMotor* lm = joint->GetLimitMotor();
    for (int i = 1; i < rows.m; ++i)
      EXPECT_EQ(rows.cfm[size_t(i)], i == 5 && lm ? lm->normalCfm : 1e-5f) << joint->GetJointType();
  }
}

// Equal stops: one unbounded row that holds the position, the motor ignored.
TEST_F(JointKindsTest, EqualStopsMakeAnUnboundedRowAndIgnoreTheMotor) {
  SliderJoint* slider = Slider();
  JointLimitMotor* lm = slider->GetLimitMotor();
  lm->SetLoStop(0.0f);
  lm->SetHiStop(0.0f);
  lm->SetFMax(5.0f);
  lm->SetVel(1.0f);
  lm->stopCfm = 3e-5f;
  anchor2->SetWorldPos(anchor1->GetWorldPos() + float3(0, 0, 0.01f));
  RowsRead rows = ReadRows(*slider, 100.0f);
  ASSERT_EQ(rows.m, 6);
  EXPECT_EQ(rows.lo[5], -kSolverInfinity);
  EXPECT_EQ(rows.hi[5], kSolverInfinity);
  EXPECT_EQ(rows.cfm[5], 3e-5f);
  EXPECT_NEAR(rows.c[5], -100.0f * lm->stopErp * lm->limitError, 1e-6f);
  EXPECT_EQ(body1->GetForce(), float3());
}

// A powered slider at its low stop, driving into it: no motor row; fmax
// pushes body 1 along s at once and the stop's row holds. Driving away: the
// motor's own row.
TEST_F(JointKindsTest, MotorIntoItsStopPushesDirectlyAndAwayKeepsItsRow) {
  SliderJoint* slider = Join<SliderJoint>(body1, nullptr, anchor1, AnchorAt(nullptr, {0.5f, 0, 0}));
  JointLimitMotor* lm = slider->GetLimitMotor();
  lm->SetLoStop(0.2f);
  lm->SetFMax(4.0f);
  lm->SetVel(-1.0f);
  RowsRead rows = ReadRows(*slider);
  ASSERT_EQ(rows.m, 6);
  EXPECT_EQ(lm->limit, JOINT_LIMIT_LOW);
  EXPECT_EQ(rows.lo[5], 0.0f);
  EXPECT_EQ(rows.hi[5], kSolverInfinity);
  const float3 s = -anchor1->GetWorldZAxis();
  EXPECT_LT((body1->GetForce() - s * 4.0f).Length(), 1e-6f);
  EXPECT_EQ(body1->GetTorque(), float3());

  body1->ClearForceSums();
  lm->SetVel(1.0f);
  rows = ReadRows(*slider);
  EXPECT_EQ(rows.c[5], 1.0f);
  EXPECT_EQ(rows.lo[5], -4.0f);
  EXPECT_EQ(rows.hi[5], 4.0f);
  EXPECT_EQ(body1->GetForce(), float3());
}

// Bounce: a stop struck faster than its own correction sends the joint back
// at bounce times the speed it came in with.
TEST_F(JointKindsTest, BounceReflectsTheRateAtTheStop) {
  HingeJoint* hinge = Join<HingeJoint>(body1, nullptr, anchor1, AnchorAt(nullptr, {0.5f, 0, 0}));
  JointLimitMotor* lm = hinge->GetLimitMotor();
  lm->bounce = 0.5f;
  body1->SetAngularSpeed(-anchor1->GetWorldZAxis() * 2.0f);  // rate -2
  lm->SetLoStop(0.0f);
  RowsRead rows = ReadRows(*hinge);
  ASSERT_EQ(hinge->GetPositionRate(), -2.0f);
  EXPECT_FLOAT_EQ(rows.c[5], 1.0f);
}

// A kinematic body 2 gets no blocks in the point, axis and slide rows (its
// motion moves c instead), but minus the identity in the orientation rows.
TEST_F(JointKindsTest, KinematicBody2BlocksOnlyInOrientationRows) {
  body2->SetState(BODY_KINEMATIC);
  body2->SetSpeed({0, 0.5f, 0});
  auto blocksOf = [](const RowsRead& rows, int row) { return rows.Part(row, 2).Length() + rows.Part(row, 3).Length(); };
  RowsRead ball = ReadRows(*Join<BallJoint>(body1, body2, anchor1, anchor2));
  for (int r = 0; r < 3; ++r) EXPECT_EQ(blocksOf(ball, r), 0.0f);
  EXPECT_NEAR(ball.c[1], -0.5f, 1e-6f);
  RowsRead hinge = ReadRows(*Hinge());
  for (int r = 0; r < 5; ++r) EXPECT_EQ(blocksOf(hinge, r), 0.0f);
  RowsRead slider = ReadRows(*Slider());
  for (int r = 0; r < 3; ++r) EXPECT_EQ(slider.Part(r, 3).x + slider.Part(r, 3).y + slider.Part(r, 3).z, -1.0f);
  for (int r = 3; r < 5; ++r) EXPECT_EQ(blocksOf(slider, r), 0.0f);
  RowsRead fixed = ReadRows(*Join<FixedJoint>(body1, body2, anchor1, anchor2));
  for (int r = 3; r < 6; ++r) EXPECT_EQ(fixed.Part(r, 3).x + fixed.Part(r, 3).y + fixed.Part(r, 3).z, -1.0f);
}

// ApplyTorque turns the bodies about z1 in opposite senses, flipped with the joint.
TEST_F(JointKindsTest, HingeApplyTorqueFollowsTheFlip) {
  HingeJoint* hinge = Hinge();
  hinge->ApplyTorque(2.0f);
  const float3 z1 = anchor1->GetWorldZAxis();
  EXPECT_LT((body1->GetTorque() - z1 * 2.0f).Length(), 1e-6f);
  EXPECT_LT((body2->GetTorque() + z1 * 2.0f).Length(), 1e-6f);
  body1->ClearForceSums();
  body2->ClearForceSums();
  body1->SetState(BODY_STATIC);
  hinge->SetAnchors(anchor1, anchor2);
  hinge->Attach(body1, body2);
  ASSERT_TRUE(hinge->IsFlipped());
  hinge->ApplyTorque(2.0f);
  // Now anchor 2 is the joint's first: its z, negated by the flip.
  EXPECT_LT((body2->GetTorque() + anchor2->GetWorldZAxis() * 2.0f).Length(), 1e-6f);
}
