// CollisionSphere: its shape operations, the radius setter, line queries,
// drawing, and the sphere-plane and sphere-sphere pair tests.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "CollisionFixture.h"
#include "collision/narrowphase/ShapePairTable.h"
#include "collision/narrowphase/SupportFeature.h"
#include "collision/shapes/CollisionPlane.h"
#include "collision/shapes/CollisionSphere.h"
#include "common/NonFinite.h"
#include "core/ClassType.h"
#include "core/Property.h"
#include "scene/RayQuery.h"

namespace {


// Fixture for the sphere tests, built on CollisionFixture.
class CollisionSphereTest : public CollisionFixture {
 protected:
  // Both classes are registered before each test, because tests below look up the sphere's class
  // record by name and test sphere-plane pairs.
  void SetUp() override {
    CollisionFixture::SetUp();
    RegisterCollisionSphereClass();
    RegisterCollisionPlaneClass();
  }

  // Sets the radius before the position. With the default radius of 1, a sphere at (1, 2, 3) has a
  // world box whose maximum corner is (2, 3, 4).
  CollisionSphere* MakeSphere(float3 pos, float radius = 1.0f) {
    CollisionSphere* sphere = Keep(new CollisionSphere);
    sphere->SetRadius(radius);
    sphere->SetPos(pos);
    return sphere;
  }
  // A floor through pos with normal +Y.
  CollisionPlane* MakeFloor(float3 pos = {}) {
    // Sets the plane's side to PLANE_POSITIVE_Y before placing it, which gives the +Y normal the
    // contact tests assume.
    CollisionPlane* plane = Keep(new CollisionPlane);
    plane->SetWorldSide(PLANE_POSITIVE_Y);
    plane->SetPos(pos);
    return plane;
  }

  // Four records are enough room for every contact count expected here. Tests read records[0]
  // after a collide and call out.Clear() between collides.
  ContactGeom records[4];
  ContactBuffer out{records};
};

// 4.188789 is 4/3 pi. With r = 2 the volume is 4.188789 x 8, the mass is density x volume, the
// inertia diagonal is 2/5 m r^2 with r^2 = 4, and the projected area is pi r^2 = pi x 4.
TEST_F(CollisionSphereTest, ANewSphereHasItsDefaultsAndMass) {
  CollisionSphere* sphere = MakeSphere({});
  EXPECT_EQ(sphere->GetType(), COLLISION_SPHERE);
  EXPECT_EQ(sphere->GetRadius(), 1.0f);
  EXPECT_EQ(sphere->GetRenderType(), uint32(RT_NONSOLID));
  EXPECT_TRUE(sphere->GetRenderFlags() & RENDER_ZBIAS);
  sphere->SetRadius(2.0f);
  sphere->SetDensity(0.5f);
  EXPECT_FLOAT_EQ(sphere->GetVolume(), 4.188789f * 8.0f);
  EXPECT_FLOAT_EQ(sphere->GetMass(), 0.5f * 4.188789f * 8.0f);
  float moment = 0.4f * sphere->GetMass() * 4.0f;
  EXPECT_EQ(sphere->GetInertia()[0], float3(moment, 0, 0));
  EXPECT_EQ(sphere->GetInertia()[1], float3(0, moment, 0));
  EXPECT_EQ(sphere->GetInertia()[2], float3(0, 0, moment));
  EXPECT_FLOAT_EQ(sphere->GetProjectedArea({0, 1, 0}), 3.1415927f * 4.0f);
  EXPECT_EQ(sphere->GetBoundRadius(), 2.0f);
}

TEST_F(CollisionSphereTest, TheClassIsRegisteredWithItsRadiusProperty) {
  ClassType* type = FindClass("CollisionSphere");
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type->GetParent(), CollisionVolume::ClassRecord);
  EXPECT_EQ(type->GetCategory(), "Collision");
  Entity* made = type->GetFactory()();
  ASSERT_NE(made, nullptr);
  auto* sphere = Keep(static_cast<CollisionSphere*>(made));
  Property* radius = sphere->FindProperty("radius");
  ASSERT_NE(radius, nullptr);
  radius->SetFromText(sphere, "2.5");
  EXPECT_EQ(sphere->GetRadius(), 2.5f);
}

