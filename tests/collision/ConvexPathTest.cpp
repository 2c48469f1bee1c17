// The generic convex path of CollideVolumes on test shapes whose point
// features meet a test collider: the axis it finds, the features it asks
// for, the mirroring of the collider's world positions, and its early outs.
#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "CapsuleTestKit.h"
#include "CollisionFixture.h"
#include "ConvexPairs.h"
#include "ConvexTestShape.h"
#include "collision/shapes/CollisionBox.h"
#include "collision/shapes/CollisionCapsule.h"
#include "collision/shapes/CollisionCylinder.h"
#include "collision/shapes/CollisionSphere.h"
#include "collision/narrowphase/ConvexPath.h"
#include "collision/narrowphase/Epa.h"
#include "collision/narrowphase/Gjk.h"
#include "collision/narrowphase/ShapePairTable.h"

namespace {

// What the test collider was handed on its last call.
struct ColliderCall {
  int calls = 0;
  float3 pointA, pointB, axis;
} g_call;

// Writes one contact at A's world support point, its depth the features'
// overlap along the axis.
int PointPointCollider(const SupportFeature& a, const SupportFeature& b, const float3& axis, ContactBuffer& out) {
  const auto& pa = static_cast<const PointFeature&>(a);
  const auto& pb = static_cast<const PointFeature&>(b);
  g_call = {g_call.calls + 1, pa.point, pb.point, axis};
  return WriteContact(out, pa.point, axis, (pa.point - pb.point).Dot(axis));
}

// A shape whose overlap cannot be measured along any direction.
class UnmeasurableShape : public ConvexTestShape {
 public:
  UnmeasurableShape() : ConvexTestShape(BOX, {1, 1, 1}) { hasFeature = true; }
  float GetSupportDistance(const float3&) override { return std::numeric_limits<float>::quiet_NaN(); }
};

// A box that counts the support distances asked of it: only the full search
// asks for them, the refinement asks for support points.
class CountingShape : public ConvexTestShape {
 public:
  CountingShape() : ConvexTestShape(BOX, {1, 1, 1}) {}
  float GetSupportDistance(const float3& direction) override {
    ++distances;
    return ConvexTestShape::GetSupportDistance(direction);
  }
  int distances = 0;
};

// The slots ConvexPairMaker poses its random pairs on, kept by the fixture.
struct NearPairSlots {
  std::array<CollisionSphere*, 2> spheres;
  std::array<ConvexTestShape*, 2> shapes;
};

class ConvexFixture : public CollisionFixture {
 protected:
  // Registers the sphere class and makes two spheres and two test shapes.
  NearPairSlots MakeNearPairSlots() {
    RegisterCollisionSphereClass();
    return {{Keep(new CollisionSphere), Keep(new CollisionSphere)},
            {Keep(new ConvexTestShape(ConvexTestShape::BOX, {1, 1, 1})),
             Keep(new ConvexTestShape(ConvexTestShape::BOX, {1, 1, 1}))}};
  }
};

class ConvexPathTest : public ConvexFixture {
 protected:
  void SetUp() override {
    CollisionFixture::SetUp();
    g_call = {};
    RegisterFeatureCollider(FEATURE_POINT, FEATURE_POINT, &PointPointCollider);
  }

  ConvexTestShape* MakeBox(float3 pos, float3 half, bool features = true) {
    ConvexTestShape* shape = Keep(new ConvexTestShape(ConvexTestShape::BOX, half));
    shape->hasFeature = features;
    shape->SetPos(pos);
    return shape;
  }

