// CollisionSpaceHash: levels and big boxes, one callback per overlapping
// pair and detection, the static rules, the dropping of stale pair records,
// CollideWith and drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <utility>

#include "CollisionFixture.h"
#include "collision/spaces/CollisionSpaceHash.h"
#include "collision/shapes/CollisionSphere.h"

namespace {

// Every pair handed to RecordPair, in call order. It is global because the callback gets no
// fixture, so SetUp clears it before each test.
std::vector<std::pair<CollisionVolume*, CollisionVolume*>> g_pairs;
// The data pointer is ignored, so NarrowPhase(nullptr, ...) and CollideWith(&data, ...) record
// pairs the same way.
void RecordPair(void*, CollisionVolume* a, CollisionVolume* b) { g_pairs.emplace_back(a, b); }

AABB HashBox(float3 min, float3 max) { return AABB{min, max}; }

class CollisionSpaceHashTest : public CollisionFixture {
 protected:
  // The sphere class is registered before any sphere is made, and g_pairs is emptied so one test's
  // pairs never count in the next.
  void SetUp() override {
    CollisionFixture::SetUp();
    RegisterCollisionSphereClass();
    g_pairs.clear();
    space = Keep(new CollisionSpaceHash);
  }
  // Radius, position and flags are all set before AddVolume, so the space first sees the sphere at
  // its final place; flags default to COLL_DEFAULT_FLAGS.
  CollisionSphere* Sphere(float3 pos, float radius, uint32 flags = COLL_DEFAULT_FLAGS) {
    auto* sphere = Keep(new CollisionSphere);
    sphere->SetRadius(radius);
    sphere->SetPos(pos);
    sphere->SetCollFlags(flags);
    space->AddVolume(sphere);
    return sphere;
  }
  // Either order counts, because the tests check which volumes meet, not which one comes first.
  bool Handed(CollisionVolume* a, CollisionVolume* b) const {
    for (auto& pair : g_pairs)
      if ((pair.first == a && pair.second == b) || (pair.first == b && pair.second == a)) return true;
    return false;
  }

