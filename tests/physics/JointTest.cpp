// The joint framework: attaching and detaching, the bodies' joint lists, the
// world's joint list and the contact pool.
#include <gtest/gtest.h>

#include <vector>

#include "PhysicsFixture.h"
#include "common/LogRecorder.h"
#include "physics/joints/ContactJoint.h"

namespace {

// A joint of another kind than contact, with no rows.
class TestJoint : public Joint {
 public:
  void GetConstraintInfo(ConstraintInfo& info) override { info = {}; }
  void GetConstraintRows(const ConstraintRows&) override {}
  int GetJointType() const override { return JOINT_BALL; }
};

int ListLength(RigidBody* body) {
  int count = 0;
  for (JointNode* n = body->GetFirstJointNode(); n; n = n->next) ++count;
  return count;
}

}  // namespace

class JointTest : public PhysicsFixture {
 protected:
  void SetUp() override {
    PhysicsFixture::SetUp();
    master = MakeMaster();
    a = MakeBody();
    b = MakeBody();
  }
  PhysicsMaster* master = nullptr;
  RigidBody* a = nullptr;
  RigidBody* b = nullptr;
};

TEST_F(JointTest, ANewJointJoinsTheGlobalMaster) {
  auto* joint = new TestJoint;
  EXPECT_EQ(joint->GetMaster(), master);
  EXPECT_EQ(master->GetFirstJoint(), joint);
  EXPECT_EQ(master->GetJointCount(), 1);
  EXPECT_TRUE(joint->IsEnabled());
  delete joint;
  EXPECT_EQ(master->GetJointCount(), 0);
  EXPECT_EQ(master->GetFirstJoint(), nullptr);
}

// Each body's list names the joint and the body at its other end.
TEST_F(JointTest, AttachLinksBothBodiesAndDetachUnlinks) {
  TestJoint joint;
  joint.Attach(a, b);
  EXPECT_FALSE(joint.IsFlipped());
  EXPECT_EQ(joint.GetBody1(), a);
  EXPECT_EQ(joint.GetBody2(), b);
  ASSERT_NE(a->GetFirstJointNode(), nullptr);
  EXPECT_EQ(a->GetFirstJointNode()->body, b);
  EXPECT_EQ(b->GetFirstJointNode()->body, a);
  EXPECT_EQ(a->GetFirstJointNode()->joint, &joint);
  joint.Detach();
  EXPECT_EQ(ListLength(a), 0);
  EXPECT_EQ(ListLength(b), 0);
  EXPECT_EQ(joint.GetBody1(), nullptr);
}

// A static or missing first body swaps the bodies, so body 1 is dynamic
// whenever either body is.
TEST_F(JointTest, AStaticOrMissingFirstBodyFlips) {
  a->SetState(BODY_STATIC);
  TestJoint joint;
  joint.Attach(a, b);
  EXPECT_TRUE(joint.IsFlipped());
  EXPECT_EQ(joint.GetBody1(), b);
  EXPECT_EQ(joint.GetBody2(), a);

  TestJoint toWorld;
  toWorld.Attach(nullptr, b);
  EXPECT_TRUE(toWorld.IsFlipped());
  EXPECT_EQ(toWorld.GetBody1(), b);
  EXPECT_EQ(toWorld.GetBody2(), nullptr);
  EXPECT_EQ(ListLength(b), 2);
  toWorld.Detach();
  EXPECT_EQ(ListLength(b), 1);
  EXPECT_EQ(b->GetFirstJointNode()->joint, &joint);
}

// Attaching again, or adding an attached joint to a world again, never leaves
// a record in a list twice.
TEST_F(JointTest, AttachingAgainKeepsTheListsWhole) {
  TestJoint joint;
  joint.Attach(a, b);
  joint.Attach(a, b);
  EXPECT_EQ(ListLength(a), 1);
  EXPECT_EQ(ListLength(b), 1);
  joint.AddToWorld(master);
  EXPECT_EQ(ListLength(a), 0);
  EXPECT_EQ(master->GetJointCount(), 1);
}

TEST_F(JointTest, AreConnectedExcludingLooksPastTheGivenKind) {
  ContactJoint* contact = TakeContactJoint(master);
  contact->Attach(a, b);
  EXPECT_FALSE(AreConnectedExcluding(a, b, JOINT_CONTACT));
  EXPECT_TRUE(AreConnectedExcluding(a, b, JOINT_HINGE));
  TestJoint ball;
  ball.Attach(b, a);
  EXPECT_TRUE(AreConnectedExcluding(a, b, JOINT_CONTACT));
  EXPECT_TRUE(AreConnectedExcluding(b, a, JOINT_CONTACT));
  EXPECT_FALSE(AreConnectedExcluding(a, nullptr, JOINT_CONTACT));
  EXPECT_FALSE(AreConnectedExcluding(nullptr, b, JOINT_CONTACT));
}

TEST_F(JointTest, CreateJointRefusesContactRequests) {
  for (int request : {5, 6, 0, -1, 9}) EXPECT_EQ(CreateJoint(request), nullptr) << request;
}

TEST_F(JointTest, AddToWorldClearsTheStepState) {
  TestJoint joint;
  joint.GetLambda()[0] = 4.0f;
  joint.SetTag(7);
  float3 feedback[4];
  joint.SetFeedback(feedback);
  PhysicsMaster* other = MakeMaster();
  joint.AddToWorld(other);
  EXPECT_EQ(joint.GetMaster(), other);
  EXPECT_EQ(master->GetJointCount(), 0);
  EXPECT_EQ(other->GetJointCount(), 1);
  EXPECT_EQ(joint.GetLambda()[0], 0.0f);
  EXPECT_EQ(joint.GetTag(), 0);
  EXPECT_EQ(joint.GetFeedback(), nullptr);
}

