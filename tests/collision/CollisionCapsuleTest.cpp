// CollisionCapsule: its shape operations, the setters, line queries, drawing
// and its four pair tests (capsule-sphere, capsule-capsule, capsule-plane,
// ray-capsule) with their edge cases.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "CapsuleTestKit.h"
#include "CollisionFixture.h"
#include "collision/narrowphase/ShapePairTable.h"
#include "collision/narrowphase/SupportFeature.h"
#include "collision/shapes/CollisionCapsule.h"
#include "collision/shapes/CollisionPlane.h"
#include "collision/shapes/CollisionRay.h"
#include "collision/shapes/CollisionSphere.h"
#include "common/NonFinite.h"
#include "core/ClassType.h"
#include "core/Property.h"
#include "core/math/Angles.h"
#include "scene/RayQuery.h"

namespace {


class CollisionCapsuleTest : public CollisionFixture {
 protected:
  void SetUp() override {
    CollisionFixture::SetUp();
    RegisterCollisionSphereClass();
    RegisterCollisionRayClass();
    RegisterCollisionPlaneClass();
    RegisterCollisionCapsuleClass();
  }

  CollisionCapsule* MakeCapsule(float3 pos, float3 axis = {0, 0, 1}, float radius = 1.0f, float length = 2.0f) {
    auto* capsule = Keep(new CollisionCapsule);
    capsule->SetRadius(radius);
    capsule->SetLength(length);
    capsule->SetPos(pos);
    capsule->SetOrient(OrientZTo(axis));
    return capsule;
  }
  CollisionPlane* MakeFloor() {
    auto* plane = Keep(new CollisionPlane);
    plane->SetWorldSide(PLANE_POSITIVE_Y);
    return plane;
  }
  CollisionRay* MakeRay(float3 pos, float3 axis, float length) {
    auto* ray = Keep(new CollisionRay);
    ray->SetPos(pos);
    ray->SetOrient(OrientZTo(axis));
    ray->SetLength(length);
    return ray;
  }
  // World position and normal of record i.
  float3 Position(int i) const { return -records[i].position; }
  float3 Normal(int i) const { return -records[i].normal; }

  ContactGeom records[8];
  ContactBuffer out{records};
};

TEST_F(CollisionCapsuleTest, DefaultsMassInertiaAndBounds) {
  auto* capsule = Keep(new CollisionCapsule);
  EXPECT_EQ(capsule->GetType(), COLLISION_CAPSULE);
  EXPECT_EQ(capsule->GetRadius(), 1.0f);
  EXPECT_EQ(capsule->GetLength(), 1.0f);
  EXPECT_EQ(capsule->GetRenderType(), uint32(RT_NONSOLID));
  EXPECT_TRUE(capsule->GetRenderFlags() & RENDER_ZBIAS);
  capsule->SetLength(2.0f);
  capsule->SetDensity(2.0f);
  EXPECT_EQ(capsule->GetBoundRadius(), 2.0f);
  float cylinder = kPi * 2.0f * 2.0f, caps = 4.18879f * 2.0f;
  EXPECT_FLOAT_EQ(capsule->GetMass(), cylinder + caps);
  EXPECT_FLOAT_EQ(capsule->GetInertia()[0].x, cylinder * 7.0f / 12.0f + caps * (0.4f + 0.75f + 1.0f));
  EXPECT_FLOAT_EQ(capsule->GetInertia()[1].y, capsule->GetInertia()[0].x);
  EXPECT_FLOAT_EQ(capsule->GetInertia()[2].z, 0.4f * caps + 0.5f * cylinder);
  EXPECT_EQ(capsule->GetVolume(), 0.0f) << "capsules get no buoyancy";
  EXPECT_EQ(capsule->GetSubmergedVolume({0, 1, 0}, 10.0f, nullptr), 0.0f);
  EXPECT_EQ(capsule->GetMinOBB(), float3(-1, -1, -2));
  EXPECT_EQ(capsule->GetMaxOBB(), float3(1, 1, 2));
  // Lying along world X at (5, 0, 0): half extents 1 + 1, 1, 1.
  capsule->SetPos({5, 0, 0});
  capsule->SetOrient(OrientZTo({1, 0, 0}));
  ExpectNear(capsule->GetShapeAxis(), {1, 0, 0});
  ExpectNear(capsule->GetMinAABB(), {3, -1, -1});
  ExpectNear(capsule->GetMaxAABB(), {7, 1, 1});
}

TEST_F(CollisionCapsuleTest, ClassRegistrationAndItsPairCells) {
  ClassType* type = FindClass("CollisionCapsule");
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type->GetParent(), CollisionVolume::ClassRecord);
  EXPECT_EQ(type->GetCategory(), "Collision");
  auto* capsule = Keep(static_cast<CollisionCapsule*>(type->GetFactory()()));
  capsule->FindProperty("length")->SetFromText(capsule, "3.5");
  capsule->FindProperty("radius")->SetFromText(capsule, "0.25");
  EXPECT_EQ(capsule->GetLength(), 3.5f);
  EXPECT_EQ(capsule->GetRadius(), 0.25f);
  EXPECT_EQ(LookupCollider(COLLISION_CAPSULE, COLLISION_SPHERE).test, &CollideCapsuleSphere);
  EXPECT_TRUE(LookupCollider(COLLISION_SPHERE, COLLISION_CAPSULE).swapped);
  EXPECT_EQ(LookupCollider(COLLISION_CAPSULE, COLLISION_CAPSULE).test, &CollideCapsuleCapsule);
  EXPECT_EQ(LookupCollider(COLLISION_PLANE, COLLISION_CAPSULE).test, &CollideCapsulePlane);
  EXPECT_EQ(LookupCollider(COLLISION_CAPSULE, COLLISION_RAY).test, &CollideRayCapsule);
}

