// The iterative island step: warm starting, friction bounds, the shuffle and
// its seed, speeds held in a transform parent's frame, feedback, faults and
// repeatability (the pyramid's through the whole chain in PhysicsChainTest).
#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "../joints/JointTestSupport.h"
#include "SolverTestSupport.h"
#include "physics/PhysicsSubsystem.h"
#include "physics/joints/BallJoint.h"
#include "physics/joints/SliderJoint.h"
#include "physics/solver/StepIslandIterative.h"

namespace {

// A joint with the row counts it is given and rows that hold nothing.
class CountJoint : public Joint {
 public:
  CountJoint(int m, int nub) : m(m), nub(nub) {}
  void GetConstraintInfo(ConstraintInfo& info) override { info = {m, nub}; }
  void GetConstraintRows(const ConstraintRows&) override {}
  int GetJointType() const override { return JOINT_BALL; }
  int m, nub;
};

uint32 Advance(uint32 seed, int draws) {
  for (int i = 0; i < draws; ++i) seed = seed * 1664525u + 1013904223u;
  return seed;
}

}  // namespace

class StepIterativeTest : public JointFixture {
 protected:
  void SetUp() override {
    JointFixture::SetUp();
    master->SetMethod(PHYSICS_ITERATIVE);
    master->SetIterations(20);
  }
  void Step() { StepWorld(master, master->GetTimeStep()); }
};

// The row forces are kept in the joint; the next step starts from 0.9 times
// them, and with no sweeps that is all it applies.
TEST_F(StepIterativeTest, WarmStartIsLastStepsForcesDamped) {
  RigidBody* body = MakeBox({0, -1, 0}, 0.1f, 1.0f);
  auto* joint = Join<BallJoint>(body, nullptr, AnchorAt(body, {0, 0, 0}), AnchorAt(nullptr, {0, 0, 0}));
  for (int i = 0; i < 5; ++i) Step();
  const float held = joint->GetLambda()[1];
  EXPECT_NEAR(held, -master->GetGravity() * 1.0f, 0.05f * master->GetGravity());
  const float3 before = body->GetSpeed();
  master->SetIterations(0);
  Step();
  EXPECT_EQ(joint->GetLambda()[1], held * 0.9f);
  // Gravity less 0.9 of the hold: the body sinks by a tenth of g h.
  EXPECT_NEAR(body->GetSpeed().y - before.y, -0.1f * master->GetGravity() * master->GetTimeStep(), 1e-3f);
}

// Friction rows get ±mu times their contact's normal force at every visit.
TEST_F(StepIterativeTest, FrictionRowsAreBoundedByTheirNormalForce) {
  SurfaceParams s;
  s.mode = CONTACT_APPROX1_1 | CONTACT_APPROX1_2;
  s.mu = 0.5f;
  RigidBody* box = MakeBox({0, 0.499f, 0}, 0.5f, 1.0f);
  box->SetSpeed({2, 0, 0});
  std::vector<float3> feedback;
  for (int step = 0; step < 10; ++step) {
    ClearContactPool();
    const int n = AddPlaneContacts(box, 0.5f, {0, 1, 0}, 0.0f, s);
    feedback.assign(4 * size_t(n), float3());
    for (int i = 0; i < n; ++i) GetPooledContact(i)->SetFeedback(&feedback[4 * size_t(i)]);
    Step();
    float3 t1, t2;
    SolverPlaneSpace({0, 1, 0}, t1, t2);
    for (int i = 0; i < n; ++i) {
      const float3 f = feedback[4 * size_t(i)];
      const float normal = -f.y;  // row 0's Jacobian is -n
      EXPECT_GE(normal, 0.0f);
      // Bounded by the normal force as it stood at the row's last visit.
      EXPECT_LE(std::fabs(f.Dot(t1)), 0.5f * normal * 1.01f + 1e-6f) << step;
      EXPECT_LE(std::fabs(f.Dot(t2)), 0.5f * normal * 1.01f + 1e-6f) << step;
    }
  }
  // Sliding friction takes mu g h off the speed each step.
  EXPECT_NEAR(box->GetSpeed().x, 2.0f - 10 * 0.5f * master->GetGravity() * master->GetTimeStep(), 0.05f);
}

