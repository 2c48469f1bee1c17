// The shape-pair table and CollideVolumes with two test shapes, the contact
// buffer and its writers, the logical record, non-finite volumes, and
// IsCollidingWith's last results.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "CollisionFixture.h"
#include "collision/narrowphase/ShapePairTable.h"
#include "common/LogRecorder.h"
#include "common/NonFinite.h"
#include "core/ScriptFunction.h"
#include "scene/RayQuery.h"

namespace {


// What the last pair test was called with.
struct PairCall {
  // Each pair test sets these through TableRecord. SetUp restores these defaults, so `calls == 0`
  // shows that no pair test ran during the test.
  CollisionVolume* a = nullptr;
  CollisionVolume* b = nullptr;
  int n = -1;
  int calls = 0;
};
// This is shared by every pair test below and reset for each test, so it only ever holds the
// arguments of the latest call within one test.
PairCall g_tableCall;
// Only BallBlock reads this count; SetUp puts it back to 1.
int g_contactsToWrite = 1;

// Every pair test calls this first, so `a`, `b` and `n` record exactly what the table handed over,
// and `calls` counts the calls.
void TableRecord(CollisionVolume* a, CollisionVolume* b, int n) {
  g_tableCall.a = a;
  g_tableCall.b = b;
  g_tableCall.n = n;
  ++g_tableCall.calls;
}

// Overlapping balls: one contact, the mirrored deepest point of a, the normal
// from a's centre towards b's.
int BallBall(CollisionVolume* a, CollisionVolume* b, int n, ContactBuffer& out) {
  TableRecord(a, b, n);
  // The casts rely on this test being registered only for the sphere-sphere cell.
  float ra = static_cast<TestBall*>(a)->radius, rb = static_cast<TestBall*>(b)->radius;
  float3 ca = a->GetWorldPos(), cb = b->GetWorldPos();
  float3 d = cb - ca;
  float distance = d.Length();
  // Touching balls (distance equal to the radius sum) are not rejected and get a contact of depth
  // 0.
  if (distance > ra + rb) return 0;
  // Coincident centres would divide by zero, so the normal falls back to +x.
  float3 normal = distance > 0.0f ? d / distance : float3(1.0f, 0.0f, 0.0f);
  // For example, a at the origin and b at (1.5, 0, 0), both of radius 1: the distance is 1.5, the
  // normal is (1, 0, 0), a's deepest point (1, 0, 0) is stored negated as (-1, 0, 0), and the
  // depth is 0.5.
  return WriteContact(out, -(ca + normal * ra), normal, ra + rb - distance);
}

// A ball (first) and a block (second): g_contactsToWrite contacts at the
// mirrored ball centre shifted by their index, normal from ball to block.
int BallBlock(CollisionVolume* a, CollisionVolume* b, int n, ContactBuffer& out) {
  TableRecord(a, b, n);
  // This holds even when the caller passes the block first, because the swapped cell exchanges the
  // volumes before the call.
  EXPECT_EQ(a->GetType(), COLLISION_SPHERE);
  float3 normal = (b->GetWorldPos() - a->GetWorldPos()).GetNormalized();
  int written = 0;
  // Contact i is stored at -centre + (i, 0, 0) with depth 0.25 * (i + 1), giving 0.25, 0.5 and
  // 0.75 for three contacts. `written` adds up only the records the buffer accepted, so it falls
  // short once the buffer is full.
  for (int i = 0; i < g_contactsToWrite; ++i)
    written += WriteContact(out, -a->GetWorldPos() + float3(float(i), 0.0f, 0.0f), normal, 0.25f * float(i + 1));
  return written;
}

// This test writes nothing and is used only as a later registration, to show that it does not
// replace the first one.
int Second(CollisionVolume* a, CollisionVolume* b, int n, ContactBuffer&) {
  TableRecord(a, b, n);
  return 0;
}

// A test that reports a logical overlap.
int Logical(CollisionVolume* a, CollisionVolume* b, int n, ContactBuffer& out) {
  TableRecord(a, b, n);
  // The single record's depth is 0, its position is the mirrored midpoint, and its normal runs
  // along the centre line, as the logical-record test below checks.
  return WriteLogicalContact(a, b, out);
}

// A test whose arithmetic overflows.
int Overflowing(CollisionVolume* a, CollisionVolume* b, int n, ContactBuffer& out) {
  TableRecord(a, b, n);
  // The return value of this infinite-position write is ignored. The test at the end of the file
  // expects neither this record nor the NaN-depth one to be counted.
  WriteContact(out, float3(kInf, 0.0f, 0.0f), float3(1.0f, 0.0f, 0.0f), 1.0f);
  return WriteContact(out, float3(), float3(0.0f, 1.0f, 0.0f), kNaN);
}

class ShapePairTableTest : public CollisionFixture {
 protected:
  // Each test registers its own pair tests and reads the globals, so both globals are cleared
  // before each test.
  void SetUp() override {
    CollisionFixture::SetUp();
    g_tableCall = {};
    g_contactsToWrite = 1;
  }
  // This scans the whole SHAPE_TYPE_COUNT by SHAPE_TYPE_COUNT table. A pair of two different types
  // adds 2 filled cells, and a pair of one type adds 1.
  static int FilledCells() {
    int filled = 0;
    for (int a = 0; a < SHAPE_TYPE_COUNT; ++a)
      for (int b = 0; b < SHAPE_TYPE_COUNT; ++b) filled += LookupCollider(a, b).test != nullptr;
    return filled;
  }
};

TEST_F(ShapePairTableTest, ARegistrationFillsItsCellAndTheMirroredCellSwapped) {
  RegisterCollider(COLLISION_SPHERE, COLLISION_BOX, &BallBlock);
  EXPECT_EQ(LookupCollider(COLLISION_SPHERE, COLLISION_BOX).test, &BallBlock);
  EXPECT_FALSE(LookupCollider(COLLISION_SPHERE, COLLISION_BOX).swapped);
  EXPECT_EQ(LookupCollider(COLLISION_BOX, COLLISION_SPHERE).test, &BallBlock);
  // The mirrored cell holds the same function with `swapped` set, so the lookup for
  // block-then-ball still reaches BallBlock.
  EXPECT_TRUE(LookupCollider(COLLISION_BOX, COLLISION_SPHERE).swapped);
  EXPECT_EQ(FilledCells(), 2);
}

TEST_F(ShapePairTableTest, TheFirstRegistrationOfACellWins) {
  RegisterCollider(COLLISION_SPHERE, COLLISION_BOX, &BallBlock);
  // Later registrations, whether in the same order or the mirrored one, leave both cells as the
  // first registration set them.
  RegisterCollider(COLLISION_SPHERE, COLLISION_BOX, &Second);
  RegisterCollider(COLLISION_BOX, COLLISION_SPHERE, &Second);
  EXPECT_EQ(LookupCollider(COLLISION_SPHERE, COLLISION_BOX).test, &BallBlock);
  EXPECT_EQ(LookupCollider(COLLISION_BOX, COLLISION_SPHERE).test, &BallBlock);
  EXPECT_TRUE(LookupCollider(COLLISION_BOX, COLLISION_SPHERE).swapped);
  EXPECT_EQ(FilledCells(), 2);
}

TEST_F(ShapePairTableTest, APairOfOneTypeFillsOneCell) {
  RegisterCollider(COLLISION_SPHERE, COLLISION_SPHERE, &BallBall);
  EXPECT_EQ(FilledCells(), 1);
  EXPECT_FALSE(LookupCollider(COLLISION_SPHERE, COLLISION_SPHERE).swapped);
}

TEST_F(ShapePairTableTest, IdsOutsideTheTableAreRefused) {
  LogRecorder log;
  // The test expects 11 and -1 to fall outside the table. Each refused registration logs one line.
  RegisterCollider(11, COLLISION_BOX, &BallBlock);
  RegisterCollider(COLLISION_BOX, -1, &BallBlock);
  EXPECT_EQ(FilledCells(), 0);
  EXPECT_EQ(log.Lines().size(), 2u);
  EXPECT_EQ(LookupCollider(-1, 3).test, nullptr);
}

TEST_F(ShapePairTableTest, TheClassRegistrationStartsWithAnEmptyTable) {
  RegisterCollider(COLLISION_SPHERE, COLLISION_BOX, &BallBlock);
  // Deleting and re-registering the volume class also clears the table.
  DeleteAllClasses();
  RegisterCollisionVolumeClass();
  EXPECT_EQ(FilledCells(), 0);
}

TEST_F(ShapePairTableTest, TheSameVolumeTwiceHasNoContacts) {
  RegisterCollider(COLLISION_SPHERE, COLLISION_SPHERE, &BallBall);
  TestBall* ball = MakeBall();
  ContactGeom records[4];
  ContactBuffer out(records);
  // Passing the same volume twice returns 0 without calling the pair test, and a null second
  // volume also yields 0.
  EXPECT_EQ(CollideVolumes(ball, ball, 100, out), 0);
  EXPECT_EQ(g_tableCall.calls, 0);
  EXPECT_EQ(CollideVolumes(ball, nullptr, 100, out), 0);
}

TEST_F(ShapePairTableTest, ATableTestGetsTheVolumesInOrderAndTheThirdArgumentUnchanged) {
  RegisterCollider(COLLISION_SPHERE, COLLISION_SPHERE, &BallBall);
  TestBall* a = MakeBall(float3(0.0f, 0.0f, 0.0f), 1.0f);
  TestBall* b = MakeBall(float3(1.5f, 0.0f, 0.0f), 1.0f);
  ContactGeom records[4];
  ContactBuffer out(records);
  ASSERT_EQ(CollideVolumes(a, b, 100, out), 1);
  EXPECT_EQ(g_tableCall.a, a);
  EXPECT_EQ(g_tableCall.b, b);
  EXPECT_EQ(g_tableCall.n, 100);
  // This is BallBall's trace: the point (1, 0, 0) on a's surface, stored negated.
  EXPECT_EQ(out[0].position, float3(-1.0f, 0.0f, 0.0f));
  EXPECT_EQ(out[0].normal, float3(1.0f, 0.0f, 0.0f));
  EXPECT_FLOAT_EQ(out[0].depth, 0.5f);
}

TEST_F(ShapePairTableTest, TheSwappedCellRunsTheTestExchangedAndNegatesItsNormals) {
  RegisterCollider(COLLISION_SPHERE, COLLISION_BOX, &BallBlock);
  g_contactsToWrite = 3;
  TestBall* ball = MakeBall(float3(0.0f, 1.0f, 0.0f));
  TestBlock* block = MakeBlock(float3(0.0f, -1.0f, 0.0f));
  ContactGeom forward[4], backward[4];
  ContactBuffer outForward(forward), outBackward(backward);
  ASSERT_EQ(CollideVolumes(ball, block, 7, outForward), 3);
  // The block-first call still runs BallBlock with the ball as `a`. The stored positions and
  // depths are the same as in the forward call, and only the normals are negated.
  ASSERT_EQ(CollideVolumes(block, ball, 7, outBackward), 3);
  EXPECT_EQ(g_tableCall.a, ball);  // the test always sees its own order
  EXPECT_EQ(g_tableCall.n, 7);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(backward[i].position, forward[i].position);
    EXPECT_EQ(backward[i].normal, -forward[i].normal);
    EXPECT_EQ(backward[i].depth, forward[i].depth);
  }
  // The ball at y = 1 and the block at y = -1 give the normal (0, -1, 0).
  EXPECT_EQ(forward[0].normal, float3(0.0f, -1.0f, 0.0f));  // from the ball to the block
}

