/*
 * Implements the point probe. Every support query answers with the world position. The point depth
 * is minus the distance from that position. Support features are records taken from a ring at file
 * scope, which registration hands to RegisterFeatureRing. Mass and inertia stay zero, and the
 * world box is padded by a small margin so that spaces can file a shape of zero size.
 */
#include "collision/shapes/CollisionPoint.h"

#include "collision/narrowphase/SupportFeature.h"
#include "core/ClassType.h"
#include "core/math/Matrix4.h"
#include "scene/RenderServices.h"

ClassType* CollisionPoint::ClassRecord = nullptr;

namespace {

// Half the edge of the world box, so that spaces can file the point.
constexpr float kBoxHalfEdge = 0.01f;
// The size of the drawn marker.
constexpr float kMarkerSize = 0.1f;

// Shared by every CollisionPoint: each GetSupportFeature call takes the ring's next record and
// overwrites its point.
FeatureRing<PointFeature> g_pointFeatures;

Entity* CreateCollisionPoint() { return new CollisionPoint; }

}  // namespace

CollisionPoint::CollisionPoint() : CollisionVolume(COLLISION_POINT) {
  UpdateActiveFlags();
  UpdateShape();
}

ClassType* CollisionPoint::GetClass() const { return ClassRecord; }

float3 CollisionPoint::GetSupportPoint(const float3&) { return GetWorldPos(); }

float CollisionPoint::GetSupportDistance(const float3& direction) { return GetWorldPos().Dot(direction); }

float CollisionPoint::GetPointDepth(const float3& point, float3* normalOut) {
  float3 offset = point - GetWorldPos();
  float distance = offset.Length();
  // For example, a point at offset (3, 4, 0) from the position gives a distance of 5, a normal of
  // (0.6, 0.8, 0) and a depth of -5; the fallback axis avoids dividing by zero.
  if (normalOut) *normalOut = distance > 0.0f ? offset / distance : float3(1.0f, 0.0f, 0.0f);
  return -distance;
}

const SupportFeature* CollisionPoint::GetSupportFeature(const float3&) {
  PointFeature& feature = g_pointFeatures.Next();
  feature.point = GetWorldPos();
  return &feature;
}

void CollisionPoint::DrawShape() {
  RenderServices& services = GetRenderServices();
  services.SetWorldTransform(*GetWorldMatrix());
  services.DrawDebugDiamond(float3(), kMarkerSize, GetDrawColor());
}

void CollisionPoint::UpdateShape() {
  mass = 0.0f;
  inertia[0] = inertia[1] = inertia[2] = float3();
  TouchBodyInertia();
}

void CollisionPoint::ComputeOBB() { obb = AABB{float3(), float3()}; }

void CollisionPoint::ComputeAABB() {
  float3 position = GetWorldPos();
  float3 extent(kBoxHalfEdge, kBoxHalfEdge, kBoxHalfEdge);
  aabb = AABB{position - extent, position + extent};
}

void RegisterCollisionPointClass() {
  // Runs once; the parent class is registered first so that its ClassRecord exists when SetParent
  // and GetCategory read it.
  if (CollisionPoint::ClassRecord) return;
  RegisterCollisionVolumeClass();
  auto* type = new ClassType("CollisionPoint", &CreateCollisionPoint, &CollisionPoint::ClassRecord);
  CollisionPoint::ClassRecord = type;
  type->SetParent(CollisionVolume::ClassRecord);
  type->SetCategory(CollisionVolume::ClassRecord->GetCategory().c_str());
  RegisterFeatureRing(&g_pointFeatures);
}