  CollisionSpaceHash* space = nullptr;
};

TEST_F(CollisionSpaceHashTest, TheLevelIsTheExponentOfTheLargestExtent) {
  // Only the largest extent decides: 3 gives 2 (the cell edge 4 noted here), 1000 gives 10, 2000
  // gives 11, and 0.5 gives 0.
  EXPECT_EQ(CollisionSpaceHash::GetBoxLevel(HashBox({0, 0, 0}, {3, 1, 1})), 2);  // cell edge 4
  EXPECT_EQ(CollisionSpaceHash::GetBoxLevel(HashBox({0, 0, 0}, {1, 1000, 1})), 10);
  EXPECT_EQ(CollisionSpaceHash::GetBoxLevel(HashBox({0, 0, 0}, {1, 1, 2000})), 11);
  EXPECT_EQ(CollisionSpaceHash::GetBoxLevel(HashBox({0, 0, 0}, {0.5f, 0.25f, 0.1f})), 0);
  float nan = std::numeric_limits<float>::quiet_NaN();
  // A NaN corner cannot be placed in any cell, so the box gets HugeLevel.
  EXPECT_EQ(CollisionSpaceHash::GetBoxLevel(HashBox({nan, 0, 0}, {1, 1, 1})), CollisionSpaceHash::HugeLevel);
  EXPECT_EQ(CollisionSpaceHash::GetBoxLevel(HashBox({-FLT_MAX, 0, 0}, {1, 1, 1})), CollisionSpaceHash::HugeLevel);
  // The width 6e38 overflows float, since FLT_MAX is about 3.4e38; such a box is also HugeLevel.
  EXPECT_EQ(CollisionSpaceHash::GetBoxLevel(HashBox({-3e38f, 0, 0}, {3e38f, 1, 1})), CollisionSpaceHash::HugeLevel);
}

TEST_F(CollisionSpaceHashTest, TheTableIsTheSmallestPrimeOfAtLeastEightBucketsPerNode) {
  // Zero nodes still give a one-bucket table. The 2^40 case checks that a huge node count still
  // gives a size below 2^31.
  EXPECT_EQ(HashSpaceTableSize(0), 1);
  EXPECT_EQ(HashSpaceTableSize(1), 13);
  EXPECT_EQ(HashSpaceTableSize(1000), 8191);
  EXPECT_EQ(HashSpaceTableSize(int64(1) << 40), 1073741789);
}

// Expected pairs: a, b and c overlap near the origin, which is 3 pairs. huge spans x 3 to 9983 and
// huge2 spans -9982.5 to -2.5; c's box, x -2.7 to 3.3, reaches both. The gap from -2.5 to 3 keeps
// huge and huge2 apart, and far (y 5999 to 6001) is above huge's y range of ±4990. That totals 5.
TEST_F(CollisionSpaceHashTest, OverlapsSharingSeveralCellsAreHandedOnceAndBigBoxesMeetEveryone) {
  // Both straddle the cell corners at the origin, at two levels.
  CollisionSphere* a = Sphere({0, 0, 0}, 0.4f);
  CollisionSphere* b = Sphere({0.1f, 0.1f, 0.1f}, 0.3f);
  CollisionSphere* c = Sphere({0.3f, 0, 0}, 3.0f);
  CollisionSphere* huge = Sphere({4993, 0, 0}, 4990.0f);     // level 14: a big box from x = 3
  CollisionSphere* huge2 = Sphere({-4992.5f, 0, 0}, 4990.0f);  // up to x = -2.5: apart from huge
  CollisionSphere* far = Sphere({0, 6000, 0}, 1.0f);
  space->NarrowPhase(nullptr, &RecordPair);
  // Pairs are put in minmax order, so a pair handed twice in either order shrinks the set below
  // g_pairs.size().
  std::set<std::pair<CollisionVolume*, CollisionVolume*>> unique;
  for (auto pair : g_pairs) unique.insert(std::minmax(pair.first, pair.second));
  EXPECT_EQ(unique.size(), g_pairs.size()) << "a pair handed twice";
  EXPECT_TRUE(Handed(a, b));
  EXPECT_TRUE(Handed(a, c));
  EXPECT_TRUE(Handed(b, c));
  EXPECT_TRUE(Handed(c, huge));
  EXPECT_FALSE(Handed(far, huge));
  EXPECT_FALSE(Handed(huge, huge2));
  EXPECT_TRUE(Handed(c, huge2));
  EXPECT_EQ(g_pairs.size(), 5u);
}

TEST_F(CollisionSpaceHashTest, ACellBeyondThirtyTwoBitsGoesToTheBigBoxes) {
  // a's box reaches z 0.01 and b's starts there, so the touching boxes count as an overlap.
  // Neither reaches the sphere at the origin, so exactly one pair is expected.
  CollisionSphere* a = Sphere({1e12f, 0, 0}, 0.01f);
  CollisionSphere* b = Sphere({1e12f, 0, 0.01f}, 0.01f);
  Sphere({0, 0, 0}, 1.0f);
  space->NarrowPhase(nullptr, &RecordPair);
  ASSERT_EQ(g_pairs.size(), 1u);
  EXPECT_TRUE(Handed(a, b));
}

TEST_F(CollisionSpaceHashTest, LargeStaticVolumesNeverTestEachOtherButMeetLargerMovingOnes) {
  // STATIC with PROBE keeps active flags, so only the grid keeps these apart.
  uint32 staticProbe = COLL_SOLID | COLL_STATIC | COLL_PROBE;
  // s1 spans x -2 to 2 and s2 spans -1 to 3. Their boxes overlap, yet the pair must not be handed.
  CollisionSphere* s1 = Sphere({0, 0, 0}, 2.0f, staticProbe);   // level 2
  CollisionSphere* s2 = Sphere({1, 0, 0}, 2.0f, staticProbe);
  CollisionSphere* mover = Sphere({2, 0, 0}, 20.0f);            // level 6
  // small's box (x ±0.2, y 1.3 to 1.7) lies inside both static boxes and inside mover's. With
  // mover's two pairs with the statics, that makes the 5 pairs below.
  CollisionSphere* small = Sphere({0, 1.5f, 0}, 0.2f);          // level -1
  space->NarrowPhase(nullptr, &RecordPair);
  EXPECT_FALSE(Handed(s1, s2));
  EXPECT_TRUE(Handed(s1, mover));
  EXPECT_TRUE(Handed(s2, mover));
  EXPECT_TRUE(Handed(s1, small));
  EXPECT_TRUE(Handed(s2, small));
  EXPECT_TRUE(Handed(mover, small));
  EXPECT_EQ(g_pairs.size(), 5u);
  // Small static volumes do search; static-only ones are then filtered out.
  g_pairs.clear();
  // The boxes x 49.5 to 50.5 and 50 to 51 overlap. These statics are small, unlike s1 and s2, and
  // they are handed.
  CollisionSphere* t1 = Sphere({50, 0, 0}, 0.5f, staticProbe);
  CollisionSphere* t2 = Sphere({50.5f, 0, 0}, 0.5f, staticProbe);
  space->NarrowPhase(nullptr, &RecordPair);
  EXPECT_TRUE(Handed(t1, t2));
}

TEST_F(CollisionSpaceHashTest, OneVolumeOrNoCallbackCallsNothing) {
  Sphere({0, 0, 0}, 1.0f);
  space->NarrowPhase(nullptr, &RecordPair);
  EXPECT_TRUE(g_pairs.empty());
  Sphere({0.5f, 0, 0}, 1.0f);
  // This call must add nothing: exactly one pair is expected after the next call.
  space->NarrowPhase(nullptr, nullptr);  // refused with a log line
  space->NarrowPhase(nullptr, &RecordPair);
  EXPECT_EQ(g_pairs.size(), 1u);
}

TEST_F(CollisionSpaceHashTest, OneGridVolumeStillMeetsTheBigBoxes) {
  // small spans x 3 to 5 and huge starts at x 3, so the only grid volume still meets the big box.
  CollisionSphere* small = Sphere({4, 0, 0}, 1.0f);
  CollisionSphere* huge = Sphere({4993, 0, 0}, 4990.0f);  // a big box from x = 3
  space->NarrowPhase(nullptr, &RecordPair);
  EXPECT_EQ(g_pairs.size(), 1u);
  EXPECT_TRUE(Handed(small, huge));
}

TEST_F(CollisionSpaceHashTest, DisabledVolumesAreLeftOutAndCollideWithTestsEveryEnabledOne) {
  CollisionSphere* a = Sphere({0, 0, 0}, 1.0f);
  CollisionSphere* b = Sphere({1, 0, 0}, 1.0f);
  CollisionSphere* c = Sphere({9, 0, 0}, 1.0f);
  // a and b overlap (x -1 to 1 and 0 to 2), so an empty result shows the disabled b is skipped.
  b->SetEnabled(false);
  space->NarrowPhase(nullptr, &RecordPair);
  EXPECT_TRUE(g_pairs.empty());
  // outside is never added to the space. Its box, x -1 to 9, meets a, b and c, but the disabled b
  // is still left out.
  auto* outside = Keep(new CollisionSphere);
  outside->SetRadius(5.0f);
  outside->SetPos({4, 0, 0});
  int data = 0;
  space->CollideWith(&data, outside, &RecordPair);
  ASSERT_EQ(g_pairs.size(), 2u);
  // The space's volume comes first in each pair and outside second, as the next two checks
  // confirm.
  EXPECT_EQ(g_pairs[0].first, c);  // list order: the last added first
  EXPECT_EQ(g_pairs[1].first, a);
  EXPECT_EQ(g_pairs[1].second, outside);
}

TEST_F(CollisionSpaceHashTest, PairRecordsNotStampedInTheLastTwoStepsAreDropped) {
  CollisionSphere* a = Sphere({0, 0, 0}, 1.0f);
  CollisionSphere* b = Sphere({10, 0, 0}, 1.0f);
  CollisionSphere* c = Sphere({20, 0, 0}, 1.0f);
  // The spheres are 10 apart, so no overlap renews these records and only the stamps decide which
  // ones stay.
  space->FindOrAddPair(a, b)->stepStamp = 4;
  space->FindOrAddPair(a, c)->stepStamp = 5;
  space->FindOrAddPair(b, c)->stepStamp = 6;
  // At step 6 the stamps 5 and 6 are within the last two steps, so 2 remain and a-b (stamp 4) is
  // gone.
  physics.step = 6;
  space->NarrowPhase(nullptr, &RecordPair);
  EXPECT_EQ(space->GetActivePairCount(), 2);
  EXPECT_EQ(space->FindPair(a, b), nullptr);
  // At step 8 both 5 and 6 are too old, so no record is left.
  physics.step = 8;
  space->NarrowPhase(nullptr, &RecordPair);
  EXPECT_EQ(space->GetActivePairCount(), 0);
}

TEST_F(CollisionSpaceHashTest, GizmoDrawingIsAWireBoxPerEnabledVolume) {
  Sphere({0, 0, 0}, 1.0f);
  CollisionSphere* off = Sphere({5, 0, 0}, 1.0f);
  off->SetEnabled(false);
  space->SetRenderFlags(RENDER_GIZMO);
  render.drawn.clear();
  space->Render();
  int lines = 0;
  for (auto& item : render.drawn) lines += item.kind == "line";
  // 12 lines are the edges of one wire box: the disabled sphere adds none.
  EXPECT_EQ(lines, 12);
  render.drawn.clear();
  // With no render flags, Render draws nothing at all.
  space->SetRenderFlags(0);
  space->Render();
  EXPECT_TRUE(render.drawn.empty());
}

}  // namespace