TEST_F(ShapePairTableTest, ContactsAreAppendedAfterThoseAlreadyInTheBuffer) {
  RegisterCollider(COLLISION_SPHERE, COLLISION_BOX, &BallBlock);
  TestBall* ball = MakeBall(float3(0.0f, 1.0f, 0.0f));
  TestBlock* block = MakeBlock();
  ContactGeom records[4];
  ContactBuffer out(records);
  WriteContact(out, float3(9.0f, 9.0f, 9.0f), float3(0.0f, 0.0f, 1.0f), 2.0f);
  // BallBlock's normal (0, -1, 0) is negated by the swapped cell to (0, 1, 0). The return value
  // counts only the new record, while Count includes the earlier one.
  ASSERT_EQ(CollideVolumes(block, ball, 0, out), 1);
  EXPECT_EQ(out.Count(), 2);
  EXPECT_EQ(out[0].normal, float3(0.0f, 0.0f, 1.0f));  // the earlier record is left alone
  EXPECT_EQ(out[1].normal, float3(0.0f, 1.0f, 0.0f));
}

TEST_F(ShapePairTableTest, PairsWithoutATableTestHaveNoContactsYet) {
  TestBlock* a = MakeBlock();
  TestBlock* b = MakeBlock(float3(0.5f, 0.0f, 0.0f));
  ContactGeom records[4];
  ContactBuffer out(records);
  // No box-box test is registered, so the empty cell yields 0 and writes nothing.
  EXPECT_EQ(CollideVolumes(a, b, 100, out), 0);
  EXPECT_EQ(out.Count(), 0);
}

