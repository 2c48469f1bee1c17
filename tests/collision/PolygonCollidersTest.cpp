// The polygon colliders: the hand-built cases of box faces, segment clipping
// against a double-precision reference, the winding of box faces under
// random rotations, and the generic path between two boxes reaching the
// polygon-polygon collider.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "CollisionFixture.h"
#include "ConvexTestShape.h"
#include "FeatureTestKit.h"
#include "collision/narrowphase/ConvexPath.h"
#include "collision/narrowphase/ShapePairTable.h"
#include "collision/narrowphase/PolygonColliders.h"

namespace {

using featuretest::BoxFace;

const float3 kPolygonUp(0, 1, 0);
const float3 kAxes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

// The face of an axis-aligned box (centre, half sizes) facing direction.
BoxFace Face(float3 centre, float3 half, float3 direction) {
  BoxFace face;
  face.Set(centre, kAxes, half, direction);
  return face;
}

PointFeature PolygonPoint(float3 p) {
  PointFeature f;
  f.point = p;
  return f;
}

SegmentFeature PolygonSegment(float3 p0, float3 p1) {
  SegmentFeature f;
  f.points[0] = p0;
  f.points[1] = p1;
  f.normal = kPolygonUp;
  return f;
}

// The top face of the unit box below y = 0: corners (+-1, 0, +-1).
BoxFace Top() { return Face({0, -1, 0}, {1, 1, 1}, kPolygonUp); }

TEST(PolygonCollidersTest, PolygonPointWritesWhateverTheSign) {
  BoxFace top = Top();
  featuretest::ExpectContacts(PolygonPointCollider, top.polygon, PolygonPoint({0.5f, 0.25f, 0}), kPolygonUp, kPolygonUp,
                              {{{0.5f, 0.25f, 0}, -0.25f}});
  featuretest::ExpectContacts(PolygonPointCollider, top.polygon, PolygonPoint({5, -0.25f, 0}), kPolygonUp, kPolygonUp,
                              {{{5, -0.25f, 0}, 0.25f}});
}

TEST(PolygonCollidersTest, PolygonSegmentCases) {
  BoxFace top = Top();
  struct Case {
    const char* why;
    SegmentFeature b;
    std::vector<featuretest::ExpectedContact> contacts;
  } cases[] = {
      {"inside the prism below the face: the two ends, nothing clipped",
       PolygonSegment({-0.5f, -0.2f, 0}, {0.5f, -0.3f, 0}),
       {{{-0.5f, -0.2f, 0}, 0.2f}, {{0.5f, -0.3f, 0}, 0.3f}}},
      {"crossing a side plane exactly at its end: the end only",
       PolygonSegment({1, -0.5f, 0}, {3, -0.5f, 0}),
       {{{1, -0.5f, 0}, 0.5f}}},
      {"through the prism: the two side-plane crossings",
       PolygonSegment({-3, -0.5f, 0.25f}, {3, -0.5f, 0.25f}),
       {{{1, -0.5f, 0.25f}, 0.5f}, {{-1, -0.5f, 0.25f}, 0.5f}}},
      {"above the face: nothing", PolygonSegment({-3, 0.5f, 0}, {3, 0.5f, 0}), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Crossings are written in side-plane order; compare as sets.
    ContactGeom records[8];
    ContactBuffer out(records);
    ASSERT_EQ(PolygonSegmentCollider(top.polygon, c.b, kPolygonUp, out), int(c.contacts.size()));
    for (const featuretest::ExpectedContact& e : c.contacts) {
      bool found = false;
      for (int i = 0; i < out.Count(); ++i)
        found |= (records[i].position - e.position).Length() < 1e-5f && records[i].normal == kPolygonUp &&
                 std::fabs(records[i].depth - e.depth) < 1e-5f;
      EXPECT_TRUE(found) << e.position.x << " " << e.position.y << " " << e.position.z;
    }
  }
}

TEST(PolygonCollidersTest, FacePairs) {
  // B faces down, 0.1 into A's face: every contact has A's normal and depth 0.1.
  struct Case {
    const char* why;
    BoxFace a, b;
    std::vector<float3> positions;  // in any order
  } cases[] = {
      // A long along x, B long along z: no corner lies in the other's prism;
      // B's long edges cross A's side planes.
      {"plus-shaped: edge clipping only",
       Face({0, -1, 0}, {2, 1, 0.5f}, kPolygonUp),
       Face({0, 0.9f, 0}, {0.5f, 1, 2}, -kPolygonUp),
       {{0.5f, -0.1f, 0.5f}, {0.5f, -0.1f, -0.5f}, {-0.5f, -0.1f, 0.5f}, {-0.5f, -0.1f, -0.5f}}},
      {"a smaller face stacked inside: its corners",
       Top(),
       Face({0.2f, 0.4f, 0}, {0.5f, 0.5f, 0.5f}, -kPolygonUp),
       {{-0.3f, -0.1f, -0.5f}, {-0.3f, -0.1f, 0.5f}, {0.7f, -0.1f, 0.5f}, {0.7f, -0.1f, -0.5f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ContactGeom records[64];
    ContactBuffer out(records);
    ASSERT_EQ(PolygonPolygonCollider(c.a.polygon, c.b.polygon, kPolygonUp, out), int(c.positions.size()));
    for (int i = 0; i < out.Count(); ++i) {
      EXPECT_EQ(records[i].normal, kPolygonUp);
      EXPECT_NEAR(records[i].depth, 0.1f, 1e-6f);
      bool found = false;
      for (const float3& p : c.positions) found |= (records[i].position - p).Length() < 1e-6f;
      EXPECT_TRUE(found) << i;
    }
    // A full buffer keeps the first contacts and the count says what it took.
    ContactGeom first = records[0];
    ContactBuffer small(records, 1);
    EXPECT_EQ(PolygonPolygonCollider(c.a.polygon, c.b.polygon, kPolygonUp, small), 1);
    EXPECT_EQ(records[0].position, first.position);
  }
}

TEST(PolygonCollidersTest, ATwoVertexPolygonContributesOneEdge) {
  // A segment-like polygon 0.1 under B's face, crossing it along x: its one
  // edge crosses B's two side planes at x = +-1 (a second, reversed edge
  // would double them). Normals run from A towards B: against B's.
  const float3 ends[2] = {{-2, -0.1f, 0}, {2, -0.1f, 0}};
  PolygonFeature a;
  a.normal = {0, -1, 0};
  a.vertices = ends;
  a.count = 2;
  UpdatePolygonWinding(a);
  EXPECT_FALSE(a.reversed);
  BoxFace b = Top();
  ContactGeom records[64];
  ContactBuffer out(records);
  ASSERT_EQ(PolygonPolygonCollider(a, b.polygon, kPolygonUp, out), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(records[i].normal, -kPolygonUp);
    EXPECT_NEAR(records[i].depth, 0.1f, 1e-6f);
    EXPECT_NEAR(std::fabs(records[i].position.x), 1, 1e-6f);
  }
}

TEST(PolygonCollidersTest, WindingOfFewerThanThreeVerticesIsNeverReversed) {
  const float3 corners[2] = {{0, 0, 0}, {1, 0, 0}};
  PolygonFeature polygon;
  polygon.normal = kPolygonUp;
  polygon.vertices = corners;
  for (int count : {0, 1, 2}) {
    polygon.count = count;
    polygon.reversed = true;
    UpdatePolygonWinding(polygon);
    EXPECT_FALSE(polygon.reversed) << count;
  }
}

TEST(PolygonCollidersTest, BoxFacesUnderRandomRotationsAreNotReversed) {
  std::mt19937 rng(80222);
  std::normal_distribution<float> gauss;
  for (int i = 0; i < 1000; ++i) {
    // A random rotation from a random unit quaternion.
    float w = gauss(rng), x = gauss(rng), y = gauss(rng), z = gauss(rng);
    float l = std::sqrt(w * w + x * x + y * y + z * z);
    w /= l, x /= l, y /= l, z /= l;
    const float3 axes[3] = {{1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y)},
                            {2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x)},
                            {2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)}};
    std::uniform_real_distribution<float> size(0.1f, 3);
    float3 half(size(rng), size(rng), size(rng)), centre(size(rng), -size(rng), size(rng));
    for (int k = 0; k < 3; ++k)
      for (float sign : {1.0f, -1.0f}) {
        BoxFace face;
        face.Set(centre, axes, half, axes[k] * sign);
        ASSERT_EQ(face.polygon.normal, axes[k] * sign) << i;
        EXPECT_FALSE(face.polygon.reversed) << i << " face " << k << " " << sign;
        float3 middle = (face.corners[0] + face.corners[2]) * 0.5f;
        EXPECT_TRUE(IsPointInPolygon(face.polygon, middle)) << i;
        // Past an edge (beyond the middle of corners 1 and 2): outside.
        float3 edge = (face.corners[1] + face.corners[2]) * 0.5f;
        EXPECT_FALSE(IsPointInPolygon(face.polygon, edge + (edge - middle) * 0.1f)) << i;
      }
  }
}

// Segment clipping against a parametric reference in double precision: the
// segment's interval inside the prism's side planes gives its entry and exit
// points; those strictly inside the segment and below the face are the
// clipped contacts, and the ends inside the prism are contacts too. Cases
// within a rounding margin of a decision are skipped.
TEST(PolygonCollidersTest, PolygonSegmentMatchesAReferenceClipper) {
  featuretest::FeatureMaker maker(80223);
  int compared = 0, clipped = 0;
  for (int i = 0; i < 5000; ++i) {
    PolygonFeature polygon = maker.MakePolygon();
    if (polygon.count < 3) continue;
    SegmentFeature segment = maker.MakeSegment();
    const float3 &p0 = segment.points[0], &p1 = segment.points[1];
    double n[3] = {polygon.normal.x, polygon.normal.y, polygon.normal.z};
    auto dot = [](const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    double a[3] = {p0.x, p0.y, p0.z}, d[3] = {double(p1.x) - p0.x, double(p1.y) - p0.y, double(p1.z) - p0.z};
    double enter = 0, leave = 1;
    bool ambiguous = false, empty = false;
    for (int k = 0; k < polygon.count; ++k) {
      const float3 &v = polygon.vertices[k], &u = polygon.vertices[k == 0 ? polygon.count - 1 : k - 1];
      double e[3] = {double(v.x) - u.x, double(v.y) - u.y, double(v.z) - u.z};
      double s[3] = {n[1] * e[2] - n[2] * e[1], n[2] * e[0] - n[0] * e[2], n[0] * e[1] - n[1] * e[0]};
      if (polygon.reversed) s[0] = -s[0], s[1] = -s[1], s[2] = -s[2];
      double vv[3] = {v.x, v.y, v.z};
      double len = std::sqrt(dot(s, s));
      double start = (dot(s, a) - dot(s, vv)) / len, rate = dot(s, d) / len;
      if (std::fabs(rate) < 1e-4) {
        if (std::fabs(start) < 1e-4) ambiguous = true;
        if (start > 0) empty = true;
        continue;
      }
      double t = -start / rate;
      if (std::fabs(t) < 1e-4 || std::fabs(t - 1) < 1e-4) ambiguous = true;
      if (rate < 0)
        enter = std::max(enter, t);
      else
        leave = std::min(leave, t);
    }
    if (std::fabs(enter - leave) < 1e-4) ambiguous = true;
    double offset = n[0] * polygon.vertices[0].x + n[1] * polygon.vertices[0].y + n[2] * polygon.vertices[0].z;
    auto point = [&](double t) { return std::vector<double>{a[0] + d[0] * t, a[1] + d[1] * t, a[2] + d[2] * t}; };
    auto depth = [&](double t) { return offset - dot(n, point(t).data()); };
    std::vector<std::vector<double>> expected;
    if (!empty && enter < leave) {
      for (double t : {0.0, 1.0})
        if (t >= enter && t <= leave && depth(t) >= 0) expected.push_back(point(t));
      for (double t : {enter, leave})
        if (t > 0 && t < 1 && depth(t) > 0) expected.push_back(point(t));
      for (double t : {0.0, 1.0, enter, leave})
        if (std::fabs(depth(t)) < 1e-4) ambiguous = true;
    }
    if (ambiguous) continue;
    ++compared;
    ContactGeom records[64];
    ContactBuffer out(records);
    int count = PolygonSegmentCollider(polygon, segment, kPolygonUp, out);
    ASSERT_EQ(count, int(expected.size())) << i;
    clipped += count > 2 || (count > 0 && (enter > 0 || leave < 1));
    for (const auto& e : expected) {
      bool found = false;
      for (int k = 0; k < count; ++k)
        found |= std::fabs(records[k].position.x - e[0]) + std::fabs(records[k].position.y - e[1]) +
                     std::fabs(records[k].position.z - e[2]) <
                 1e-4;
      EXPECT_TRUE(found) << i;
    }
  }
  EXPECT_GT(compared, 4000);
  EXPECT_GT(clipped, 200);
}

// A box test shape that hands out its face polygon as its support feature.
class FacedBox : public ConvexTestShape {
 public:
  explicit FacedBox(float3 half) : ConvexTestShape(BOX, half) {
    faces.assign(axes, axes + 3);
  }
  const SupportFeature* GetSupportFeature(const float3& direction) override {
    face.Set(GetWorldPos(), axes, extents, direction);
    return &face.polygon;
  }
  BoxFace face;
};

class PolygonGenericPathTest : public CollisionFixture {
 protected:
  FacedBox* MakeBox(float3 pos, float3 half) {
    FacedBox* box = Keep(new FacedBox(half));
    box->SetPos(pos);
    return box;
  }
};

TEST_F(PolygonGenericPathTest, TwoBoxesGetFaceContactsThroughTheTable) {
  FacedBox* a = MakeBox({0, 0, 0}, {1, 1, 1});
  FacedBox* b = MakeBox({0.3f, 1.9f, 0.2f}, {1, 1, 1});
  ContactGeom records[64];
  ContactBuffer out(records);
  int count = CollideVolumes(a, b, 100, out);
  // B's four corners in A's prism would lie at x in {-0.7, 1.3}: two are in.
  // Together with the edge crossings the overlap square is spanned.
  ASSERT_GE(count, 4);
  float3 low(1e9f, 1e9f, 1e9f), high(-1e9f, -1e9f, -1e9f);
  for (int i = 0; i < count; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR((records[i].normal - kPolygonUp).Length(), 0, 1e-5f);
    EXPECT_NEAR(records[i].depth, 0.1f, 1e-5f);
    float3 p = -records[i].position;  // back to the world point
    EXPECT_GE(p.y, 0.9f - 1e-5f);
    EXPECT_LE(p.y, 1.0f + 1e-5f);
    low = {std::fmin(low.x, p.x), std::fmin(low.y, p.y), std::fmin(low.z, p.z)};
    high = {std::fmax(high.x, p.x), std::fmax(high.y, p.y), std::fmax(high.z, p.z)};
  }
  // The contacts span the overlap of the two faces, x in [-0.7, 1], z in [-0.8, 1].
  EXPECT_NEAR(low.x, -0.7f, 1e-5f);
  EXPECT_NEAR(high.x, 1.0f, 1e-5f);
  EXPECT_NEAR(low.z, -0.8f, 1e-5f);
  EXPECT_NEAR(high.z, 1.0f, 1e-5f);

  // The other order: the same support, normals from B towards A.
  ContactGeom reversed[64];
  ContactBuffer back(reversed);
  ASSERT_GE(CollideVolumes(b, a, 100, back), 4);
  for (int i = 0; i < back.Count(); ++i) EXPECT_NEAR((reversed[i].normal + kPolygonUp).Length(), 0, 1e-5f);
}

TEST_F(PolygonGenericPathTest, ATurnedBoxStillRestsOnFourOrMoreContacts) {
  FacedBox* a = MakeBox({0, 0, 0}, {2, 1, 2});
  FacedBox* b = MakeBox({0, 1.85f, 0}, {1, 1, 1});
  // B turned 30 degrees about y.
  float c = std::cos(0.5235988f), s = std::sin(0.5235988f);
  b->axes[0] = {c, 0, -s};
  b->axes[2] = {s, 0, c};
  b->faces.assign(b->axes, b->axes + 3);
  ContactGeom records[64];
  ContactBuffer out(records);
  int count = CollideVolumes(a, b, 100, out);
  ASSERT_GE(count, 4);
  for (int i = 0; i < count; ++i) {
    EXPECT_NEAR((records[i].normal - kPolygonUp).Length(), 0, 1e-4f);
    EXPECT_NEAR(records[i].depth, 0.15f, 1e-4f);
  }
}


// A regular polygon of count vertices around the origin in the plane y = 0,
// in the winding of a box's top face.
std::vector<float3> RegularPolygon(int count, float radius) {
  std::vector<float3> vertices;
  for (int i = 0; i < count; ++i) {
    float angle = 6.2831853f * float(i) / float(count);
    vertices.push_back({radius * std::cos(angle), 0, radius * std::sin(angle)});
  }
  return vertices;
}

TEST(PolygonCollidersTest, AFortySidedFaceIsCollidedLikeAnyOther) {
  std::vector<float3> vertices = RegularPolygon(40, 2);
  PolygonFeature cap;
  cap.normal = kPolygonUp;
  cap.vertices = vertices.data();
  cap.count = 40;
  UpdatePolygonWinding(cap);
  ASSERT_FALSE(cap.reversed);
  // A box face 0.1 into it: its four corners.
  BoxFace b = Face({0, 0.9f, 0}, {0.5f, 1, 0.5f}, -kPolygonUp);
  ContactGeom records[64];
  ContactBuffer out(records);
  EXPECT_EQ(PolygonPolygonCollider(cap, b.polygon, kPolygonUp, out), 4);
  // A segment through it below the face, off its corners: two side-plane
  // crossings on the rim, between radius 2 cos(4.5 degrees) and 2.
  out.Clear();
  ASSERT_EQ(PolygonSegmentCollider(cap, PolygonSegment({-5, -0.2f, 0.3f}, {5, -0.2f, 0.3f}), kPolygonUp, out), 2);
  for (int i = 0; i < 2; ++i) {
    float radius = std::hypot(records[i].position.x, records[i].position.z);
    EXPECT_GE(radius, 2 * std::cos(0.0785398f) - 1e-5f);
    EXPECT_LE(radius, 2 + 1e-5f);
  }
}

}  // namespace
