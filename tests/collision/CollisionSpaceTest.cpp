// CollisionSpace: its list, count and box, the pair cache, the pair tests
// handed to callbacks, and the line and box queries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <map>
#include <random>
#include <utility>

#include "CollisionFixture.h"
#include "OracleCases.h"
#include "collision/narrowphase/ShapePairTable.h"
#include "collision/shapes/CollisionBox.h"
#include "collision/shapes/CollisionCapsule.h"
#include "collision/shapes/CollisionPlane.h"
#include "collision/shapes/CollisionSphere.h"
#include "scene/RayQuery.h"

namespace {

// What a callback was handed.
struct Handed {
  // The data pointer the caller passed; for TestPair this is the pair record.
  void* data;
  CollisionVolume* a;
  CollisionVolume* b;
};
// Cleared in PairCacheTest::SetUp, which every test that reads it goes through.
std::vector<Handed> g_handed;
void Record(void* data, CollisionVolume* a, CollisionVolume* b) { g_handed.push_back({data, a, b}); }

using CollisionSpaceTest = CollisionFixture;

TEST_F(CollisionSpaceTest, AnEmptySpaceHasTheEmptyBox) {
  // An empty box has min FLT_MAX and max -FLT_MAX, inverted so that a union with any real box
  // gives that box.
  RecordingSpace* space = MakeSpace();
  EXPECT_EQ(space->GetAABB().min, float3(FLT_MAX, FLT_MAX, FLT_MAX));
  EXPECT_EQ(space->GetAABB().max, float3(-FLT_MAX, -FLT_MAX, -FLT_MAX));
  EXPECT_EQ(space->GetVolumeCount(), 0);
}

TEST_F(CollisionSpaceTest, TheBoxIsTheUnionOfTheVolumesBoxesThroughAddsRemovesAndMoves) {
  RecordingSpace* space = MakeSpace();
  TestBall* a = MakeBall(float3(-2.0f, 0.0f, 0.0f));
  TestBall* b = MakeBall(float3(3.0f, 1.0f, -1.0f));
  space->AddVolume(a);
  space->GetAABB();  // valid from here on: adding grows it
  space->AddVolume(b);
  // The corners match each TestBall's box being just its position: min z -1 comes from b and max z
  // 0 from a.
  EXPECT_EQ(space->GetAABB().min, float3(-2.0f, 0.0f, -1.0f));
  EXPECT_EQ(space->GetAABB().max, float3(3.0f, 1.0f, 0.0f));
  b->SetPos(float3(1.0f, 0.0f, 0.0f));  // shrinks the union
  EXPECT_EQ(space->GetAABB().max, float3(1.0f, 0.0f, 0.0f));
  space->RemoveVolume(a);
  // With a gone, the union is b's point alone, so min equals (1, 0, 0).
  EXPECT_EQ(space->GetAABB().min, float3(1.0f, 0.0f, 0.0f));
  EXPECT_EQ(space->GetVolumeCount(), 1);
  space->RemoveVolume(a);  // not in it: nothing
  EXPECT_EQ(space->GetVolumeCount(), 1);
}


class PairCacheTest : public CollisionFixture {
 protected:
  void SetUp() override {
    CollisionFixture::SetUp();
    g_handed.clear();
  }
  std::vector<TestBall*> MakeBalls(int count) {
    std::vector<TestBall*> balls;
    // The balls are placed at x = 0, 1, ..., count-1. Only their identities matter to the pair
    // cache.
    for (int i = 0; i < count; ++i) balls.push_back(MakeBall(float3(float(i), 0.0f, 0.0f)));
    return balls;
  }
};

TEST_F(PairCacheTest, BothOrdersNameOneRecordWithTheLaterVolumeFirstAndAZeroAxis) {
  RecordingSpace* space = MakeSpace();
  TestBall* a = MakeBall();
  TestBall* b = MakeBall();
  EXPECT_EQ(space->FindPair(a, b), nullptr);
  CachedPair* record = space->FindOrAddPair(a, b);
  ASSERT_NE(record, nullptr);
  // b was made later, and the record puts the later volume first whatever order the call used; the
  // axis starts at zero.
  EXPECT_EQ(record->first, b);
  EXPECT_EQ(record->second, a);
  EXPECT_EQ(record->axis, float3());
  EXPECT_EQ(space->FindOrAddPair(b, a), record);
  EXPECT_EQ(space->FindPair(b, a), record);
  EXPECT_EQ(space->GetActivePairCount(), 1);
  // A volume paired with itself, or with null, gets no record.
  EXPECT_EQ(space->FindOrAddPair(a, a), nullptr);
  EXPECT_EQ(space->FindOrAddPair(a, nullptr), nullptr);
}

TEST_F(PairCacheTest, RemovingTheFirstOfTwoPairsWithOneHomeShiftsTheSecondBack) {
  RecordingSpace* space = MakeSpace();
  std::vector<TestBall*> balls = MakeBalls(200);
  // Two pairs that hash to one home slot.
  std::map<int32, std::pair<TestBall*, TestBall*>> homes;
  std::pair<TestBall*, TestBall*> p, q;
  bool found = false;
  // This searches all pairs of 200 balls until two share a home slot; the map keeps the first pair
  // seen for each home.
  for (size_t i = 0; i < balls.size() && !found; ++i)
    for (size_t j = i + 1; j < balls.size() && !found; ++j) {
      int32 home = space->GetPairHomeSlot(balls[i], balls[j]);
      auto [at, added] = homes.try_emplace(home, balls[i], balls[j]);
      if (!added) {
        p = at->second;
        q = {balls[i], balls[j]};
        found = true;
      }
    }
  ASSERT_TRUE(found);
  int32 home = space->GetPairHomeSlot(p.first, p.second);
  CachedPair* first = space->FindOrAddPair(p.first, p.second);
  first->spare0 = 11;
  CachedPair* second = space->FindOrAddPair(q.first, q.second);
  second->spare1 = 22;
  second->axis = float3(1, 2, 3);
  EXPECT_EQ(space->GetPairSlot(first), home);
  // The second pair probes on to the next slot, wrapping at the table's end through the modulo.
  EXPECT_EQ(space->GetPairSlot(second), (home + 1) % space->GetPairSlotCount());
  space->RemovePair(first);
  CachedPair* moved = space->FindPair(q.first, q.second);
  ASSERT_NE(moved, nullptr);
  // After the first record is removed, the second moves back to its home slot with its fields
  // intact. Its spare1 and axis prove the data moved with it.
  EXPECT_EQ(space->GetPairSlot(moved), home);
  EXPECT_EQ(moved->spare1, 22u);
  EXPECT_EQ(moved->axis, float3(1, 2, 3));
  // The removal moved the last active entry, which is this one, into index 0.
  EXPECT_EQ(space->GetActivePair(0), moved);
  EXPECT_EQ(space->FindPair(p.first, p.second), nullptr);
}

TEST_F(PairCacheTest, TheActiveArrayStaysDenseTheLastEntryFillingTheHole) {
  RecordingSpace* space = MakeSpace();
  std::vector<TestBall*> balls = MakeBalls(4);
  CachedPair* r0 = space->FindOrAddPair(balls[0], balls[1]);
  CachedPair* r1 = space->FindOrAddPair(balls[0], balls[2]);
  CachedPair* r2 = space->FindOrAddPair(balls[0], balls[3]);
  CachedPair* r3 = space->FindOrAddPair(balls[1], balls[2]);
  space->RemovePair(r3);  // the last: nothing moves
  ASSERT_EQ(space->GetActivePairCount(), 3);
  EXPECT_EQ(space->GetActivePair(0), r0);
  EXPECT_EQ(space->GetActivePair(2), r2);
  // r2, the last entry, fills index 0. The test looks it up again rather than reading through r2,
  // and checks its activeIndex.
  space->RemovePair(r0);  // the first: the last takes its place
  ASSERT_EQ(space->GetActivePairCount(), 2);
  EXPECT_EQ(space->GetActivePair(0), space->FindPair(balls[0], balls[3]));
  EXPECT_EQ(space->GetActivePair(1), r1);
  EXPECT_EQ(space->GetActivePair(0)->activeIndex, 0);
  space->ClearPairs();
  EXPECT_EQ(space->GetActivePairCount(), 0);
  // ClearPairs also empties the hash, so finds fail as well.
  EXPECT_EQ(space->FindPair(balls[0], balls[2]), nullptr);
}

TEST_F(PairCacheTest, AFullTableDoublesKeepingRecordsAndActiveOrder) {
  RecordingSpace* space = MakeSpace();
  // 130 balls give 130*129/2 = 8385 pairs, enough for the 8200 wanted.
  std::vector<TestBall*> balls = MakeBalls(130);
  std::vector<std::pair<TestBall*, TestBall*>> added;
  for (size_t i = 0; i < balls.size(); ++i)
    for (size_t j = i + 1; j < balls.size() && added.size() < 8200; ++j) {
      CachedPair* record = space->FindOrAddPair(balls[i], balls[j]);
      ASSERT_NE(record, nullptr);
      // The insertion index is stored so that each record can be checked after the table grows.
      record->spare2 = added.size();
      added.emplace_back(balls[i], balls[j]);
    }
  ASSERT_EQ(added.size(), 8200u);  // more than the first table holds
  EXPECT_GE(space->GetPairSlotCount(), 16384);
  ASSERT_EQ(space->GetActivePairCount(), 8200);
  for (size_t k = 0; k < added.size(); ++k) {
    CachedPair* record = space->FindPair(added[k].first, added[k].second);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->spare2, Word(k));
    // The active order must still equal the insertion order after doubling.
    EXPECT_EQ(space->GetActivePair(int(k)), record);
  }
}