  ContactGeom records[8];
  ContactBuffer out{records};
};

TEST_F(ConvexPathTest, AnOverlapIsCollidedAlongTheShallowAxisWithPositionsMirrored) {
  ConvexTestShape* a = MakeBox({0, 0, 0}, {1, 1, 1});
  ConvexTestShape* b = MakeBox({0.4f, 1.9f, -0.2f}, {1, 1, 1});
  ASSERT_EQ(CollideVolumes(a, b, 100, out), 1);
  ASSERT_EQ(g_call.calls, 1);
  // The unit axis runs from A towards B along the shallow overlap, +y.
  EXPECT_NEAR(g_call.axis.y, 1.0f, 1e-5f);
  EXPECT_NEAR(g_call.axis.Length(), 1.0f, 1e-5f);
  // A's feature lies along the axis, B's against it.
  EXPECT_FLOAT_EQ(g_call.pointA.y, 1.0f);
  EXPECT_FLOAT_EQ(g_call.pointB.y, 0.9f);
  // The collider wrote a world point; the record holds it mirrored, and the
  // normal as the collider wrote it (from A towards B).
  EXPECT_EQ(records[0].position, -g_call.pointA);
  EXPECT_EQ(records[0].normal, g_call.axis);
  EXPECT_NEAR(records[0].depth, 0.1f, 1e-5f);
}

TEST_F(ConvexPathTest, TheSameOverlapInTheOtherOrderGivesTheOppositeNormal) {
  ConvexTestShape* a = MakeBox({0, 0, 0}, {1, 1, 1});
  ConvexTestShape* b = MakeBox({0.4f, 1.9f, -0.2f}, {1, 1, 1});
  ASSERT_EQ(CollideVolumes(b, a, 100, out), 1);
  EXPECT_NEAR(records[0].normal.y, -1.0f, 1e-5f);
}

TEST_F(ConvexPathTest, EarlyOutsWriteNothing) {
  struct Case {
    const char* why;
    float3 posB;
    bool featuresA, featuresB;
  } cases[] = {
      {"separated", {2.5f, 0, 0}, true, true},
      {"A has no feature", {1.5f, 0, 0}, false, true},
      {"B has no feature", {1.5f, 0, 0}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    g_call = {};
    out.Clear();
    ConvexTestShape* a = MakeBox({0, 0, 0}, {1, 1, 1}, c.featuresA);
    ConvexTestShape* b = MakeBox(c.posB, {1, 1, 1}, c.featuresB);
    EXPECT_EQ(CollideVolumes(a, b, 100, out), 0);
    EXPECT_EQ(out.Count(), 0);
    EXPECT_EQ(g_call.calls, 0);
  }
}

TEST_F(ConvexPathTest, ALogicalOverlapWritesTheLogicalRecordOnly) {
  ConvexTestShape* a = MakeBox({0, 0, 0}, {1, 1, 1});
  ConvexTestShape* b = MakeBox({1.5f, 0, 0}, {1, 1, 1});
  b->SetCollFlags(b->GetCollFlags() | COLL_LOGICAL);
  ASSERT_EQ(CollideVolumes(a, b, 100, out), 1);
  EXPECT_EQ(g_call.calls, 0);
  EXPECT_EQ(records[0].position, float3(-0.75f, 0, 0));
  EXPECT_EQ(records[0].normal, float3(1, 0, 0));
  EXPECT_EQ(records[0].depth, 0.0f);
}

TEST_F(ConvexPathTest, AnOverlapWithNoMeasurableAxisWritesNothing) {
  ConvexTestShape* a = MakeBox({0, 0, 0}, {1, 1, 1});
  auto* b = Keep(new UnmeasurableShape);
  b->SetPos({1.5f, 0, 0});
  float3 axis(1, 0, 0);
  float depth = 0.0f;
  EXPECT_FALSE(SearchConvexAxis(a, b, axis, depth));
  EXPECT_EQ(CollideVolumes(a, b, 100, out), 0);
  EXPECT_EQ(g_call.calls, 0) << "no collider is asked along a zero axis";
}

TEST_F(ConvexPathTest, TheSearchTakesTheLeastOverlapAndFaceNormalsCount) {
  // Boxes rotated 30 degrees about z overlap along their own x axis, which
  // none of the fixed directions is; A offers it as a face normal.
  const float c = std::cos(0.5235988f), s = std::sin(0.5235988f);
  float3 axisX(c, s, 0), axisY(-s, c, 0);
  ConvexTestShape* a = MakeBox({0, 0, 0}, {1, 1, 1});
  ConvexTestShape* b = MakeBox(axisX * 1.9f + axisY * 0.3f, {1, 1, 1});
  for (ConvexTestShape* box : {a, b}) {
    box->axes[0] = axisX;
    box->axes[1] = axisY;
  }
  float3 axis(0, 0, 1);
  float depth = 0.0f;
  ASSERT_TRUE(SearchConvexAxis(a, b, axis, depth));
  EXPECT_GT(depth, 0.1f) << "without faces no fixed direction finds the shallow axis";
  a->faces = {axisY, axisX, -axisX};
  axis = float3(0, 0, 1);
  ASSERT_TRUE(SearchConvexAxis(a, b, axis, depth));
  EXPECT_EQ(axis, axisX);
  EXPECT_NEAR(depth, 0.1f, 1e-5f);
  // B's faces count negated: B's -x face (pointing at A) is the same axis.
  a->faces.clear();
  b->faces = {-axisX};
  axis = float3(0, 0, 1);
  ASSERT_TRUE(SearchConvexAxis(a, b, axis, depth));
  EXPECT_EQ(axis, axisX);
}

TEST_F(ConvexPathTest, AWarmStartSearchesOnlyWhenItsAxisShowsADeepPenetration) {
  auto* a = Keep(new CountingShape);
  ConvexTestShape* b = MakeBox({0.3f, 1.95f, 0}, {1, 1, 1});
  // Shallow along the cached axis: refined and accepted without the search.
  float3 axis(0, 1, 0);
  ASSERT_TRUE(FindConvexAxis(a, b, axis, true));
  EXPECT_EQ(a->distances, 0);
  EXPECT_NEAR(axis.y, 1.0f, 1e-6f);
  // A cold start always searches.
  ASSERT_TRUE(FindConvexAxis(a, b, axis, false));
  EXPECT_GT(a->distances, 0);
  // Deep along the cached axis (1.2 along x, 0.05 along y): the search runs
  // and the shallow axis wins.
  a->distances = 0;
  b->SetPos({0.8f, 1.95f, 0});
  axis = float3(1, 0, 0);
  ASSERT_TRUE(FindConvexAxis(a, b, axis, true));
  EXPECT_GT(a->distances, 0);
  EXPECT_NEAR(axis.y, 1.0f, 1e-6f);
}

// A deep warm pair answers bit for bit as the refinement, the full search
// and the refinement of the search's winner spelled out: where the search
// keeps an axis that is already a fixed point of the refinement, skipping
// the second refinement must change nothing. Warm from the cold answer (a
// fixed point, as a resting pair's cache holds) and from a tilt of it.
TEST_F(ConvexPathTest, AWarmStartAnswersAsItsRefinementsAndSearchSpelledOut) {
  ConvexPairMaker maker(31);
  auto [spheres, shapes] = MakeNearPairSlots();
  auto refine = [](CollisionVolume* a, CollisionVolume* b, const float3& axis) {
    return GjkPenetrationAxis(a, b, axis).GetNormalized();
  };
  auto sameBits = [](const float3& u, const float3& v) { return std::memcmp(&u, &v, sizeof u) == 0; };
  int deep = 0;
  for (int pair = 0; pair < 400; ++pair) {
    OracleShape oracleA, oracleB;
    float3 offset;
    auto [a, b] = maker.PoseNearPair(spheres.data(), shapes.data(), oracleA, oracleB, offset);
    float3 cold = (b->GetBoundCenter() - a->GetBoundCenter()).GetNormalized();
    if (GjkIntersect(a, b, cold) <= 0 || !FindConvexAxis(a, b, cold, false)) continue;
    for (const float3& cached : {cold, (cold + maker.UnitVector() * 0.2f).GetNormalized()}) {
      float3 expected = refine(a, b, cached);
      // The warm start's own measure of the overlap along its refined axis.
      float along = (a->GetSupportPoint(expected) - b->GetSupportPoint(-expected)).Dot(expected);
      if (along > CONVEX_WARM_DEPTH_LIMIT) {
        float depth;
        ASSERT_TRUE(SearchConvexAxis(a, b, expected, depth));
        expected = refine(a, b, expected);
        ++deep;
      }
      float3 axis = cached;
      ASSERT_TRUE(FindConvexAxis(a, b, axis, true)) << "pair " << pair;
      EXPECT_TRUE(sameBits(axis, expected)) << "pair " << pair << ": " << axis.x << " " << axis.y << " " << axis.z
                                            << " against " << expected.x << " " << expected.y << " " << expected.z;
    }
  }
  EXPECT_GT(deep, 100);
}

TEST_F(ConvexPathTest, TheFixedDirectionsAreDistinctUnitVectorsAxesFirst) {
  const float3* directions = GetConvexSearchDirections();
  EXPECT_EQ(directions[0], float3(-1, 0, 0));
  EXPECT_EQ(directions[5], float3(0, 0, 1));
  std::set<std::tuple<float, float, float>> seen;
  for (int i = 0; i < CONVEX_SEARCH_DIRECTION_COUNT; ++i) {
    EXPECT_NEAR(directions[i].Length(), 1.0f, 1e-4f) << i;
    seen.insert({directions[i].x, directions[i].y, directions[i].z});
  }
  EXPECT_EQ(seen.size(), size_t(CONVEX_SEARCH_DIRECTION_COUNT));
}

}  // namespace

namespace {

using ConvexPathCacheTest = ConvexPathTest;

TEST_F(ConvexPathCacheTest, ARestingPairRunsTheFullSearchOnceAndKeepsItsAxisInThePairCache) {
  RecordingSpace* space = MakeSpace();
  auto* a = Keep(new CountingShape);
  a->hasFeature = true;
  ConvexTestShape* b = MakeBox({0.3f, 1.95f, 0}, {1, 1, 1});
  space->AddVolume(a);
  space->AddVolume(b);
  physics.step = 7;
  EXPECT_GT(CollideConvexVolumes(a, b, out), 0);
  EXPECT_GT(a->distances, 0);  // cold: the full search
  CachedPair* record = space->FindPair(a, b);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->stepStamp, 7);
  // The axis is kept from the record's first volume (b, made later) towards a.
  EXPECT_EQ(record->first, b);
  EXPECT_NEAR(record->axis.y, -1.0f, 1e-5f);
  for (int step = 8; step < 12; ++step) {
    physics.step = step;
    a->distances = 0;
    out.Clear();
    EXPECT_GT(CollideConvexVolumes(a, b, out), 0);
    EXPECT_EQ(a->distances, 0) << "warm starts from the cached axis need no search";
    EXPECT_NEAR(out[0].normal.y, 1.0f, 1e-5f);
  }
  EXPECT_EQ(space->FindPair(a, b)->stepStamp, 11);
  // The other order reads the same record, negated.
  out.Clear();
  EXPECT_GT(CollideConvexVolumes(b, a, out), 0);
  EXPECT_NEAR(out[0].normal.y, -1.0f, 1e-5f);
  EXPECT_EQ(space->GetActivePairCount(), 1);
}

TEST_F(ConvexPathCacheTest, ASeparatedPairCachesItsSeparatingAxisAndVolumesWithoutASpaceStayCold) {
  RecordingSpace* space = MakeSpace();
  ConvexTestShape* a = MakeBox({0, 0, 0}, {1, 1, 1});
  ConvexTestShape* b = MakeBox({5, 0, 0}, {1, 1, 1});
  space->AddVolume(a);
  space->AddVolume(b);
  physics.step = 3;
  EXPECT_EQ(CollideConvexVolumes(a, b, out), 0);
  CachedPair* record = space->FindPair(a, b);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->stepStamp, 3);
  EXPECT_LT(record->axis.x, 0.0f);  // from b towards a
  // Without a space nothing is cached and every start is cold.
  auto* c = Keep(new CountingShape);
  c->hasFeature = true;
  ConvexTestShape* d = MakeBox({0.3f, 1.95f, 0}, {1, 1, 1});
  for (int i = 0; i < 2; ++i) {
    c->distances = 0;
    out.Clear();
    EXPECT_GT(CollideConvexVolumes(c, d, out), 0);
    EXPECT_GT(c->distances, 0);
  }
}

}  // namespace