TEST_F(CollisionCapsuleTest, SettersRefuseNegativeAndNonFiniteValuesWithInvalidLength) {
  ValidityRecorder recorder;
  auto* capsule = MakeCapsule({});
  RecordingSpace* space = MakeSpace();
  space->AddVolume(capsule);
  capsule->AttachToBody(FakeBody(), &bodyVolumes);
  space->calls.clear();
  capsule->SetRadius(1.0f);
  EXPECT_TRUE(physics.touched.empty()) << "an unchanged value does nothing";
  for (float bad : {-1.0f, kNaN, kInf}) {
    capsule->SetRadius(bad);
    capsule->SetLength(bad);
  }
  EXPECT_EQ(capsule->GetRadius(), 1.0f);
  EXPECT_EQ(capsule->GetLength(), 2.0f);
  ASSERT_EQ(ValidityRecorder::messages.size(), 6u);
  for (const std::string& message : ValidityRecorder::messages) EXPECT_EQ(message, "invalid length");
  EXPECT_TRUE(physics.touched.empty());
  EXPECT_TRUE(space->calls.empty());
  capsule->SetRadius(0.5f);
  EXPECT_EQ(physics.touched.size(), 1u);
  EXPECT_EQ(space->calls, std::vector<std::string>{"update"}) << "the space sees the new box";
  EXPECT_EQ(capsule->GetMaxOBB(), float3(0.5f, 0.5f, 1.5f));
  capsule->SetLength(0.0f);
  capsule->SetRadius(0.0f);
  EXPECT_EQ(capsule->GetMass(), 0.0f) << "zero is accepted";
  capsule->DetachFromBody();
  space->RemoveVolume(capsule);
}

TEST_F(CollisionCapsuleTest, SupportPointDistanceAndFeatures) {
  auto* capsule = MakeCapsule({1, 0, 0});  // radius 1, length 2, along Z
  ExpectNear(capsule->GetSupportPoint({0, 0, 2}), {1, 0, 2});
  ExpectNear(capsule->GetSupportPoint({3, 0, 4}), {1.6f, 0, 1.8f});
  // Across the axis takes the -length/2 end.
  ExpectNear(capsule->GetSupportPoint({0, 1, 0}), {1, 1, -1});
  EXPECT_FLOAT_EQ(capsule->GetSupportDistance({0, 0, -1}), 2.0f);
  EXPECT_FLOAT_EQ(capsule->GetSupportDistance({1, 0, 0}), 2.0f);
  // Nearly across the axis: the side line facing the direction.
  const SupportFeature* side = capsule->GetSupportFeature({1, 0, 0.01f});
  ASSERT_EQ(side->kind, FEATURE_SEGMENT);
  auto* segment = static_cast<const SegmentFeature*>(side);
  ExpectNear(segment->points[0], {2, 0, -1});
  ExpectNear(segment->points[1], {2, 0, 1});
  ExpectNear(segment->normal, {1, 0, 0});
  const SupportFeature* end = capsule->GetSupportFeature(float3(1, 0, -1).GetNormalized());
  ASSERT_EQ(end->kind, FEATURE_POINT);
  ExpectNear(static_cast<const PointFeature*>(end)->point, float3(1, 0, -1) + float3(1, 0, -1).GetNormalized());
  EXPECT_EQ(side->kind, FEATURE_SEGMENT) << "two consecutive results stay valid";
}