// Seeded adds, removes and finds against std::map, across growth.
TEST_F(PairCacheTest, ModelOfAHundredThousandOperations) {
  RecordingSpace* space = MakeSpace();
  std::vector<TestBall*> balls = MakeBalls(300);
  // The key is the pair of serials, larger first, the same order a record keeps in first and
  // second.
  std::map<std::pair<uint64, uint64>, Word> model;
  // A fixed seed makes a failure repeat exactly.
  std::mt19937 random(77);
  std::uniform_int_distribution<size_t> pick(0, balls.size() - 1);
  auto key = [](CollisionVolume* a, CollisionVolume* b) {
    return std::make_pair(std::max(a->GetSerial(), b->GetSerial()), std::min(a->GetSerial(), b->GetSerial()));
  };
  for (int op = 0; op < 100000; ++op) {
    TestBall* a = balls[pick(random)];
    TestBall* b = balls[pick(random)];
    if (a == b) continue;
    // Kinds 0 to 5 add (60%), 6 and 7 remove (20%), and 8 and 9 find (20%).
    int kind = int(random() % 10);
    auto it = model.find(key(a, b));
    if (kind < 6) {  // add; mostly grows, across two doublings
      CachedPair* record = space->FindOrAddPair(a, b);
      ASSERT_NE(record, nullptr);
      if (it == model.end()) {
        // A new record starts with a zero axis and is stamped with the operation number.
        EXPECT_EQ(record->axis, float3());
        record->spare0 = Word(op);
        model[key(a, b)] = Word(op);
      } else {
        // A repeat add must return the record already there, with its stamp.
        ASSERT_EQ(record->spare0, it->second);
      }
    } else if (kind < 8) {
      CachedPair* record = space->FindPair(a, b);
      ASSERT_EQ(record != nullptr, it != model.end());
      if (record) {
        space->RemovePair(record);
        model.erase(it);
      }
    } else {
      CachedPair* record = space->FindPair(a, b);
      ASSERT_EQ(record != nullptr, it != model.end()) << op;
      if (record) {
        ASSERT_EQ(record->spare0, it->second);
        ASSERT_EQ(key(record->first, record->second), it->first);
        // The first volume of every record has the greater serial.
        ASSERT_EQ(record->first->GetSerial() > record->second->GetSerial(), true);
      }
    }
    // The count is checked after every operation, not just at the end.
    ASSERT_EQ(space->GetActivePairCount(), int(model.size()));
  }
  EXPECT_GT(space->GetPairSlotCount(), CollisionSpace::InitialPairSlots);
  for (int i = 0; i < space->GetActivePairCount(); ++i) {
    CachedPair* record = space->GetActivePair(i);
    // Each active record must know its own index in the dense array.
    ASSERT_EQ(record->activeIndex, i);
    ASSERT_EQ(model.at(key(record->first, record->second)), record->spare0);
  }
}

