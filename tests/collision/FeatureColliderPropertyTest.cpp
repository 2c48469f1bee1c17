// Property tests of the eight registered feature colliders on seeded random
// feature pairs, run through CollideFeatures in both orders: every contact
// is finite, its normal is the one its collider states, it lies on one of
// the two features, the count stays within the collider's bound, and the
// swapped call gives the same contacts with exactly negated normals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "CollisionFixture.h"
#include "FeatureTestKit.h"
#include "collision/narrowphase/FeatureColliders.h"
#include "collision/narrowphase/PolygonColliders.h"
#include "common/LogRecorder.h"

namespace {

using namespace featuretest;

constexpr int kFeaturePairs = 20000;

struct ColliderCase {
  const char* name;
  int kindA, kindB;
};

// The vertex count of a polygon feature, 0 for other kinds.
int Vertices(const SupportFeature& f) {
  return f.kind == FEATURE_POLYGON ? static_cast<const PolygonFeature&>(f).count : 0;
}

int Bound(const SupportFeature& a, const SupportFeature& b) {
  switch (a.kind * FEATURE_KIND_COUNT + b.kind) {
    case FEATURE_DISC * FEATURE_KIND_COUNT + FEATURE_SEGMENT:
      return 2;
    case FEATURE_POLYGON * FEATURE_KIND_COUNT + FEATURE_SEGMENT:
      return PolygonSegmentContactBound(Vertices(a));
    case FEATURE_POLYGON * FEATURE_KIND_COUNT + FEATURE_DISC:
      return PolygonDiscContactBound(Vertices(a));
    case FEATURE_POLYGON * FEATURE_KIND_COUNT + FEATURE_POLYGON:
      return PolygonPolygonContactBound(Vertices(a), Vertices(b));
    default:
      return 1;
  }
}

// The normals a collider may write.
bool NormalAsStated(const SupportFeature& a, const SupportFeature& b, const float3& axis, const float3& normal) {
  auto same = [&](const float3& expected) { return (normal - expected).Length() < 1e-6f; };
  switch (a.kind * FEATURE_KIND_COUNT + b.kind) {
    case FEATURE_DISC * FEATURE_KIND_COUNT + FEATURE_POINT:
    case FEATURE_SEGMENT * FEATURE_KIND_COUNT + FEATURE_POINT:
      return normal == a.normal;
    case FEATURE_POLYGON * FEATURE_KIND_COUNT + FEATURE_POINT:
    case FEATURE_POLYGON * FEATURE_KIND_COUNT + FEATURE_SEGMENT:
      return same(a.normal.GetNormalized());
    case FEATURE_POLYGON * FEATURE_KIND_COUNT + FEATURE_POLYGON:
      return same(a.normal.GetNormalized()) || same(-b.normal.GetNormalized());
    default:  // segment-segment, disc-segment, polygon-disc: the axis
      return normal == axis;
  }
}

// Where p lies relative to a disc: height over the cap, radial distance.
std::string DescribeFeatures(const SupportFeature& f, const float3& p) {
  if (f.kind != FEATURE_DISC) return {};
  const auto& disc = static_cast<const DiscFeature&>(f);
  float h = disc.normal.Dot(p - disc.centre);
  float radial = (p - disc.centre - disc.normal * h).Length();
  return "h " + std::to_string(h) + " radial " + std::to_string(radial) + " r " + std::to_string(disc.radius) +
         " L " + std::to_string(disc.length);
}

class FeatureColliderPropertyTest : public CollisionFixture, public ::testing::WithParamInterface<ColliderCase> {};

TEST_P(FeatureColliderPropertyTest, ContactsAreSoundAndSwapExactly) {
  const ColliderCase& c = GetParam();
  FeatureMaker maker(80000u + unsigned(c.kindA * 5 + c.kindB));
  LogRecorder log;
  std::vector<ContactGeom> recordsAB(4000), recordsBA(4000);
  int withContacts = 0;
  for (int i = 0; i < kFeaturePairs; ++i) {
    const SupportFeature& a = maker.Make(c.kindA);
    const SupportFeature& b = maker.Make(c.kindB);
    // Now and then the axis runs exactly along a feature normal (the ties).
    int pick = maker.Integer(0, 7);
    float3 axis = pick == 0 ? a.normal : pick == 1 ? -b.normal : maker.Unit();
    if (axis.LengthSquared() == 0) axis = maker.Unit();
    ContactBuffer ab(recordsAB.data(), int(recordsAB.size())), ba(recordsBA.data(), int(recordsBA.size()));
    int count = CollideFeatures(a, b, axis, ab);
    int reverse = CollideFeatures(b, a, -axis, ba);
    if (c.kindA != c.kindB) {
      ASSERT_EQ(reverse, count) << i;
    }
    ASSERT_EQ(count, ab.Count());
    ASSERT_LE(count, Bound(a, b)) << i;
    withContacts += count > 0;
    double size = 1;
    for (int k = 0; k < count; ++k) {
      const ContactGeom& contact = ab[k];
      size = std::max({size, double(std::fabs(contact.position.x)), double(std::fabs(contact.position.y)),
                       double(std::fabs(contact.position.z))});
      double tol = 1e-5 * 3 * size;
      ASSERT_TRUE(NormalAsStated(a, b, axis, contact.normal)) << i << " contact " << k;
      double onA = DistanceToFeature(a, contact.position), onB = DistanceToFeature(b, contact.position);
      // Polygon-disc pushes a polygon corner out of the disc's cylinder: it
      // lands on the cylinder's surface.
      if (c.kindB == FEATURE_DISC)
        onB = std::min(onB, DistanceToCappedCylinder(static_cast<const DiscFeature&>(b), contact.position));
      ASSERT_LE(std::min(onA, onB), tol) << i << " contact " << k << " A " << onA << " B " << onB << " "
                                         << DescribeFeatures(b, contact.position) << " axis.n " << axis.Dot(b.normal)
                                         << " axis.nA " << axis.Dot(a.normal);
      // The swapped cell: the same record with the normal exactly negated.
      // (Same-kind cells are not swapped: the reverse call is another pair.)
      if (c.kindA != c.kindB) {
        EXPECT_EQ(ba[k].position, contact.position);
        EXPECT_EQ(ba[k].normal, -contact.normal);
        EXPECT_EQ(ba[k].depth, contact.depth);
      }
    }
  }
  // Nothing was dropped as non-finite (the buffer logs such drops).
  EXPECT_TRUE(log.Lines().empty()) << log.Lines().front().text;
  EXPECT_GT(withContacts, kFeaturePairs / 20) << "the generator must reach the colliders' contact paths";
}

INSTANTIATE_TEST_SUITE_P(Colliders, FeatureColliderPropertyTest,
                         ::testing::Values(ColliderCase{"DiscPoint", FEATURE_DISC, FEATURE_POINT},
                                           ColliderCase{"DiscSegment", FEATURE_DISC, FEATURE_SEGMENT},
                                           ColliderCase{"SegmentPoint", FEATURE_SEGMENT, FEATURE_POINT},
                                           ColliderCase{"SegmentSegment", FEATURE_SEGMENT, FEATURE_SEGMENT},
                                           ColliderCase{"PolygonPoint", FEATURE_POLYGON, FEATURE_POINT},
                                           ColliderCase{"PolygonSegment", FEATURE_POLYGON, FEATURE_SEGMENT},
                                           ColliderCase{"PolygonDisc", FEATURE_POLYGON, FEATURE_DISC},
                                           ColliderCase{"PolygonPolygon", FEATURE_POLYGON, FEATURE_POLYGON}),
                         [](const ::testing::TestParamInfo<ColliderCase>& info) { return info.param.name; });

}  // namespace