// The order is reshuffled before sweeps 0, 8, 16, ...: m - 1 draws each time;
// one row is never shuffled.
TEST_F(StepIterativeTest, ShuffleDrawsBeforeEveryEighthSweep) {
  RigidBody* body = MakeBox({0, -1, 0}, 0.1f, 1.0f);
  auto* joint = Join<BallJoint>(body, nullptr, AnchorAt(body, {0, 0, 0}), AnchorAt(nullptr, {0, 0, 0}));
  SetIterativeSeed(77);
  Step();
  EXPECT_EQ(GetIterativeSeed(), Advance(77, 3 * 2));  // sweeps 0, 8 and 16, two draws each
  master->SetIterations(8);
  Step();
  EXPECT_EQ(GetIterativeSeed(), Advance(77, 3 * 2 + 2));

  joint->SetEnabled(false);
  CountJoint one(1, 1);
  one.Attach(body, nullptr);
  Step();
  EXPECT_EQ(GetIterativeSeed(), Advance(77, 3 * 2 + 2));
  EXPECT_EQ(RandomIndex(1), 0);
}

// The seed starts over with a new global master and at the global reset.
TEST_F(StepIterativeTest, SeedRestartsWithANewGlobalMasterAndAtReset) {
  SetIterativeSeed(5);
  PhysicsMaster* second = MakeMaster();
  EXPECT_EQ(GetIterativeSeed(), 5u);  // not the global master
  master->Destroy();
  made.erase(std::find(made.begin(), made.end(), master));
  master = nullptr;
  PhysicsMaster* third = MakeMaster();
  EXPECT_EQ(GetGlobalPhysicsMaster(), third);
  EXPECT_EQ(GetIterativeSeed(), 0u);
  (void)second;
  SetIterativeSeed(9);
  ResetPhysicsGlobals();
  EXPECT_EQ(GetIterativeSeed(), 0u);
}

// A body under a turned parent keeps its speeds in the parent's frame; the
// step reads and changes them as world speeds turned through the parent, as
// the dense step does. A slider along world X stops the body's sideways drift.
TEST_F(StepIterativeTest, SpeedsInATurnedParentsFrameAreTurnedToWorld) {
  master->SetGravity(0.0f);
  for (int method : {PHYSICS_LCP, PHYSICS_ITERATIVE}) {
    master->SetMethod(method);
    Pivot* parent = Keep(new Pivot);
    parent->SetOrient(QuaternionFromEuler(0.0f, 0.0f, 1.5707964f));
    RigidBody* body = MakeBox({}, 0.5f, 1.0f);
    body->AttachAsLastChild(parent);
    body->SetWorldPos({0, 2, 0});
    // Local (1, 0, 0) is a world direction across the rail.
    body->SetSpeed({1, 0, 0});
    quaternion alongX;
    alongX.FromDirection({1, 0, 0});
    Join<SliderJoint>(body, nullptr, AnchorAt(body, {0, 2, 0}, alongX), AnchorAt(nullptr, {0, 2, 0}, alongX));
    const float3 across = parent->LocalDirToWorld({1, 0, 0});
    ASSERT_LT(std::fabs(across.x), 1e-6f);
    Step();
    const float3 world = parent->LocalDirToWorld(body->GetSpeed());
    EXPECT_LT(world.Length(), 1e-3f) << method;
    body->SetMaster(nullptr);
  }
}