TEST_F(PairCacheTest, RemovingAVolumeDropsEveryRecordThatNamesIt) {
  RecordingSpace* space = MakeSpace();
  std::vector<TestBall*> balls = MakeBalls(4);
  for (TestBall* ball : balls) space->AddVolume(ball);
  // The records are 0-1, 2-1 and 2-3. Removing ball 1 drops two of them and leaves one.
  space->FindOrAddPair(balls[0], balls[1]);
  space->FindOrAddPair(balls[2], balls[1]);
  space->FindOrAddPair(balls[2], balls[3]);
  space->RemoveVolume(balls[1]);
  EXPECT_EQ(space->GetActivePairCount(), 1);
  EXPECT_NE(space->FindPair(balls[2], balls[3]), nullptr);
  balls[2]->Destroy();  // a dying volume leaves its space
  // Taken out of made because the ball is already destroyed.
  made.erase(std::find(made.begin(), made.end(), balls[2]));
  EXPECT_EQ(space->GetActivePairCount(), 0);
}

using PairTestsTest = PairCacheTest;

TEST_F(PairTestsTest, TestPairSkipsOneBodyAndFailingFiltersAndPassesTheRecord) {
  RecordingSpace* space = MakeSpace();
  TestBall* a = MakeBall();
  TestBall* b = MakeBall(float3(5, 0, 0));
  CachedPair* record = space->FindOrAddPair(a, b);
  // Both volumes have collmask 0 here, so the callback is not called.
  CollisionSpace::TestPair(record, &Record);
  EXPECT_TRUE(g_handed.empty()) << "collmask 0 on both: both filters fail";
  a->SetCollMask(COLL_SOLID);
  a->SetCollTest(COLL_SOLID);
  // With only a's mask and test set, the pair is handed: one side passing is enough.
  CollisionSpace::TestPair(record, &Record);
  ASSERT_EQ(g_handed.size(), 1u);
  EXPECT_EQ(g_handed[0].data, record);
  // The record is handed as the data, with its first volume b first.
  EXPECT_EQ(g_handed[0].a, b);
  a->AttachToBody(FakeBody(), &bodyVolumes);
  b->AttachToBody(FakeBody(), &bodyVolumes);
  // Once both volumes are attached to bodies, the pair is no longer handed.
  CollisionSpace::TestPair(record, &Record);
  EXPECT_EQ(g_handed.size(), 1u);
  a->DetachFromBody();
  b->DetachFromBody();
}

