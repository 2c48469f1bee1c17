/*
 * Tests snapping a module to its partner anchor, welding fixed anchors into one rigid body, and
 * splitting that body on detach. It also steps worlds holding a hinge motor and a welded
 * structure. ExpectWeldNear compares each axis and ExpectSameTurn accepts either sign of a
 * quaternion. Bodies made by a split are not in made, so the tests destroy them themselves.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ModuleFixture.h"
#include "common/LogRecorder.h"
#include "modules/Welding.h"
#include "physics/joints/JointLimitMotor.h"
#include "scene/DeferredDeletion.h"

namespace {

void ExpectWeldNear(const float3& got, const float3& want, float tolerance = 1e-5f) {
  // Each axis is checked separately, and a tolerance of zero demands exact equality.
  EXPECT_NEAR(got.x, want.x, tolerance);
  EXPECT_NEAR(got.y, want.y, tolerance);
  EXPECT_NEAR(got.z, want.z, tolerance);
}

// Same rotation: q and -q both count.
void ExpectSameTurn(const quaternion& a, const quaternion& b) {
  // Unit quaternions of the same rotation have a dot product of 1 or -1.
  float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-5f);
}

quaternion Turn(float angle, float3 axis) {
  quaternion q;
  q.FromAxisAngle(angle, axis);
  return q;
}

class SnapTest : public ModuleFixture {};

TEST_F(SnapTest, AnotherBodyMovesWholeAlsoBelowATurnedParent) {
  MakeMaster();
  // A moved, turned pivot above body B, so the snap must work through a parent transform.
  auto* turned = Keep(new Pivot);
  turned->SetPos({3, -2, 1});
  turned->SetOrient(Turn(0.7f, float3{0, 1, 0}));
  RigidBody* bodyA = MakeBody({0, 0, 0});
  RigidBody* bodyB = MakeBody({1, 2, 0}, turned);
  Module* moduleA = MakeModule(bodyA, {});
  Module* moduleB = MakeModule(bodyB, {0.2f, 0, 0});
  Anchor* a = MakeAnchor(moduleA, ANCHOR_BALL, {0.5f, 0, 0}, Turn(0.3f, float3{0, 0, 1}));
  Anchor* b = MakeAnchor(moduleB, ANCHOR_BALL, {-0.5f, 0.1f, 0}, Turn(-1.1f, float3{1, 0, 0}));
  a->SetJointAnchor(b);
  // Snapping b moves B's body, so that b's world position and orientation match a's.
  b->Snap();
  ExpectWeldNear(b->GetWorldPos(), a->GetWorldPos());
  ExpectSameTurn(b->GetWorldOrient(), a->GetWorldOrient());
  EXPECT_EQ(moduleB->GetPos().x, 0.2f);  // the module kept its place in its body
}

TEST_F(SnapTest, SharedBodyMovesOnlyTheModule) {
  MakeMaster();
  RigidBody* body = MakeBody({1, 1, 1});
  body->SetOrient(Turn(0.5f, float3{0, 0, 1}));
  Module* first = MakeModule(body, {});
  Module* second = MakeModule(body, {2, 0, 0});
  Anchor* a = MakeAnchor(first, ANCHOR_BALL, {0, 0.5f, 0});
  Anchor* b = MakeAnchor(second, ANCHOR_BALL, {0, -0.5f, 0}, Turn(1.0f, float3{0, 1, 0}));
  float3 bodyPos = body->GetWorldPos();
  // Both modules share one body, so only the second module moves and the body stays exactly where
  // it was.
  SnapModuleToAnchor(second, b, a);
  ExpectWeldNear(b->GetWorldPos(), a->GetWorldPos());
  ExpectSameTurn(b->GetWorldOrient(), a->GetWorldOrient());
  ExpectWeldNear(body->GetWorldPos(), bodyPos, 0.0f);
}

TEST_F(SnapTest, NoBodyOrNoTargetMovesNothing) {
  MakeMaster();
  Module* loose = MakeModule(nullptr, {1, 2, 3});
  RigidBody* body = MakeBody();
  Module* held = MakeModule(body, {});
  Anchor* a = MakeAnchor(loose, ANCHOR_BALL, {0.5f, 0, 0});
  Anchor* b = MakeAnchor(held, ANCHOR_BALL, {4, 0, 0});
  // The loose module has no body, so nothing moves.
  SnapModuleToAnchor(loose, a, b);
  ExpectWeldNear(loose->GetWorldPos(), {1, 2, 3}, 0.0f);
  LogRecorder log;
  b->Snap();  // not attached
  // A snap without a partner logs and moves nothing.
  EXPECT_FALSE(log.Lines().empty());
  ExpectWeldNear(body->GetWorldPos(), {0, 0, 0}, 0.0f);
}

class WeldTest : public ModuleFixture {
 protected:
  // Two fixed anchors on masses 1 and 3, one metre apart on x.
  void MakeTwo() { MakePair(ANCHOR_FIXED, ANCHOR_FIXED, 1.0f, 3.0f); }
};

TEST_F(WeldTest, WeldMakesOneBodyAtTheCentreOfMassAndUnweldSplitsIt) {
  MakeTwo();
  a->SetJointAnchor(b);
  ASSERT_TRUE(a->IsAttached());
  // A fixed pair welds instead of making a constraint, so the joint type is JOINT_NULL.
  EXPECT_EQ(a->GetJoint()->GetJointType(), JOINT_NULL);
  EXPECT_EQ(moduleA->GetRigidBody(), bodyB);
  EXPECT_EQ(moduleB->GetRigidBody(), bodyB);
  // Body B receives both modules: mass 1 + 3 = 4 at the centre of mass (1*0 + 3*1)/4 = 0.75 on x,
  // while each module keeps its world position.
  EXPECT_NEAR(bodyB->GetMass(), 4.0f, 1e-5f);
  ExpectWeldNear(bodyB->GetWorldPos(), {0.75f, 0, 0});
  ExpectWeldNear(moduleA->GetWorldPos(), {0, 0, 0});
  ExpectWeldNear(moduleB->GetWorldPos(), {1, 0, 0});
  // The emptied source waits for the deletion pass and has left the world.
  EXPECT_TRUE(bodyA->HasFlag(NODE_DELETE_PENDING));
  EXPECT_EQ(bodyA->GetFirstChild(), nullptr);
  EXPECT_EQ(bodyA->GetMaster(), nullptr);

  // Detaching splits off a new body for moduleA, with mass 1 at x 0, back in the world; body B
  // returns to mass 3 at x = 1.
  a->Detach();
  RigidBody* split = moduleA->GetRigidBody();
  ASSERT_NE(split, nullptr);
  EXPECT_NE(split, bodyB);
  EXPECT_EQ(moduleB->GetRigidBody(), bodyB);
  EXPECT_NEAR(split->GetMass(), 1.0f, 1e-5f);
  EXPECT_NEAR(bodyB->GetMass(), 3.0f, 1e-5f);
  ExpectWeldNear(split->GetWorldPos(), {0, 0, 0});
  ExpectWeldNear(bodyB->GetWorldPos(), {1, 0, 0});
  ExpectWeldNear(moduleA->GetWorldPos(), {0, 0, 0});
  EXPECT_NE(split->GetMaster(), nullptr);
  // The split body is not in made, so the test destroys it here.
  split->Destroy();
}

TEST_F(WeldTest, ALoopSplitsNothing) {
  MakeTwo();
  RigidBody* bodyC = MakeBody({0.5f, 1, 0});
  Module* moduleC = MakeModule(bodyC, {});
  Anchor* ca = MakeAnchor(moduleC, ANCHOR_FIXED, {-0.5f, -1, 0});
  Anchor* cb = MakeAnchor(moduleC, ANCHOR_FIXED, {0.5f, -1, 0});
  Anchor* ac = MakeAnchor(moduleA, ANCHOR_FIXED, {0, 0, 0});
  Anchor* bc = MakeAnchor(moduleB, ANCHOR_FIXED, {0, 0, 0});
  a->SetJointAnchor(b);
  ca->SetJointAnchor(ac);
  cb->SetJointAnchor(bc);  // closes the loop: both already share a body
  RigidBody* body = moduleA->GetRigidBody();
  EXPECT_EQ(moduleB->GetRigidBody(), body);
  EXPECT_EQ(moduleC->GetRigidBody(), body);
  // Module A still reaches B through C, so breaking one weld splits nothing.
  a->Detach();
  EXPECT_EQ(moduleA->GetRigidBody(), body);
  EXPECT_EQ(moduleB->GetRigidBody(), body);
  EXPECT_EQ(moduleC->GetRigidBody(), body);
}

TEST_F(WeldTest, StaticWinsAndDragsTakeTheLarger) {
  MakeTwo();
  bodyA->SetState(BODY_STATIC);
  bodyA->SetDrag(0.3f);
  bodyB->SetAngularDrag(0.2f);
  a->SetJointAnchor(b);
  // A static side makes the welded body static, and each drag takes the larger of the two bodies'
  // values.
  EXPECT_EQ(bodyB->GetState(), BODY_STATIC);
  EXPECT_FLOAT_EQ(bodyB->GetDrag(), 0.3f);
  EXPECT_FLOAT_EQ(bodyB->GetAngularDrag(), 0.2f);
}

TEST_F(WeldTest, CmKeepsReceivingModulesAndOtherChildrenSurvive) {
  MakeMaster();
  bodyA = MakeBody({0, 0, 0});
  bodyB = MakeBody({1, 0, 0});
  auto* cm = new Pivot;
  cm->SetName("cm");
  // The target body holds its module under a child named cm.
  cm->AttachTo(bodyB);
  moduleA = MakeModule(bodyA, {});
  moduleB = MakeModule(cm, {});
  auto* beside = new Pivot;
  beside->SetName("script holder");
  beside->SetPos({0, 2, 0});
  beside->AttachAsLastChild(bodyA);
  a = MakeAnchor(moduleA, ANCHOR_FIXED, {0.5f, 0, 0});
  b = MakeAnchor(moduleB, ANCHOR_FIXED, {-0.5f, 0, 0});
  a->SetJointAnchor(b);
  // Welded modules go under cm, and so does bodyA's other child, which keeps its world position.
  EXPECT_EQ(moduleA->GetParent(), cm);
  EXPECT_EQ(beside->GetParent(), cm);
  ExpectWeldNear(beside->GetWorldPos(), {0, 2, 0});
  // The split gives the new body its own "CM".
  a->Detach();
  RigidBody* split = moduleA->GetRigidBody();
  ASSERT_NE(split, bodyB);
  ASSERT_NE(split->GetFirstChild(), nullptr);
  // The new body's CM is spelled in capitals, and the module sits directly under it.
  EXPECT_STREQ(split->GetFirstChild()->GetName(), "CM");
  EXPECT_EQ(moduleA->GetParent(), split->GetFirstChild());
  ExpectWeldNear(moduleA->GetWorldPos(), {0, 0, 0});
  split->Destroy();
}

TEST_F(WeldTest, AJointToTheSourceFollowsTheWeld) {
  MakeTwo();
  RigidBody* bodyC = MakeBody({0, 3, 0});
  Module* moduleC = MakeModule(bodyC, {});
  Anchor* ball = MakeAnchor(moduleA, ANCHOR_BALL, {0, 1, 0});
  Anchor* cBall = MakeAnchor(moduleC, ANCHOR_BALL, {0, -1, 0});
  ball->SetJointAnchor(cBall);
  a->SetJointAnchor(b);
  Joint* joint = ball->GetJoint();
  // The ball joint that led to body A now joins body B and body C, in either order.
  EXPECT_TRUE((joint->GetBody1() == bodyB && joint->GetBody2() == bodyC) ||
              (joint->GetBody1() == bodyC && joint->GetBody2() == bodyB));
}

TEST_F(WeldTest, AHingeInsideOneWeldedBodyAddsNoRows) {
  MakeTwo();
  Anchor* hingeA = MakeAnchor(moduleA, ANCHOR_HINGE, {0, 1, 0});
  Anchor* hingeB = MakeAnchor(moduleB, ANCHOR_HINGE, {0, 1, 0});
  a->SetJointAnchor(b);
  hingeA->SetJointAnchor(hingeB);
  ASSERT_TRUE(hingeA->IsAttached());
  // Both hinge anchors are in one body after the weld, so the hinge is attached but has no bodies
  // and puts no joint node on body B.
  EXPECT_EQ(bodyB->GetFirstJointNode(), nullptr);
  EXPECT_EQ(hingeA->GetJoint()->GetBody1(), nullptr);
  // Unwelding gives the hinge its two bodies back.
  a->Detach();
  Joint* hinge = hingeA->GetJoint();
  EXPECT_NE(hinge->GetBody1(), nullptr);
  EXPECT_NE(hinge->GetBody2(), nullptr);
  EXPECT_NE(hinge->GetBody1(), hinge->GetBody2());
  // Destroys the body made by the split.
  moduleA->GetRigidBody()->Destroy();
}

class WorldStepTest : public ModuleFixture {};

TEST_F(WorldStepTest, MotorTargetIsReached) {
  PhysicsMaster* master = MakeMaster();
  // With no gravity and a static base, only the motor moves the arm.
  master->SetGravity(0.0f);
  RigidBody* base = MakeBody({0, 0, 0});
  base->SetState(BODY_STATIC);
  RigidBody* arm = MakeBody({1, 0, 0});
  Module* baseModule = MakeModule(base, {});
  Module* armModule = MakeModule(arm, {});
  Anchor* a = MakeAnchor(baseModule, ANCHOR_HINGE, {0.5f, 0, 0});
  Anchor* b = MakeAnchor(armModule, ANCHOR_HINGE, {-0.5f, 0, 0});
  a->SetMaxMotorForce(10.0f);
  a->SetJointAnchor(b);
  ASSERT_TRUE(a->IsAttached());
  a->SetMotorTarget(0.5f, 1.0f);
  EXPECT_FALSE(a->HasMotorReachedTarget());
  // Steps at most 400 times and stops as soon as the target is reported reached; the hinge
  // position must then be near 0.5 in magnitude.
  for (int i = 0; i < 400 && !a->HasMotorReachedTarget(); ++i) master->StepPhysics(master->GetTimeStep());
  EXPECT_TRUE(a->HasMotorReachedTarget());
  EXPECT_NEAR(std::fabs(a->GetJoint()->GetPosition()), 0.5f, 0.05f);
}

TEST_F(WorldStepTest, AWeldedStructureFallsAsOneBody) {
  PhysicsMaster* master = MakeMaster();
  RigidBody* bodies[3];
  Module* modules[3];
  for (int i = 0; i < 3; ++i) {
    bodies[i] = MakeBody({float(i), 0, 0});
    modules[i] = MakeModule(bodies[i], {}, float(i + 1));
    bodies[i]->ComputeMassProperties(true);
  }
  Anchor* a01 = MakeAnchor(modules[0], ANCHOR_FIXED, {0.5f, 0, 0});
  Anchor* a10 = MakeAnchor(modules[1], ANCHOR_FIXED, {-0.5f, 0, 0});
  Anchor* a12 = MakeAnchor(modules[1], ANCHOR_FIXED, {0.5f, 0, 0});
  Anchor* a21 = MakeAnchor(modules[2], ANCHOR_FIXED, {-0.5f, 0, 0});
  a01->SetJointAnchor(a10);
  a12->SetJointAnchor(a21);
  RigidBody* body = modules[0]->GetRigidBody();
  ASSERT_EQ(modules[1]->GetRigidBody(), body);
  ASSERT_EQ(modules[2]->GetRigidBody(), body);
  // Centre of mass of masses 1, 2, 3 at x 0, 1, 2.
  ExpectWeldNear(body->GetWorldPos(), {8.0f / 6.0f, 0, 0});
  float3 start = body->GetWorldPos();
  float dt = master->GetTimeStep();
  int steps = 50;
  for (int i = 0; i < steps; ++i) master->StepPhysics(dt);
  float t = dt * steps;
  float3 end = body->GetWorldPos();
  EXPECT_NEAR(end.x, start.x, 1e-4f);
  // Falling from rest, y drops by half g t squared within 5%, while x holds and the end modules
  // stay 2 apart.
  EXPECT_NEAR(end.y, -0.5f * master->GetGravity() * t * t, 0.05f * master->GetGravity() * t * t);
  ExpectWeldNear(modules[2]->GetWorldPos() - modules[0]->GetWorldPos(), {2, 0, 0}, 1e-4f);
}

}  // namespace
