// The world step against ODE's dWorldStep (double precision, gyroscopic term
// off, no damping, no auto-disable): the same bodies, the same parameters and
// each step's contacts - made from our bodies' geometry - handed to both.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "OdeTwinSupport.h"

class StepOdeTest : public OdeTwinTest {};

// The convention map, pinned: a tilted, moving body and its twin place a body
// point at the same world position with the same velocity.
TEST_F(StepOdeTest, ConventionMapAgreesOnPointsAndPointVelocities) {
  RigidBody* body = MakeDynamic({0.5f, -1.0f, 2.0f}, 2.0f, {0.3f, 0.5f, 0.7f});
  body->SetOrient(QuaternionFromEuler(0.4f, -0.9f, 0.3f));
  body->SetSpeed({0.3f, -0.2f, 0.1f});
  body->SetAngularSpeed({0.6f, -0.3f, 0.74f});
  dBodyID twin = Twin(body, 2.0f, {0.3f, 0.5f, 0.7f});
  for (float3 local : {float3(1, 0, 0), float3(0, 1, 0), float3(0.3f, -0.7f, 0.2f)}) {
    dVector3 p, v;
    dBodyGetRelPointPos(twin, local.x, local.y, local.z, p);
    dBodyGetRelPointVel(twin, local.x, local.y, local.z, v);
    float3 world = body->LocalToWorld(local);
    EXPECT_LT((world - F(p)).Length(), 1e-5f);
    EXPECT_LT((body->GetPointVelocity(world) - F(v)).Length(), 1e-5f);
  }
  EXPECT_LT((OdeConvention::AngularFromOde(dBodyGetAngularVel(twin)) - body->GetAngularSpeed()).Length(), 1e-7f);
}

// Free fall and a tilted, torque-free spinning body with unequal moments.
TEST_F(StepOdeTest, FreeFallAndTorqueFreeSpinMatchOde) {
  RigidBody* falling = MakeDynamic({0, 20, 0}, 1.0f, {0.2f, 0.2f, 0.2f});
  falling->SetSpeed({1, 2, -0.5f});
  RigidBody* spinning = MakeDynamic({3, 10, 0}, 2.0f, {0.3f, 0.6f, 0.9f});
  spinning->SetOrient(QuaternionFromEuler(0.3f, 0.5f, -0.2f));
  spinning->SetAngularSpeed({1.5f, -0.7f, 2.0f});
  Twin(falling, 1.0f, {0.2f, 0.2f, 0.2f});
  Twin(spinning, 2.0f, {0.3f, 0.6f, 0.9f});
  for (int step = 1; step <= 200; ++step) {
    BeginStep();
    StepBoth();
  }
  for (auto& [ours, theirs] : twins) {
    EXPECT_LT((ours->GetPos() - F(dBodyGetPosition(theirs))).Length(), 1e-4f * std::max(1.0f, ours->GetPos().Length()));
    EXPECT_LT((ours->GetSpeed() - F(dBodyGetLinearVel(theirs))).Length(), 1e-4f);
    EXPECT_LT((ours->GetAngularSpeed() - OdeConvention::AngularFromOde(dBodyGetAngularVel(theirs))).Length(), 1e-4f);
  }
  ExpectTwinsAgree(1.0f, 1e-4f, 200);
}

// A slightly tilted box dropped on the plane y = 0, and a stack of three,
// over 200 steps; the contact force on each body in the first contact step
// against ODE's joint feedback.
TEST_F(StepOdeTest, DroppedBoxAndStackMatchOde) {
  SurfaceParams s;
  s.mode = CONTACT_SOFT_ERP | CONTACT_SOFT_CFM | CONTACT_APPROX1_1 | CONTACT_APPROX1_2;
  s.mu = 0.6f;
  s.soft_erp = 0.2f;
  s.soft_cfm = 1e-4f;
  s.depthOffset = master->GetContactMinDepth();

  const float half = 0.5f, moment = 1.0f / 6.0f;
  std::vector<RigidBody*> boxes;
  boxes.push_back(MakeBox({0, 0.8f, 0}, half, 1.0f));
  boxes[0]->SetOrient(QuaternionFromEuler(0.05f, 0.0f, 0.03f));
  // The stack starts with gaps: an exactly resting stack on the first step
  // makes ODE's solver meet a zero pivot step, which it gives up on.
  for (int i = 1; i < 3; ++i) boxes.push_back(MakeBox({4, 0.52f + 1.04f * (i - 1), 0}, half, 1.0f));
  for (RigidBody* box : boxes) Twin(box, 1.0f, {moment, moment, moment});

  std::vector<bool> forceCompared(boxes.size(), false);
  for (int step = 1; step <= 200; ++step) {
    BeginStep();
    AddPlaneContacts(boxes[0], half, {0, 1, 0}, 0.0f, s);
    AddPlaneContacts(boxes[1], half, {0, 1, 0}, 0.0f, s);
    AddBoxOnBoxContacts(boxes[2], boxes[1], half, s);
    const int used = GetContactPoolUsed();
    std::vector<float3> feedbackOurs(4 * size_t(used));
    for (int i = 0; i < used; ++i) GetPooledContact(i)->SetFeedback(&feedbackOurs[4 * size_t(i)]);
    std::vector<dJointFeedback> feedbackOde;
    HandContactsToOde(&feedbackOde);
    StepBoth();
    // The summed contact force on each body in its first contact step. Ours
    // records Jᵀλ, the negative of the force on the body.
    for (size_t b = 0; b < boxes.size(); ++b) {
      if (forceCompared[b]) continue;
      float3 ours, theirs;
      bool touched = false;
      for (int i = 0; i < used; ++i) {
        ContactJoint* joint = GetPooledContact(i);
        if (joint->GetBody1() == boxes[b]) {
          ours -= feedbackOurs[4 * size_t(i)];
          theirs += F(feedbackOde[i].f1);
          touched = true;
        } else if (joint->GetBody2() == boxes[b]) {
          ours -= feedbackOurs[4 * size_t(i) + 2];
          theirs += F(feedbackOde[i].f2);
          touched = true;
        }
      }
      if (!touched || theirs.Length() == 0.0f) continue;
      EXPECT_LT((ours - theirs).Length(), 1e-3f * theirs.Length()) << "box " << b << " step " << step;
      forceCompared[b] = true;
    }
    ExpectTwinsAgree(1e-3f, 1e-3f, step);
    if (HasFailure()) break;
  }
  for (size_t b = 0; b < boxes.size(); ++b) EXPECT_TRUE(forceCompared[b]) << b;
}