TEST_F(ShapePairTableTest, ANonFiniteVolumeCollidesWithNothingAndIsLoggedOnceUntilFinite) {
  RegisterCollider(COLLISION_SPHERE, COLLISION_SPHERE, &BallBall);
  // Positions are refused when not finite, but a child far out below a
  // parent far out lands beyond the largest float.
  auto* parent = Keep(static_cast<Pivot*>(Pivot::ClassRecord->CreateInstance()));
  TestBall* a = MakeBall(float3(3e38f, 0.0f, 0.0f));
  TestBall* b = MakeBall(float3(0.5f, 0.0f, 0.0f));
  a->AttachAsLastChild(parent);
  ContactGeom records[4];
  ContactBuffer out(records);
  LogRecorder log;
  parent->SetPos(float3(3e38f, 0.0f, 0.0f));
  // 3e38 plus 3e38 is beyond the largest float (about 3.4e38), so a's world x is infinite.
  ASSERT_FALSE(std::isfinite(a->GetWorldPos().x));
  EXPECT_EQ(CollideVolumes(a, b, 100, out), 0);
  EXPECT_EQ(CollideVolumes(b, a, 100, out), 0);
  EXPECT_FALSE(a->IsCollidingWith(b));
  RayQuery query;
  EXPECT_FALSE(a->LineIntersect(float3(), float3(1.0f, 0.0f, 0.0f), query));
  EXPECT_EQ(a->lineTests, 0);
  EXPECT_EQ(g_tableCall.calls, 0);
  // Four rejected queries produce a single log line, and LineIntersect never reaches the shape's
  // own line test.
  EXPECT_EQ(log.Lines().size(), 1u);

  parent->SetPos(float3());
  a->SetPos(float3());
  EXPECT_EQ(CollideVolumes(a, b, 100, out), 1);
  EXPECT_TRUE(a->LineIntersect(float3(), float3(1.0f, 0.0f, 0.0f), query));
  b->radius = kInf;  // a shape parameter this time
  // An infinite or NaN shape parameter is also refused, which logs b once across both calls.
  EXPECT_EQ(CollideVolumes(a, b, 100, out), 0);
  b->radius = kNaN;
  EXPECT_EQ(CollideVolumes(a, b, 100, out), 0);
  a->SetPos(float3(3e38f, 0.0f, 0.0f));
  parent->SetPos(float3(3e38f, 0.0f, 0.0f));
  // a became finite in between, so it is logged again, which brings the total to 3.
  EXPECT_EQ(CollideVolumes(a, b, 100, out), 0);
  EXPECT_EQ(log.Lines().size(), 3u);  // b once, a once more
}