TEST_F(JointTest, WithoutAGlobalMasterAJointBelongsToNoWorld) {
  master->Destroy();
  made.erase(made.begin());
  LogRecorder log;
  TestJoint joint;
  EXPECT_EQ(joint.GetMaster(), nullptr);
  EXPECT_TRUE(log.Contains("no physics master"));
}

// The pool: taken in order into a world, grown past its first 256 up to the
// limit (then none, logged once), cleared back to none with its size kept.
TEST_F(JointTest, ThePoolHandsOutItsJointsAndTakesThemBack) {
  LogRecorder log;
  ContactJoint* first = TakeContactJoint(master);
  first->Attach(a, b);
  EXPECT_EQ(first, GetPooledContact(0));
  EXPECT_EQ(master->GetJointCount(), 1);
  EXPECT_EQ(GetContactPoolSize(), kContactPoolSize);
  for (int i = 1; i < kContactPoolLimit; ++i) ASSERT_NE(TakeContactJoint(master), nullptr);
  EXPECT_EQ(TakeContactJoint(master), nullptr);
  EXPECT_EQ(TakeContactJoint(master), nullptr);
  EXPECT_TRUE(log.Contains("more than 65536 contacts"));
  EXPECT_EQ(log.Lines().size(), 1u);
  EXPECT_EQ(GetContactPoolUsed(), kContactPoolLimit);
  EXPECT_EQ(GetContactPoolSize(), kContactPoolLimit);
  EXPECT_EQ(master->GetJointCount(), kContactPoolLimit);

  ClearContactPool();
  EXPECT_EQ(GetContactPoolUsed(), 0);
  EXPECT_EQ(master->GetJointCount(), 0);
  EXPECT_EQ(ListLength(a), 0);
  EXPECT_EQ(first->GetMaster(), nullptr);
  EXPECT_EQ(TakeContactJoint(master), first);
}

// The step's reuse of the pool (each joint cleared as it is handed out again,
// the rest at the end) leaves the world's and the bodies' lists, the count and
// the joints as clearing the pool first and then taking would.
TEST_F(JointTest, ReusingThePoolLeavesWhatAClearAndTheTakesLeave) {
  TestJoint kept;
  kept.Attach(a, b);
  float3 feedback[4];
  auto lastStep = [&] {
    RigidBody* ends[3][2] = {{a, b}, {a, nullptr}, {b, nullptr}};
    for (auto& end : ends) {
      ContactJoint* joint = TakeContactJoint(master);
      joint->Attach(end[0], end[1]);
      joint->SetContact({1, 2, 3}, {0, 1, 0}, 0.5f);
      joint->GetLambda()[0] = 7.0f;
      joint->SetFeedback(feedback);
    }
  };
  auto thisStep = [&] {
    TakeContactJoint(master)->Attach(nullptr, b);
    TakeContactJoint(master)->Attach(a, b);
  };
  auto lists = [&] {
    std::vector<const void*> out;
    for (Joint* j = master->GetFirstJoint(); j; j = j->GetNextJoint()) out.push_back(j);
    for (RigidBody* body : {a, b}) {
      out.push_back(nullptr);
      for (JointNode* n = body->GetFirstJointNode(); n; n = n->next) out.push_back(n->joint), out.push_back(n->body);
    }
    return out;
  };
  lastStep();
  ClearContactPool();
  thisStep();
  const std::vector<const void*> cleared = lists();
  ClearContactPool();
  lastStep();
  BeginContactReuse();
  thisStep();
  EndContactReuse();
  EXPECT_EQ(lists(), cleared);
  EXPECT_EQ(master->GetJointCount(), 3);
  EXPECT_EQ(GetContactPoolUsed(), 2);
  for (int i = 0; i < 2; ++i) {
    ContactJoint* joint = GetPooledContact(i);
    EXPECT_EQ(joint->GetLambda()[0], 0.0f) << i;
    EXPECT_EQ(joint->GetFeedback(), nullptr) << i;
    EXPECT_EQ(joint->GetDepth(), 0.0f) << i;
  }
  EXPECT_TRUE(GetPooledContact(0)->IsFlipped());
  EXPECT_EQ(GetPooledContact(2)->GetMaster(), nullptr);
  EXPECT_EQ(GetPooledContact(2)->GetBody1(), nullptr);
}

// The pool serves every master: a second master dying leaves it to the
// first; the last master takes it with it.
TEST_F(JointTest, ThePoolOutlivesEveryMasterButTheLast) {
  PhysicsMaster* second = MakeMaster();
  EXPECT_EQ(GetGlobalPhysicsMaster(), master);
  TakeContactJoint(second);
  second->Destroy();
  made.pop_back();
  EXPECT_TRUE(HasContactPool());
  EXPECT_EQ(GetContactPoolUsed(), 0);
  EXPECT_NE(TakeContactJoint(master), nullptr);
  master->Destroy();
  made.erase(made.begin());
  EXPECT_FALSE(HasContactPool());
  EXPECT_EQ(GetGlobalPhysicsMaster(), nullptr);
  EXPECT_EQ(TakeContactJoint(nullptr), nullptr);
}
