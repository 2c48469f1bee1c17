// CollisionPoint and CollisionRay: their shape operations, and the ray's
// tests against spheres (with the far-side mode of RaySphereContact) and
// planes, hand-worked.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "CollisionFixture.h"
#include "collision/shapes/CollisionPlane.h"
#include "collision/shapes/CollisionPoint.h"
#include "collision/shapes/CollisionRay.h"
#include "collision/shapes/CollisionSphere.h"
#include "collision/narrowphase/ShapePairTable.h"
#include "collision/narrowphase/SupportFeature.h"
#include "core/math/MathExpect.h"
#include "core/math/Quaternion.h"

namespace {

// sqrt(0.5) is both the sine and the cosine of 45 degrees, so each of the quaternions below is a
// 90-degree turn.
const float kHalf = std::sqrt(0.5f);
// Local +Z to world -Y, to world +Y, to world +X.
const quaternion kDown(-kHalf, 0.0f, 0.0f, kHalf);
const quaternion kUp(kHalf, 0.0f, 0.0f, kHalf);
const quaternion kSideways(0.0f, -kHalf, 0.0f, kHalf);

class CollisionRayTest : public CollisionFixture {
 protected:
  void SetUp() override {
    CollisionFixture::SetUp();
    RegisterCollisionSphereClass();
    RegisterCollisionPlaneClass();
    RegisterCollisionRayClass();
    RegisterCollisionPointClass();
  }

  // The ray starts at its position, runs along its local +Z as set by the orientation, and ends
  // after its length.
  CollisionRay* MakeRay(float3 start, quaternion orient, float length) {
    auto* ray = Keep(new CollisionRay);
    ray->SetLength(length);
    ray->SetPos(start);
    ray->SetOrient(orient);
    return ray;
  }
  CollisionSphere* MakeSphere(float3 centre, float radius) {
    auto* sphere = Keep(new CollisionSphere);
    sphere->SetRadius(radius);
    sphere->SetPos(centre);
    return sphere;
  }
  CollisionPlane* MakeFloor(float height = 0.0f) {
    auto* plane = Keep(new CollisionPlane);
    plane->SetWorldSide(PLANE_POSITIVE_Y);
    plane->SetPos({0.0f, height, 0.0f});
    return plane;
  }