TEST_F(ShapePairTableTest, NoNonFiniteContactIsEverStored) {
  RegisterCollider(COLLISION_SPHERE, COLLISION_SPHERE, &Overflowing);
  TestBall* a = MakeBall();
  TestBall* b = MakeBall();
  ContactGeom records[4];
  ContactBuffer out(records);
  LogRecorder log;
  // Both records the Overflowing test wrote are discarded, and the single call produces one log
  // line.
  EXPECT_EQ(CollideVolumes(a, b, 0, out), 0);
  EXPECT_EQ(g_tableCall.calls, 1);
  EXPECT_EQ(log.Lines().size(), 1u);
}

TEST_F(ShapePairTableTest, IsCollidingWithSeparatedVolumesLeavesDepthMinusOneAndAZeroPoint) {
  RegisterCollider(COLLISION_SPHERE, COLLISION_SPHERE, &BallBall);
  TestBall* a = MakeBall();
  TestBall* b = MakeBall(float3(5.0f, 0.0f, 0.0f));
  EXPECT_TRUE(a->IsCollidingWith(MakeBall(float3(1.0f, 0.0f, 0.0f))));
  EXPECT_FALSE(a->IsCollidingWith(b));
  // IsCollidingWith passes 0 as the third argument.
  EXPECT_EQ(g_tableCall.n, 0);
  // The failed second call replaces the results of the earlier hit.
  EXPECT_EQ(a->GetCollisionDepth(), -1.0f);
  EXPECT_EQ(a->GetCollisionPoint(), float3());
}