TEST_F(CollisionCapsuleTest, PointDepthFromTheSegmentAndTheCaps) {
  auto* capsule = MakeCapsule({0, 0, 0}, {0, 0, 1}, 1.0f, 2.0f);
  float3 normal;
  EXPECT_FLOAT_EQ(capsule->GetPointDepth({0.25f, 0, 0.5f}, &normal), 0.75f);
  ExpectNear(normal, {1, 0, 0});
  // Beyond the -length/2 end: measured from the -length/2 cap centre.
  EXPECT_FLOAT_EQ(capsule->GetPointDepth({0, 3, -5}, &normal), 1.0f - 5.0f);
  ExpectNear(normal, {0, 0.6f, -0.8f});
  // On the segment itself: depth r, and the fixed perpendicular a x Y.
  EXPECT_EQ(capsule->GetPointDepth({0, 0, 0.5f}, &normal), 1.0f);
  ExpectNear(normal, {-1, 0, 0});
  auto* upright = MakeCapsule({}, {0, 1, 0});
  EXPECT_EQ(upright->GetPointDepth({0, 0, 0}, &normal), 1.0f);
  ExpectNear(normal, {1, 0, 0});  // an axis along Y takes a x Z
  EXPECT_EQ(capsule->GetPointDepth({0, 0, 0}, nullptr), 1.0f);
}

TEST_F(CollisionCapsuleTest, LineTestHitsTheStraightPartOnly) {
  auto* capsule = MakeCapsule({0, 0, 0}, {0, 0, 1}, 1.0f, 2.0f);
  RayQuery query;
  ASSERT_TRUE(capsule->LineIntersect({-5, 0, 0.5f}, {1, 0, 0}, query));
  EXPECT_FLOAT_EQ(query.candidate.distance, 4.0f);
  ExpectNear(query.candidate.normal, {-1, 0, 0});
  ExpectNear(query.candidate.point, {-1, 0, 0.5f});
  // Just beyond the straight part: through a hemispherical cap only.
  EXPECT_FALSE(capsule->LineIntersect({-5, 0, 1.2f}, {1, 0, 0}, query));
  // Along the axis into the lower end plane: normal -a.
  ASSERT_TRUE(capsule->LineIntersect({0, 0.5f, -5}, {0, 0, 1}, query));
  EXPECT_FLOAT_EQ(query.candidate.distance, 4.0f);
  ExpectNear(query.candidate.normal, {0, 0, -1});
  ASSERT_TRUE(capsule->LineIntersect({0, 0.5f, 0}, {1, 0, 0}, query));
  EXPECT_EQ(query.candidate.distance, 0.0f) << "a start inside hits at 0";
  EXPECT_FALSE(capsule->LineIntersect({-5, 0, 0}, {-1, 0, 0}, query)) << "behind the start";
  EXPECT_FALSE(capsule->LineIntersect({0, 2, -5}, {0, 0, 1}, query)) << "along the axis outside the radius";
  RayQuery filtered;
  filtered.Init(100.0f, COLINFO_COLLISION, COLL_TRIGGER, COLL_TRIGGER);
  EXPECT_FALSE(capsule->LineIntersect({-5, 0, 0}, {1, 0, 0}, filtered)) << "the collflags test";
}

TEST_F(CollisionCapsuleTest, DrawsAWireOutlineInTheNodeFrame) {
  auto* capsule = MakeCapsule({0, 0, 0}, {0, 0, 1}, 0.5f, 2.0f);
  render.drawn.clear();
  capsule->DrawShape();
  ASSERT_GT(render.drawn.size(), 1u);
  EXPECT_EQ(render.drawn[0].kind, "world");
  for (size_t i = 1; i < render.drawn.size(); ++i) {
    EXPECT_EQ(render.drawn[i].kind, "line");
    EXPECT_EQ(render.drawn[i].colour >> 24, 0xFFu);
    // Every point lies on the capsule's surface.
    for (const float3& p : {render.drawn[i].from, render.drawn[i].to}) {
      float z = std::fabs(p.z) > 1.0f ? std::fabs(p.z) - 1.0f : 0.0f;
      EXPECT_NEAR(std::sqrt(p.x * p.x + p.y * p.y + z * z), 0.5f, 1e-5f);
    }
  }
}

