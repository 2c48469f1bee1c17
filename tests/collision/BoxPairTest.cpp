// The box's pair tests: box-plane, sphere-box, box-point and ray-box, through
// the shape-pair table as CollideVolumes runs them. Records are mirrored:
// World() turns one back into a world point and a world normal from B to A.
#include <gtest/gtest.h>

#include <cmath>

#include "CollisionFixture.h"
#include "collision/narrowphase/BoxBoxCollider.h"
#include "collision/shapes/CollisionBox.h"
#include "collision/shapes/CollisionPlane.h"
#include "collision/shapes/CollisionRay.h"
#include "collision/shapes/CollisionSphere.h"
#include "collision/narrowphase/ShapePairTable.h"
#include "core/math/Quaternion.h"

namespace {

// Compares each axis on its own against an absolute tolerance, so a failure names the axis that is
// off; the default of 1e-5 suits the unit-scale cases below.
void ExpectPairNear(const float3& a, const float3& b, float tolerance = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

// Each test starts with the sphere, box, plane and ray classes registered, and every shape made
// through Keep, so a test only places shapes and reads records back.
class BoxPairTest : public CollisionFixture {
 protected:
  void SetUp() override {
    CollisionFixture::SetUp();
    RegisterCollisionSphereClass();
    RegisterCollisionBoxClass();
    RegisterCollisionPlaneClass();
    RegisterCollisionRayClass();
  }

  // Size holds full edge lengths: {2, 1, 4} gives half sizes 1, 0.5 and 2, which the resting-box
  // test relies on.
  CollisionBox* MakeBox(float3 pos, float3 size = {1, 1, 1}) {
    CollisionBox* box = Keep(new CollisionBox);
    box->SetSize(size);
    box->SetPos(pos);
    return box;
  }
  CollisionSphere* MakeSphere(float3 pos, float radius) {
    CollisionSphere* sphere = Keep(new CollisionSphere);
    sphere->SetRadius(radius);
    sphere->SetPos(pos);
    return sphere;
  }
  // The floor's surface is y = 0 facing +Y: a unit-high box centred at y 0.4 reaches to -0.1, a
  // depth of 0.1.
  CollisionPlane* MakeFloor() {
    CollisionPlane* plane = Keep(new CollisionPlane);
    plane->SetWorldSide(PLANE_POSITIVE_Y);
    return plane;
  }
  // Point volumes are stood in for by test balls of their type id.
  CollisionRay* MakeRay(float3 start, quaternion orient, float length) {
    CollisionRay* ray = Keep(new CollisionRay);
    ray->SetLength(length);
    ray->SetPos(start);
    ray->SetOrient(orient);
    return ray;
  }

  // Records are stored mirrored, so every expectation below is written in world terms and read
  // back through these two negations.
  static float3 Position(const ContactGeom& record) { return -record.position; }
  static float3 Normal(const ContactGeom& record) { return -record.normal; }

  // Each test calls out.Clear() before every collision after the first, so the contacts of that
  // collision always begin at records[0].
  ContactGeom records[8];
  ContactBuffer out{records};
};

// Turns local +Z to world +X (a quarter turn about Y).
const quaternion kZToX(0.0f, -std::sqrt(0.5f), 0.0f, std::sqrt(0.5f));

// Each cell is looked up in both orders: the same routine serves both, and only the swapped flag
// tells the reversed order apart.
TEST_F(BoxPairTest, TheBoxFillsItsFourCellsAndTheBoxBoxCell) {
  struct Cell {
    int a, b;
    PairTest test;
  } cells[] = {{COLLISION_SPHERE, COLLISION_BOX, &CollideSphereBox},
               {COLLISION_BOX, COLLISION_PLANE, &CollideBoxPlane},
               {COLLISION_RAY, COLLISION_BOX, &CollideRayBox},
               {COLLISION_BOX, COLLISION_POINT, &CollideBoxPoint}};
  for (const Cell& cell : cells) {
    SCOPED_TRACE(testing::Message() << cell.a << ", " << cell.b);
    EXPECT_EQ(LookupCollider(cell.a, cell.b).test, cell.test);
    EXPECT_FALSE(LookupCollider(cell.a, cell.b).swapped);
    EXPECT_EQ(LookupCollider(cell.b, cell.a).test, cell.test);
    EXPECT_TRUE(LookupCollider(cell.b, cell.a).swapped);
  }
  EXPECT_EQ(LookupCollider(COLLISION_BOX, COLLISION_BOX).test, &CollideBoxBox);
  // The ray does not enter the box-plane cell with its arguments exchanged.
  EXPECT_EQ(LookupCollider(COLLISION_PLANE, COLLISION_BOX).test, &CollideBoxPlane);
}

// Box 2 x 1 x 4 at y 0.4: its bottom face lies at y -0.1, so every bottom corner is 0.1 deep and
// the bottom face ties four corners.
TEST_F(BoxPairTest, ABoxRestingOnAPlaneGivesThreeCornersOneOrWhatTheLimitAllows) {
  CollisionPlane* floor = MakeFloor();
  CollisionBox* box = MakeBox({0, 0.4f, 0}, {2, 1, 4});
  int count = CollideVolumes(box, floor, 100, out);
  ASSERT_EQ(count, 3);
  // The deepest corner (all signs negative on a tie) and its neighbours
  // along the shorter projected edges (X and Z project to 0, X first).
  ExpectPairNear(Position(records[0]), float3(-1, -0.1f, -2));
  ExpectPairNear(Position(records[1]), float3(1, -0.1f, -2));
  ExpectPairNear(Position(records[2]), float3(-1, -0.1f, 2));
  for (int i = 0; i < 3; ++i) {
    ExpectPairNear(Normal(records[i]), float3(0, 1, 0));
    EXPECT_NEAR(records[i].depth, 0.1f, 1e-6f);
  }
  // A limit of 0 still yields one contact, while 2 trims the three corners to two.
  out.Clear();
  EXPECT_EQ(CollideVolumes(box, floor, 0, out), 1) << "a limit of 0 gives one contact";
  out.Clear();
  EXPECT_EQ(CollideVolumes(box, floor, 2, out), 2);
  out.Clear();
  // Swapped: plane first, the normal negated.
  ASSERT_EQ(CollideVolumes(floor, box, 1, out), 1);
  ExpectPairNear(Normal(records[0]), float3(0, -1, 0));
  out.Clear();
  // At y 0.6 the bottom face is at 0.1, above the surface.
  box->SetPos({0, 0.6f, 0});
  EXPECT_EQ(CollideVolumes(box, floor, 100, out), 0) << "above the plane";
}

TEST_F(BoxPairTest, ABoxOnItsCornerGivesOneContact) {
  CollisionPlane* floor = MakeFloor();
  CollisionBox* box = MakeBox({}, {1, 1, 1});
  // Tilted so that the body diagonal stands upright: the lowest corner sits
  // 0.866 below the centre and its neighbours 0.289 below it.
  float3 axis = float3(1, 0, -1).GetNormalized();
  // acos(1/sqrt 3), about 54.7 degrees, is the angle between a cube's body diagonal and an edge
  // axis, so this turn stands the diagonal upright; depth is 0.866 - 0.8, about 0.066, at the
  // corner straight below the centre.
  float angle = std::acos(1.0f / std::sqrt(3.0f));
  float s = std::sin(angle / 2);
  box->SetOrient(quaternion(axis.x * s, axis.y * s, axis.z * s, std::cos(angle / 2)));
  box->SetPos({0, 0.8f, 0});
  ASSERT_EQ(CollideVolumes(box, floor, 100, out), 1);
  EXPECT_NEAR(records[0].depth, std::sqrt(3.0f) / 2 - 0.8f, 1e-5f);
  ExpectPairNear(Position(records[0]), float3(0, 0.8f - std::sqrt(3.0f) / 2, 0));
}

// Half sizes are 1, 2 and 3; inside cases take the nearest face, with depth as its slack plus the
// radius (0.5 + 0.25 = 0.75) and position at the sphere centre.
TEST_F(BoxPairTest, SphereBoxInsideTouchingAndApart) {
  CollisionBox* box = MakeBox({0, 0, 0}, {2, 4, 6});
  struct Case {
    const char* why;
    float3 centre;
    float radius;
    int count;
    float depth;
    float3 normal;    // world, from the box towards the sphere
    float3 position;  // world
  } cases[] = {
      {"centre inside, nearest +X", {0.5f, 0, 0}, 0.25f, 1, 0.5f + 0.25f, {1, 0, 0}, {0.5f, 0, 0}},
      {"centre inside, nearest -Z", {0, 0, -2.8f}, 1.0f, 1, 0.2f + 1.0f, {0, 0, -1}, {0, 0, -2.8f}},
      {"centre at the centre takes X", {0, 0, 0}, 1.0f, 1, 2.0f, {1, 0, 0}, {0, 0, 0}},
      {"just touching a face", {0, 3, 0}, 1.0f, 1, 0.0f, {0, 1, 0}, {0, 2, 0}},
      {"overlapping an edge", {1.5f, 2.5f, 0}, 1.0f, 1, 1.0f - std::sqrt(0.5f),
       {std::sqrt(0.5f), std::sqrt(0.5f), 0}, {1, 2, 0}},
      {"apart", {0, 3.1f, 0}, 1.0f, 0, 0, {}, {}},
  };
  // Clearing before each case keeps records[0] this case's contact, and apart cases stop after the
  // count.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    out.Clear();
    CollisionSphere* sphere = MakeSphere(c.centre, c.radius);
    ASSERT_EQ(CollideVolumes(sphere, box, 100, out), c.count);
    if (!c.count) continue;
    EXPECT_NEAR(records[0].depth, c.depth, 1e-5f);
    ExpectPairNear(Normal(records[0]), c.normal);
    ExpectPairNear(Position(records[0]), c.position);
  }
}

// The box spans x 0 to 2; (2, 0.5, 0) lies on the +X face, so it counts as touching with depth
// exactly 0.
TEST_F(BoxPairTest, BoxPointOnAFaceInsideAndOutside) {
  CollisionBox* box = MakeBox({1, 0, 0}, {2, 2, 2});
  TestBall* point = MakeBall({2, 0.5f, 0}, 0.0f, COLLISION_POINT);
  ASSERT_EQ(CollideVolumes(box, point, 100, out), 1) << "a point on a face touches";
  EXPECT_EQ(records[0].depth, 0.0f);
  ExpectPairNear(Position(records[0]), float3(2, 0.5f, 0));
  ExpectPairNear(Normal(records[0]), float3(-1, 0, 0));  // into the box through its nearest face
  out.Clear();
  // Slacks are x 0.8, y 1 and z 0.1, so the +Z face is nearest and the depth is 0.1.
  point->SetPos({1.2f, 0.0f, 0.9f});
  ASSERT_EQ(CollideVolumes(point, box, 100, out), 1);
  EXPECT_NEAR(records[0].depth, 0.1f, 1e-6f);
  ExpectPairNear(Normal(records[0]), float3(0, 0, 1));  // swapped: the normal negated
  out.Clear();
  // Outside the +X face by 0.01, so no contact.
  point->SetPos({2.01f, 0, 0});
  EXPECT_EQ(CollideVolumes(box, point, 100, out), 0);
}

TEST_F(BoxPairTest, RayBoxHitsInsideAwayAndShort) {
  CollisionBox* box = MakeBox({5, 0, 0}, {2, 2, 2});
  struct Case {
    const char* why;
    float3 start;
    quaternion orient;
    float length;
    int count;
    float distance;
    float3 normal;
  } cases[] = {
      {"enters the -X face", {0, 0.5f, 0}, kZToX, 10.0f, 1, 4.0f, {-1, 0, 0}},
      {"starts inside: the exit face", {5, 0, 0}, kZToX, 10.0f, 1, 1.0f, {-1, 0, 0}},
      {"points away", {0, 0, 0}, quaternion(0, std::sqrt(0.5f), 0, std::sqrt(0.5f)), 10.0f, 0, 0, {}},
      {"too short", {0, 0, 0}, kZToX, 3.9f, 0, 0, {}},
      {"passes beside", {0, 1.5f, 0}, kZToX, 10.0f, 0, 0, {}},
      {"down onto the top", {5.5f, 4, 0}, quaternion(-std::sqrt(0.5f), 0, 0, std::sqrt(0.5f)), 10.0f, 1, 3.0f,
       {0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    out.Clear();
    CollisionRay* ray = MakeRay(c.start, c.orient, c.length);
    ASSERT_EQ(CollideVolumes(ray, box, 100, out), c.count);
    if (!c.count) continue;
    EXPECT_NEAR(records[0].depth, c.distance, 1e-5f);
    // The depth field carries the distance along the ray, so the position must be the start plus
    // the shape axis scaled by it.
    ExpectPairNear(Position(records[0]), c.start + ray->GetShapeAxis() * c.distance);
    ExpectPairNear(Normal(records[0]), c.normal);
  }
}

}  // namespace
