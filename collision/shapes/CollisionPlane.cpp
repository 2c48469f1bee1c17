#include "collision/shapes/CollisionPlane.h"

#include <cfloat>
#include <cmath>

#include "core/ClassType.h"
#include "core/Property.h"
#include "core/ScalarProperty.h"
#include "core/math/Matrix4.h"
#include "scene/RayQuery.h"
#include "scene/RenderServices.h"

ClassType* CollisionPlane::ClassRecord = nullptr;

namespace {

constexpr float3 kWorldSideNormals[] = {
    {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f},
    {-1.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, {0.0f, 0.0f, -1.0f},
};
constexpr int kWorldSideCount = int(std::size(kWorldSideNormals));

// Clearance, relative to the values' size, beyond which rounding cannot
// bring a shape in its world box to the plane.
constexpr float kClearanceRounding = 1e-4f;

// Half the side of the square the plane is drawn as.
constexpr float kDrawHalfSide = 20.0f;

Entity* CreateCollisionPlane() { return new CollisionPlane; }

float SlabOffset(float component) { return component > 0.0f ? PLANE_SLAB_HALF_EDGE : -PLANE_SLAB_HALF_EDGE; }

}  // namespace

CollisionPlane::CollisionPlane() : CollisionVolume(COLLISION_PLANE) {
  renderflags |= RENDER_ZBIAS;
  rendertype = RT_NONSOLID;
  UpdateActiveFlags();
  UpdateShape();
}

ClassType* CollisionPlane::GetClass() const { return ClassRecord; }

void CollisionPlane::SetWorldSide(int32 value) {
  worldside = value;
  renderflags &= ~RENDER_CACHE_AABB;
}

float3 CollisionPlane::GetNormal() {
  if (worldside >= 0 && worldside < kWorldSideCount) return kWorldSideNormals[worldside];
  return GetShapeAxis().GetNormalized();
}

float CollisionPlane::GetOffset() { return GetNormal().Dot(GetWorldPos()); }

bool CollisionPlane::IsBoxClearInFront(const AABB& box) {
  float3 normal = GetNormal();
  // The box's corner farthest behind the plane.
  float3 low(normal.x >= 0.0f ? box.min.x : box.max.x, normal.y >= 0.0f ? box.min.y : box.max.y,
             normal.z >= 0.0f ? box.min.z : box.max.z);
  float offset = GetOffset();
  float clearance = normal.Dot(low) - offset;
  // The pair tests find the depth through other roundings of the same
  // values; a clearance far above those keeps their answer (no contact).
  float scale = 1.0f + std::fabs(offset) + std::fmax(std::fabs(low.x), std::fmax(std::fabs(low.y), std::fabs(low.z)));
  return clearance > kClearanceRounding * scale;
}

float3 CollisionPlane::GetSupportPoint(const float3& d) {
  if (worldside >= 0 && worldside < kWorldSideCount) {
    float3 offset(SlabOffset(d.x), SlabOffset(d.y), SlabOffset(d.z));
    // On the normal's axis the cube ends at the plane.
    int axis = worldside % 3;
    bool positive = worldside < 3;
    float& along = axis == 0 ? offset.x : axis == 1 ? offset.y : offset.z;
    if ((along > 0.0f) == positive) along = 0.0f;
    return GetWorldPos() + offset;
  }
  // The direction's signs in the node's frame: its dot products with the
  // world matrix's axis rows.
  const Matrix4& world = *GetWorldMatrix();
  float3 corner(SlabOffset(d.Dot(world.GetRow(0))), SlabOffset(d.Dot(world.GetRow(1))),
                SlabOffset(d.Dot(world.GetRow(2))));
  return LocalToWorld(corner);
}

float CollisionPlane::GetSupportDistance(const float3& direction) { return GetSupportPoint(direction).Dot(direction); }

void CollisionPlane::ComputeAABB() {
  aabb.Set(-FLT_MAX, -FLT_MAX, -FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX);
  float3 normal = GetNormal();
  float3 position = GetWorldPos();
  const float normalAxes[3] = {normal.x, normal.y, normal.z};
  const float positions[3] = {position.x, position.y, position.z};
  float* minimum[3] = {&aabb.min.x, &aabb.min.y, &aabb.min.z};
  float* maximum[3] = {&aabb.max.x, &aabb.max.y, &aabb.max.z};
  for (int axis = 0; axis < 3; ++axis) {
    if (normalAxes[axis] == 1.0f) *minimum[axis] = positions[axis];
    if (normalAxes[axis] == -1.0f) *maximum[axis] = positions[axis];
  }
}

void CollisionPlane::UpdateShape() {
  mass = FLT_MAX;
  inertia[0] = float3(FLT_MAX, 0.0f, 0.0f);
  inertia[1] = float3(0.0f, FLT_MAX, 0.0f);
  inertia[2] = float3(0.0f, 0.0f, FLT_MAX);
}

bool CollisionPlane::ShapeLineIntersect(const float3& start, const float3& direction, RayQuery& query) {
  if (!(query.flags & COLINFO_COLLISION)) return false;
  float3 normal = GetNormal();
  float k = normal.Dot(direction);
  if (k >= 0.0f) return false;
  float s = (GetWorldPos() - start).Dot(normal);
  // A start behind the plane (or on it) is already inside its half-space.
  float distance = s <= 0.0f ? s / k : 0.0f;
  query.candidate.distance = distance;
  query.candidate.point = start + direction * distance;
  if (query.flags & COLINFO_GET_NORMAL) query.candidate.normal = normal;
  return true;
}

void CollisionPlane::DrawShape() {
  RenderServices& services = GetRenderServices();
  services.SetWorldTransform(*GetWorldMatrix());
  const float3 a(-kDrawHalfSide, -kDrawHalfSide, 0.0f);
  const float3 b(-kDrawHalfSide, kDrawHalfSide, 0.0f);
  const float3 c(kDrawHalfSide, kDrawHalfSide, 0.0f);
  const float3 d(kDrawHalfSide, -kDrawHalfSide, 0.0f);
  // The rendering seam draws lines only; the filled square of GEOMETRY waits
  // for debug triangles.
  if (!(renderflags & RENDER_WIREFRAME)) return;
  uint32 colour = GetDrawColor() | 0xFF000000;
  const float3* lines[][2] = {{&d, &a}, {&a, &b}, {&b, &c}, {&c, &d}, {&d, &b}, {&a, &c}};
  for (auto& line : lines) services.DrawDebugLine(*line[0], *line[1], colour);
}

void RegisterCollisionPlaneClass() {
  if (CollisionPlane::ClassRecord) return;
  RegisterCollisionVolumeClass();
  auto* type = new ClassType("CollisionPlane", &CreateCollisionPlane, &CollisionPlane::ClassRecord);
  CollisionPlane::ClassRecord = type;
  type->SetParent(CollisionVolume::ClassRecord);
  type->SetCategory(CollisionVolume::ClassRecord->GetCategory().c_str());
  type->AddProperty("worldside:0.0,10.0", new IntProperty, Getter<&CollisionPlane::GetWorldSide>,
                    Setter<&CollisionPlane::SetWorldSide>)
      ->SetDefault(int32{PLANE_NODE_AXIS});
}