// physics.touched counts recomputes. Setting the radius it already has adds none; a real change
// adds exactly one.
TEST_F(CollisionSphereTest, SetRadiusRecomputesOnlyOnAChangeAndRefusesBadValues) {
  CollisionSphere* sphere = MakeSphere({1, 2, 3});
  sphere->AttachToBody(FakeBody(), &bodyVolumes);
  EXPECT_EQ(sphere->GetMaxAABB(), float3(2, 3, 4));
  sphere->SetRadius(1.0f);
  EXPECT_TRUE(physics.touched.empty()) << "the same radius changes nothing";
  sphere->SetRadius(2.0f);
  EXPECT_EQ(physics.touched.size(), 1u);
  // The world box tracks the new radius: centre (1, 2, 3) + 2 = (3, 4, 5). The local box's minimum
  // is -r on each axis.
  EXPECT_EQ(sphere->GetMaxAABB(), float3(3, 4, 5)) << "the world box follows";
  EXPECT_EQ(sphere->GetMinOBB(), float3(-2, -2, -2));
  // A negative, NaN or infinite radius is ignored: the radius stays 2 and no recompute is counted.
  for (float bad : {-1.0f, kNaN, kInf}) {
    sphere->SetRadius(bad);
    EXPECT_EQ(sphere->GetRadius(), 2.0f) << bad;
  }
  EXPECT_EQ(physics.touched.size(), 1u);
  // Zero is accepted as a radius and gives zero mass.
  sphere->SetRadius(0.0f);
  EXPECT_EQ(sphere->GetRadius(), 0.0f);
  EXPECT_EQ(sphere->GetMass(), 0.0f);
}

// Support point = centre + r x normalised direction: (1, 0, 0) + 2 x (0, 1, 0) = (1, 2, 0).
// Support distance along +X is 1 + 2 = 3; along -X it is -1 + 2 = 1.
TEST_F(CollisionSphereTest, SupportPointDistanceAndFeature) {
  CollisionSphere* sphere = MakeSphere({1, 0, 0}, 2.0f);
  EXPECT_EQ(sphere->GetSupportPoint({0, 3, 0}), float3(1, 2, 0));
  EXPECT_EQ(sphere->GetSupportPoint({}), float3(1, 0, 0)) << "a zero direction gives the centre";
  EXPECT_EQ(sphere->GetSupportDistance({1, 0, 0}), 3.0f);
  EXPECT_EQ(sphere->GetSupportDistance({-1, 0, 0}), 1.0f);
  // The feature is the point centre + r x direction, from a ring of two.
  const SupportFeature* first = sphere->GetSupportFeature({0, 1, 0});
  const SupportFeature* second = sphere->GetSupportFeature({0, -1, 0});
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first, second);
  EXPECT_EQ(first->kind, FEATURE_POINT);
  EXPECT_EQ(static_cast<const PointFeature*>(first)->point, float3(1, 2, 0));
  EXPECT_EQ(static_cast<const PointFeature*>(second)->point, float3(1, -2, 0));
  // Feature records come from a ring of two. A pointer returned by one call is overwritten two
  // calls later, so callers must not hold it that long.
  EXPECT_EQ(sphere->GetSupportFeature({1, 0, 0}), first) << "the third call takes the first record again";
}