class SpaceQueryTest : public PairCacheTest {
 protected:
  void SetUp() override {
    PairCacheTest::SetUp();
    RegisterCollisionSphereClass();
  }
  // A null space leaves the sphere outside any space, for the static overlap tests.
  CollisionSphere* MakeSphere(CollisionSpace* space, float3 pos, float radius) {
    auto* sphere = Keep(new CollisionSphere);
    sphere->SetRadius(radius);
    sphere->SetPos(pos);
    if (space) space->AddVolume(sphere);
    return sphere;
  }
};

TEST_F(SpaceQueryTest, TestOverlapCountsTouchingBoxesAndFiltersByBodyEnableAndFlags) {
  CollisionSphere* a = MakeSphere(nullptr, float3(0, 0, 0), 1);
  CollisionSphere* b = MakeSphere(nullptr, float3(2, 0, 0), 1);  // boxes touch at x = 1
  int data = 0;
  CollisionSpace::TestOverlap(a, b, &data, &Record);
  ASSERT_EQ(g_handed.size(), 1u);
  EXPECT_EQ(g_handed[0].data, &data);
  // A gap of 0.01 between the boxes means no call.
  b->SetPos(float3(2.01f, 0, 0));
  CollisionSpace::TestOverlap(a, b, &data, &Record);
  EXPECT_EQ(g_handed.size(), 1u);
  b->SetPos(float3(1, 1, 1));
  // b's box overlaps a's here, so only the disabled flag keeps the pair out.
  b->SetEnabled(false);
  CollisionSpace::TestOverlap(a, b, &data, &Record);
  EXPECT_EQ(g_handed.size(), 1u);
  b->SetEnabled(true);
  // Two static-only volumes have no active flags: neither tests the other.
  a->SetCollFlags(COLL_SOLID | COLL_STATIC);
  b->SetCollFlags(COLL_SOLID | COLL_STATIC);
  CollisionSpace::TestOverlap(a, b, &data, &Record);
  EXPECT_EQ(g_handed.size(), 1u);
  b->SetCollFlags(COLL_SOLID);
  CollisionSpace::TestOverlap(a, b, &data, &Record);
  EXPECT_EQ(g_handed.size(), 2u);
  // With no callback, the call does nothing.
  CollisionSpace::TestOverlap(a, b, &data, nullptr);  // refused, no crash
}