TEST_F(ShapePairTableTest, IsCollidingWithKeepsTheLargestDepthAndTheMeanWorldPoint) {
  RegisterCollider(COLLISION_SPHERE, COLLISION_BOX, &BallBlock);
  // With the ball at (4, 2, 0), the stored points are (-4, -2, 0), (-3, -2, 0) and (-2, -2, 0).
  // Their mean (-3, -2, 0), mirrored back, is (3, 2, 0).
  g_contactsToWrite = 3;  // at the ball's centre minus 0, 1 and 2 along x, depths 0.25 to 0.75
  TestBall* ball = MakeBall(float3(4.0f, 2.0f, 0.0f));
  TestBlock* block = MakeBlock();
  EXPECT_TRUE(ball->IsCollidingWith(block));
  EXPECT_FLOAT_EQ(ball->GetCollisionDepth(), 0.75f);
  EXPECT_EQ(ball->GetCollisionPoint(), float3(3.0f, 2.0f, 0.0f));
}

TEST_F(ShapePairTableTest, IsCollidingWithHasRoomForOneHundredRecordsAndLogsTheRestOnce) {
  RegisterCollider(COLLISION_SPHERE, COLLISION_BOX, &BallBlock);
  g_contactsToWrite = 150;
  TestBall* ball = MakeBall();
  TestBlock* block = MakeBlock(float3(1.0f, 0.0f, 0.0f));
  LogRecorder log;
  EXPECT_TRUE(ball->IsCollidingWith(block));
  EXPECT_FLOAT_EQ(ball->GetCollisionDepth(), 0.25f * 100.0f);  // the first hundred are kept
  // With the ball at the origin, the first hundred points are (i, 0, 0) for i from 0 to 99. Their
  // mean x is 49.5, which mirrors back to -49.5.
  EXPECT_FLOAT_EQ(ball->GetCollisionPoint().x, -49.5f);
  EXPECT_EQ(log.Lines().size(), 1u);
  EXPECT_TRUE(ball->IsCollidingWith(block));  // a new run may log again
  EXPECT_EQ(log.Lines().size(), 2u);
}