  ContactGeom records[4];
  // The buffer writes into the records array, so tests can read the stored form of each contact
  // directly.
  ContactBuffer out{records};
};

struct Expected {
  const char* why;
  float3 start;
  quaternion orient;
  float length;
  int count;
  float depth;
  float3 position;  // world terms
  float3 normal;
};

// Position and normal are negated before comparing, because the stored form of a ray-first contact
// is mirrored; the Expected cases can then be written in world terms.
void ExpectContact(const ContactBuffer& out, int count, const Expected& c) {
  ASSERT_EQ(count, c.count);
  ASSERT_EQ(out.Count(), c.count);
  if (!c.count) return;
  EXPECT_NEAR(out[0].depth, c.depth, 1e-5f);
  ExpectNear(-out[0].position, c.position);
  ExpectNear(-out[0].normal, c.normal);
}

TEST_F(CollisionRayTest, RaySphereEntersLeavesAndMisses) {
  CollisionSphere* sphere = MakeSphere({}, 1.0f);
  // Radius-1 sphere at the origin. From y=5 downward, the ray meets the top at y=1 and the depth
  // is the distance travelled, 4, so a length of 3.9 misses. Off centre at x=0.6 the surface is at
  // y = sqrt(1 - 0.36) = 0.8, giving a depth of 5 - 0.8 = 4.2, with the normal equal to that
  // unit-sphere point. From the centre, the exit at y=-1 is reported at depth 1.
  const Expected cases[] = {
      {"from above", {0, 5, 0}, kDown, 10.0f, 1, 4.0f, {0, 1, 0}, {0, 1, 0}},
      {"from the centre: the exit, normal inwards", {0, 0, 0}, kDown, 10.0f, 1, 1.0f, {0, -1, 0}, {0, 1, 0}},
      {"ends short", {0, 5, 0}, kDown, 3.9f, 0, 0, {}, {}},
      {"points away", {0, 5, 0}, kUp, 10.0f, 0, 0, {}, {}},
      {"passes beside", {1.5f, 5, 0}, kDown, 10.0f, 0, 0, {}, {}},
      {"sphere behind the start", {0, -5, 0}, kDown, 10.0f, 0, 0, {}, {}},
      {"off centre", {0.6f, 5, 0}, kDown, 10.0f, 1, 4.2f, {0.6f, 0.8f, 0}, {0.6f, 0.8f, 0}},
  };
  for (const Expected& c : cases) {
    SCOPED_TRACE(c.why);
    out.Clear();
    CollisionRay* ray = MakeRay(c.start, c.orient, c.length);
    ExpectContact(out, CollideVolumes(ray, sphere, 1, out), c);
  }
}

TEST_F(CollisionRayTest, StoredFormIsMirrored) {
  CollisionSphere* sphere = MakeSphere({}, 1.0f);
  ASSERT_EQ(CollideVolumes(MakeRay({0, 5, 0}, kDown, 10.0f), sphere, 1, out), 1);
  // With the ray first, a hit at world (0,1,0) is stored as position and normal (0,-1,0).
  ExpectNear(records[0].position, {0, -1, 0});
  ExpectNear(records[0].normal, {0, -1, 0});
  // The swapped order negates the normal only.
  out.Clear();
  ASSERT_EQ(CollideVolumes(sphere, MakeRay({0, 5, 0}, kDown, 10.0f), 1, out), 1);
  ExpectNear(records[0].position, {0, -1, 0});
  ExpectNear(records[0].normal, {0, 1, 0});
}

TEST_F(CollisionRayTest, RaySphereContactFarSide) {
  struct Case {
    const char* why;
    float3 start;
    int count;
    float depth;
    float3 position;
    float3 normal;
  } cases[] = {
      {"outside: the far side, normal inwards", {0, 5, 0}, 1, 6.0f, {0, -1, 0}, {0, 1, 0}},
      {"inside: the exit as without the mode", {0, 0.5f, 0}, 1, 1.5f, {0, -1, 0}, {0, 1, 0}},
      {"far side beyond the length", {0, 9.5f, 0}, 0, 0, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    out.Clear();
    // The last argument turns on far-side mode. From y=5 the far side at y=-1 lies 6 away. From
    // inside at y=0.5 the exit is 1.5 away. From y=9.5 the far side is 10.5 away, beyond the
    // length of 10, so nothing is reported.
    int count = RaySphereContact(c.start, {0, -1, 0}, 10.0f, {}, 1.0f, out, true);
    ExpectContact(out, count, {c.why, c.start, {}, 10.0f, c.count, c.depth, c.position, c.normal});
  }
}

TEST_F(CollisionRayTest, RayPlaneFromBothSides) {
  CollisionPlane* floor = MakeFloor();
  // A length of 5.001 just reaches a floor 5 below, and 4.9 falls short. From below, a ray
  // pointing up hits the back face at depth 2 with normal -Y, while a ray pointing down gives
  // nothing.
  const Expected cases[] = {
      {"down onto the floor", {0, 5, 0}, kDown, 10.0f, 1, 5.0f, {0, 0, 0}, {0, 1, 0}},
      {"just long enough", {2, 5, 3}, kDown, 5.001f, 1, 5.0f, {2, 0, 3}, {0, 1, 0}},
      {"ends short", {0, 5, 0}, kDown, 4.9f, 0, 0, {}, {}},
      {"points away", {0, 5, 0}, kUp, 10.0f, 0, 0, {}, {}},
      {"parallel", {0, 5, 0}, kSideways, 10.0f, 0, 0, {}, {}},
      {"from below, up: the back face", {0, -2, 0}, kUp, 10.0f, 1, 2.0f, {0, 0, 0}, {0, -1, 0}},
      {"from below, down", {0, -2, 0}, kDown, 10.0f, 0, 0, {}, {}},
  };
  for (const Expected& c : cases) {
    SCOPED_TRACE(c.why);
    out.Clear();
    CollisionRay* ray = MakeRay(c.start, c.orient, c.length);
    ExpectContact(out, CollideVolumes(ray, floor, 1, out), c);
  }
}

TEST_F(CollisionRayTest, TheRayOwnsItsTwoCells) {
  // The ray-sphere and ray-plane cells hold these two tests directly, and the plane-ray cell
  // reuses the ray-plane test with its operands swapped.
  EXPECT_EQ(LookupCollider(COLLISION_RAY, COLLISION_SPHERE).test, &CollideRaySphere);
  EXPECT_EQ(LookupCollider(COLLISION_RAY, COLLISION_PLANE).test, &CollideRayPlane);
  EXPECT_TRUE(LookupCollider(COLLISION_PLANE, COLLISION_RAY).swapped);
}

TEST_F(CollisionRayTest, NanRayGivesNothing) {
  CollisionSphere* sphere = MakeSphere({}, 1.0f);
  CollisionPlane* floor = MakeFloor(-3.0f);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // A NaN length makes the volume non-finite; the tests themselves refuse NaN
  // starts and lengths too.
  EXPECT_EQ(CollideVolumes(MakeRay({0, 5, 0}, kDown, nan), sphere, 1, out), 0);
  EXPECT_EQ(CollideRaySphere(MakeRay({0, 5, 0}, kDown, nan), sphere, 1, out), 0);
  EXPECT_EQ(CollideRayPlane(MakeRay({0, 5, 0}, kDown, nan), floor, 1, out), 0);
  EXPECT_EQ(CollideVolumes(MakeRay({0, 5, 0}, kDown, nan), floor, 1, out), 0);
  // A NaN start given straight to RaySphereContact gives no contact, and the buffer stays empty.
  EXPECT_EQ(RaySphereContact({0, nan, 0}, {0, -1, 0}, 10.0f, {}, 1.0f, out), 0);
  EXPECT_EQ(out.Count(), 0);
}

TEST_F(CollisionRayTest, RayShapeOperations) {
  // This ray runs from (1,2,3) down to (1,-2,3), and its bound radius equals its length of 4.
  CollisionRay* ray = MakeRay({1, 2, 3}, kDown, 4.0f);
  EXPECT_EQ(ray->GetBoundRadius(), 4.0f);
  EXPECT_EQ(ray->GetMass(), 0.0f);
  EXPECT_EQ(ray->GetVolume(), 0.0f);
  EXPECT_EQ(ray->GetSupportFeature({0, -1, 0}), nullptr);
  // The support point is whichever endpoint lies further along the direction.
  ExpectNear(ray->GetSupportPoint({0.1f, -1, 0}), {1, -2, 3});
  ExpectNear(ray->GetSupportPoint({0, 1, 0}), {1, 2, 3});
  // The endpoints' dot products with -Y and with +Y are both 2.
  EXPECT_NEAR(ray->GetSupportDistance({0, -1, 0}), 2.0f, 1e-5f);
  EXPECT_NEAR(ray->GetSupportDistance({0, 1, 0}), 2.0f, 1e-5f);
  ExpectNear(ray->GetMinAABB(), {1, -2, 3});
  ExpectNear(ray->GetMaxAABB(), {1, 2, 3});
  // The world box follows a new length.
  ray->SetLength(1.0f);
  // With length 1, the far end is (1,1,3).
  ExpectNear(ray->GetMinAABB(), {1, 1, 3});
  render.drawn.clear();
  ray->DrawShape();
  ASSERT_EQ(render.drawn.size(), 2u);
  EXPECT_EQ(render.drawn[1].kind, "line");
  // The shape is drawn in local terms, as a line ending at length 1 along local +Z.
  ExpectNear(render.drawn[1].to, {0, 0, 1});
  EXPECT_EQ(render.drawn[1].colour, 0xFFFFFFFFu);
}

TEST_F(CollisionRayTest, PointShapeOperations) {
  auto* point = Keep(new CollisionPoint);
  point->SetPos({1, 2, 3});
  EXPECT_EQ(point->GetBoundRadius(), 0.0f);
  EXPECT_EQ(point->GetMass(), 0.0f);
  ExpectNear(point->GetSupportPoint({0, 1, 0}), {1, 2, 3});
  EXPECT_NEAR(point->GetSupportDistance({0, 0, 1}), 3.0f, 1e-6f);
  float3 normal;
  // For a query point 2 beyond the point, the depth is -2 and the normal points from the point
  // towards the query.
  EXPECT_NEAR(point->GetPointDepth({1, 2, 5}, &normal), -2.0f, 1e-6f);
  ExpectNear(normal, {0, 0, 1});
  EXPECT_EQ(point->GetPointDepth({1, 2, 3}, &normal), 0.0f);
  // When the query point coincides with the point, the depth is 0 and the normal falls back to +X.
  ExpectNear(normal, {1, 0, 0});
  // The box pads the point by 0.01 on each axis.
  ExpectNear(point->GetMinAABB(), {0.99f, 1.99f, 2.99f});
  ExpectNear(point->GetMaxAABB(), {1.01f, 2.01f, 3.01f});
  // Two records in turn, so that both volumes of a pair can hold one.
  const SupportFeature* first = point->GetSupportFeature({0, 1, 0});
  const SupportFeature* second = point->GetSupportFeature({0, 1, 0});
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first, second);
  ExpectNear(static_cast<const PointFeature*>(first)->point, {1, 2, 3});
  render.drawn.clear();
  point->DrawShape();
  ASSERT_EQ(render.drawn.size(), 2u);
  EXPECT_EQ(render.drawn[1].kind, "diamond");
  // The point is drawn as a diamond of size 0.1.
  EXPECT_EQ(render.drawn[1].size, 0.1f);
}

TEST_F(CollisionRayTest, PointTellsItsBody) {
  auto* point = Keep(new CollisionPoint);
  point->AttachToBody(FakeBody(), &bodyVolumes);
  physics.touched.clear();
  // Updating the shape touches the attached body exactly once.
  point->UpdateShape();
  EXPECT_EQ(physics.touched.size(), 1u);
  point->DetachFromBody();
}

}  // namespace