// SeededCases supplies Uniform and RandomOrient, so every run sees the same shapes.
class PlanePairTest : public SpaceQueryTest, protected SeededCases {};

// A plane leaves out the boxes, spheres and capsules whose world box lies
// clear in front of it, before the callback: never one its pair test would
// give a contact, whatever way the plane faces. Shapes at random places and
// turns within a few units of a turned plane (and of each fixed normal).
TEST_F(PlanePairTest, APlaneLeavesOutOnlyShapesClearInFrontOfIt) {
  RegisterCollisionPlaneClass();
  RegisterCollisionBoxClass();
  RegisterCollisionCapsuleClass();
  auto* plane = Keep(new CollisionPlane);
  auto* box = Keep(new CollisionBox);
  auto* sphere = Keep(new CollisionSphere);
  auto* capsule = Keep(new CollisionCapsule);
  CollisionVolume* shapes[] = {box, sphere, capsule};
  int handed = 0, touching = 0, leftOut = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    // The plane's world side cycles through the values -1 to 5 across the trials.
    plane->SetWorldSide(trial % 7 - 1);
    plane->SetPos({Uniform(-3, 3), Uniform(-3, 3), Uniform(-3, 3)});
    plane->SetOrient(RandomOrient());
    box->SetSize({Uniform(0.1f, 2), Uniform(0.1f, 2), Uniform(0.1f, 2)});
    sphere->SetRadius(Uniform(0.1f, 1));
    capsule->SetRadius(Uniform(0.1f, 1));
    capsule->SetLength(Uniform(0.1f, 2));
    for (CollisionVolume* shape : shapes) {
      shape->SetPos(plane->GetWorldPos() + float3(Uniform(-3, 3), Uniform(-3, 3), Uniform(-3, 3)));
      shape->SetOrient(RandomOrient());
      ContactGeom records[8];
      ContactBuffer out(records);
      // The plane's world box covers only its front with a fixed normal; a
      // shape wholly behind it is left to that box, as before.
      const AABB& shapeBox = shape->GetAABB();
      const AABB& planeBox = plane->GetAABB();
      // The comparisons are inclusive, so boxes that only touch count as meeting.
      bool boxesMeet = shapeBox.max.x >= planeBox.min.x && shapeBox.min.x <= planeBox.max.x &&
                       shapeBox.max.y >= planeBox.min.y && shapeBox.min.y <= planeBox.max.y &&
                       shapeBox.max.z >= planeBox.min.z && shapeBox.min.z <= planeBox.max.z;
      // A shape counts as touching only when the boxes meet and the real pair test gives a
      // contact.
      bool touches = boxesMeet && CollideVolumes(shape, plane, 8, out) > 0;
      g_handed.clear();
      CollisionSpace::TestOverlap(shape, plane, nullptr, &Record);
      bool wasHanded = !g_handed.empty();
      // Only one direction is required: a shape may be handed that gets no contact, but never the
      // reverse.
      if (touches) {
        EXPECT_TRUE(wasHanded) << "trial " << trial << ", shape type " << shape->GetType();
      }
      touching += touches;
      handed += wasHanded;
      leftOut += !wasHanded;
    }
  }
  // Both sides of the rule were met.
  EXPECT_GT(touching, 500);
  // Without these floors, a run where every shape touched, or none did, would pass empty.
  EXPECT_GT(leftOut, 500);
  EXPECT_GE(handed, touching);
}

