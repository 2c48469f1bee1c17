// The box-box test through the shape-pair table, and the rectangle clipper.
// Records are mirrored: Position() and Normal() turn one back into a world
// point and a world normal from the second box towards the first.
#include <gtest/gtest.h>

#include <cmath>

#include "CollisionFixture.h"
#include "collision/narrowphase/BoxBoxCollider.h"
#include "collision/shapes/CollisionBox.h"
#include "collision/narrowphase/ShapePairTable.h"
#include "core/math/Quaternion.h"

namespace {

constexpr float kHalfTurn = 3.14159265f;

void ExpectNear(const float3& a, const float3& b, float tolerance = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

quaternion Turn(float angle, const float3& axis) {
  quaternion q;
  q.FromAxisAngle(angle, axis);
  return q;
}

class BoxBoxTest : public CollisionFixture {
 protected:
  void SetUp() override {
    CollisionFixture::SetUp();
    RegisterCollisionBoxClass();
  }

  CollisionBox* MakeBox(float3 pos, float3 size, quaternion orient = quaternion()) {
    CollisionBox* box = Keep(new CollisionBox);
    box->SetSize(size);
    box->SetOrient(orient);
    box->SetPos(pos);
    return box;
  }

  static float3 Position(const ContactGeom& record) { return -record.position; }
  static float3 Normal(const ContactGeom& record) { return -record.normal; }

  ContactGeom records[8];
  ContactBuffer out{records};
};

TEST_F(BoxBoxTest, ASunkenSmallBoxGivesTheCornersOfItsBottomFace) {
  CollisionBox* big = MakeBox({0, 0, 0}, {2, 2, 2});
  CollisionBox* small = MakeBox({0, 1.4f, 0}, {1, 1, 1});
  ASSERT_EQ(LookupCollider(COLLISION_BOX, COLLISION_BOX).test, &CollideBoxBox);
  // A requested count of 0 (an overlap query) still gets the full set.
  ASSERT_EQ(CollideVolumes(big, small, 0, out), 4);
  bool seen[4] = {};
  for (int i = 0; i < 4; ++i) {
    float3 p = Position(records[i]);
    EXPECT_NEAR(std::fabs(p.x), 0.5f, 1e-5f);
    EXPECT_NEAR(p.y, 0.9f, 1e-5f);
    EXPECT_NEAR(std::fabs(p.z), 0.5f, 1e-5f);
    seen[(p.x > 0) + 2 * (p.z > 0)] = true;
    ExpectNear(Normal(records[i]), float3(0, -1, 0));
    EXPECT_NEAR(records[i].depth, 0.1f, 1e-5f);
  }
  EXPECT_TRUE(seen[0] && seen[1] && seen[2] && seen[3]) << "one contact per corner";
  // The other order: the tie of the two Y axes goes to the first box, whose
  // face is not wholly over the other's, so the big box's top face is
  // clipped to the small bottom face; the normals flip.
  out.Clear();
  ASSERT_EQ(CollideVolumes(small, big, 1, out), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(std::fabs(Position(records[i]).x), 0.5f, 1e-5f);
    EXPECT_NEAR(Position(records[i]).y, 1.0f, 1e-5f);
    ExpectNear(Normal(records[i]), float3(0, 1, 0));
    EXPECT_NEAR(records[i].depth, 0.1f, 1e-5f);
  }
}

TEST_F(BoxBoxTest, ABoxTurnedFortyFiveDegreesOnANarrowerTopIsClippedToEightPoints) {
  CollisionBox* base = MakeBox({0, 0, 0}, {1.2f, 2, 1.2f});
  CollisionBox* top = MakeBox({0, 1.4f, 0}, {1, 1, 1}, Turn(kHalfTurn / 4, {0, 1, 0}));
  ASSERT_EQ(CollideVolumes(base, top, 8, out), 8);
  for (int i = 0; i < 8; ++i) {
    float3 p = Position(records[i]);
    EXPECT_NEAR(p.y, 0.9f, 1e-5f);
    // On the octagon: inside the base's top face and inside the turned square.
    EXPECT_LE(std::fabs(p.x), 0.6f + 1e-5f);
    EXPECT_LE(std::fabs(p.z), 0.6f + 1e-5f);
    EXPECT_LE(std::fabs(p.x + p.z), std::sqrt(0.5f) + 1e-5f);
    EXPECT_LE(std::fabs(p.x - p.z), std::sqrt(0.5f) + 1e-5f);
    ExpectNear(Normal(records[i]), float3(0, -1, 0));
    EXPECT_NEAR(records[i].depth, 0.1f, 1e-5f);
  }
}

// Two ridges crossing at right angles: only the edge axis (world Y) tells
// them apart, and it gives one contact where the ridges cross.
TEST_F(BoxBoxTest, CrossedRidgesMeetInOneEdgeContactOrAreSeparatedByTheEdgeAxis) {
  float ridge = std::sqrt(0.5f);
  CollisionBox* lower = MakeBox({0, 0, 0}, {1, 1, 1}, Turn(kHalfTurn / 4, {0, 0, 1}));
  CollisionBox* upper = MakeBox({0, 2 * ridge - 0.01f, 0}, {1, 1, 1}, Turn(kHalfTurn / 4, {1, 0, 0}));
  ASSERT_EQ(CollideVolumes(lower, upper, 8, out), 1);
  ExpectNear(Position(records[0]), float3(0, ridge - 0.005f, 0));
  ExpectNear(Normal(records[0]), float3(0, -1, 0));
  EXPECT_NEAR(records[0].depth, 0.01f, 1e-5f);
  out.Clear();
  upper->SetPos({0, 2 * ridge + 0.01f, 0});
  EXPECT_EQ(CollideVolumes(lower, upper, 8, out), 0);
}

TEST_F(BoxBoxTest, TouchingFacesAreNotSeparatedButAnyGapIs) {
  CollisionBox* big = MakeBox({0, 0, 0}, {2, 2, 2});
  CollisionBox* small = MakeBox({0.25f, 1.5f, 0}, {1, 1, 1});
  ASSERT_EQ(CollideVolumes(big, small, 8, out), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(records[i].depth, 0.0f);
  for (float3 gap : {float3(0, 1.5f + 1e-4f, 0), float3(1.5f + 1e-4f, 0, 0), float3(0.25f, 0, -1.5f - 1e-4f)}) {
    out.Clear();
    small->SetPos(gap);
    EXPECT_EQ(CollideVolumes(big, small, 8, out), 0);
  }
}

// Ridge on ridge with nearly parallel edges (3 degrees apart): the touching
// direction is their cross product, which is never used; a face axis is.
TEST_F(BoxBoxTest, NearlyParallelEdgesNeverGiveAnEdgeContact) {
  float ridge = std::sqrt(0.5f);
  CollisionBox* lower = MakeBox({0, 0, 0}, {1, 1, 4}, Turn(kHalfTurn / 4, {0, 0, 1}));
  quaternion skew = Turn(kHalfTurn / 4, {0, 0, 1}) * Turn(0.05f, {0, 1, 0});
  CollisionBox* upper = MakeBox({0, 2 * ridge - 0.01f, 0}, {1, 1, 4}, skew);
  int count = CollideVolumes(lower, upper, 8, out);
  ASSERT_GE(count, 1);
  for (int i = 0; i < count; ++i) {
    float3 n = Normal(records[i]);
    EXPECT_LT(std::fabs(n.y), 0.99f) << "not the edge axis";
    EXPECT_GT(records[i].depth, 0.0f);
  }
}

TEST_F(BoxBoxTest, TheFaceMaskPrefersTheAxesItNames) {
  CollisionBox* big = MakeBox({0, 0, 0}, {2, 2, 2});
  // Shallower across X (0.15) than across Y (0.2).
  CollisionBox* small = MakeBox({1.35f, 1.3f, 0}, {1, 1, 1});
  ASSERT_GE(CollideVolumes(big, small, 8, out), 1);
  ExpectNear(Normal(records[0]), float3(-1, 0, 0));
  EXPECT_NEAR(records[0].depth, 0.15f, 1e-5f);
  for (int32 face : {int32{BOX_FACE_Y}, int32{BOX_FACE_X | BOX_FACE_Y | BOX_FACE_Z}}) {
    SCOPED_TRACE(face);
    big->SetFace(face);
    out.Clear();
    int count = CollideVolumes(big, small, 8, out);
    ASSERT_GE(count, 1);
    if (face == BOX_FACE_Y) {
      for (int i = 0; i < count; ++i) ExpectNear(Normal(records[i]), float3(0, -1, 0));
      EXPECT_NEAR(records[0].depth, 0.2f, 1e-5f);
    } else {
      ExpectNear(Normal(records[0]), float3(-1, 0, 0));
    }
  }
}

TEST_F(BoxBoxTest, TheClipperKeepsInsideQuadsCutsCrossingOnesAndDropsOutsideOnes) {
  const float h[2] = {1, 1};
  float ret[16];
  const float inside[8] = {-0.5f, -0.5f, 0.5f, -0.5f, 0.5f, 0.5f, -0.5f, 0.5f};
  ASSERT_EQ(ClipQuadToRectangle(h, inside, ret), 4);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(ret[i], inside[i]);
  // A diamond reaching 1.4 on each axis: each corner is cut into two points.
  const float diamond[8] = {1.4f, 0, 0, 1.4f, -1.4f, 0, 0, -1.4f};
  ASSERT_EQ(ClipQuadToRectangle(h, diamond, ret), 8);
  for (int i = 0; i < 8; ++i) {
    float x = ret[2 * i], y = ret[2 * i + 1];
    EXPECT_LE(std::fabs(x), 1.0f);
    EXPECT_LE(std::fabs(y), 1.0f);
    EXPECT_NEAR(std::fabs(x) + std::fabs(y), 1.4f, 1e-5f);
  }
  const float outside[8] = {2, 2, 3, 2, 3, 3, 2, 3};
  EXPECT_EQ(ClipQuadToRectangle(h, outside, ret), 0);
}

}  // namespace