namespace {

// Real shapes met edge on: the contacts push along the least-penetration
// axis, not along a face tilted away from it.
class ConvexPathShapesTest : public ConvexFixture {
 protected:
  // Two unit balls 1.5 apart: 0.5 deep along (0.6, 0.8, 0). The sphere class
  // must be registered.
  std::pair<CollisionSphere*, CollisionSphere*> TwoBallsHalfDeep() {
    auto* a = Keep(new CollisionSphere);
    auto* b = Keep(new CollisionSphere);
    a->SetRadius(1.0f);
    b->SetRadius(1.0f);
    b->SetPos({0.9f, 1.2f, 0});
    return {a, b};
  }

  // Two blocks turned 45 degrees, about z and about x, their edges crossing
  // depth deep along y: no point lies deep within both, so no proof holds,
  // and only the polytope shows that y is the least penetration. The box
  // class must be registered.
  std::pair<CollisionBox*, CollisionBox*> CrossedBlocks(float depth) {
    auto* under = Keep(new CollisionBox);
    auto* over = Keep(new CollisionBox);
    under->SetSize({2, 2, 2});
    over->SetSize({2, 2, 2});
    under->SetOrient(quaternion(0, 0, std::sin(0.3926991f), std::cos(0.3926991f)));
    over->SetOrient(quaternion(std::sin(0.3926991f), 0, 0, std::cos(0.3926991f)));
    over->SetPos({0, 2.0f * std::sqrt(2.0f) - depth, 0});
    return {under, over};
  }
};

TEST_F(ConvexPathShapesTest, ACapsuleLyingAlongACylinderTouchesAtBothEndsOfTheSharedStretch) {
  RegisterCollisionCapsuleClass();
  RegisterCollisionCylinderClass();
  auto* cylinder = Keep(new CollisionCylinder);
  cylinder->SetRadius(1.0f);
  cylinder->SetLength(4.0f);
  cylinder->SetOrient(OrientZTo({1, 0, 0}));
  auto* capsule = Keep(new CollisionCapsule);
  capsule->SetRadius(0.5f);
  capsule->SetLength(2.0f);
  capsule->SetOrient(OrientZTo({1, 0, 0}));
  capsule->SetPos({0.5f, 1.4f, 0});  // 0.1 into the cylinder's side
  ContactGeom records[16];
  ContactBuffer out(records);
  ASSERT_EQ(CollideVolumes(cylinder, capsule, 16, out), 2);
  float ends[2];
  for (int i = 0; i < 2; ++i) {
    ExpectNear(records[i].normal, {0, 1, 0}, 1e-4f);
    EXPECT_NEAR(records[i].depth, 0.1f, 1e-4f);
    ends[i] = -records[i].position.x;  // positions are stored mirrored
  }
  // The capsule's segment runs from x = -0.5 to 1.5, within the cylinder's.
  EXPECT_NEAR(std::fmin(ends[0], ends[1]), -0.5f, 1e-4f);
  EXPECT_NEAR(std::fmax(ends[0], ends[1]), 1.5f, 1e-4f);
}

TEST_F(ConvexPathShapesTest, ABoxEdgeAcrossACapsuleIsPushedAlongTheirCommonNormal) {
  RegisterCollisionBoxClass();
  RegisterCollisionCapsuleClass();
  auto* box = Keep(new CollisionBox);
  box->SetSize({2, 2, 2});
  // Turned 45 degrees about z: an edge along z leads towards +x.
  box->SetOrient(quaternion(0, 0, std::sin(0.3926991f), std::cos(0.3926991f)));
  auto* capsule = Keep(new CollisionCapsule);
  capsule->SetRadius(0.5f);
  capsule->SetLength(4.0f);
  capsule->SetOrient(OrientZTo({0, 1, 0}));  // across the edge
  float reach = std::sqrt(2.0f);
  capsule->SetPos({reach + 0.5f - 0.2f, 0, 0});  // 0.2 into the edge
  ContactGeom records[16];
  ContactBuffer out(records);
  int count = CollideVolumes(box, capsule, 16, out);
  ASSERT_GE(count, 1);
  int deepest = 0;
  for (int i = 1; i < count; ++i)
    if (records[i].depth > records[deepest].depth) deepest = i;
  ExpectNear(records[deepest].normal, {1, 0, 0}, 1e-3f);
  EXPECT_NEAR(records[deepest].depth, 0.2f, 1e-4f);
}

TEST_F(ConvexPathShapesTest, TheExpandingPolytopeFindsTheLeastPenetration) {
  RegisterCollisionSphereClass();
  RegisterCollisionBoxClass();
  auto [a, b] = TwoBallsHalfDeep();
  float3 v = b->GetPos() - a->GetPos();
  ASSERT_GT(GjkIntersect(a, b, v), 0);
  float3 simplex[4];
  int count = GjkLastSimplex(simplex);
  float3 axis;
  float depth = 0.0f;
  ASSERT_TRUE(EpaPenetration(a, b, simplex, count, axis, depth));
  ExpectNear(axis, {0.6f, 0.8f, 0}, 5e-3f);
  EXPECT_NEAR(depth, 0.5f, 1e-3f);

  // A box sunk 0.3 into another's top face, shifted aside and turned about
  // the face normal: the least penetration is the face's, not the long way.
  auto* low = Keep(new CollisionBox);
  auto* high = Keep(new CollisionBox);
  low->SetSize({4, 2, 4});
  high->SetSize({1, 1, 1});
  high->SetOrient(quaternion(0, std::sin(0.3f), 0, std::cos(0.3f)));
  high->SetPos({1.2f, 1.2f, -0.7f});
  v = high->GetPos() - low->GetPos();
  ASSERT_GT(GjkIntersect(low, high, v), 0);
  count = GjkLastSimplex(simplex);
  ASSERT_TRUE(EpaPenetration(low, high, simplex, count, axis, depth));
  ExpectNear(axis, {0, 1, 0}, 1e-4f);
  EXPECT_NEAR(depth, 0.3f, 1e-4f);
}

}  // namespace