TEST_F(SpaceQueryTest, FindVolumesInAABBTakesTouchingEnabledVolumesInListOrderUpToTheLimit) {
  RecordingSpace* space = MakeSpace();
  CollisionSphere* a = MakeSphere(space, float3(0, 0, 0), 1);
  CollisionSphere* b = MakeSphere(space, float3(3, 0, 0), 1);
  CollisionSphere* c = MakeSphere(space, float3(9, 0, 0), 1);
  CollisionVolume* out[4] = {};
  // The spheres span x -1 to 1, 2 to 4 and 8 to 10. The box x 1 to 2 touches a at x 1 and b at x
  // 2.
  EXPECT_EQ(space->FindVolumesInAABB(float3(1, -1, -1), float3(2, 1, 1), out, 4), 2);  // both touch
  EXPECT_EQ(out[0], b);  // the list runs from the last added
  EXPECT_EQ(out[1], a);
  // The limit 2 cuts the full list after c and b.
  EXPECT_EQ(space->FindVolumesInAABB(float3(-20, -20, -20), float3(20, 20, 20), out, 2), 2);
  EXPECT_EQ(out[0], c);
  b->SetEnabled(false);
  EXPECT_EQ(space->FindVolumesInAABB(float3(1, -1, -1), float3(2, 1, 1), out, 4), 1);
  // Disabling b leaves it out of the query but still in the space.
  EXPECT_EQ(space->GetVolumeCount(), 3);
}

TEST_F(SpaceQueryTest, GetVolumeInAABBReadsNullOutsideTheCountAndForADeadVolume) {
  RecordingSpace* space = MakeSpace();
  CollisionSphere* a = MakeSphere(space, float3(0, 0, 0), 1);
  CollisionSphere* b = MakeSphere(space, float3(1, 0, 0), 1);
  // The script form keeps the results for GetVolumeInAABB to read by index, last added first.
  ASSERT_EQ(space->ScriptFindVolumesInAABB(float3(-5, -5, -5), float3(5, 5, 5)), 2);
  EXPECT_EQ(space->GetVolumeInAABB(0), b);
  EXPECT_EQ(space->GetVolumeInAABB(1), a);
  EXPECT_EQ(space->GetVolumeInAABB(2), nullptr);
  EXPECT_EQ(space->GetVolumeInAABB(-1), nullptr);
  b->Destroy();
  made.erase(std::find(made.begin(), made.end(), b));
  // The destroyed b reads as null, and a keeps index 1.
  EXPECT_EQ(space->GetVolumeInAABB(0), nullptr);
  EXPECT_EQ(space->GetVolumeInAABB(1), a);
}