TEST_F(CollisionCapsuleTest, CapsuleSphereUsesTheClampedAxisPoint) {
  auto* capsule = MakeCapsule({0, 0, 0}, {0, 0, 1}, 1.0f, 2.0f);
  auto* sphere = Keep(new CollisionSphere);
  sphere->SetRadius(0.5f);
  sphere->SetPos({1.25f, 0, 0.5f});
  ASSERT_EQ(CollideVolumes(capsule, sphere, 100, out), 1);
  EXPECT_FLOAT_EQ(records[0].depth, 0.25f);
  ExpectNear(Normal(0), {-1, 0, 0});  // world normal from the sphere towards the capsule
  ExpectNear(Position(0), {0.875f, 0, 0.5f});
  // Beyond the end: measured from the +length/2 cap centre.
  out.Clear();
  sphere->SetPos({0, 0, 2.25f});
  ASSERT_EQ(CollideVolumes(sphere, capsule, 100, out), 1) << "the swapped cell";
  EXPECT_FLOAT_EQ(records[0].depth, 0.25f);
  ExpectNear(Normal(0), {0, 0, 1});
  out.Clear();
  sphere->SetPos({0, 0, 2.6f});
  EXPECT_EQ(CollideVolumes(capsule, sphere, 100, out), 0);
}

TEST_F(CollisionCapsuleTest, ParallelCapsulesGiveTwoContactsOrOneInTheMiddle) {
  auto* a = MakeCapsule({0, 0, 0}, {0, 0, 1}, 1.0f, 4.0f);   // spans -2..2
  auto* b = MakeCapsule({1.5f, 0, 1}, {0, 0, -1}, 1.0f, 4.0f);  // spans -1..3, axis reversed
  ASSERT_EQ(CollideVolumes(a, b, 100, out), 2);
  ExpectNear(Position(0), {0.75f, 0, 2});
  ExpectNear(Position(1), {0.75f, 0, -1});
  for (int i = 0; i < 2; ++i) {
    EXPECT_FLOAT_EQ(records[i].depth, 0.5f);
    ExpectNear(Normal(i), {-1, 0, 0});
  }
  for (int limit : {1, 0}) {
    out.Clear();
    ASSERT_EQ(CollideVolumes(a, b, limit, out), 1) << limit;
    ExpectNear(Position(0), {0.75f, 0, 0.5f});
  }
  // End to end: the closest-point path between the nearest cap centres.
  out.Clear();
  b->SetPos({0.1f, 0, 5.5f});
  ASSERT_EQ(CollideVolumes(a, b, 100, out), 1);
  float gap = std::sqrt(0.01f + 1.5f * 1.5f);
  EXPECT_NEAR(records[0].depth, 2.0f - gap, 1e-5f);
  ExpectNear(Normal(0), float3(-0.1f, 0, -1.5f) / gap);
}

TEST_F(CollisionCapsuleTest, ParallelOverlapTouchingAtOneEndOnlyGivesTheMiddle) {
  // B is tilted just within the parallel tolerance so that its far end is apart.
  auto* a = MakeCapsule({0, 0, 0}, {0, 0, 1}, 0.5f, 4.0f);
  auto* b = MakeCapsule({0.999f, 0, 0}, float3(0.002f, 0, 1).GetNormalized(), 0.5f, 4.0f);
  ASSERT_EQ(CollideVolumes(a, b, 100, out), 1);
  EXPECT_NEAR(Position(0).z, 0.0f, 1e-3f);
}

TEST_F(CollisionCapsuleTest, CrossingCapsulesMeetAtTheirClosestPoints) {
  auto* a = MakeCapsule({0, 0, 0}, {1, 0, 0}, 0.5f, 4.0f);
  auto* b = MakeCapsule({0.5f, 0.8f, 0}, {0, 0, 1}, 0.5f, 4.0f);
  ASSERT_EQ(CollideVolumes(a, b, 100, out), 1);
  EXPECT_NEAR(records[0].depth, 0.2f, 1e-6f);
  ExpectNear(Normal(0), {0, -1, 0});
  ExpectNear(Position(0), {0.5f, 0.4f, 0});
}