// Depth = r - distance from the centre. At (0, 4, 0) the distance is 3, so the depth is 2 - 3 = -1
// and the normal points outward. At the centre the depth is r and the normal falls back to +X. A
// null normal pointer is accepted.
TEST_F(CollisionSphereTest, PointDepthAndItsNormalWithTheCentreGivingX) {
  CollisionSphere* sphere = MakeSphere({0, 1, 0}, 2.0f);
  float3 normal;
  EXPECT_EQ(sphere->GetPointDepth({0, 4, 0}, &normal), -1.0f);
  EXPECT_EQ(normal, float3(0, 1, 0));
  EXPECT_EQ(sphere->GetPointDepth({-1, 1, 0}, &normal), 1.0f);
  EXPECT_EQ(normal, float3(-1, 0, 0));
  EXPECT_EQ(sphere->GetPointDepth({0, 1, 0}, &normal), 2.0f);
  EXPECT_EQ(normal, float3(1, 0, 0));
  EXPECT_EQ(sphere->GetPointDepth({0, 1, 0}, nullptr), 2.0f);
}

// The sphere spans y 3 to 7. At water level 3 it is not submerged, and neither the centroid
// out-argument nor the cached centroid changes.
TEST_F(CollisionSphereTest, SubmergedVolumeAboveThroughTheCentreAndBelow) {
  const float r = 2.0f;
  CollisionSphere* sphere = MakeSphere({0, 5, 0}, r);
  float3 centre(9, 9, 9);
  float3 before = sphere->GetSubmergedVolumeCM();
  EXPECT_EQ(sphere->GetSubmergedVolume({0, 1, 0}, 3.0f, &centre), 0.0f) << "resting on the water";
  EXPECT_EQ(centre, float3(9, 9, 9));
  EXPECT_EQ(sphere->GetSubmergedVolumeCM(), before);
  // Through the centre: half the ball, its centroid 3r/8 below the centre.
  EXPECT_FLOAT_EQ(sphere->GetSubmergedVolume({0, 1, 0}, 5.0f, &centre), 0.5f * sphere->GetVolume());
  // 5 - 3 x 2 / 8 = 4.25. The result is also cached for GetSubmergedVolumeCM.
  EXPECT_FLOAT_EQ(centre.y, 5.0f - 3.0f * r / 8.0f);
  EXPECT_EQ(sphere->GetSubmergedVolumeCM(), centre);
  // Level 7.5 is above the top at 7, so the whole volume is submerged and the centroid is the
  // sphere's centre.
  EXPECT_EQ(sphere->GetSubmergedVolume({0, 1, 0}, 7.5f, &centre), sphere->GetVolume());
  EXPECT_EQ(centre, float3(0, 5, 0));
}

// A ray from the origin along +Z meets the sphere centred at z = 5 with radius 1 at z = 4. The
// normal there faces back along the ray.
TEST_F(CollisionSphereTest, LineQueries) {
  CollisionSphere* sphere = MakeSphere({0, 0, 5}, 1.0f);
  const float3 forward(0, 0, 1);
  {
    RayQuery query;
    ASSERT_TRUE(sphere->LineIntersect({0, 0, 0}, forward, query));
    EXPECT_EQ(query.candidate.distance, 4.0f);
    EXPECT_EQ(query.candidate.point, float3(0, 0, 4));
    EXPECT_EQ(query.candidate.normal, float3(0, 0, -1));
  }
  {
    RayQuery query;
    // A start inside the sphere reports a distance of 0.
    ASSERT_TRUE(sphere->LineIntersect({0, 0.5f, 5}, forward, query)) << "a start inside hits at 0";
    EXPECT_EQ(query.candidate.distance, 0.0f);
  }
  // Each miss is a ray or query the sphere must reject. The first passes at y = 2, beyond the
  // radius. The second starts at z = 7, past the far side at z = 6. The third asks only for
  // COLINFO_GEOMETRY. The fourth requires COLL_TRIGGER under its mask.
  struct Miss {
    const char* why;
    float3 start, direction;
    uint32 flags, mask, test;
  } misses[] = {
      {"passes beside", {0, 2, 0}, forward, COLINFO_COLLISION, 0, 0},
      {"lies behind", {0, 0, 7}, forward, COLINFO_COLLISION, 0, 0},
      {"no collision query", {0, 0, 0}, forward, COLINFO_GEOMETRY, 0, 0},
      {"flags do not match", {0, 0, 0}, forward, COLINFO_COLLISION, COLL_TRIGGER, COLL_TRIGGER},
  };
  for (const Miss& miss : misses) {
    SCOPED_TRACE(miss.why);
    RayQuery query;
    query.Init(100.0f, miss.flags | COLINFO_GET_NORMAL, miss.test, miss.mask);
    // The candidate is preset to sentinels so that any write during a miss is detected.
    query.candidate.distance = 42.0f;
    query.candidate.normal = float3(7, 7, 7);
    EXPECT_FALSE(sphere->LineIntersect(miss.start, miss.direction, query));
    EXPECT_EQ(query.candidate.distance, 42.0f) << "a miss leaves the query unchanged";
    EXPECT_EQ(query.candidate.normal, float3(7, 7, 7));
  }
}