TEST_F(SpaceQueryTest, TraceLineFindsTheNearestHitAndTheGettersReadIt) {
  RecordingSpace* space = MakeSpace();
  MakeSphere(space, float3(10, 0, 0), 1);
  CollisionSphere* near = MakeSphere(space, float3(5, 0, 0), 1);
  ASSERT_TRUE(space->TraceLine(float3(0, 0, 0), float3(20, 0, 0), 0, 0));
  EXPECT_EQ(space->GetCollisionNode(), near);
  // The near sphere's surface is at x 4, 4 from the start and facing -x. The sphere at 10 lies
  // further along.
  EXPECT_FLOAT_EQ(space->GetCollisionDist(), 4.0f);
  EXPECT_EQ(space->GetCollisionPoint(), float3(4, 0, 0));
  EXPECT_EQ(space->GetCollisionNormal(), float3(-1, 0, 0));
  // Too short to reach, and a zero offset: no hit.
  EXPECT_FALSE(space->TraceLine(float3(0, 0, 0), float3(3, 0, 0), 0, 0));
  EXPECT_FALSE(space->TraceLine(float3(5, 0, 0), float3(0, 0, 0), 0, 0));
  // The test value and mask select by collflags.
  EXPECT_FALSE(space->TraceLine(float3(0, 0, 0), float3(20, 0, 0), COLL_TRIGGER, COLL_TRIGGER));
}

TEST_F(SpaceQueryTest, TraceLineTestsEveryCandidateInACrowdedSpace) {
  RecordingSpace* space = MakeSpace();
  // Added first, so the last in list order: the only sphere the line hits,
  // behind 400 whose boxes the line's box meets.
  CollisionSphere* target = MakeSphere(space, float3(50, 0, 0), 1);
  // i/100 gives radii 1 to 4 at height 5, so no crowd sphere reaches y 0.
  for (int i = 0; i < 400; ++i) MakeSphere(space, float3(float(i % 100), 5, 0), 1.0f + float(i / 100));
  // The end is (100, 0, 0), a line along x through the target's centre.
  ASSERT_TRUE(space->TraceLine(float3(0, 0, 0), float3(100, 5, 0) - float3(0, 5, 0), 0, 0));
  EXPECT_EQ(space->GetCollisionNode(), target);
}

TEST_F(SpaceQueryTest, LineCollisionTestsTheSubtreeAndSetsThePointAlsoOnAMiss) {
  RecordingSpace* space = MakeSpace();
  CollisionSphere* sphere = MakeSphere(space, float3(0, 0, 5), 1);
  // A hit at distance 4 along the direction (0, 0, 1) puts the point at (0, 0, 4).
  render.hits[sphere].distance = 4.0f;
  ASSERT_TRUE(space->LineCollision(sphere, float3(0, 0, 0), float3(0, 0, 1), COLINFO_COLLISION, 0, 0));
  EXPECT_EQ(space->GetCollisionNode(), sphere);
  EXPECT_EQ(space->GetCollisionPoint(), float3(0, 0, 4));
  render.hits.clear();
  EXPECT_FALSE(space->LineCollision(sphere, float3(0, 0, 0), float3(0, 0, 1), COLINFO_COLLISION, 0, 0));
  // On a miss the point is still written: the start plus the direction times 1e24.
  EXPECT_EQ(space->GetCollisionPoint(), float3(0, 0, 1e24f));
  // With a null subtree there is nothing to test, so the call reports no hit.
  EXPECT_FALSE(space->LineCollision(nullptr, float3(), float3(0, 0, 1), COLINFO_COLLISION, 0, 0));
}

}  // namespace
