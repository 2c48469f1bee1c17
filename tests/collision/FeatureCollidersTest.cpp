// The point, segment and disc feature colliders and polygon-disc on
// hand-built features: each case with the contacts worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "FeatureTestKit.h"
#include "collision/narrowphase/FeatureColliders.h"

namespace {

using featuretest::ExpectContacts;
using FeatureExpected = featuretest::ExpectedContact;

PointFeature FeaturePoint(float3 p) {
  PointFeature f;
  f.point = p;
  return f;
}

SegmentFeature Segment(float3 p0, float3 p1, float3 normal = {0, 1, 0}) {
  SegmentFeature f;
  f.points[0] = p0;
  f.points[1] = p1;
  f.normal = normal;
  return f;
}

DiscFeature Disc(float3 centre, float3 normal, float radius, float length = 2) {
  DiscFeature f;
  f.centre = centre;
  f.normal = normal;
  f.radius = radius;
  f.length = length;
  return f;
}

const float3 kFeatureUp(0, 1, 0), kDown(0, -1, 0), kX(1, 0, 0);

TEST(FeatureCollidersTest, PointCollidersWriteEvenOnTheOuterSide) {
  DiscFeature disc = Disc({0, 0, 0}, kFeatureUp, 1);
  ExpectContacts(CollideDiscPoint, disc, FeaturePoint({0.2f, 0.5f, 0}), kFeatureUp, kFeatureUp, {{{0.2f, 0.5f, 0}, -0.5f}});
  ExpectContacts(CollideDiscPoint, disc, FeaturePoint({3, -0.25f, 0}), kFeatureUp, kFeatureUp, {{{3, -0.25f, 0}, 0.25f}});
  SegmentFeature edge = Segment({0, 0, 0}, {1, 0, 0}, kFeatureUp);
  ExpectContacts(CollideSegmentPoint, edge, FeaturePoint({0.5f, 0.5f, 0}), kX, kFeatureUp, {{{0.5f, 0.5f, 0}, -0.5f}});
  ExpectContacts(CollideSegmentPoint, edge, FeaturePoint({0.5f, -0.5f, 0}), kX, kFeatureUp, {{{0.5f, -0.5f, 0}, 0.5f}});
}

TEST(FeatureCollidersTest, SegmentSegmentCases) {
  SegmentFeature a = Segment({0, 0, 0}, {1, 0, 0});
  struct Case {
    const char* why;
    SegmentFeature b;
    std::vector<FeatureExpected> contacts;
  } cases[] = {
      {"B parallel to A's support plane", Segment({0.5f, -0.2f, -1}, {0.5f, -0.2f, 1}), {}},
      {"B crossing the plane: its crossing point", Segment({0.5f, 1, 0}, {0.5f, -1, 0}), {{{0.5f, 0, 0}, 0}}},
      {"B ending short of the plane", Segment({0.5f, -1, 0}, {0.5f, -0.5f, 0}), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ExpectContacts(CollideSegmentSegment, a, c.b, kFeatureUp, kFeatureUp, c.contacts);
  }
}

TEST(FeatureCollidersTest, DiscSegmentCases) {
  // A cylinder's top cap at the origin, radius 1; the axis runs up into B.
  DiscFeature cap = Disc({0, 0, 0}, kFeatureUp, 1);
  struct Case {
    const char* why;
    SegmentFeature b;
    float3 axis;
    std::vector<FeatureExpected> contacts;
  } cases[] = {
      {"cap case, both ends inside and below: their own depths",
       Segment({-0.5f, -0.2f, 0}, {0.5f, -0.3f, 0}),
       kFeatureUp,
       {{{-0.5f, -0.2f, 0}, 0.2f}, {{0.5f, -0.3f, 0}, 0.3f}}},
      {"cap case, an end outside the radius moves onto the cylinder",
       Segment({-0.5f, -0.2f, 0}, {2, -0.2f, 0}),
       kFeatureUp,
       {{{-0.5f, -0.2f, 0}, 0.2f}, {{1, -0.2f, 0}, 0.2f}}},
      {"cap case, an end above the cap gives nothing", Segment({0, 0.5f, 0}, {0.5f, -0.3f, 0}), kFeatureUp,
       {{{0.5f, -0.3f, 0}, 0.3f}}},
      // Both ends outside and the cylinder behind them: no point of the
      // segment lies in it, so no phantom contact behind an end.
      {"cap case, a segment beside the cylinder", Segment({2, -0.2f, 0}, {3, -0.2f, 0}), kFeatureUp, {}},
      {"side case: the rim point deepest along the axis", Segment({0.9f, -1, 0}, {0.9f, 1, 0}), kX,
       {{{1, 0, 0}, 0.1f}}},
      {"side case, a segment along the axis spans no plane", Segment({0.9f, 0, 0}, {2, 0, 0}), kX, {}},
      {"side case, a segment of zero length", Segment({0.9f, 0, 0}, {0.9f, 0, 0}), kX, {}},
      {"side case, the axis-segment plane parallel to the cap", Segment({0.9f, 0, -1}, {0.9f, 0, 1}), kX, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ExpectContacts(CollideDiscSegment, cap, c.b, c.axis, c.axis, c.contacts);
  }
}

// The top face of a box centred on the origin (normal +y), in the box's order.
featuretest::BoxFace TopFace(float halfX, float halfZ, float y = 0) {
  static const float3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  featuretest::BoxFace face;
  face.Set({0, y - 1, 0}, axes, {halfX, 1, halfZ}, kFeatureUp);
  return face;
}

TEST(FeatureCollidersTest, PolygonDiscFaceOnCapTakesTheFaceBranch) {
  // A cylinder standing on a box face, its bottom cap (normal down) 0.1 into
  // it: the axis runs along both normals, and the tie goes to the face.
  // A small face under a large cap: its four corners, pushed out along the
  // axis through the cap plane.
  featuretest::BoxFace small = TopFace(0.5f, 0.5f);
  DiscFeature bottom = Disc({0, -0.1f, 0}, kDown, 2, 3);
  ExpectContacts(CollidePolygonDisc, small.polygon, bottom, kFeatureUp, kFeatureUp,
                 {{{-0.5f, -0.1f, -0.5f}, 0.1f},
                  {{0.5f, -0.1f, -0.5f}, 0.1f},
                  {{0.5f, -0.1f, 0.5f}, 0.1f},
                  {{-0.5f, -0.1f, 0.5f}, 0.1f}});
  // A large face under a small cap: four rim points spread around the rim.
  featuretest::BoxFace large = TopFace(3, 3);
  DiscFeature smallCap = Disc({0, -0.1f, 0}, kDown, 0.5f, 3);
  ContactGeom records[16];
  ContactBuffer out(records);
  ASSERT_EQ(CollidePolygonDisc(large.polygon, smallCap, kFeatureUp, out), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(records[i].depth, 0.1f, 1e-6f);
    EXPECT_NEAR(std::hypot(records[i].position.x, records[i].position.z), 0.5f, 1e-6f);
    for (int j = 0; j < i; ++j) EXPECT_GT((records[i].position - records[j].position).Length(), 0.7f);
  }
}

TEST(FeatureCollidersTest, PolygonDiscTangentSidePlaneTakesOnePoint) {
  // The face's edge at z = 1 touches the rim of a cap of radius 0.5 centred
  // at z = 0.5: the side-plane line meets the rim in the single point (0, ., 1).
  featuretest::BoxFace face = TopFace(1, 1);
  DiscFeature bottom = Disc({0, -0.1f, 0.5f}, kDown, 0.5f, 3);
  ContactGeom records[16];
  ContactBuffer out(records);
  ASSERT_GE(CollidePolygonDisc(face.polygon, bottom, kFeatureUp, out), 1);
  // The edge tests run before the rim points; only the edge at z = 1 reaches the rim.
  EXPECT_EQ(records[0].position, float3(0, -0.1f, 1));
  EXPECT_NEAR(records[0].depth, 0.1f, 1e-6f);
}

TEST(FeatureCollidersTest, PolygonDiscSideEdgeCountsItsEndPoints) {
  // An upright face (normal +z) whose lower edge at y = -0.5 spans exactly
  // the cylinder's diameter: the crossings at t = 0 and t = 1 are its ends.
  const float3 corners[4] = {{-1, -0.5f, 0}, {-1, 3, 0}, {1, 3, 0}, {1, -0.5f, 0}};
  PolygonFeature face;
  face.normal = {0, 0, 1};
  face.vertices = corners;
  face.count = 4;
  UpdatePolygonWinding(face);
  DiscFeature top = Disc({0, 0, 0}, kFeatureUp, 1, 2);
  const float3 axis(0, 0.8f, 0.6f);  // nearer the disc's normal: not face-dominant
  // Corner 0 (vertex test, then its edge's two crossings), corner 3, then the
  // rim point c - r w under the face, its depth divided by |axis . nA|.
  ExpectContacts(CollidePolygonDisc, face, top, axis, axis,
                 {{corners[0], 0.5f}, {corners[0], 0.5f}, {corners[3], 0.5f}, {corners[3], 0.5f},
                  {{0, 0, -1}, 1 / 0.6f}});
}

}  // namespace