TEST_F(CollisionCapsuleTest, FlatOnAPlaneOneContactPerCapUprightOne) {
  auto* capsule = MakeCapsule({0, 0.75f, 0}, {1, 0, 0}, 1.0f, 2.0f);
  CollisionPlane* floor = MakeFloor();
  ASSERT_EQ(CollideVolumes(capsule, floor, 100, out), 2);
  ExpectNear(Position(0), {-1, -0.25f, 0});
  ExpectNear(Position(1), {1, -0.25f, 0});
  for (int i = 0; i < 2; ++i) {
    EXPECT_FLOAT_EQ(records[i].depth, 0.25f);
    ExpectNear(Normal(i), {0, 1, 0});
  }
  out.Clear();
  EXPECT_EQ(CollideVolumes(capsule, floor, 1, out), 1) << "a limit below 2 gives the lower cap only";
  out.Clear();
  capsule->SetOrient(OrientZTo({0, 1, 0}));
  capsule->SetPos({0, 1.75f, 0});
  ASSERT_EQ(CollideVolumes(capsule, floor, 100, out), 1);
  ExpectNear(Position(0), {0, -0.25f, 0});
  out.Clear();
  capsule->SetPos({0, 2.5f, 0});
  EXPECT_EQ(CollideVolumes(floor, capsule, 100, out), 0);
}

TEST_F(CollisionCapsuleTest, RayAgainstTheSideTheCapsAndFromInside) {
  auto* capsule = MakeCapsule({0, 0, 0}, {0, 0, 1}, 1.0f, 2.0f);
  // The side.
  CollisionRay* ray = MakeRay({-5, 0, 0.5f}, {1, 0, 0}, 10.0f);
  ASSERT_EQ(CollideVolumes(ray, capsule, 100, out), 1);
  EXPECT_FLOAT_EQ(records[0].depth, 4.0f);
  ExpectNear(Position(0), {-1, 0, 0.5f});
  ExpectNear(Normal(0), {-1, 0, 0});
  // Past the straight part: the cap sphere at +1.
  out.Clear();
  ray->SetPos({-5, 0, 1.6f});
  ASSERT_EQ(CollideVolumes(ray, capsule, 100, out), 1);
  EXPECT_NEAR(records[0].depth, 5.0f - 0.8f, 1e-5f);
  ExpectNear(Normal(0), {-0.8f, 0, 0.6f});
  // Within the infinite cylinder beyond the end, along the axis: the cap.
  out.Clear();
  ray->SetPos({0, 0, 5});
  ray->SetOrient(OrientZTo({0, 0, -1}));
  ASSERT_EQ(CollideVolumes(ray, capsule, 100, out), 1);
  EXPECT_NEAR(records[0].depth, 3.0f, 1e-5f);
  ExpectNear(Normal(0), {0, 0, 1});
  // Too short.
  out.Clear();
  ray->SetLength(2.5f);
  EXPECT_EQ(CollideVolumes(ray, capsule, 100, out), 0);
  // From inside across the side: the exit, normal inwards.
  ray->SetLength(10.0f);
  ray->SetPos({0, 0, 0.5f});
  ray->SetOrient(OrientZTo({0, 1, 0}));
  ASSERT_EQ(CollideVolumes(ray, capsule, 100, out), 1);
  EXPECT_FLOAT_EQ(records[0].depth, 1.0f);
  ExpectNear(Normal(0), {0, -1, 0});
  // From inside along the axis: out through the cap it runs towards.
  for (float direction : {-1.0f, 1.0f}) {
    out.Clear();
    ray->SetOrient(OrientZTo({0, 0, direction}));
    ASSERT_EQ(CollideVolumes(ray, capsule, 100, out), 1) << direction;
    EXPECT_NEAR(records[0].depth, direction > 0 ? 1.5f : 2.5f, 1e-5f);
    ExpectNear(Position(0), {0, 0, direction > 0 ? 2.0f : -2.0f});
  }
}

// A capsule of radius 0 is a segment; a ray starting on it across the axis
// touches it at once, and the surface there faces back along the ray.
TEST_F(CollisionCapsuleTest, ARayFromOnAThinCapsulesSegmentGetsAUnitNormal) {
  auto* capsule = MakeCapsule({0, 0, 0}, {0, 0, 1}, 0.0f, 2.0f);
  CollisionRay* ray = MakeRay({0, 0, 0.5f}, {1, 0, 0}, 10.0f);
  ASSERT_EQ(CollideVolumes(ray, capsule, 100, out), 1);
  EXPECT_FLOAT_EQ(records[0].depth, 0.0f);
  ExpectNear(Position(0), {0, 0, 0.5f});
  ExpectNear(Normal(0), {-1, 0, 0});
}

}  // namespace
