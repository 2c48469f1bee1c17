/*
 * Implements the ray probe segment. Support queries pick whichever end lies farther along the
 * direction, and the world box spans both ends. It also holds the ray-sphere and ray-plane pair
 * tests, which registration enters in the collider table under the ray's shape type. Each test
 * writes at most one contact with the position and normal negated and the distance t along the ray
 * as depth.
 */
#include "collision/shapes/CollisionRay.h"

#include <cmath>

#include "collision/shapes/CollisionPlane.h"
#include "collision/shapes/CollisionSphere.h"
#include "collision/narrowphase/ShapePairTable.h"
#include "core/ClassType.h"
#include "core/FloatProperty.h"
#include "core/Property.h"
#include "core/math/Matrix4.h"
#include "scene/RenderServices.h"

ClassType* CollisionRay::ClassRecord = nullptr;

namespace {

constexpr uint32 kWhite = 0xFFFFFFFF;

Entity* CreateCollisionRay() { return new CollisionRay; }

}  // namespace

CollisionRay::CollisionRay() : CollisionVolume(COLLISION_RAY) { UpdateShape(); }

ClassType* CollisionRay::GetClass() const { return ClassRecord; }

void CollisionRay::SetLength(float value) {
  length = value;
  // Clearing the cache flag makes the next box query recompute the box from the new length.
  renderflags &= ~RENDER_CACHE_AABB;
}

float3 CollisionRay::GetSupportPoint(const float3& direction) {
  float3 axis = GetShapeAxis();
  float3 start = GetWorldPos();
  // A direction perpendicular to the axis (dot product 0) picks the start.
  return axis.Dot(direction) > 0.0f ? start + axis * length : start;
}

float CollisionRay::GetSupportDistance(const float3& direction) {
  float along = GetShapeAxis().Dot(direction);
  float distance = GetWorldPos().Dot(direction);
  return along > 0.0f ? distance + length * along : distance;
}

void CollisionRay::DrawShape() {
  RenderServices& services = GetRenderServices();
  services.SetWorldTransform(*GetWorldMatrix());
  services.DrawDebugLine(float3(), float3(0.0f, 0.0f, length), kWhite);
}

void CollisionRay::UpdateShape() {
  mass = 0.0f;
  inertia[0] = inertia[1] = inertia[2] = float3();
}

bool CollisionRay::HasFiniteShape() { return std::isfinite(length); }

void CollisionRay::ComputeAABB() {
  float3 start = GetWorldPos();
  float3 end = start + GetShapeAxis() * length;
  aabb = AABB{float3(std::fmin(start.x, end.x), std::fmin(start.y, end.y), std::fmin(start.z, end.z)),
              float3(std::fmax(start.x, end.x), std::fmax(start.y, end.y), std::fmax(start.z, end.z))};
}

// --- pair tests --------------------------------------------------------------------

int RaySphereContact(const float3& start, const float3& axis, float length, const float3& centre, float radius,
                     ContactBuffer& out, bool farSide) {
  // Solves |q + t axis|^2 = radius^2 with a unit axis: t = -b ± sqrt(b^2 - c). For example, a
  // start of (0, 0, -5), an axis of (0, 0, 1) and a unit ball at the origin give b = -5, c = 24
  // and k = 1, so t = 4 and the hit is at (0, 0, -1).
  float3 q = start - centre;
  float b = q.Dot(axis);
  float c = q.Dot(q) - radius * radius;
  float discriminant = b * b - c;
  // Also refuses a NaN start or axis.
  if (!(discriminant >= 0.0f)) return 0;
  float k = std::sqrt(discriminant);
  float t = -b - k;
  float sign = 1.0f;
  // A negative entry t means the start is inside (c < 0), so the exit is used with an inward
  // normal. For example, a start at the centre of a unit ball gives t = -1, which is replaced by t
  // = 1 with sign -1.
  if (t < 0.0f || (farSide && c >= 0.0f)) {
    t = -b + k;
    sign = -1.0f;
  }
  // Written so that a NaN length hits nothing.
  if (t < 0.0f || !(t <= length)) return 0;
  float3 position = start + axis * t;
  float3 normal = (position - centre).GetNormalized() * sign;
  // A sphere of radius 0 on the line: the surface faces back along the ray.
  if (normal == float3()) normal = -axis * sign;
  return WriteContact(out, -position, -normal, t);
}

int CollideRaySphere(CollisionVolume* a, CollisionVolume* b, int, ContactBuffer& out) {
  auto* ray = static_cast<CollisionRay*>(a);
  auto* sphere = static_cast<CollisionSphere*>(b);
  return RaySphereContact(ray->GetWorldPos(), ray->GetShapeAxis(), ray->GetLength(), sphere->GetWorldPos(),
                          sphere->GetRadius(), out);
}

int CollideRayPlane(CollisionVolume* a, CollisionVolume* b, int, ContactBuffer& out) {
  auto* ray = static_cast<CollisionRay*>(a);
  auto* plane = static_cast<CollisionPlane*>(b);
  float3 normal = plane->GetNormal();
  float3 start = ray->GetWorldPos();
  float3 axis = ray->GetShapeAxis();
  // alpha is the signed distance from the start to the plane along the normal; it is positive when
  // the start is behind the plane.
  float alpha = plane->GetOffset() - normal.Dot(start);
  // A start behind the plane sees its back.
  float sign = alpha > 0.0f ? -1.0f : 1.0f;
  float k = normal.Dot(axis);
  // A ray parallel to the plane never crosses it.
  if (k == 0.0f) return 0;
  // For example, a start of (0, 0, 5), a plane with normal (0, 0, 1) and offset 0, and an axis of
  // (0, 0, -1) give alpha = -5, k = -1 and t = 5, which is the origin.
  float t = alpha / k;
  // The negated form also refuses a NaN t.
  if (!(t >= 0.0f) || !(t <= ray->GetLength())) return 0;
  return WriteContact(out, -(start + axis * t), -(normal * sign), t);
}

// --- registration ------------------------------------------------------------------

void RegisterCollisionRayClass() {
  // Runs once; the parent class is registered first so that its ClassRecord exists for SetParent
  // and GetCategory.
  if (CollisionRay::ClassRecord) return;
  RegisterCollisionVolumeClass();
  auto* type = new ClassType("CollisionRay", &CreateCollisionRay, &CollisionRay::ClassRecord);
  CollisionRay::ClassRecord = type;
  type->SetParent(CollisionVolume::ClassRecord);
  type->SetCategory(CollisionVolume::ClassRecord->GetCategory().c_str());
  type->AddProperty("length", new FloatProperty, Getter<&CollisionRay::GetLength>, Setter<&CollisionRay::SetLength>)
      ->SetDefault(1.0f);
  // The ray is the first shape in each pair, matching the casts inside the two pair tests.
  RegisterCollider(COLLISION_RAY, COLLISION_SPHERE, &CollideRaySphere);
  RegisterCollider(COLLISION_RAY, COLLISION_PLANE, &CollideRayPlane);
}
