// The cylinder pair tests on plain geometry. Cases are set up in world terms
// and mirrored on the way in (centres negated, as the pair-table cells do);
// Position() and Normal() turn a record back into a world point and the world
// normal from the cylinder towards the other volume.
#include <gtest/gtest.h>

#include <cmath>

#include "collision/narrowphase/CylinderCollision.h"
#include "collision/shapes/CollisionBox.h"

namespace {

void ExpectCylinderNear(const float3& a, const float3& b, float tolerance = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

// A cylinder given in world terms, mirrored.
CylinderShape Cylinder(float3 centre, float3 axis, float radius, float halfLength) {
  return CylinderShape{-centre, axis, radius, halfLength};
}

class CylinderCollisionTest : public testing::Test {
 protected:
  static float3 Position(const ContactGeom& record) { return -record.position; }
  static float3 Normal(const ContactGeom& record) { return record.normal; }

  ContactGeom records[8];
  ContactBuffer out{records};
};

const float3 kCylinderUp(0, 1, 0);

TEST_F(CylinderCollisionTest, AnUprightCylinderSunkIntoTheFloorTouchesWithItsBottomRim) {
  ASSERT_EQ(CollideCylinderPlaneShapes(Cylinder({0, 0.9f, 0}, kCylinderUp, 1, 1), kCylinderUp, 0, out), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(Position(records[i]).y, -0.1f, 1e-5f);
    EXPECT_NEAR(float3(Position(records[i]).x, 0, Position(records[i]).z).Length(), 1.0f, 1e-5f);
    ExpectCylinderNear(Normal(records[i]), float3(0, -1, 0));
    EXPECT_NEAR(records[i].depth, 0.1f, 1e-5f);
  }
  out.Clear();
  EXPECT_EQ(CollideCylinderPlaneShapes(Cylinder({0, 1.1f, 0}, kCylinderUp, 1, 1), kCylinderUp, 0, out), 0);
}

TEST_F(CylinderCollisionTest, SphereAgainstSideCapRimAndApart) {
  CylinderShape cylinder = Cylinder({0, 0, 0}, kCylinderUp, 1, 1);
  struct Case {
    const char* name;
    float3 centre;
    float radius;
    float3 normal, position;
    float depth;
  } cases[] = {
      {"beside the side", {1.4f, 0.5f, 0}, 0.5f, {1, 0, 0}, {0.9f, 0.5f, 0}, 0.1f},
      {"over the top cap", {0.3f, 1.4f, 0}, 0.5f, {0, 1, 0}, {0.3f, 0.9f, 0}, 0.1f},
      {"under the bottom cap", {0, -1.4f, 0.3f}, 0.5f, {0, -1, 0}, {0, -0.9f, 0.3f}, 0.1f},
      {"beyond the rim", {1.3f, 1.4f, 0}, 0.6f, {0.6f, 0.8f, 0}, {0.94f, 0.92f, 0}, 0.1f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    out.Clear();
    ASSERT_EQ(CollideCylinderSphereShapes(cylinder, -c.centre, c.radius, out), 1);
    ExpectCylinderNear(Normal(records[0]), c.normal);
    ExpectCylinderNear(Position(records[0]), c.position);
    EXPECT_NEAR(records[0].depth, c.depth, 1e-5f);
  }
  for (float3 apart : {float3(1.6f, 0, 0), float3(0, 1.6f, 0), float3(1.5f, 1.5f, 0)}) {
    out.Clear();
    EXPECT_EQ(CollideCylinderSphereShapes(cylinder, -apart, 0.5f, out), 0);
  }
}

// The radial direction of a centre on the axis cannot be normalised: a fixed
// perpendicular of the axis stands in, never a zero normal.
TEST_F(CylinderCollisionTest, ASphereCentredOnTheAxisInsideGetsAUsableNormal) {
  for (float3 axis : {kCylinderUp, float3(0, 0, 1), float3(1, 0, 0), float3(0.6f, 0, 0.8f)}) {
    SCOPED_TRACE(testing::Message() << axis.x << " " << axis.y << " " << axis.z);
    out.Clear();
    ASSERT_EQ(CollideCylinderSphereShapes(Cylinder({0, 0, 0}, axis, 1, 2), -(axis * 0.5f), 0.25f, out), 1);
    EXPECT_NEAR(Normal(records[0]).Length(), 1.0f, 1e-5f);
    EXPECT_NEAR(Normal(records[0]).Dot(axis), 0.0f, 1e-5f);
    EXPECT_NEAR(records[0].depth, 1.25f, 1e-5f);
  }
}

TEST_F(CylinderCollisionTest, ParallelCylindersStackedOnOneAxisGiveFourFiniteCapContacts) {
  // Equal radii on one axis: the rims coincide, there is no crossing point.
  for (float radiusB : {1.0f, 0.5f, 1.5f}) {
    SCOPED_TRACE(radiusB);
    out.Clear();
    int count = CollideCylinderShapes(Cylinder({0, 0, 0}, kCylinderUp, 1, 1), Cylinder({0, 1.9f, 0}, kCylinderUp, radiusB, 1), out);
    ASSERT_EQ(count, 4);
    for (int i = 0; i < 4; ++i) {
      ExpectCylinderNear(Normal(records[i]), kCylinderUp);
      EXPECT_NEAR(records[i].depth, 0.1f, 1e-5f);
      EXPECT_NEAR(float3(Position(records[i]).x, 0, Position(records[i]).z).Length(), std::min(1.0f, radiusB),
                  1e-5f);
    }
  }
  out.Clear();
  EXPECT_EQ(CollideCylinderShapes(Cylinder({0, 0, 0}, kCylinderUp, 1, 1), Cylinder({0, 2.1f, 0}, kCylinderUp, 1, 1), out), 0);
}

TEST_F(CylinderCollisionTest, ParallelCylindersWithCrossingRimsTouchUnderBothCaps) {
  int count = CollideCylinderShapes(Cylinder({0, 0, 0}, kCylinderUp, 1, 1), Cylinder({1, 1.9f, 0}, kCylinderUp, 1, 1), out);
  ASSERT_GE(count, 3);
  for (int i = 0; i < count; ++i) {
    float3 p = Position(records[i]);
    ExpectCylinderNear(Normal(records[i]), kCylinderUp);
    EXPECT_NEAR(records[i].depth, 0.1f, 1e-5f);
    EXPECT_NEAR(p.y, 1.0f, 1e-5f) << "on A's top cap, 0.1 into B";
    EXPECT_LE(float3(p.x, 0, p.z).Length(), 1.0f + 1e-5f) << "under A's cap";
    EXPECT_LE(float3(p.x - 1, 0, p.z).Length(), 1.0f + 1e-5f) << "under B's cap";
  }
}

TEST_F(CylinderCollisionTest, ParallelCylindersSideBySideTouchAlongTheSharedStretch) {
  ASSERT_EQ(CollideCylinderShapes(Cylinder({0, 0, 0}, kCylinderUp, 1, 1), Cylinder({1.9f, 0.5f, 0}, kCylinderUp, 1, 1), out), 2);
  ExpectCylinderNear(Position(records[0]), float3(1, 1, 0));
  ExpectCylinderNear(Position(records[1]), float3(1, -0.5f, 0));
  for (int i = 0; i < 2; ++i) {
    ExpectCylinderNear(Normal(records[i]), float3(1, 0, 0));
    EXPECT_NEAR(records[i].depth, 0.1f, 1e-5f);
  }
}

TEST_F(CylinderCollisionTest, CrossingCylindersTouchingSideToSideGiveOneContactLevelWithA) {
  CylinderShape a = Cylinder({0, 0, 0}, float3(1, 0, 0), 1, 3);
  ASSERT_EQ(CollideCylinderShapes(a, Cylinder({0, 1.9f, 0}, float3(0, 0, 1), 1, 3), out), 1);
  ExpectCylinderNear(Position(records[0]), float3(0, 1, 0));
  ExpectCylinderNear(Normal(records[0]), kCylinderUp);
  EXPECT_NEAR(records[0].depth, 0.1f, 1e-5f);
  out.Clear();
  EXPECT_EQ(CollideCylinderShapes(a, Cylinder({0, 2.1f, 0}, float3(0, 0, 1), 1, 3), out), 0);
}

// A short upright cylinder standing on a long lying one near its end: the
// cap of the upright one rests on the lying one's side.
TEST_F(CylinderCollisionTest, CrossingCylindersFindACapOrRimContactWithAFiniteNormal) {
  CylinderShape lying = Cylinder({0, 0, 0}, float3(1, 0, 0), 1, 3);
  ASSERT_EQ(CollideCylinderShapes(lying, Cylinder({2, 1.4f, 0}, kCylinderUp, 0.5f, 0.5f), out), 1);
  EXPECT_NEAR(Normal(records[0]).Length(), 1.0f, 1e-5f);
  EXPECT_GT(Normal(records[0]).y, 0.9f);
  EXPECT_GT(records[0].depth, 0.0f);
  EXPECT_LT(records[0].depth, 0.2f);
}

// An upright-to-it cylinder lying across another's side: the side lines'
// crossing proves the overlap across both the least penetration where one
// of them lies within the other as deep as that overlap; far from the
// origin too, and near one cylinder's cap (the other's side line still
// proves it), but not near both caps.
TEST_F(CylinderCollisionTest, SidesCrossingAreProvedOnlyWhereACrossingLiesDeepEnough) {
  struct Case {
    const char* name;
    float3 at;
    float alongA, alongB;
    bool proved;
  } cases[] = {{"mid-sides", {0, 0, 0}, 0.0f, 0.0f, true},
               {"far from the origin", {100000, -50000, 30000}, 0.4f, 0.3f, true},
               {"next to the lower one's cap", {0, 0, 0}, 2.95f, 0.0f, true},
               {"next to both caps", {0, 0, 0}, 2.95f, 1.95f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    float3 centre = c.at + float3(c.alongA, 1.4f, c.alongB);
    // Far out, the centre rounds: the overlap is the one of the rounded centres.
    float depth = 1.5f - (centre.y - c.at.y);
    out.Clear();
    bool proved = !c.proved;
    ASSERT_EQ(CollideCylinderShapes(Cylinder(c.at, float3(1, 0, 0), 1, 3), Cylinder(centre, float3(0, 0, 1), 0.5f, 2),
                                    out, &proved),
              1);
    EXPECT_EQ(proved, c.proved);
    ExpectCylinderNear(Normal(records[0]), kCylinderUp);
    EXPECT_NEAR(records[0].depth, depth, 1e-5f);
  }
}

// A box given in world terms (centre, axes from a turn about Z, full size), mirrored.
OrientedBox CylinderTestBox(float3 centre, float3 size, float turnZ = 0.0f) {
  OrientedBox box;
  box.centre = -centre;
  float c = std::cos(turnZ), s = std::sin(turnZ);
  box.axes[0] = float3(c, s, 0);
  box.axes[1] = float3(-s, c, 0);
  box.axes[2] = float3(0, 0, 1);
  box.half[0] = 0.5f * size.x, box.half[1] = 0.5f * size.y, box.half[2] = 0.5f * size.z;
  return box;
}

TEST_F(CylinderCollisionTest, AnUprightCylinderWithinABoxFaceStandsOnItAsOnAPlane) {
  ASSERT_EQ(CollideCylinderBoxShapes(Cylinder({0, 1.9f, 0}, kCylinderUp, 1, 1), CylinderTestBox({0, 0, 0}, {10, 2, 10}), out), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(Position(records[i]).y, 0.9f, 1e-5f);
    ExpectCylinderNear(Normal(records[i]), float3(0, -1, 0));
    EXPECT_NEAR(records[i].depth, 0.1f, 1e-5f);
  }
  out.Clear();
  EXPECT_EQ(CollideCylinderBoxShapes(Cylinder({0, 2.1f, 0}, kCylinderUp, 1, 1), CylinderTestBox({0, 0, 0}, {10, 2, 10}), out), 0);
}

TEST_F(CylinderCollisionTest, AnUprightCylinderOverhangingTheFaceEdgeIsADiscOnTheFacePolygon) {
  int count = CollideCylinderBoxShapes(Cylinder({1.5f, 1.9f, 0}, kCylinderUp, 1, 1), CylinderTestBox({0, 0, 0}, {4, 2, 4}), out);
  ASSERT_GE(count, 1);
  for (int i = 0; i < count; ++i) {
    ExpectCylinderNear(Normal(records[i]), float3(0, -1, 0));
    EXPECT_NEAR(records[i].depth, 0.1f, 1e-5f);
    EXPECT_LE(Position(records[i]).x, 2.0f + 1e-5f) << "on the face";
  }
}

TEST_F(CylinderCollisionTest, ACylinderLyingAlongABoxFaceTouchesWithItsSideLineCutToTheFace) {
  OrientedBox box = CylinderTestBox({0, 0, 0}, {4, 2, 2});
  CylinderShape lying = Cylinder({0, 1.4f, 0}, float3(1, 0, 0), 0.5f, 3);
  ASSERT_EQ(CollideCylinderBoxShapes(lying, box, out), 2);
  EXPECT_NEAR(Position(records[0]).x, -Position(records[1]).x, 1e-5f);
  for (int i = 0; i < 2; ++i) {
    ExpectCylinderNear(Position(records[i]), float3(Position(records[i]).x > 0 ? 2.0f : -2.0f, 0.9f, 0));
    ExpectCylinderNear(Normal(records[i]), float3(0, -1, 0));
    EXPECT_NEAR(records[i].depth, 0.1f, 1e-5f);
  }
  // Off the long edge (y = 1, z = 1): the edge's ends within the cylinder.
  out.Clear();
  ASSERT_EQ(CollideCylinderBoxShapes(Cylinder({0, 1.3f, 1.3f}, float3(1, 0, 0), 0.5f, 3), box, out), 2);
  float depth = 0.5f - std::sqrt(0.18f);
  for (int i = 0; i < 2; ++i) {
    ExpectCylinderNear(Position(records[i]), float3(Position(records[i]).x > 0 ? 2.0f : -2.0f, 1, 1));
    ExpectCylinderNear(Normal(records[i]), float3(0, -std::sqrt(0.5f), -std::sqrt(0.5f)));
    EXPECT_NEAR(records[i].depth, depth, 1e-5f);
  }
}

TEST_F(CylinderCollisionTest, ABoxEdgeAcrossTheSideGivesOneContactWithTheEdgeOverlap) {
  // A cube turned 45 degrees about Z: its lowest edge runs along Z, square
  // to the lying cylinder's axis (X), and rests across its side.
  float ridge = std::sqrt(0.5f);
  OrientedBox box = CylinderTestBox({0, 1 + ridge - 0.1f, 0}, {1, 1, 1}, 3.14159265f / 4);
  ASSERT_EQ(CollideCylinderBoxShapes(Cylinder({0, 0, 0}, float3(1, 0, 0), 1, 3), box, out), 1);
  ExpectCylinderNear(Position(records[0]), float3(0, 0.9f, 0));
  ExpectCylinderNear(Normal(records[0]), kCylinderUp);
  EXPECT_NEAR(records[0].depth, 0.1f, 1e-5f);
}

// The edge across the side stands as the least penetration where its
// crossing lies within the cylinder as deep as the overlap: far from the
// origin too (measured from the centres' difference), but not next to a cap
// (the ball of that depth would stick out through the cap), nor on a box
// whose face mask keeps some of its faces out.
TEST_F(CylinderCollisionTest, ABoxEdgeAcrossTheSideIsProvedOnlyWhereItsCrossingLiesDeepEnough) {
  float ridge = std::sqrt(0.5f);
  struct Case {
    const char* name;
    float3 at;
    float edgeX;
    int32 face;
    bool proved;
  } cases[] = {{"mid-side", {0, 0, 0}, 0.0f, 0, true},
               {"far from the origin", {100000, -50000, 30000}, 0.4f, 0, true},
               {"next to a cap", {0, 0, 0}, 2.95f, 0, false},
               {"masked box", {0, 0, 0}, 0.0f, BOX_FACE_X | BOX_FACE_Y, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    float3 centre = c.at + float3(c.edgeX, 1 + ridge - 0.1f, 0);
    // Far out, the centre rounds: the overlap is the one of the rounded centres.
    float depth = 1 + ridge - (centre.y - c.at.y);
    OrientedBox box = CylinderTestBox(centre, {1, 1, 1}, 3.14159265f / 4);
    box.face = c.face;
    out.Clear();
    bool proved = !c.proved;
    ASSERT_EQ(CollideCylinderBoxShapes(Cylinder(c.at, float3(1, 0, 0), 1, 3), box, out, &proved), 1);
    EXPECT_EQ(proved, c.proved);
    ExpectCylinderNear(Normal(records[0]), kCylinderUp);
    EXPECT_NEAR(records[0].depth, depth, 1e-5f);
  }
}

TEST_F(CylinderCollisionTest, TheBoxRoutinesGiveExtentsCornersAndEdgeEnds) {
  const float half[3] = {1, 2, 3};
  EXPECT_FLOAT_EQ(BoxProjectedRadius(half, float3(0.5f, -0.5f, 0.25f)), 0.5f + 1.0f + 0.75f);
  float3 corners[4];
  ASSERT_EQ(BoxFaceCorners(corners, half, 1, false), 4);
  ExpectCylinderNear(corners[0], float3(1, -2, 3));
  ExpectCylinderNear(corners[1], float3(-1, -2, 3));
  ExpectCylinderNear(corners[2], float3(-1, -2, -3));
  ExpectCylinderNear(corners[3], float3(1, -2, -3));
  // An edge along the axis through the cylinder, longer than it: cut to the caps.
  ContactGeom edge[2];
  ContactBuffer edgeOut(edge);
  ASSERT_EQ(BoxEdgeCylinderContacts({0.5f, -5, 0}, {0.5f, 5, 0}, {0, 0, 0}, kCylinderUp, 1, 2, edgeOut), 2);
  ExpectCylinderNear(edge[0].position, float3(0.5f, -2, 0));
  ExpectCylinderNear(edge[1].position, float3(0.5f, 2, 0));
  ExpectCylinderNear(edge[0].normal, float3(-1, 0, 0));
  EXPECT_NEAR(edge[0].depth, 0.5f, 1e-6f);
  edgeOut.Clear();
  EXPECT_EQ(BoxEdgeCylinderContacts({1.5f, -5, 0}, {1.5f, 5, 0}, {0, 0, 0}, kCylinderUp, 1, 2, edgeOut), 0);
}

}  // namespace