// Each joint reports its own share, Σ λ Jᵀ over its rows, as the dense step
// does: in a hanging two-link chain the upper joint carries both links, the
// lower one only the lower link.
TEST_F(StepIterativeTest, FeedbackIsEachJointsOwnShareAsInTheDenseStep) {
  std::vector<float3> results[2];
  for (int pass = 0; pass < 2; ++pass) {
    master->SetMethod(pass ? PHYSICS_ITERATIVE : PHYSICS_LCP);
    master->SetIterations(200);
    RigidBody* upper = MakeBox({10.0f * pass, -0.5f, 0}, 0.1f, 1.0f);
    RigidBody* lower = MakeBox({10.0f * pass, -1.5f, 0}, 0.1f, 2.0f);
    std::vector<float3> fb(8);
    Join<BallJoint>(upper, nullptr, AnchorAt(upper, {10.0f * pass, 0, 0}), AnchorAt(nullptr, {10.0f * pass, 0, 0}))
        ->SetFeedback(&fb[0]);
    Join<BallJoint>(lower, upper, AnchorAt(lower, {10.0f * pass, -1, 0}), AnchorAt(upper, {10.0f * pass, -1, 0}))
        ->SetFeedback(&fb[4]);
    Step();
    results[pass] = fb;
    upper->SetMaster(nullptr);
    lower->SetMaster(nullptr);
  }
  const float g = master->GetGravity();
  // Jᵀλ of the world joint on the upper link: minus the weight of both (less
  // what the joints' softness lets sag in the first step).
  EXPECT_NEAR(results[0][0].y, -3.0f * g, 2e-2f * g);
  EXPECT_NEAR(results[0][4].y, -2.0f * g, 2e-2f * g);
  for (size_t i = 0; i < 8; ++i)
    EXPECT_LT((results[1][i] - results[0][i]).Length(), 1e-2f * g) << i;
}

// Joints that report impossible row counts, more than six rows included,
// are dropped and reported, and the step goes on.
TEST_F(StepIterativeTest, ImpossibleRowCountsAreDroppedAndReported) {
  SolverMessageRecorder recorder;
  RigidBody* body = MakeBox({0, 5, 0}, 0.5f, 1.0f);
  for (auto [m, nub] : {std::pair{7, 7}, std::pair{3, 4}, std::pair{2, -1}}) {
    CountJoint joint(m, nub);
    joint.Attach(body, nullptr);
    recorder.Clear();
    body->SetSpeed({});
    Step();
    ASSERT_EQ(recorder.Messages().size(), 1u) << m << " " << nub;
    EXPECT_NE(recorder.Messages()[0].format.find("info[i].m >= 0 && info[i].m <= 6"), std::string::npos);
    EXPECT_LT(body->GetSpeed().y, 0.0f);  // falls: the joint took no part
  }
}

// A joint to a kinematic body pushes only its dynamic body.
TEST_F(StepIterativeTest, ARowWithAKinematicBody2PushesOnlyBody1) {
  RigidBody* platform = MakeBox({0, 0, 0}, 0.5f, 1.0f);
  platform->SetState(BODY_KINEMATIC);
  platform->SetSpeed({0, 0, 1});
  RigidBody* hanging = MakeBox({0, -1, 0}, 0.1f, 1.0f);
  Pivot* anchor = AnchorAt(hanging, {0, 0, 0});
  Join<BallJoint>(hanging, platform, anchor, AnchorAt(platform, {0, 0, 0}));
  Step();
  EXPECT_EQ(platform->GetSpeed(), float3(0, 0, 1));
  // The anchor is carried along with the platform.
  EXPECT_NEAR(hanging->GetPointVelocity(anchor->GetWorldPos()).z, 1.0f, 0.02f);
}

// A ten-link chain stepped twice from the same start and seed ends bitwise
// alike.
TEST_F(StepIterativeTest, ChainRunsRepeatBitwise) {
  uint64_t hashes[2];
  for (uint64_t& hash : hashes) {
    SetIterativeSeed(0);
    std::vector<RigidBody*> links;
    RigidBody* previous = nullptr;
    for (int i = 0; i < 10; ++i) {
      const float3 joinedAt(0.3f * float(i), 20.0f, 0.01f * float(i));
      RigidBody* link = MakeBox({0.3f * float(i + 1), 20.0f, 0.01f * float(i)}, 0.1f, 1.0f);
      Join<BallJoint>(link, previous, AnchorAt(link, joinedAt), AnchorAt(previous, joinedAt));
      links.push_back(link);
      previous = link;
    }
    for (int step = 0; step < 100; ++step) Step();
    hash = StateHash();
    for (RigidBody* link : links) link->SetMaster(nullptr);
    for (Joint* joint : joints) delete joint;
    joints.clear();
  }
  EXPECT_EQ(hashes[0], hashes[1]);
}