// Thirteen records are expected: one "world" transform followed by twelve line segments. Each
// segment's alpha byte is 0xFF despite an opacity of 0.5. Its start lies r from the origin, which
// places the lines in the sphere's own frame rather than around (1, 2, 3).
TEST_F(CollisionSphereTest, TheWireframeIsACircleOfTwelveOpaqueSegments) {
  CollisionSphere* sphere = MakeSphere({1, 2, 3}, 2.0f);
  sphere->SetOpacity(0.5f);
  render.drawn.clear();
  sphere->Render();
  ASSERT_EQ(render.drawn.size(), 13u);
  EXPECT_EQ(render.drawn[0].kind, "world");
  for (size_t i = 1; i < render.drawn.size(); ++i) {
    EXPECT_EQ(render.drawn[i].kind, "line");
    EXPECT_EQ(render.drawn[i].colour >> 24, 0xFFu);
    EXPECT_NEAR(render.drawn[i].from.Length(), 2.0f, 1e-5f);
  }
  EXPECT_NEAR((render.drawn.back().to - render.drawn[1].from).Length(), 0.0f, 1e-5f) << "the circle closes";
}

// One entry serves both orders. The plane-first lookup reuses CollideSpherePlane with swapped set.
TEST_F(CollisionSphereTest, TheRegistrationEntersBothPairTests) {
  EXPECT_EQ(LookupCollider(COLLISION_SPHERE, COLLISION_PLANE).test, &CollideSpherePlane);
  EXPECT_FALSE(LookupCollider(COLLISION_SPHERE, COLLISION_PLANE).swapped);
  EXPECT_EQ(LookupCollider(COLLISION_PLANE, COLLISION_SPHERE).test, &CollideSpherePlane);
  EXPECT_TRUE(LookupCollider(COLLISION_PLANE, COLLISION_SPHERE).swapped);
  EXPECT_EQ(LookupCollider(COLLISION_SPHERE, COLLISION_SPHERE).test, &CollideSphereSphere);
  EXPECT_EQ(LookupCollider(COLLISION_PLANE, COLLISION_PLANE).test, nullptr) << "two planes have no test";
}

