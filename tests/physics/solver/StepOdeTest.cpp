// The world step against ODE's dWorldStep (double precision, gyroscopic term
// off, no damping, no auto-disable): the same bodies, the same parameters and
// each step's contacts - made from our bodies' geometry - handed to both.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "OdeTwinSupport.h"

class StepOdeTest : public OdeTwinTest {};

// The convention map, pinned: a tilted, moving body and its twin place a body
// point at the same world position with the same velocity, and the same
// torque turns both alike.
TEST_F(StepOdeTest, ConventionMapAgreesOnPointsVelocitiesAndTorque) {
  RigidBody* body = MakeDynamic({0.5f, -1.0f, 2.0f}, 2.0f, {0.3f, 0.5f, 0.7f});
  body->SetOrient(QuaternionFromEuler(0.4f, -0.9f, 0.3f));
  body->SetSpeed({0.3f, -0.2f, 0.1f});
  body->SetAngularSpeed({0.6f, -0.3f, 0.74f});
  dBodyID twin = ode->Twin(body);
  for (float3 local : {float3(1, 0, 0), float3(0, 1, 0), float3(0.3f, -0.7f, 0.2f)}) {
    dVector3 p, v;
    dBodyGetRelPointPos(twin, local.x, local.y, local.z, p);
    dBodyGetRelPointVel(twin, local.x, local.y, local.z, v);
    float3 world = body->LocalToWorld(local);
    EXPECT_LT((world - OdeConvention::Vector(p)).Length(), 1e-5f);
    EXPECT_LT((body->GetPointVelocity(world) - OdeConvention::Vector(v)).Length(), 1e-5f);
  }
  EXPECT_LT((OdeConvention::AngularFromOde(dBodyGetAngularVel(twin)) - body->GetAngularSpeed()).Length(), 1e-7f);
  quaternion back = OdeConvention::QuaternionFromOde(dBodyGetQuaternion(twin));
  EXPECT_LT(AngleBetween(back, body->GetOrient()), 1e-3f);

  const float3 torque(3.0f, -1.0f, 2.0f);
  body->ApplyTorque(torque);
  dVector3 t;
  OdeConvention::AngularToOde(torque, t);
  dBodyAddTorque(twin, t[0], t[1], t[2]);
  StepBoth();
  EXPECT_LT((OdeConvention::AngularFromOde(dBodyGetAngularVel(twin)) - body->GetAngularSpeed()).Length(), 1e-5f);
  EXPECT_LT(ode->LargestAngleError(), 1e-5f);
}

// Free fall and a tilted, torque-free spinning body with unequal moments.
TEST_F(StepOdeTest, FreeFallAndTorqueFreeSpinMatchOde) {
  RigidBody* falling = MakeDynamic({0, 20, 0}, 1.0f, {0.2f, 0.2f, 0.2f});
  falling->SetSpeed({1, 2, -0.5f});
  RigidBody* spinning = MakeDynamic({3, 10, 0}, 2.0f, {0.3f, 0.6f, 0.9f});
  spinning->SetOrient(QuaternionFromEuler(0.3f, 0.5f, -0.2f));
  spinning->SetAngularSpeed({1.5f, -0.7f, 2.0f});
  ode->Twin(falling);
  ode->Twin(spinning);
  for (int step = 1; step <= 200; ++step) {
    BeginStep();
    StepBoth();
  }
  for (auto& [ours, theirs] : ode->Twins()) {
    EXPECT_LT((ours->GetPos() - OdeConvention::Vector(dBodyGetPosition(theirs))).Length(),
              1e-4f * std::max(1.0f, ours->GetPos().Length()));
    EXPECT_LT((ours->GetSpeed() - OdeConvention::Vector(dBodyGetLinearVel(theirs))).Length(), 1e-4f);
    EXPECT_LT((ours->GetAngularSpeed() - OdeConvention::AngularFromOde(dBodyGetAngularVel(theirs))).Length(), 1e-4f);
  }
  EXPECT_LT(ode->LargestAngleError(), 1e-4f);
}

// The step alone on hand-made contacts: a slightly tilted box dropped on the
// plane y = 0 and a stack of three, over 200 steps; the contact force on each
// body in the first contact step against ODE's joint feedback. (The whole
// chain, with the collision pass's contacts, is compared in PhysicsChainOdeTest.)
TEST_F(StepOdeTest, HandMadeContactsMatchOde) {
  SurfaceParams s;
  s.mode = CONTACT_SOFT_ERP | CONTACT_SOFT_CFM | CONTACT_APPROX1_1 | CONTACT_APPROX1_2;
  s.mu = 0.6f;
  s.soft_erp = 0.2f;
  s.soft_cfm = 1e-4f;
  s.depthOffset = master->GetContactMinDepth();

  const float half = 0.5f;
  std::vector<RigidBody*> boxes;
  boxes.push_back(MakeBox({0, 0.8f, 0}, half, 1.0f));
  boxes[0]->SetOrient(QuaternionFromEuler(0.05f, 0.0f, 0.03f));
  // The stack starts with gaps: an exactly resting stack on the first step
  // makes ODE's solver meet a zero pivot step, which it gives up on.
  for (int i = 1; i < 3; ++i) boxes.push_back(MakeBox({4, 0.52f + 1.04f * (i - 1), 0}, half, 1.0f));
  for (RigidBody* box : boxes) ode->Twin(box);

  std::vector<bool> forceCompared(boxes.size(), false);
  std::vector<float3> feedbackOurs;
  std::vector<dJointFeedback> feedbackOde;
  for (int step = 1; step <= 200; ++step) {
    BeginStep();
    AddPlaneContacts(boxes[0], half, {0, 1, 0}, 0.0f, s);
    AddPlaneContacts(boxes[1], half, {0, 1, 0}, 0.0f, s);
    AddBoxOnBoxContacts(boxes[2], boxes[1], half, s);
    ode->HandOverContacts(&feedbackOde, &feedbackOurs);
    StepBoth();
    ode->ExpectStepAgrees(step, boxes, forceCompared, feedbackOurs, feedbackOde);
    if (HasFailure()) break;
  }
  for (size_t b = 0; b < boxes.size(); ++b) EXPECT_TRUE(forceCompared[b]) << b;
}