// A polytope given a candidate axis stops growing once its nearest face
// lies within the tolerance of the overlap along the candidate: the crossed
// edges' common normal holds; axes tilted off it do not, and the growth
// then settles where it does without a candidate, bit for bit. The whole
// warm path of a deep pair keeps a cached axis that holds exactly, and from
// one that does not finds the least penetration as a cold start does.
TEST_F(ConvexPathShapesTest, APolytopeBoundedByACandidateAxisStopsOnlyWhereTheCandidateIsTheLeast) {
  RegisterCollisionBoxClass();
  auto [under, over] = CrossedBlocks(0.3f);
  float3 v = over->GetPos() - under->GetPos();
  ASSERT_GT(GjkIntersect(under, over, v), 0);
  float3 simplex[4];
  const int count = GjkLastSimplex(simplex);
  float3 plainAxis;
  float plainDepth = 0.0f;
  bool plainSettled = false;
  ASSERT_TRUE(EpaPenetration(under, over, simplex, count, plainAxis, plainDepth, &plainSettled));
  ASSERT_TRUE(plainSettled);
  ExpectNear(plainAxis, {0, 1, 0}, 1e-4f);
  const float size = under->GetBoundRadius() + over->GetBoundRadius();
  struct Case {
    float3 candidate;
    bool holds;
  } cases[] = {
      {{0, 1, 0}, true},
      {float3(0.3f, 1, 0).GetNormalized(), false},
      {float3(0, 1, 0.05f).GetNormalized(), false},
      {float3(0.001f, 1, -0.001f).GetNormalized(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "candidate " << c.candidate.x << " " << c.candidate.y << " " << c.candidate.z);
    float3 axis;
    float depth = 0.0f;
    bool settled = false, holds = !c.holds;
    ASSERT_TRUE(EpaPenetration(under, over, simplex, count, axis, depth, &settled, &c.candidate, &holds));
    EXPECT_EQ(holds, c.holds);
    EXPECT_TRUE(settled);
    if (c.holds) {
      // The candidate stands, its overlap within the tolerances of the
      // plain run's settled face (each within one of the least).
      EXPECT_EQ(axis, c.candidate);
      EXPECT_LE(depth - plainDepth, 2e-5f * size);
    } else {
      EXPECT_EQ(axis, plainAxis);
      EXPECT_EQ(depth, plainDepth);
    }

    float3 warm;
    float overlap = 0.0f;
    ASSERT_GT(ConvexOverlap(under, over, c.candidate), CONVEX_WARM_DEPTH_LIMIT);
    ASSERT_TRUE(FindLeastPenetrationFrom(under, over, c.candidate, warm, overlap));
    if (c.holds) { EXPECT_EQ(warm, c.candidate); }
    ExpectNear(warm, {0, 1, 0}, 1e-4f);
    EXPECT_NEAR(overlap, 0.3f, 1e-5f * size);
  }
}

// The proof of a least penetration by a point within both shapes: it holds
// where a rounded part or a vertex presses into a face or another rounded
// part, fails for any other axis, and fails where edges cross (no point
// lies deep in both), which the expanding polytope answers instead.
TEST_F(ConvexPathShapesTest, AProofOfTheLeastPenetrationStandsOnlyWhereAPointWithinBothIsDeepEnough) {
  RegisterCollisionSphereClass();
  RegisterCollisionBoxClass();
  auto [ball, other] = TwoBallsHalfDeep();
  auto* slab = Keep(new CollisionBox);
  slab->SetSize({4, 2, 4});
  auto* pebble = Keep(new CollisionSphere);
  pebble->SetRadius(0.5f);
  pebble->SetPos({1.3f, 1.2f, -0.4f});  // 0.3 into the slab's top face
  auto [under, over] = CrossedBlocks(0.1f);
  // The slab again, built twice as large and scaled by half: its depths in
  // its own units would read twice the world's, enough to prove the tilted
  // axis falsely; a scaled shape proves nothing.
  auto* scaledSlab = Keep(new CollisionBox);
  scaledSlab->SetSize({8, 4, 8});
  scaledSlab->SetScale(0.5f);
  const float3 tilted = (float3(0.6f, 0.8f, 0) + float3(0, 0, 0.1f)).GetNormalized();
  struct Case {
    CollisionVolume *a, *b;
    float3 axis;
    bool proved;
    float overlap;
  } cases[] = {
      {ball, other, {0.6f, 0.8f, 0}, true, 0.5f},
      {other, ball, {-0.6f, -0.8f, 0}, true, 0.5f},
      {ball, other, tilted, false, 0.0f},
      {slab, pebble, {0, 1, 0}, true, 0.3f},
      {pebble, slab, {0, -1, 0}, true, 0.3f},
      {slab, pebble, float3(0.1f, 1, 0).GetNormalized(), false, 0.0f},
      {scaledSlab, pebble, float3(0.1f, 1, 0).GetNormalized(), false, 0.0f},
      {scaledSlab, pebble, {0, 1, 0}, false, 0.3f},
      {under, over, {0, 1, 0}, false, 0.1f},
  };
  for (const Case& c : cases) {
    float overlap = -1.0f;
    EXPECT_EQ(AxisProvedByDepth(c.a, c.b, c.axis, 1e-5f, overlap), c.proved)
        << c.a->GetType() << " " << c.b->GetType() << " along " << c.axis.x << " " << c.axis.y << " " << c.axis.z;
    if (c.overlap > 0.0f) {
      EXPECT_NEAR(overlap, c.overlap, 1e-4f);
    }
  }
}

// A warm pair whose cached axis a point within both shapes still proves
// keeps that axis without GJK; a cached axis the proof does not hold (tilted
// off the pebble's contact with the slab) runs GJK and the warm refinement,
// and they find the same least penetration.
TEST_F(ConvexPathShapesTest, AWarmPairWhoseCachedAxisProvesItselfRunsNoGjk) {
  RegisterCollisionSphereClass();
  RegisterCollisionBoxClass();
  auto* slab = Keep(new CollisionBox);
  slab->SetSize({4, 2, 4});
  auto* pebble = Keep(new CollisionSphere);
  pebble->SetRadius(0.5f);
  pebble->SetPos({1.3f, 1.2f, -0.4f});  // 0.3 into the slab's top face
  struct Case {
    float3 cached;
    bool gjk;
  } cases[] = {
      {{0, 1, 0}, false},
      {{0, 2, 0}, false},  // a cache at any length
      {float3(0.3f, 1, 0).GetNormalized(), true},
  };
  for (const Case& c : cases) {
    ResetGjkStats();
    float3 axis;
    float overlap = 0.0f;
    ASSERT_TRUE(FindLeastPenetrationFrom(slab, pebble, c.cached, axis, overlap));
    EXPECT_EQ(GetGjkStats().iterations > 0, c.gjk) << c.cached.x << " " << c.cached.y;
    EXPECT_NEAR(axis.y, 1.0f, 1e-5f) << c.cached.x << " " << c.cached.y;
    EXPECT_NEAR(overlap, 0.3f, 1e-5f);
  }
}

// A warm pair whose cached axis shows a deep penetration would run the full
// search anyway: it starts cold instead, and answers as its cold start did
// (where the cached axis proves itself, that axis; else the cold path
// again), on random pairs warm from their cold answers.
TEST_F(ConvexPathShapesTest, ADeepWarmPairAnswersAsItsColdStart) {
  ConvexPairMaker maker(17);
  auto [spheres, shapes] = MakeNearPairSlots();
  int deep = 0;
  for (int pair = 0; pair < 300; ++pair) {
    OracleShape oracleA, oracleB;
    float3 offset;
    auto [a, b] = maker.PoseNearPair(spheres.data(), shapes.data(), oracleA, oracleB, offset);
    float3 cold, warm;
    float coldOverlap = 0.0f, warmOverlap = 0.0f;
    if (!FindLeastPenetration(a, b, cold, coldOverlap) || coldOverlap <= CONVEX_WARM_DEPTH_LIMIT) continue;
    ++deep;
    ASSERT_TRUE(FindLeastPenetrationFrom(a, b, cold, warm, warmOverlap)) << "pair " << pair;
    EXPECT_NEAR((warm - cold).Length(), 0.0f, 1e-6f) << "pair " << pair;
    EXPECT_NEAR(warmOverlap, coldOverlap, 1e-6f * float(oracleA.size + oracleB.size)) << "pair " << pair;
  }
  EXPECT_GT(deep, 100);
}

// A deep warm pair that has moved since its axis was cached (the proof of
// that axis failing now) finds the least penetration of where it stands,
// as a cold start there does: random pairs warm from the cold answer of
// their pose before B moved by 2% of A's size.
TEST_F(ConvexPathShapesTest, ADeepWarmPairThatMovedFindsTheLeastPenetrationOfItsNewPose) {
  ConvexPairMaker maker(29);
  auto [spheres, shapes] = MakeNearPairSlots();
  int deep = 0;
  for (int pair = 0; pair < 300; ++pair) {
    OracleShape oracleA, oracleB;
    float3 offset;
    auto [a, b] = maker.PoseNearPair(spheres.data(), shapes.data(), oracleA, oracleB, offset);
    float3 cached, cold, warm;
    float overlap = 0.0f, coldOverlap = 0.0f, warmOverlap = 0.0f;
    if (!FindLeastPenetration(a, b, cached, overlap) || overlap <= CONVEX_WARM_DEPTH_LIMIT) continue;
    b->SetPos(offset + maker.UnitVector() * (0.02f * float(oracleA.size)));
    if (!FindLeastPenetration(a, b, cold, coldOverlap) || coldOverlap <= CONVEX_WARM_DEPTH_LIMIT) continue;
    ++deep;
    ASSERT_TRUE(FindLeastPenetrationFrom(a, b, cached, warm, warmOverlap)) << "pair " << pair;
    float tolerance = 1e-4f * float(oracleA.size + oracleB.size);
    EXPECT_NEAR(warmOverlap, coldOverlap, tolerance) << "pair " << pair;
    EXPECT_NEAR(ConvexOverlap(a, b, warm), ConvexOverlap(a, b, cold), tolerance) << "pair " << pair;
  }
  EXPECT_GT(deep, 100);
}

// Whatever axis a proof accepts overlaps no more (within its margin) than
// any direction does: random pairs of spheres, boxes, ellipsoids and hulls,
// proofs tried along the path's answer, the centre line and the face
// normals, each proved overlap against 4,000 directions spread over the
// sphere. A depth that overstated how deep a point lies, or a witness
// outside a shape, would let a deeper axis through.
TEST_F(ConvexPathShapesTest, AProvedAxisOverlapsNoMoreThanAnyDirection) {
  ConvexPairMaker maker(5);
  auto [spheres, shapes] = MakeNearPairSlots();
  std::vector<float3> directions;
  constexpr int kDirections = 4000;
  for (int i = 0; i < kDirections; ++i) {
    float z = 1.0f - 2.0f * (float(i) + 0.5f) / kDirections, r = std::sqrt(1.0f - z * z);
    float turn = 2.3999632f * float(i);
    directions.emplace_back(r * std::cos(turn), r * std::sin(turn), z);
  }
  int proved = 0, failures = 0;
  for (int pair = 0; pair < 300 && failures < 5; ++pair) {
    OracleShape oracleA, oracleB;
    float3 offset;
    auto [a, b] = maker.PoseNearPair(spheres.data(), shapes.data(), oracleA, oracleB, offset);
    float least = FLT_MAX;
    for (const float3& d : directions) least = std::fmin(least, ConvexOverlap(a, b, d));
    if (!(least > 0.0f)) continue;
    std::vector<float3> candidates = {(b->GetBoundCenter() - a->GetBoundCenter()).GetNormalized()};
    float3 answer;
    float overlap;
    if (FindLeastPenetration(a, b, answer, overlap)) candidates.push_back(answer);
    for (int face = 0; face < a->GetNumFaces(); ++face) candidates.push_back(a->GetFaceNormal(face));
    for (int face = 0; face < b->GetNumFaces(); ++face) candidates.push_back(-b->GetFaceNormal(face));
    float size = a->GetBoundRadius() + b->GetBoundRadius();
    for (const float3& axis : candidates) {
      if (!AxisProvedByDepth(a, b, axis, 1e-5f * size, overlap)) continue;
      ++proved;
      if (overlap > least + 2e-5f * size) {
        ADD_FAILURE() << "pair " << pair << " (kinds " << oracleA.kind << ", " << oracleB.kind << "): proved overlap " << overlap
                      << " above " << least << " along a sampled direction";
        ++failures;
      }
    }
  }
  EXPECT_GT(proved, 150);
}

// A small hull (a turned box's eight corners) sunk with its centre far
// inside a large ball, and the ball's centre inside the hull: the pair's
// difference is nearly round all over, which the polytope of the two shapes
// did not settle within its growth limit; the polytope of the ball's centre
// and the hull does, at the face nearest the centre, the radius added. The
// ball as B and as A (the axis then turned), the centre off the middle
// along each of the hull's axes; the whole cold path answers the same.
TEST_F(ConvexPathShapesTest, ASmallHullInsideALargeBallSettlesOnTheFaceNearestTheBallsCentre) {
  RegisterCollisionSphereClass();
  constexpr float kRadius = 8.0f;
  const float3 extents(0.2f, 0.3f, 0.25f);
  auto* ball = Keep(new CollisionSphere);
  ball->SetRadius(kRadius);
  auto* hull = Keep(new ConvexTestShape(ConvexTestShape::HULL, {1, 1, 1}));
  float c = std::cos(0.4f), s = std::sin(0.4f);
  hull->axes[0] = float3(c, s, 0);
  hull->axes[1] = float3(-s, c, 0);
  hull->axes[2] = float3(0, 0, 1);
  for (float x : {-1.0f, 1.0f})
    for (float y : {-1.0f, 1.0f})
      for (float z : {-1.0f, 1.0f}) hull->points.emplace_back(x * extents.x, y * extents.y, z * extents.z);
  hull->BuildHullPlanes();
  hull->SetPos({1, 2, 3});
  struct Case {
    int axis;       // the hull axis the centre lies off the middle along
    float offset;   // how far, in units of that half extent
  };
  for (const Case& test : {Case{0, 0.5f}, Case{1, -0.8f}, Case{2, 0.7f}}) {
    float3 local;
    local[test.axis] = test.offset * extents[test.axis];
    ball->SetPos(hull->GetPos() + hull->axes[0] * local.x + hull->axes[1] * local.y + hull->axes[2] * local.z);
    float3 outward = hull->axes[test.axis] * (test.offset > 0 ? 1.0f : -1.0f);
    float depth = kRadius + (1.0f - std::fabs(test.offset)) * extents[test.axis];
    float size = kRadius + hull->GetBoundRadius();
    const float3 centre = ball->GetPos();
    for (bool ballFirst : {false, true}) {
      SCOPED_TRACE(testing::Message() << "axis " << test.axis << (ballFirst ? ", ball as A" : ", ball as B"));
      CollisionVolume* a = ballFirst ? static_cast<CollisionVolume*>(ball) : hull;
      CollisionVolume* b = ballFirst ? static_cast<CollisionVolume*>(hull) : ball;
      const float3 expected = ballFirst ? -outward : outward;
      float3 axis;
      float found = 0.0f;
      bool settled = false;
      ASSERT_TRUE(EpaBallCentrePenetration(a, b, ballFirst ? &centre : nullptr, ballFirst ? nullptr : &centre, kRadius,
                                           axis, found, settled));
      EXPECT_TRUE(settled);
      ExpectNear(axis, expected, 1e-4f);
      EXPECT_NEAR(found, depth, 1e-5f * size);
      ASSERT_TRUE(FindLeastPenetration(a, b, axis, found));
      ExpectNear(axis, expected, 1e-4f);
      EXPECT_NEAR(found, depth, 1e-5f * size);
    }
  }
}
