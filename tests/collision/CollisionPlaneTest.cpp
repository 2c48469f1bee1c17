// CollisionPlane: its normal and offset, the slab it stands in for as a
// support shape, its world box, line queries from both sides, and drawing.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "CollisionFixture.h"
#include "collision/shapes/CollisionPlane.h"
#include "core/ClassType.h"
#include "core/math/Matrix4.h"
#include "core/math/Quaternion.h"
#include "scene/RayQuery.h"

namespace {

class CollisionPlaneTest : public CollisionFixture {
 protected:
  // Each test registers the plane class on top of the fixture's setup, which the class lookup in
  // DefaultsMassAndClass depends on.
  void SetUp() override {
    CollisionFixture::SetUp();
    RegisterCollisionPlaneClass();
  }

  // worldside picks a fixed axis-aligned normal, or the node's own axis for PLANE_NODE_AXIS; the
  // position sets where the plane lies.
  CollisionPlane* MakePlane(int32 worldside, float3 pos = {}) {
    CollisionPlane* plane = Keep(new CollisionPlane);
    plane->SetWorldSide(worldside);
    plane->SetPos(pos);
    return plane;
  }
  // A plane on a node turned off its axes, normal along the node's Z axis.
  CollisionPlane* MakeTiltedPlane(float3 pos) {
    CollisionPlane* plane = MakePlane(PLANE_NODE_AXIS, pos);
    // With half-angle 0.35 the quaternion turns 0.7 radians about this normalised axis, so the
    // node's Z axis matches no world axis.
    float3 axis = float3(1, 2, -0.5f).GetNormalized();
    float s = std::sin(0.35f);
    plane->SetOrient(quaternion(axis.x * s, axis.y * s, axis.z * s, std::cos(0.35f)));
    return plane;
  }
};

TEST_F(CollisionPlaneTest, DefaultsMassAndClass) {
  CollisionPlane* plane = MakePlane(PLANE_NODE_AXIS);
  EXPECT_EQ(plane->GetType(), COLLISION_PLANE);
  EXPECT_EQ(plane->GetWorldSide(), PLANE_NODE_AXIS);
  EXPECT_EQ(plane->GetRenderType(), uint32(RT_NONSOLID));
  // The plane acts as immovable: its mass is FLT_MAX and its inertia row 1 is (0, FLT_MAX, 0),
  // while its volume is 0 and its bound radius is 100.
  EXPECT_EQ(plane->GetMass(), FLT_MAX);
  EXPECT_EQ(plane->GetInertia()[1], float3(0, FLT_MAX, 0));
  EXPECT_EQ(plane->GetVolume(), 0.0f);
  EXPECT_EQ(plane->GetBoundRadius(), 100.0f);
  // Unlike the point shape, the plane has no support-feature record.
  EXPECT_EQ(plane->GetSupportFeature({0, 1, 0}), nullptr);
  ClassType* type = FindClass("CollisionPlane");
  ASSERT_NE(type, nullptr);
  EXPECT_NE(type->GetFactory(), nullptr);
  EXPECT_NE(plane->FindProperty("worldside"), nullptr);
}

TEST_F(CollisionPlaneTest, NormalsAndOffsets) {
  struct Case {
    int32 side;
    float3 normal;
  } cases[] = {{0, {1, 0, 0}}, {1, {0, 1, 0}}, {2, {0, 0, 1}}, {3, {-1, 0, 0}}, {4, {0, -1, 0}}, {5, {0, 0, -1}}};
  for (const Case& c : cases) {
    CollisionPlane* plane = MakePlane(c.side, {1, 2, 3});
    EXPECT_EQ(plane->GetNormal(), c.normal) << c.side;
    // The offset is the normal dotted with the position: side 3 at (1,2,3) gives -1, side 1 gives
    // 2.
    EXPECT_EQ(plane->GetOffset(), c.normal.Dot({1, 2, 3})) << c.side;
  }
  CollisionPlane* tilted = MakeTiltedPlane({1, 2, 3});
  float3 zAxis = tilted->GetWorldMatrix()->GetRow(2);
  EXPECT_NEAR((tilted->GetNormal() - zAxis.GetNormalized()).Length(), 0.0f, 1e-6f);
  // 9 is outside 0..5 and must still give the node-axis normal.
  tilted->SetWorldSide(9);
  EXPECT_NEAR((tilted->GetNormal() - zAxis.GetNormalized()).Length(), 0.0f, 1e-6f)
      << "an unknown side counts as the node's axis";
}

TEST_F(CollisionPlaneTest, TheSlabLiesBehindAFixedPlaneAndReachesPastANodePlane) {
  // worldside 2 (+Z): along +Z the support lies on the plane, along -Z 100 behind.
  CollisionPlane* fixed = MakePlane(PLANE_POSITIVE_Z, {1, 2, 3});
  // Direction (0,0,1) keeps z on the plane at 3, while x and y, having zero components, land 100
  // on the minus side: 1-100 = -99 and 2-100 = -98.
  EXPECT_EQ(fixed->GetSupportPoint({0, 0, 1}), float3(-99, -98, 3));
  // Positive x and y components go 100 to the plus side (101, 102), and the downward z goes 100
  // behind the plane: 3-100 = -97.
  EXPECT_EQ(fixed->GetSupportPoint({0.5f, 0.5f, -1}), float3(101, 102, -97));
  // Along the normal, the support distance equals the plane offset of 3.
  EXPECT_EQ(fixed->GetSupportDistance({0, 0, 1}), 3.0f);
  // worldside 4 (-Y): the cube lies above the plane.
  CollisionPlane* ceiling = MakePlane(PLANE_NEGATIVE_Y, {0, 5, 0});
  EXPECT_EQ(ceiling->GetSupportPoint({1, -1, 1}).y, 5.0f);
  EXPECT_EQ(ceiling->GetSupportPoint({1, 1, 1}).y, 105.0f);
  // worldside -1: along the node's own +Z the support lies 100 beyond the plane.
  CollisionPlane* tilted = MakeTiltedPlane({1, 2, 3});
  float3 normal = tilted->GetNormal();
  // A node-axis plane reaches 100 to either side of itself along its normal, where a fixed-side
  // plane stops at its own surface on the side its normal faces.
  EXPECT_NEAR(tilted->GetSupportPoint(normal).Dot(normal) - tilted->GetOffset(), 100.0f, 1e-3f);
  EXPECT_NEAR(tilted->GetSupportPoint(-normal).Dot(normal) - tilted->GetOffset(), -100.0f, 1e-3f);
  EXPECT_NEAR(tilted->GetSupportDistance(normal), tilted->GetSupportPoint(normal).Dot(normal), 1e-3f);
}

TEST_F(CollisionPlaneTest, TheWorldBoxCoversTheSideTheNormalFaces) {
  CollisionPlane* floor = MakePlane(PLANE_POSITIVE_Y, {1, 2, 3});
  AABB box = floor->GetAABB();
  // A +Y plane at height 2 bounds only the box's minimum y; every other bound is infinite.
  EXPECT_EQ(box.min, float3(-FLT_MAX, 2, -FLT_MAX));
  EXPECT_EQ(box.max, float3(FLT_MAX, FLT_MAX, FLT_MAX));
  floor->SetWorldSide(PLANE_NEGATIVE_X);
  box = floor->GetAABB();
  EXPECT_EQ(box.min, float3(-FLT_MAX, -FLT_MAX, -FLT_MAX));
  // Changing the side must rebuild the cached box: a -X plane at x=1 bounds only the maximum x.
  EXPECT_EQ(box.max, float3(1, FLT_MAX, FLT_MAX)) << "a new side makes the box stale";
  // A tilted plane gets an unbounded box on every axis.
  box = MakeTiltedPlane({1, 2, 3})->GetAABB();
  EXPECT_EQ(box.min, float3(-FLT_MAX, -FLT_MAX, -FLT_MAX));
  EXPECT_EQ(box.max, float3(FLT_MAX, FLT_MAX, FLT_MAX));
}

TEST_F(CollisionPlaneTest, RaysFromBothSides) {
  CollisionPlane* floor = MakePlane(PLANE_POSITIVE_Y, {0, 1, 0});
  struct Case {
    const char* why;
    float3 start, direction;
    bool hit;
    float distance;
  } cases[] = {
      {"from above, down", {2, 6, 0}, {0, -1, 0}, true, 5.0f},
      {"from above, slanted", {0, 3, 0}, float3(0, -1, 1).GetNormalized(), true, 2.0f * std::sqrt(2.0f)},
      {"from above, up", {2, 6, 0}, {0, 1, 0}, false, 0.0f},
      {"from below, against the normal", {0, -4, 0}, {0, -1, 0}, true, 0.0f},
      {"from below, up", {0, -4, 0}, {0, 1, 0}, false, 0.0f},
      {"on the plane, down", {0, 1, 0}, {0, -1, 0}, true, 0.0f},
      {"parallel", {0, 3, 0}, {1, 0, 0}, false, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    RayQuery query;
    // Preset so that each miss can be checked to leave the candidate unchanged.
    query.candidate.distance = 42.0f;
    ASSERT_EQ(floor->LineIntersect(c.start, c.direction, query), c.hit);
    if (!c.hit) {
      EXPECT_EQ(query.candidate.distance, 42.0f);
      continue;
    }
    EXPECT_NEAR(query.candidate.distance, c.distance, 1e-5f);
    // The reported normal is the plane's +Y normal, including for hits from below.
    EXPECT_EQ(query.candidate.normal, float3(0, 1, 0));
  }
  RayQuery geometryOnly;
  // A query set up with only COLINFO_GEOMETRY gets no hit, even for a ray straight down onto the
  // plane.
  geometryOnly.Init(100.0f, COLINFO_GEOMETRY, 0, 0);
  EXPECT_FALSE(floor->LineIntersect({0, 6, 0}, {0, -1, 0}, geometryOnly));
}

TEST_F(CollisionPlaneTest, TheWireframeIsASquareWithItsDiagonals) {
  CollisionPlane* plane = MakePlane(PLANE_POSITIVE_Y, {0, 1, 0});
  render.drawn.clear();
  plane->Render();
  // The first item sets the world transform; the six lines after it are the four edges of a square
  // of half-width 20 in the plane's local x and y, followed by its two diagonals.
  ASSERT_EQ(render.drawn.size(), 7u);
  EXPECT_EQ(render.drawn[0].kind, "world");
  EXPECT_EQ(render.drawn[1].from, float3(20, -20, 0));
  EXPECT_EQ(render.drawn[1].to, float3(-20, -20, 0));
  EXPECT_EQ(render.drawn[6].from, float3(-20, -20, 0));
  EXPECT_EQ(render.drawn[6].to, float3(20, 20, 0));
  // Every line is drawn with full alpha.
  for (size_t i = 1; i < render.drawn.size(); ++i) EXPECT_EQ(render.drawn[i].colour >> 24, 0xFFu);
}

}  // namespace