// The floor passes through y = 1. A sphere at (3, 3, 0) with r = 2 has its bottom at y = 1, giving
// depth 0. The contact position is the negated lowest point (3, 1, 0).
TEST_F(CollisionSphereTest, SpherePlaneContacts) {
  CollisionPlane* floor = MakeFloor({0, 1, 0});
  // Resting exactly r above the floor: one contact of depth 0.
  CollisionSphere* resting = MakeSphere({3, 3, 0}, 2.0f);
  ASSERT_EQ(CollideVolumes(resting, floor, 100, out), 1);
  EXPECT_EQ(records[0].depth, 0.0f);
  EXPECT_EQ(records[0].normal, float3(0, -1, 0)) << "from the sphere into the floor";
  EXPECT_EQ(records[0].position, float3(-3, -1, 0)) << "the lowest point, mirrored";
  out.Clear();
  // Centre at 1.5 with r = 1 puts the bottom at 0.5, half a unit under the floor.
  CollisionSphere* sunk = MakeSphere({0, 1.5f, 0}, 1.0f);
  ASSERT_EQ(CollideVolumes(sunk, floor, 100, out), 1);
  EXPECT_EQ(records[0].depth, 0.5f);
  out.Clear();
  // Swapped, the normal flips to +Y. The position is still the negated lowest point (0, 0.5, 0).
  ASSERT_EQ(CollideVolumes(floor, sunk, 100, out), 1) << "the plane first runs the test swapped";
  EXPECT_EQ(records[0].normal, float3(0, 1, 0));
  EXPECT_EQ(records[0].position, float3(0, -0.5f, 0));
  out.Clear();
  // Bottom at 3.01 - 2 = 1.01, just above the floor, so no contact.
  EXPECT_EQ(CollideVolumes(MakeSphere({0, 3.01f, 0}, 2.0f), floor, 100, out), 0);
}

// Expected values follow from these rules. The normal points from A to B. Depth = rA + rB -
// distance. Position = minus the midpoint of the overlap. Coincident centres fall back to +X with
// depth rA + rB. In "unequal", the overlap runs from z = -1 (B's near side) to z = -2 (A's far
// side), so the position is -(-1.5) = 1.5.
TEST_F(CollisionSphereTest, SphereSphereContacts) {
  struct Case {
    const char* why;
    float3 cA;
    float rA;
    float3 cB;
    float rB;
    int count;
    float3 position, normal;
    float depth;
  } cases[] = {
      {"touching", {0, 0, 0}, 1, {2, 0, 0}, 1, 1, {-1, 0, 0}, {1, 0, 0}, 0},
      {"apart", {0, 0, 0}, 1, {2.5f, 0, 0}, 1, 0, {}, {}, 0},
      {"same centre", {1, 2, 3}, 1, {1, 2, 3}, 0.5f, 1, {-1, -2, -3}, {1, 0, 0}, 1.5f},
      // The overlap runs from y = 1 (B's near side) to y = 2 (A's far side).
      {"midpoint", {0, 0, 0}, 2, {0, 3, 0}, 2, 1, {0, -1.5f, 0}, {0, 1, 0}, 1},
      {"unequal", {0, 0, 0}, 2, {0, 0, -2}, 1, 1, {0, 0, 1.5f}, {0, 0, -1}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    out.Clear();
    ASSERT_EQ(CollideVolumes(MakeSphere(c.cA, c.rA), MakeSphere(c.cB, c.rB), 100, out), c.count);
    if (c.count == 0) continue;
    EXPECT_EQ(records[0].position, c.position);
    EXPECT_EQ(records[0].normal, c.normal);
    EXPECT_EQ(records[0].depth, c.depth);
  }
}

// CollideSpheres receives already negated centres. Distance 1 and radii 1 + 0.5 give depth 0.5.
// The overlap runs from x = 1.5 (B's near side) to x = 2 (A's far side).
TEST_F(CollisionSphereTest, TheCentreRoutineTakesMirroredCentres) {
  // Mirrored centres of A at (1, 0, 0) and B at (2, 0, 0).
  ASSERT_EQ(CollideSpheres({-1, 0, 0}, 1.0f, {-2, 0, 0}, 0.5f, out), 1);
  EXPECT_EQ(records[0].normal, float3(1, 0, 0));
  EXPECT_EQ(records[0].depth, 0.5f);
  EXPECT_EQ(records[0].position, float3(-1.75f, 0, 0)) << "the mirrored midpoint of x 1.5 to 2";
}

}  // namespace