TEST_F(ShapePairTableTest, ScriptsCallIsCollidingWithAndReadItsResults) {
  RegisterCollider(COLLISION_SPHERE, COLLISION_SPHERE, &BallBall);
  TestBall* a = MakeBall();
  TestBall* b = MakeBall(float3(1.0f, 0.0f, 0.0f));
  // Slot 1 carries b's id into the call, and slot 0 receives the result.
  Word block[4] = {0, Word(uint32(b->GetId()))};
  a->FindMethod("IsCollidingWith")->Call(a, block);
  EXPECT_EQ(block[0], Word(1));
  a->FindMethod("GetCollisionDepth")->Call(a, block);
  // The float result is read from the low 32 bits of the slot.
  EXPECT_EQ(std::bit_cast<float>(uint32(block[0])), 1.0f);
  a->FindMethod("GetCollisionPoint")->Call(a, block);
  EXPECT_EQ(std::bit_cast<float>(uint32(block[0])), 1.0f);  // a's deepest point, mirrored back
  EXPECT_EQ(std::bit_cast<float>(uint32(block[1])), 0.0f);
}

TEST_F(ShapePairTableTest, IsCollidingWithNoVolumeIsFalseAndLogged) {
  TestBall* ball = MakeBall();
  LogRecorder log;
  EXPECT_FALSE(ball->IsCollidingWith(nullptr));
  EXPECT_EQ(ball->GetCollisionDepth(), -1.0f);
  // A null volume returns false, resets the depth to -1, and logs a line that names the method.
  EXPECT_TRUE(log.Contains("IsCollidingWith"));
}

TEST_F(ShapePairTableTest, TheLogicalRecordIsTheMirroredMidpointWithTheCentreLineAsNormal) {
  struct Case {
    float3 a, b;
    float3 position, normal;
  } cases[] = {
      {{0, 0, 0}, {0, 4, 0}, {0, -2, 0}, {0, 1, 0}},
      {{2, 2, 2}, {-1, 2, -2}, {-0.5f, -2, 0}, {-0.6f, 0, -0.8f}},
      {{3, 1, 5}, {3, 1, 5}, {-3, -1, -5}, {1, 0, 0}},  // coincident centres
  };
  for (const Case& c : cases) {
    // Each case's b.x differs, which identifies the failing case.
    SCOPED_TRACE(c.b.x);
    TestBall* a = MakeBall(c.a);
    TestBlock* b = MakeBlock(c.b);
    ContactGeom records[2];
    ContactBuffer out(records);
    ASSERT_EQ(WriteLogicalContact(a, b, out), 1);
    EXPECT_EQ(out[0].position, c.position);
    EXPECT_NEAR(out[0].normal.x, c.normal.x, 1e-6f);
    EXPECT_NEAR(out[0].normal.y, c.normal.y, 1e-6f);
    EXPECT_NEAR(out[0].normal.z, c.normal.z, 1e-6f);
    EXPECT_EQ(out[0].depth, 0.0f);
  }
}

TEST_F(ShapePairTableTest, IsCollidingWithReadsTheLogicalRecord) {
  RegisterCollider(COLLISION_SPHERE, COLLISION_BOX, &Logical);
  TestBall* ball = MakeBall(float3(0.0f, 0.0f, 2.0f));
  TestBlock* block = MakeBlock(float3(0.0f, 0.0f, 4.0f));
  EXPECT_TRUE(ball->IsCollidingWith(block));
  EXPECT_EQ(ball->GetCollisionDepth(), 0.0f);
  // The logical record's stored point (0, 0, -3) reads back mirrored as the midpoint (0, 0, 3).
  EXPECT_EQ(ball->GetCollisionPoint(), float3(0.0f, 0.0f, 3.0f));
}

