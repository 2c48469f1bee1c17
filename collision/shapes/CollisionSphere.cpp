#include "collision/shapes/CollisionSphere.h"

#include <cmath>
#include <numbers>

#include "collision/narrowphase/ShapePairTable.h"
#include "collision/narrowphase/SupportFeature.h"
#include "collision/shapes/CollisionPlane.h"
#include "collision/spaces/CollisionSpace.h"
#include "core/ClassType.h"
#include "core/FloatProperty.h"
#include "core/Log.h"
#include "core/Property.h"
#include "core/math/Angles.h"
#include "core/math/Intersection.h"
#include "core/math/Matrix4.h"
#include "scene/RayQuery.h"
#include "scene/RenderServices.h"

ClassType* CollisionSphere::ClassRecord = nullptr;

namespace {

// 4/3 pi and pi/3 as the shape's volume formulas use them.
constexpr float kBallVolumeFactor = 4.188789f;
constexpr float kCapVolumeFactor = 1.0471976f;
// The moment of inertia of a solid ball: 2/5 m r^2.
constexpr float kBallInertiaFactor = 0.4f;
// Segments of the drawn circle.
constexpr int kCircleSegments = 12;
// The result of the ray-sphere routine when the ray misses.
constexpr float kRayMiss = 3.4028235e38f;

FeatureRing<PointFeature> g_features;

Entity* CreateCollisionSphere() { return new CollisionSphere; }

}  // namespace

CollisionSphere::CollisionSphere() : CollisionVolume(COLLISION_SPHERE) {
  renderflags |= RENDER_ZBIAS;
  rendertype = RT_NONSOLID;
  UpdateActiveFlags();
  UpdateShape();
}

ClassType* CollisionSphere::GetClass() const { return ClassRecord; }

void CollisionSphere::SetRadius(float value) {
  // A negative radius would give a negative volume and mass.
  if (!(value >= 0.0f) || !std::isfinite(value)) {
    LogPrintf("CollisionSphere::SetRadius: refused radius %g; it stays %g", double(value), double(radius));
    return;
  }
  if (value == radius) return;
  radius = value;
  renderflags &= ~(RENDER_CACHE_OBB | RENDER_CACHE_AABB);
  UpdateShape();
  // The space's box tree must see the new box.
  if (space) space->UpdateVolume(this);
}

// --- shape operations ------------------------------------------------------------

float CollisionSphere::GetVolume() { return kBallVolumeFactor * radius * radius * radius; }

// The water lies below the plane normal . x = offset; h is the centre's
// height over it.
float CollisionSphere::GetSubmergedVolume(const float3& normal, float offset, float3* centreOut) {
  float3 centre = GetWorldPos();
  float h = normal.Dot(centre) - offset;
  if (h >= radius) return 0.0f;
  if (h > -radius) {
    // The submerged cap of height k and its centroid below the centre.
    float k = radius - h;
    float volume = k * k * kCapVolumeFactor * (3.0f * radius - k);
    float lever = 2.0f * radius - k;
    float s = 3.0f * lever * lever / (4.0f * (3.0f * radius - k));
    StoreSubmergedCentre(centre - normal * s, centreOut);
    return volume;
  }
  StoreSubmergedCentre(centre, centreOut);
  return GetVolume();
}

float CollisionSphere::GetProjectedArea(const float3&) { return kPi * radius * radius; }

// The support queries read the centre from the world matrix inline: the
// narrow phase asks them hundreds of times per pair.
float3 CollisionSphere::GetSupportPoint(const float3& direction) {
  return GetWorldMatrix()->GetRow(3) + direction.GetNormalized() * radius;
}

float CollisionSphere::GetSupportDistance(const float3& direction) {
  return direction.Dot(GetWorldMatrix()->GetRow(3)) + radius;
}

float CollisionSphere::GetPointDepth(const float3& point, float3* normalOut) {
  float3 offset = point - GetWorldPos();
  float distance = offset.Length();
  if (normalOut) *normalOut = distance > 0.0f ? offset / distance : float3(1.0f, 0.0f, 0.0f);
  return radius - distance;
}

const SupportFeature* CollisionSphere::GetSupportFeature(const float3& direction) {
  PointFeature& feature = g_features.Next();
  feature.point = GetWorldPos() + direction * radius;
  return &feature;
}

void CollisionSphere::ComputeOBB() { obb = AABB{float3(-radius, -radius, -radius), float3(radius, radius, radius)}; }

void CollisionSphere::ComputeAABB() {
  float3 centre = GetWorldPos();
  float3 extent(radius, radius, radius);
  aabb = AABB{centre - extent, centre + extent};
}

