#include <gtest/gtest.h>

#include <cmath>

#include "ModuleFixture.h"
#include "common/LogRecorder.h"
#include "physics/joints/BallJoint.h"
#include "physics/joints/FixedJoint.h"
#include "physics/joints/HingeJoint.h"
#include "physics/joints/JointLimitMotor.h"
#include "physics/joints/SliderJoint.h"

namespace {

// The expected request, written as the rule table reads.
int ExpectedRequest(int a, int b) {
  auto either = [&](int t) { return a == t || b == t; };
  if (a == 0 || b == 0) return 0;
  if (either(1)) return 1;
  if (either(7)) return 8;
  if (either(6)) return 7;
  if (either(3)) return 2;
  if (a == 2 && b == 2) return 4;
  return 3;
}

TEST(JointRequestForAnchorsTest, AllSixtyFourPairs) {
  for (int a = 0; a < 8; ++a)
    for (int b = 0; b < 8; ++b) EXPECT_EQ(JointRequestForAnchors(a, b), ExpectedRequest(a, b)) << a << "," << b;
  // A few pinned by hand, independent of the table above.
  EXPECT_EQ(JointRequestForAnchors(ANCHOR_FIXED, ANCHOR_NOSTRUCT), 3);
  EXPECT_EQ(JointRequestForAnchors(ANCHOR_HINGE2, ANCHOR_HINGE2), 3);
  EXPECT_EQ(JointRequestForAnchors(ANCHOR_SLIDER, ANCHOR_BALL), 1);
  EXPECT_EQ(JointRequestForAnchors(ANCHOR_AXIS, ANCHOR_HINGE), 7);
}

class AnchorTest : public ModuleFixture {};

TEST_F(AnchorTest, OwnershipFollowsTheTree) {
  MakePair(ANCHOR_BALL, ANCHOR_BALL);
  EXPECT_EQ(a->GetOwner(), moduleA);
  EXPECT_EQ(moduleA->GetRigidBody(), bodyA);
  ASSERT_EQ(moduleA->GetNumAnchors(), 1);
  EXPECT_EQ(moduleA->GetAnchor(1), nullptr);  // index equal to the count
  a->Detach();
  static_cast<Node*>(a)->Detach();
  EXPECT_EQ(a->GetOwner(), nullptr);
  EXPECT_EQ(moduleA->GetNumAnchors(), 0);
  a->AttachTo(moduleA);
  static_cast<Node*>(moduleA)->Detach();
  EXPECT_EQ(moduleA->GetRigidBody(), nullptr);
  moduleA->AttachTo(bodyA);
  // The outermost body wins.
  RigidBody* outer = MakeBody();
  bodyA->AttachTo(outer);
  EXPECT_EQ(moduleA->GetRigidBody(), outer);
  static_cast<Node*>(bodyA)->Detach();
  EXPECT_EQ(moduleA->GetRigidBody(), bodyA);  // the body it moved with
  // An anchor keeps its module when the module moves.
  static_cast<Node*>(moduleA)->Detach();
  EXPECT_EQ(a->GetOwner(), moduleA);
  moduleA->AttachTo(bodyA);
}

struct KindCase {
  int typeA, typeB, jointType;
};

TEST_F(AnchorTest, AttachMakesTheJointOfThePair) {
  const KindCase cases[] = {
      {ANCHOR_FIXED, ANCHOR_BALL, JOINT_BALL},      {ANCHOR_FIXED, ANCHOR_NOSTRUCT, JOINT_FIXED},
      {ANCHOR_AXIS, ANCHOR_FIXED, JOINT_HINGE},     {ANCHOR_HINGE, ANCHOR_HINGE, JOINT_HINGE},
      {ANCHOR_SLIDER, ANCHOR_AXIS, JOINT_SLIDER},
  };
  for (const KindCase& c : cases) {
    MakePair(c.typeA, c.typeB);
    a->SetJointAnchor(b);
    ASSERT_TRUE(a->IsAttached());
    EXPECT_EQ(a->GetJoint(), b->GetJoint());
    EXPECT_EQ(a->GetJoint()->GetJointType(), c.jointType);
    EXPECT_EQ(a->GetJointModule(), moduleB);
    EXPECT_EQ(b->GetJointAnchor(), a);
    EXPECT_EQ(a->GetJoint()->GetFeedback(), a->GetFeedback());
    EXPECT_EQ(a->GetJoint()->GetBody1(), bodyA);
    EXPECT_EQ(a->GetJoint()->GetBody2(), bodyB);
    b->Detach();
    EXPECT_FALSE(a->IsAttached());
    EXPECT_EQ(a->GetJointAnchor(), nullptr);
    EXPECT_EQ(bodyA->GetFirstJointNode(), nullptr);
  }
}

TEST_F(AnchorTest, RefusalsAreLoggedAndTypeZeroIsQuiet) {
  MakePair(ANCHOR_BALL, ANCHOR_BALL);
  Anchor* c = MakeAnchor(moduleB, ANCHOR_BALL);
  Anchor* none = MakeAnchor(moduleB, ANCHOR_UNDETERMINED);
  {
    LogRecorder log;
    a->SetJointAnchor(moduleB);
    EXPECT_TRUE(log.Contains("Warning: SetJointAnchor was called with an invalid anchor"));
    a->SetJointAnchor(a);
    EXPECT_TRUE(log.Contains("Warning: Trying to attach anchor to itself"));
  }
  a->SetJointAnchor(b);
  {
    LogRecorder log;
    c->SetJointAnchor(a);
    EXPECT_TRUE(log.Contains("Warning: Trying to attach to anchor which is already attached elsewhere."));
    EXPECT_EQ(a->GetJointAnchor(), b);
  }
  {
    LogRecorder log;
    c->SetJointAnchor(none);
    EXPECT_FALSE(c->IsAttached());
    EXPECT_TRUE(log.Lines().empty());
  }
  a->SetJointAnchor(nullptr);
  EXPECT_FALSE(b->IsAttached());
}

TEST_F(AnchorTest, NoMasterRefusesTheJoint) {
  MakePair(ANCHOR_BALL, ANCHOR_BALL);
  made.front()->Destroy();  // the master
  made.erase(made.begin());
  LogRecorder log;
  a->SetJointAnchor(b);
  EXPECT_FALSE(a->IsAttached());
  EXPECT_EQ(a->GetJointAnchor(), nullptr);
  EXPECT_EQ(b->GetJointAnchor(), nullptr);
  EXPECT_FALSE(log.Lines().empty());
}

TEST_F(AnchorTest, SettersReachTheLimitAndMotorBlock) {
  MakePair(ANCHOR_HINGE, ANCHOR_HINGE);
  a->SetMinLimit(30.0f);
  b->SetMinLimit(10.0f);
  a->SetMotorSpeed(1.0f);
  a->SetMaxMotorForce(4.0f);
  a->SetJointAnchor(b);
  JointLimitMotor* block = a->GetJoint()->GetLimitMotor();
  ASSERT_NE(block, nullptr);
  EXPECT_FLOAT_EQ(block->lostop, 30.0f * 0.0174533f);
  EXPECT_FLOAT_EQ(block->fmax, 4.0f);
  b->SetMotorSpeed(2.0f);
  EXPECT_FLOAT_EQ(block->vel, 3.0f);
  // A partner's larger min keeps the stop.
  b->SetMinLimit(20.0f);
  EXPECT_FLOAT_EQ(block->lostop, 30.0f * 0.0174533f);
  b->SetMinLimit(40.0f);
  EXPECT_FLOAT_EQ(block->lostop, 40.0f * 0.0174533f);
  a->SetMaxLimit(50.0f);
  EXPECT_FLOAT_EQ(block->histop, 50.0f * 0.0174533f);
  b->SetMaxLimit(60.0f);  // the partner's is below
  EXPECT_FLOAT_EQ(block->histop, 50.0f * 0.0174533f);
  // A max below the min drags the min down first.
  a->SetMaxLimit(-10.0f);
  EXPECT_FLOAT_EQ(a->GetMinLimit(), -10.0f);
  b->SetMaxMotorForce(2.0f);  // smaller than the partner's: kept
  EXPECT_FLOAT_EQ(block->fmax, 4.0f);
  b->SetMaxMotorForce(8.0f);
  EXPECT_FLOAT_EQ(block->fmax, 8.0f);
}

TEST_F(AnchorTest, ErpAndCfmTakeTheLargerAndNegativeErpSwitchesOff) {
  MakePair(ANCHOR_BALL, ANCHOR_FIXED);
  a->SetErp(0.2f);
  a->SetJointAnchor(b);
  Joint* joint = a->GetJoint();
  EXPECT_FLOAT_EQ(joint->GetErp(), 0.2f);
  b->SetErp(0.5f);
  EXPECT_FLOAT_EQ(joint->GetErp(), 0.5f);
  b->SetCfm(0.004f);
  EXPECT_FLOAT_EQ(joint->GetCfm(), 0.004f);
  a->SetErp(-1.0f);
  EXPECT_FALSE(joint->IsEnabled());
  a->SetErp(0.1f);
  EXPECT_TRUE(joint->IsEnabled());
}

TEST_F(AnchorTest, TypeChangeReplacesTheJointOrDetaches) {
  MakePair(ANCHOR_FIXED, ANCHOR_BALL);
  a->SetJointAnchor(b);
  EXPECT_EQ(a->GetJoint()->GetJointType(), JOINT_BALL);
  b->SetType(ANCHOR_HINGE);
  ASSERT_TRUE(a->IsAttached());
  EXPECT_EQ(a->GetJoint()->GetJointType(), JOINT_HINGE);
  EXPECT_EQ(a->GetJoint(), b->GetJoint());
  // The anchor whose type changed makes the new joint and is its anchor 1.
  EXPECT_EQ(a->GetJoint()->GetBody1(), bodyB);
  EXPECT_EQ(a->GetJoint()->GetBody2(), bodyA);
  // NONE while attached takes the pair apart instead of leaving references.
  b->SetType(ANCHOR_UNDETERMINED);
  EXPECT_FALSE(a->IsAttached());
  EXPECT_EQ(a->GetJointAnchor(), nullptr);
  EXPECT_EQ(b->GetJointAnchor(), nullptr);
}

TEST_F(AnchorTest, DestroyingAnAnchorDetachesAndLeavesTheList) {
  MakePair(ANCHOR_BALL, ANCHOR_BALL);
  a->SetJointAnchor(b);
  b->Destroy();
  EXPECT_FALSE(a->IsAttached());
  EXPECT_EQ(moduleB->GetNumAnchors(), 0);
  EXPECT_EQ(bodyA->GetFirstJointNode(), nullptr);
}

}  // namespace