TEST_F(ShapePairTableTest, TheGlobalResetEmptiesTheTableAndTheLastResults) {
  RegisterCollider(COLLISION_SPHERE, COLLISION_BOX, &BallBlock);
  TestBall* ball = MakeBall();
  ASSERT_TRUE(ball->IsCollidingWith(MakeBlock(float3(1.0f, 0.0f, 0.0f))));
  // The volumes are destroyed in reverse order of creation before the global state is reset.
  for (auto it = made.rbegin(); it != made.rend(); ++it) (*it)->Destroy();
  made.clear();
  ResetGlobalState();
  EXPECT_EQ(FilledCells(), 0);
  RegisterCollisionVolumeClass();
  // A volume created after the reset reports the defaults: depth -1 and the zero point.
  TestBall probe;
  EXPECT_EQ(probe.GetCollisionDepth(), -1.0f);
  EXPECT_EQ(probe.GetCollisionPoint(), float3());
  // After the reset, the physics services no longer refer to the fixture's object.
  EXPECT_NE(&GetPhysicsServices(), static_cast<PhysicsServices*>(&physics));
}

// --- the contact buffer and its writers ---------------------------------------------

TEST_F(ShapePairTableTest, WritersStopAtTheCapacityKeepingTheEarlierContacts) {
  ContactGeom records[3];
  ContactBuffer out(records);
  LogRecorder log;
  int written = 0;
  // Only the first three of the five writes fit, so `written` is 3 and the last stored x is 2.
  for (int i = 0; i < 5; ++i) written += WriteContact(out, float3(float(i), 0, 0), float3(0, 1, 0), 1.0f);
  EXPECT_EQ(written, 3);
  EXPECT_EQ(out.Count(), 3);
  EXPECT_EQ(out[2].position.x, 2.0f);
  EXPECT_EQ(SetContact(out, 0, 0, 0, 0, 1, 0, 1), nullptr);
  EXPECT_EQ(WriteContactIfPenetrating(out, float3(), float3(0, 1, 0), float3(0, 1, 0)), 0);
  // The overflowing writes from all three writers produce only one log line.
  EXPECT_EQ(log.Lines().size(), 1u);

  // A null record array gives a capacity of 0 whatever count is passed.
  ContactBuffer none(nullptr, 10);
  EXPECT_EQ(none.Capacity(), 0);
  EXPECT_EQ(WriteContact(none, float3(), float3(), 0.0f), 0);
}

TEST_F(ShapePairTableTest, WriteContactIfPenetratingMeasuresAlongTheNormal) {
  ContactGeom records[4];
  ContactBuffer out(records);
  float3 up(0.0f, 1.0f, 0.0f);
  // The depth is the point's height above the plane along the normal. (5, 2, 7) sits at the
  // plane's height, so its depth is 0.
  EXPECT_EQ(WriteContactIfPenetrating(out, float3(1, 2, 3), up, float3(5, 2, 7)), 1);  // on the plane
  EXPECT_EQ(out[0].depth, 0.0f);
  // y = 2.5 is 0.5 above the plane's y of 2. The stored position is the plane point, not the
  // probed point.
  EXPECT_EQ(WriteContactIfPenetrating(out, float3(1, 2, 3), up, float3(0, 2.5f, 0)), 1);
  EXPECT_EQ(out[1].depth, 0.5f);
  EXPECT_EQ(out[1].position, float3(1, 2, 3));
  // y = 1.5 is 0.5 below the plane, so nothing is written.
  EXPECT_EQ(WriteContactIfPenetrating(out, float3(1, 2, 3), up, float3(0, 1.5f, 0)), 0);
  EXPECT_EQ(out.Count(), 2);
}

TEST_F(ShapePairTableTest, SetContactReturnsTheWrittenNormal) {
  ContactGeom records[2];
  ContactBuffer out(records);
  // The arguments are the position, then the normal, then the depth. The call returns a pointer to
  // the normal stored in the record.
  float3* normal = SetContact(out, 1, 2, 3, 0, 0, 1, 0.5f);
  ASSERT_EQ(normal, &out.Records()[0].normal);
  EXPECT_EQ(out[0].position, float3(1, 2, 3));
  EXPECT_EQ(*normal, float3(0, 0, 1));
  EXPECT_EQ(out[0].depth, 0.5f);
}

}  // namespace