void CollisionSphere::UpdateShape() {
  mass = GetVolume() * density;
  float moment = kBallInertiaFactor * mass * radius * radius;
  inertia[0] = float3(moment, 0.0f, 0.0f);
  inertia[1] = float3(0.0f, moment, 0.0f);
  inertia[2] = float3(0.0f, 0.0f, moment);
  TouchBodyInertia();
}

bool CollisionSphere::HasFiniteShape() { return std::isfinite(radius); }

bool CollisionSphere::ShapeLineIntersect(const float3& start, const float3& direction, RayQuery& query) {
  if (!(query.flags & COLINFO_COLLISION) || (collflags & query.mask) != query.testValue) return false;
  float3 normal;
  float distance = RaySphereIntersect(start, direction, GetWorldPos(), radius, &normal);
  if (distance == kRayMiss || distance < 0.0f) return false;
  query.candidate.distance = distance;
  query.candidate.point = start + direction * distance;
  if (query.flags & COLINFO_GET_NORMAL) query.candidate.normal = normal;
  return true;
}

// A circle in the node's X-Y plane; the rendering seam draws lines only, so
// the solid ball of GEOMETRY waits for debug triangles.
void CollisionSphere::DrawShape() {
  if (!(renderflags & RENDER_WIREFRAME)) return;
  RenderServices& services = GetRenderServices();
  services.SetWorldTransform(*GetWorldMatrix());
  uint32 colour = GetDrawColor() | 0xFF000000;
  float3 previous(radius, 0.0f, 0.0f);
  for (int i = 1; i <= kCircleSegments; ++i) {
    float angle = 2.0f * std::numbers::pi_v<float> * float(i) / float(kCircleSegments);
    float3 next(radius * std::cos(angle), radius * std::sin(angle), 0.0f);
    services.DrawDebugLine(previous, next, colour);
    previous = next;
  }
}

// --- pair tests --------------------------------------------------------------------

int CollideSpherePlane(CollisionVolume* a, CollisionVolume* b, int, ContactBuffer& out) {
  auto* sphere = static_cast<CollisionSphere*>(a);
  auto* plane = static_cast<CollisionPlane*>(b);
  float3 normal = plane->GetNormal();
  float3 centre = sphere->GetWorldPos();
  float r = sphere->GetRadius();
  float depth = r + plane->GetOffset() - normal.Dot(centre);
  if (depth < 0.0f) return 0;
  // The sphere's deepest point, mirrored; the normal runs from the sphere into the plane.
  return WriteContact(out, -(centre - normal * r), -normal, depth);
}

int CollideSphereSphere(CollisionVolume* a, CollisionVolume* b, int, ContactBuffer& out) {
  auto* sphereA = static_cast<CollisionSphere*>(a);
  auto* sphereB = static_cast<CollisionSphere*>(b);
  return CollideSpheres(-sphereA->GetWorldPos(), sphereA->GetRadius(), -sphereB->GetWorldPos(),
                              sphereB->GetRadius(), out);
}

int CollideSpheres(const float3& p1, float radiusA, const float3& p2, float radiusB, ContactBuffer& out) {
  float3 line = p1 - p2;
  float distance = line.Length();
  if (distance > radiusA + radiusB) return 0;
  if (distance <= 0.0f) return WriteContact(out, p1, float3(1.0f, 0.0f, 0.0f), radiusA + radiusB);
  // Mirrored centres: p1 - p2 runs from A's centre to B's.
  float3 normal = line / distance;
  float k = 0.5f * (radiusB - radiusA - distance);
  return WriteContact(out, p1 + normal * k, normal, radiusA + radiusB - distance);
}

// --- registration ------------------------------------------------------------------

void RegisterCollisionSphereClass() {
  if (CollisionSphere::ClassRecord) return;
  RegisterCollisionVolumeClass();
  auto* type = new ClassType("CollisionSphere", &CreateCollisionSphere, &CollisionSphere::ClassRecord);
  CollisionSphere::ClassRecord = type;
  type->SetParent(CollisionVolume::ClassRecord);
  type->SetCategory(CollisionVolume::ClassRecord->GetCategory().c_str());
  type->AddProperty("radius:0.0,10.0", new FloatProperty, Getter<&CollisionSphere::GetRadius>,
                    Setter<&CollisionSphere::SetRadius>)
      ->SetDefault(1.0f);
  RegisterFeatureRing(&g_features);
  RegisterCollider(COLLISION_SPHERE, COLLISION_PLANE, &CollideSpherePlane);
  RegisterCollider(COLLISION_SPHERE, COLLISION_SPHERE, &CollideSphereSphere);
}
