/*
 * Tests anchors: the request that JointRequestForAnchors gives for every pair of type values, the
 * marks a selected anchor draws on each Update, detaching by signal, ownership through the node
 * tree, the joint a pair makes when attached, refused attachments, and how the two anchors' limit,
 * motor, ERP and CFM settings combine on their shared joint. The drawing tests swap in
 * AnnotationRecorder as render services and read back what one Update asked for. The other tests
 * build a pair with MakePair, call SetJointAnchor on it, then check both sides.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ModuleFixture.h"
#include "common/LogRecorder.h"
#include "core/ClassType.h"
#include "core/Signal.h"
#include "scene/SceneGlobals.h"
#include "physics/joints/BallJoint.h"
#include "physics/joints/FixedJoint.h"
#include "physics/joints/HingeJoint.h"
#include "physics/joints/JointLimitMotor.h"
#include "physics/joints/SliderJoint.h"

namespace {

// The expected request, written as the rule table reads.
int ExpectedRequest(int a, int b) {
  // either tells whether a or b equals t, so each rule below ignores the order of the pair.
  auto either = [&](int t) { return a == t || b == t; };
  // The checks run in precedence order and the first match returns: a zero on either side beats
  // every other value, so (0, 1) gives 0 although 1 is also present.
  if (a == 0 || b == 0) return 0;
  if (either(1)) return 1;
  // Example: (7, 6) stops here with 8 because 7 is tested before 6, while (3, 6) reaches the next
  // line and gives 7, not 2.
  if (either(7)) return 8;
  if (either(6)) return 7;
  if (either(3)) return 2;
  // Only the pair (2, 2) gives 4; (2, 5) falls through every rule and gets the default 3.
  if (a == 2 && b == 2) return 4;
  return 3;
}

// Type values 0 to 7 on each side make the 64 pairs, and the streamed a,b names any failing pair.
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

// The annotations a frame asks for, in order.
struct Annotation {
  char kind;  // 'c' circle, 'l' line, 'b' wire box
  // a and b are reused by kind: the centre for a circle, from and to for a line, centre and size
  // for a box.
  float3 a, b;
  float size;
  quaternion orient;
  uint32 colour;
};
// Render services that record each annotation call in order instead of drawing it, so a test can
// compare one frame's requests.
class AnnotationRecorder : public FakeRenderServices {
 public:
  std::vector<Annotation> seen;
  void DrawAnnotationCircle(const float3& centre, float radius, uint32 colour) override {
    seen.push_back({'c', centre, {}, radius, {}, colour});
  }
  void AddAnnotationLine(const float3& from, const float3& to, uint32 colour, float seconds) override {
    // Every line must be a one-frame annotation, so any other duration fails the test here.
    EXPECT_EQ(seconds, 0.0f);
    seen.push_back({'l', from, to, 0.0f, {}, colour});
  }
  void DrawAnnotationWireBox(const float3& centre, const float3& size, const quaternion& orient,
                             uint32 colour) override {
    seen.push_back({'b', centre, size, 0.0f, orient, colour});
  }
};

void ExpectNear(const float3& actual, const float3& expected, const char* what) {
  // Compares by Euclidean distance, so the 1e-5 bound covers all three axes together, and the
  // message prints both points.
  EXPECT_LT((actual - expected).Length(), 1e-5f) << what << ": (" << actual.x << ", " << actual.y << ", " << actual.z
                                                << ") expected (" << expected.x << ", " << expected.y << ", "
                                                << expected.z << ")";
}

class AnchorDrawingTest : public AnchorTest {
 protected:
  void SetUp() override {
    AnchorTest::SetUp();
    // Replaces the fixture's plain fake so that every draw call lands in recorder.
    SetRenderServices(&recorder);
  }
  void TearDown() override {
    // GamePlaying is global and one test switches it on, so it is reset before the base teardown
    // to keep later tests in editor mode.
    GamePlaying = false;
    AnchorTest::TearDown();
  }
  // An anchor on a moved and turned module, so that marks in its frame show.
  Anchor* MakePlaced(int type) {
    // The body is moved and turned about a slanted axis, the module is offset, and the anchor has
    // its own turn about z, so a mark drawn in the wrong frame lands visibly away from the
    // expected spot.
    MakeMaster();
    RigidBody* body = MakeBody({1.0f, 2.0f, 3.0f});
    quaternion turn;
    turn.FromAxisAngle(0.7f, float3{0.3f, 1.0f, 0.2f}.GetNormalized());
    body->SetOrient(turn);
    Module* module = MakeModule(body, {0.2f, 0.0f, 0.0f});
    quaternion own;
    own.FromAxisAngle(0.4f, float3{0, 0, 1});
    return MakeAnchor(module, type, {0.0f, 0.3f, 0.0f}, own);
  }
  // Clears earlier calls, runs one Update of 0.02 s, and returns a copy of just that frame's
  // requests.
  std::vector<Annotation> Frame(Anchor* anchor) {
    recorder.seen.clear();
    anchor->Update(0.02f, 0);
    return recorder.seen;
  }

  AnnotationRecorder recorder;
};

TEST_F(AnchorDrawingTest, OnlyASelectedAnchorDrawsAndTheClassUpdatesInTheEditor) {
  // The class flag lets Update, and so the drawing, run outside play.
  EXPECT_NE(Anchor::ClassRecord->GetFlags() & CLASS_UPDATE_IN_EDITOR, 0u);
  Anchor* anchor = MakePlaced(ANCHOR_BALL);
  EXPECT_TRUE(Frame(anchor).empty());
  anchor->SetFlag(NODE_SELECTED, true);
  std::vector<Annotation> seen = Frame(anchor);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].kind, 'c');
  // A ball's mark is one circle of radius 0.05 at the anchor's world position.
  ExpectNear(seen[0].a, anchor->GetWorldPos(), "centre");
  EXPECT_EQ(seen[0].size, 0.05f);
  EXPECT_EQ(seen[0].colour, 0xFFFFFF00u);
  // Types without a mark draw nothing.
  for (int type : {ANCHOR_UNDETERMINED, ANCHOR_FIXED, ANCHOR_NOSTRUCT, ANCHOR_HINGE2, ANCHOR_HINGE}) {
    // The same anchor is retyped in place, so only its type changes between frames.
    anchor->SetType(type);
    EXPECT_TRUE(Frame(anchor).empty()) << type;
  }
}

TEST_F(AnchorDrawingTest, AxisMarksLieInTheAnchorsFrameForZeroAndEachSetLimit) {
  // Expected points are compared after WorldToLocal, so the placement's turns cancel and the
  // numbers can be written in the anchor's own frame.
  Anchor* anchor = MakePlaced(ANCHOR_AXIS);
  anchor->SetFlag(NODE_SELECTED, true);
  // No limits: the zero mark alone.
  std::vector<Annotation> seen = Frame(anchor);
  ASSERT_EQ(seen.size(), 1u);
  anchor->SetMinLimit(-90.0f);
  anchor->SetMaxLimit(30.0f);
  seen = Frame(anchor);
  // With both limits set there is one line more for each, in the order zero, min, max.
  ASSERT_EQ(seen.size(), 3u);
  const struct {
    float degrees;
    uint32 colour;
  } marks[] = {{0.0f, 0xFF00FF00u}, {-90.0f, 0xFFFF0000u}, {30.0f, 0xFFFF0000u}};
  for (size_t i = 0; i < 3; ++i) {
    // Each mark is a line parallel to local z from -0.05 to 0.05, at radius 0.05 in the xy plane
    // with y mirrored; for -90 degrees g is about -1.5708, so the line stands at local (0, 0.05).
    float g = marks[i].degrees * 0.017453292f;
    float3 local{0.05f * std::cos(g), -0.05f * std::sin(g), 0.0f};
    EXPECT_EQ(seen[i].kind, 'l');
    // The zero mark has one colour and both limit marks share another.
    EXPECT_EQ(seen[i].colour, marks[i].colour);
    ExpectNear(anchor->WorldToLocal(seen[i].a), local + float3{0, 0, -0.05f}, "from");
    ExpectNear(anchor->WorldToLocal(seen[i].b), local + float3{0, 0, 0.05f}, "to");
  }
}

TEST_F(AnchorDrawingTest, SliderDrawsItsBoxAndACrossPerMark) {
  Anchor* anchor = MakePlaced(ANCHOR_SLIDER);
  anchor->SetFlag(NODE_SELECTED, true);
  anchor->SetMaxLimit(10.0f);
  std::vector<Annotation> seen = Frame(anchor);
  // Only the max limit is set, so the frame holds the box, two crossed lines at zero and two at
  // the max: five in all.
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[0].kind, 'b');
  ExpectNear(seen[0].a, anchor->GetWorldPos(), "centre");
  // The box size is compared as given, not transformed.
  ExpectNear(seen[0].b, {0.05f, 0.05f, 0.2f}, "size");
  quaternion q = anchor->GetWorldOrient();
  // Compares orientations by the absolute quaternion dot, so q and -q both pass.
  EXPECT_NEAR(std::fabs(seen[0].orient.x * q.x + seen[0].orient.y * q.y + seen[0].orient.z * q.z +
                        seen[0].orient.w * q.w),
              1.0f, 1e-6f);
  EXPECT_EQ(seen[0].colour, 0xFFFFFF00u);
  // The cross for a limit sits at z = limit times the degree-to-radian factor, so 10 gives about
  // 0.1745.
  const float h = 10.0f * 0.017453292f;
  const float3 ends[4][2] = {{{0.05f, 0.05f, 0}, {-0.05f, -0.05f, 0}},
                             {{-0.05f, 0.05f, 0}, {0.05f, -0.05f, 0}},
                             {{0.05f, 0.05f, h}, {-0.05f, -0.05f, h}},
                             {{-0.05f, 0.05f, h}, {0.05f, -0.05f, h}}};
  for (size_t i = 0; i < 4; ++i) {
    // The first two lines carry the zero colour and the last two the limit colour.
    EXPECT_EQ(seen[i + 1].colour, i < 2 ? 0xFF00FF00u : 0xFFFF0000u);
    ExpectNear(anchor->WorldToLocal(seen[i + 1].a), ends[i][0], "from");
    ExpectNear(anchor->WorldToLocal(seen[i + 1].b), ends[i][1], "to");
  }
}

TEST_F(AnchorDrawingTest, FeedbackIsDrawnByTheFirstAnchorWhileAGamePlays) {
  MakePair(ANCHOR_BALL, ANCHOR_BALL);
  a->SetJointAnchor(b);
  // The feedback lines come only from the joint's anchor 1, which must be a here.
  ASSERT_EQ(a->GetJoint()->GetAnchor1(), a);
  float3* feedback = a->GetFeedback();
  // Four vectors are written straight into a's feedback buffer; entries 0 and 1 are expected to be
  // drawn at body A, and entries 2 and 3 at body B.
  feedback[0] = {1, 0, 0};
  feedback[1] = {0, 1, 0};
  feedback[2] = {0, 0, 2};
  feedback[3] = {0, -1, 0};
  a->SetFlag(NODE_SELECTED, true);
  b->SetFlag(NODE_SELECTED, true);
  // In the editor only the type's mark.
  EXPECT_EQ(Frame(a).size(), 1u);
  GamePlaying = true;
  std::vector<Annotation> seen = Frame(a);
  ASSERT_EQ(seen.size(), 5u);
  const float3 pa = bodyA->GetWorldPos(), pb = bodyB->GetWorldPos();
  // Each line runs from the body position against the stored vector, scaled by ten for entries 0
  // and 2 and by twenty for entries 1 and 3; entry 3, (0, -1, 0), ends at pb + (0, 20, 0).
  const float3 expected[4][2] = {{pa, pa - float3{10, 0, 0}},
                                 {pa, pa - float3{0, 20, 0}},
                                 {pb, pb - float3{0, 0, 20}},
                                 {pb, pb - float3{0, -20, 0}}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(seen[i].kind, 'l');
    EXPECT_EQ(seen[i].colour, i % 2 ? 0xFFFF0000u : 0xFF00FF00u);
    ExpectNear(seen[i].a, expected[i][0], "from");
    ExpectNear(seen[i].b, expected[i][1], "to");
  }
  // The type's circle comes after the four feedback lines.
  EXPECT_EQ(seen[4].kind, 'c');
  // The partner is anchor 2 of the joint: its mark only.
  EXPECT_EQ(Frame(b).size(), 1u);
}

TEST_F(AnchorTest, AnySignalOnTheDetachPinDetaches) {
  MakePair(ANCHOR_BALL, ANCHOR_BALL);
  ASSERT_EQ(a->GetNumInputs(), 1);
  EXPECT_STREQ(a->GetInputName(0), "detach");
  a->SetJointAnchor(b);
  ASSERT_TRUE(a->IsAttached());
  // The signal is addressed by id, so b needs a nonzero one.
  ASSERT_NE(b->GetId(), 0u);
  ObjectRef target;
  target.Set(b->GetId());
  // The signal goes to b with no sender, no data and a value of zero, yet both sides end up free
  // of each other.
  SendSignal(ObjectRef(), target, nullptr, 0.0f);
  EXPECT_FALSE(a->IsAttached());
  EXPECT_EQ(a->GetJointAnchor(), nullptr);
  EXPECT_EQ(b->GetJointAnchor(), nullptr);
}

TEST_F(AnchorTest, OwnershipFollowsTheTree) {
  MakePair(ANCHOR_BALL, ANCHOR_BALL);
  EXPECT_EQ(a->GetOwner(), moduleA);
  EXPECT_EQ(moduleA->GetRigidBody(), bodyA);
  ASSERT_EQ(moduleA->GetNumAnchors(), 1);
  // Anchor indices start at zero, so an index equal to the count is past the end and gives null.
  EXPECT_EQ(moduleA->GetAnchor(1), nullptr);  // index equal to the count
  a->Detach();
  // The plain call above undoes a joint pairing, of which there is none here; this call through
  // Node is the one after which a has no owner and the module counts no anchors.
  static_cast<Node*>(a)->Detach();
  EXPECT_EQ(a->GetOwner(), nullptr);
  EXPECT_EQ(moduleA->GetNumAnchors(), 0);
  a->AttachTo(moduleA);
  static_cast<Node*>(moduleA)->Detach();
  // A module outside any body has no rigid body.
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
    // Each case builds a fresh pair, and earlier pairs stay in made until teardown.
    MakePair(c.typeA, c.typeB);
    a->SetJointAnchor(b);
    ASSERT_TRUE(a->IsAttached());
    // Both anchors share one joint object, whose type depends on the pair of anchor types.
    EXPECT_EQ(a->GetJoint(), b->GetJoint());
    EXPECT_EQ(a->GetJoint()->GetJointType(), c.jointType);
    EXPECT_EQ(a->GetJointModule(), moduleB);
    EXPECT_EQ(b->GetJointAnchor(), a);
    // The joint writes its feedback into a's buffer, and body 1 is the body of the anchor that
    // called SetJointAnchor.
    EXPECT_EQ(a->GetJoint()->GetFeedback(), a->GetFeedback());
    EXPECT_EQ(a->GetJoint()->GetBody1(), bodyA);
    EXPECT_EQ(a->GetJoint()->GetBody2(), bodyB);
    // Detaching from either side clears both links and removes the joint from body A's joint list.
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
    // A module is not an anchor, so the call is refused with a warning.
    a->SetJointAnchor(moduleB);
    EXPECT_TRUE(log.Contains("Warning: SetJointAnchor was called with an invalid anchor"));
    a->SetJointAnchor(a);
    EXPECT_TRUE(log.Contains("Warning: Trying to attach anchor to itself"));
  }
  a->SetJointAnchor(b);
  {
    LogRecorder log;
    c->SetJointAnchor(a);
    // c cannot take a away: the call is refused and a stays with b.
    EXPECT_TRUE(log.Contains("Warning: Trying to attach to anchor which is already attached elsewhere."));
    EXPECT_EQ(a->GetJointAnchor(), b);
  }
  {
    LogRecorder log;
    // Attaching to an anchor of undetermined type does nothing and logs nothing.
    c->SetJointAnchor(none);
    EXPECT_FALSE(c->IsAttached());
    EXPECT_TRUE(log.Lines().empty());
  }
  // Passing null detaches, which clears the partner's link too.
  a->SetJointAnchor(nullptr);
  EXPECT_FALSE(b->IsAttached());
}

TEST_F(AnchorTest, NoMasterRefusesTheJoint) {
  MakePair(ANCHOR_BALL, ANCHOR_BALL);
  // MakePair made the master first, so it leads made; it is taken off the list so that teardown
  // does not destroy it a second time.
  made.front()->Destroy();  // the master
  made.erase(made.begin());
  LogRecorder log;
  a->SetJointAnchor(b);
  EXPECT_FALSE(a->IsAttached());
  EXPECT_EQ(a->GetJointAnchor(), nullptr);
  EXPECT_EQ(b->GetJointAnchor(), nullptr);
  // Without a master the pairing is refused on both sides and at least one line is logged.
  EXPECT_FALSE(log.Lines().empty());
}

TEST_F(AnchorTest, SettersReachTheLimitAndMotorBlock) {
  MakePair(ANCHOR_HINGE, ANCHOR_HINGE);
  // Limits and motor values set before attaching are applied when the joint is made.
  a->SetMinLimit(30.0f);
  b->SetMinLimit(10.0f);
  a->SetMotorSpeed(1.0f);
  a->SetMaxMotorForce(4.0f);
  a->SetJointAnchor(b);
  JointLimitMotor* block = a->GetJoint()->GetLimitMotor();
  ASSERT_NE(block, nullptr);
  // The low stop is the larger of the two minimums, in radians: max(30, 10) = 30 degrees, times
  // 0.0174533.
  EXPECT_FLOAT_EQ(block->lostop, 30.0f * 0.0174533f);
  EXPECT_FLOAT_EQ(block->fmax, 4.0f);
  b->SetMotorSpeed(2.0f);
  // Motor speeds add: 1 + 2 = 3.
  EXPECT_FLOAT_EQ(block->vel, 3.0f);
  // A partner's larger min keeps the stop.
  b->SetMinLimit(20.0f);
  // With b at 20, 30 is still the larger and the stop is unchanged; 40 then takes over.
  EXPECT_FLOAT_EQ(block->lostop, 30.0f * 0.0174533f);
  b->SetMinLimit(40.0f);
  EXPECT_FLOAT_EQ(block->lostop, 40.0f * 0.0174533f);
  a->SetMaxLimit(50.0f);
  // The high stop is the smaller of the two maximums: min(50, 60) = 50.
  EXPECT_FLOAT_EQ(block->histop, 50.0f * 0.0174533f);
  b->SetMaxLimit(60.0f);  // the partner's is below
  EXPECT_FLOAT_EQ(block->histop, 50.0f * 0.0174533f);
  // A max below the min drags the min down first.
  a->SetMaxLimit(-10.0f);
  // a's min was 30, so it becomes -10.
  EXPECT_FLOAT_EQ(a->GetMinLimit(), -10.0f);
  b->SetMaxMotorForce(2.0f);  // smaller than the partner's: kept
  // Max motor force is the larger of the two: max(4, 2) = 4, then max(4, 8) = 8.
  EXPECT_FLOAT_EQ(block->fmax, 4.0f);
  b->SetMaxMotorForce(8.0f);
  EXPECT_FLOAT_EQ(block->fmax, 8.0f);
}

TEST_F(AnchorTest, ErpAndCfmTakeTheLargerAndNegativeErpSwitchesOff) {
  MakePair(ANCHOR_BALL, ANCHOR_FIXED);
  a->SetErp(0.2f);
  a->SetJointAnchor(b);
  Joint* joint = a->GetJoint();
  // The joint's ERP is the larger of the two anchors' values and follows later changes on either
  // side; CFM is checked the same way.
  EXPECT_FLOAT_EQ(joint->GetErp(), 0.2f);
  b->SetErp(0.5f);
  EXPECT_FLOAT_EQ(joint->GetErp(), 0.5f);
  b->SetCfm(0.004f);
  EXPECT_FLOAT_EQ(joint->GetCfm(), 0.004f);
  a->SetErp(-1.0f);
  // A negative ERP on one anchor disables the joint, and a non-negative one enables it again.
  EXPECT_FALSE(joint->IsEnabled());
  a->SetErp(0.1f);
  EXPECT_TRUE(joint->IsEnabled());
}

TEST_F(AnchorTest, TypeChangeReplacesTheJointOrDetaches) {
  MakePair(ANCHOR_FIXED, ANCHOR_BALL);
  a->SetJointAnchor(b);
  EXPECT_EQ(a->GetJoint()->GetJointType(), JOINT_BALL);
  // Changing b's type while attached rebuilds the joint for the new pair of types.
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
  // Destroying b detaches the pair, takes b off its module's anchor list, and leaves no joint on
  // body A.
  b->Destroy();
  EXPECT_FALSE(a->IsAttached());
  EXPECT_EQ(moduleB->GetNumAnchors(), 0);
  EXPECT_EQ(bodyA->GetFirstJointNode(), nullptr);
}

}  // namespace
