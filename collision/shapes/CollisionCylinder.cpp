#include "collision/shapes/CollisionCylinder.h"

#include <algorithm>
#include <cmath>

#include "collision/narrowphase/BoxBoxCollider.h"
#include "collision/narrowphase/ConvexPath.h"
#include "collision/narrowphase/CylinderCollision.h"
#include "collision/narrowphase/SegmentHelpers.h"
#include "collision/narrowphase/ShapePairTable.h"
#include "collision/narrowphase/SupportFeature.h"
#include "collision/shapes/CollisionCapsule.h"
#include "collision/shapes/CollisionPlane.h"
#include "collision/shapes/CollisionSphere.h"
#include "collision/spaces/CollisionSpace.h"
#include "core/ClassType.h"
#include "core/FloatProperty.h"
#include "core/Log.h"
#include "core/Property.h"
#include "core/math/Angles.h"
#include "core/math/Matrix4.h"
#include "scene/RayQuery.h"
#include "scene/RenderServices.h"

ClassType* CollisionCylinder::ClassRecord = nullptr;
Property* CollisionCylinder::LengthProperty = nullptr;
Property* CollisionCylinder::RadiusProperty = nullptr;

namespace {

// pi/4: the wet section through the axis times pi/4 of the diameter gives
// the approximate submerged volume of a lying or tilted cylinder.
constexpr float kQuarterPi = 0.7853982f;
// The six-digit third of the triangle centroids.
constexpr float kCylinderThird = 0.333333f;
// |a . N| above this is upright, below kLying lying.
constexpr float kUpright = 0.9999f;
constexpr float kLying = 0.01f;
// The support feature is the side line while |a . d| <= this.
constexpr float kSideFeatureLimit = 0.7f;
// The line test treats |a . d| >= this x |d| as along the axis.
constexpr float kLineAlongAxis = 0.9999f;
// Below this length the across-axis part of a support direction is cleaned
// of its axial component once more before it is normalised.
constexpr float kSmallAcross = 0.01f;
constexpr int kSegments = 12;

FeatureRing<SegmentFeature> g_segments;
FeatureRing<DiscFeature> g_discs;

Entity* CreateCollisionCylinder() { return new CollisionCylinder; }

}  // namespace

CollisionCylinder::CollisionCylinder() : CollisionVolume(COLLISION_CYLINDER) {
  renderflags |= RENDER_ZBIAS;
  rendertype = RT_NONSOLID;
  UpdateActiveFlags();
  UpdateShape();
}

ClassType* CollisionCylinder::GetClass() const { return ClassRecord; }

void CollisionCylinder::Changed(Property* property, float old, float value) {
  renderflags &= ~(RENDER_CACHE_OBB | RENDER_CACHE_AABB);
  UpdateShape();
  if (space) space->UpdateVolume(this);
  if (property) property->NotifyChangeOf(this, old, value);
}

// A NaN passes no comparison and an infinity would poison the boxes and the
// mass: both are ignored like a value that is not positive.
void CollisionCylinder::SetRadius(float value) {
  if (value == radius || !(value > 0.0f) || !std::isfinite(value)) return;
  float old = radius;
  radius = value;
  Changed(RadiusProperty, old, value);
}

void CollisionCylinder::SetLength(float value) {
  if (value == length || !(value > 0.0f) || !std::isfinite(value)) return;
  float old = length;
  length = value;
  Changed(LengthProperty, old, value);
}

// --- shape operations ------------------------------------------------------------

float CollisionCylinder::GetBoundRadius() { return std::sqrt(radius * radius + 0.25f * length * length); }

float CollisionCylinder::GetVolume() { return kPi * radius * radius * length; }

float CollisionCylinder::GetSubmergedVolume(const float3& normal, float offset, float3* centreOut) {
  const float3 c = GetWorldPos();
  const float3 a = GetShapeAxis();
  const float h = 0.5f * length, r = radius;
  const float s = normal.Dot(c) - offset;
  auto whole = [&]() {
    StoreSubmergedCentre(c, centreOut);
    return GetVolume();
  };
  auto part = [&](float volume, const float3& centre) {
    StoreSubmergedCentre(centre, centreOut);
    return volume;
  };
  if (s * s >= h * h + r * r) return s > 0.0f ? 0.0f : whole();
  const float k = a.Dot(normal);
  const float absK = std::fabs(k);
  if (absK > kUpright) {
    if (s >= h) return 0.0f;
    if (s <= -h) return whole();
    return part(kPi * r * r * (h - s), c - normal * ((h + s) * 0.5f));
  }
  if (absK < kLying) {
    if (s >= r) return 0.0f;
    if (s <= -r) return whole();
    return part(kPi * r * h * (r - s), c - normal * ((s + r) * 0.5f));
  }
  // Tilted: the section through the axis and the normal; w points up across
  // the axis, u1 and u2 are where the water line crosses the caps at -h and +h.
  const float sigma = std::sqrt(1.0f - k * k);
  const float3 w = (normal - a * k) / sigma;
  const float u1 = (h * k - s) / sigma, u2 = (-h * k - s) / sigma;
  if (u1 <= -r && u2 <= -r) return 0.0f;
  if (u1 >= r && u2 >= r) return whole();
  if (std::fabs(u1) < r && std::fabs(u2) < r) {
    // The water line cuts both caps: a trapezoid of wet widths A and B.
    float wa = r + u1, wb = r + u2;
    float f = (wa + 2.0f * wb) / (3.0f * (wa + wb));
    float3 centre = c + a * ((2.0f * f - 1.0f) * h) + w * ((wa + f * (wb - wa)) * 0.5f - r);
    return part(kQuarterPi * 2.0f * r * h * (wa + wb), centre);
  }
  // Along g a the end at -h lies deeper; z1 and z2 are where the water line
  // meets the upper (+r) and the lower (-r) side line.
  const float g = k > 0.0f ? 1.0f : -1.0f;
  const float z1 = (-r * sigma - s) / absK, z2 = (r * sigma - s) / absK;
  if (std::fabs(z1) < h && std::fabs(z2) < h) {
    float la = z1 + h, lb = z2 + h;
    float f = (2.0f * la + lb) / (3.0f * (la + lb));
    float3 centre = c + w * (2.0f * r * f - r) + a * (g * (0.5f * (lb + (la - lb) * f) - h));
    return part(kQuarterPi * 2.0f * r * r * (la + lb), centre);
  }
  // One cap and one side line: a right triangle stays dry or alone is wet.
  const float uc = std::fabs(u1) < r ? u1 : u2;
  if (std::fabs(z1) < h) {
    float dry = kQuarterPi * r * (r - uc) * (h - z1);
    float3 dryOffset = w * (r + (uc - r) * kCylinderThird) + a * (g * (h + (z1 - h) * kCylinderThird));
    float volume = GetVolume() - dry;
    return part(volume, c - dryOffset * (dry / volume));
  }
  float3 centre = c + w * ((r + uc) * kCylinderThird - r) + a * (g * ((z2 + h) * kCylinderThird - h));
  return part(kQuarterPi * r * (r + uc) * (z2 + h), centre);
}

float CollisionCylinder::GetProjectedArea(const float3& direction) {
  float k = GetShapeAxis().Dot(direction);
  return std::sqrt(std::max(0.0f, 1.0f - k * k)) * 2.0f * radius * length + std::fabs(k) * kPi * radius * radius;
}

// The support queries run hundreds of times per pair when an axis is
// polished: the world matrix is brought up to date once per query, and its
// axis and position rows read from it.
namespace {

// The support point's two parts from the centre: the end along the axis and
// the rim's reach across it.
void SupportParts(const Matrix4& world, const float3& direction, float radius, float length, float3& end,
                  float3& rim) {
  float3 a = UnitOrZero(world.GetRow(2));
  float k = a.Dot(direction);
  float3 across = direction - a * k;
  float m = across.Length();
  if (m != 0.0f) {
    if (m < kSmallAcross) {
      across = across / m;
      across = across - a * a.Dot(across);
      m = across.Length();
    }
    across = across / m;
  }
  float h = 0.5f * length;
  end = k > 0.0f ? a * h : a * -h;
  rim = across * radius;
}

}  // namespace

float3 CollisionCylinder::GetSupportPoint(const float3& direction) {
  const Matrix4& world = *GetWorldMatrix();
  float3 end, rim;
  SupportParts(world, direction, radius, length, end, rim);
  return world.GetRow(3) + end + rim;
}

float CollisionCylinder::GetSupportDistance(const float3& direction) {
  const Matrix4& world = *GetWorldMatrix();
  float3 a = world.GetRow(2);
  float k = a.Dot(direction);
  // The rim's reach, sqrt(1 - k^2) r for a unit direction, taken as the
  // length of the direction's part across the axis: near the axis 1 - k^2
  // cancels to rounding noise, enough to move a cap's depth by 1e-3 x r.
  float across = (direction - a * k).Length();
  return world.GetRow(3).Dot(direction) + length * std::fabs(k) * 0.5f + across * radius;
}

float CollisionCylinder::GetPointDepth(const float3& point, float3* normalOut) {
  float3 a = GetShapeAxis();
  float3 w = point - GetWorldPos();
  float s = a.Dot(w);
  float capDepth = 0.5f * length - std::fabs(s);
  float3 across = w - a * s;
  float distance = across.Length();
  float sideDepth = radius - distance;
  if (capDepth <= sideDepth) {
    if (normalOut) *normalOut = s > 0.0f ? a : -a;
    return capDepth;
  }
  if (normalOut) *normalOut = distance > 0.0f ? across / distance : CoincidentAxisPerpendicular(a);
  return sideDepth;
}

float3 CollisionCylinder::GetSupportOffset(const float3& direction) {
  float3 end, rim;
  SupportParts(*GetWorldMatrix(), direction, radius, length, end, rim);
  return end + rim;
}

float CollisionCylinder::GetOffsetDepth(const float3& w) {
  return DepthInCylinder(w, GetShapeAxis(), radius, 0.5f * length);
}

const SupportFeature* CollisionCylinder::GetSupportFeature(const float3& direction) {
  float3 a = GetShapeAxis();
  float3 c = GetWorldPos();
  float h = 0.5f * length;
  float k = a.Dot(direction);
  if (k >= -kSideFeatureLimit && k <= kSideFeatureLimit) {
    SegmentFeature& feature = g_segments.Next();
    BuildSideLineFeature(feature, c, a, h, radius, direction);
    return &feature;
  }
  DiscFeature& feature = g_discs.Next();
  feature.normal = k > 0.0f ? a : -a;
  feature.centre = c + feature.normal * h;
  feature.radius = radius;
  feature.length = length;
  return &feature;
}

float3 CollisionCylinder::GetFaceNormal(int face) {
  float3 a = GetShapeAxis();
  return face == 0 ? a : -a;
}

void CollisionCylinder::ComputeOBB() {
  float h = 0.5f * length;
  obb = AABB{float3(-radius, -radius, -h), float3(radius, radius, h)};
}

void CollisionCylinder::ComputeAABB() {
  float3 a = UnitOrZero(GetShapeAxis());
  float h = 0.5f * length;
  auto extent = [&](float ai) { return std::sqrt(std::max(0.0f, 1.0f - ai * ai)) * radius + std::fabs(ai * h); };
  float3 half(extent(a.x), extent(a.y), extent(a.z));
  float3 c = GetWorldPos();
  aabb = AABB{c - half, c + half};
}

void CollisionCylinder::UpdateShape() {
  float r2 = radius * radius;
  mass = kPi * r2 * length * density;
  float across = mass * (length * length + 3.0f * r2) / 12.0f;
  inertia[0] = float3(across, 0.0f, 0.0f);
  inertia[1] = float3(0.0f, across, 0.0f);
  inertia[2] = float3(0.0f, 0.0f, mass * r2 * 0.5f);
  TouchBodyInertia();
}

bool CollisionCylinder::HasFiniteShape() { return std::isfinite(radius) && std::isfinite(length); }

bool CollisionCylinder::ShapeLineIntersect(const float3& start, const float3& direction, RayQuery& query) {
  if (!(query.flags & COLINFO_COLLISION) || (collflags & query.mask) != query.testValue) return false;
  float3 a = GetShapeAxis();
  CylinderLineHit hit;
  if (!IntersectLineCylinderSlab(GetWorldPos(), a, 0.5f * length, radius, start, direction,
                                 kLineAlongAxis * direction.Length(), (query.flags & COLINFO_GET_NORMAL) != 0, hit))
    return false;
  query.candidate.part = hit.throughSide          ? CYLINDER_HIT_SIDE
                         : a.Dot(direction) >= 0.0f ? CYLINDER_HIT_LOWER_CAP
                                                    : CYLINDER_HIT_UPPER_CAP;
  query.candidate.distance = hit.distance;
  query.candidate.point = start + direction * hit.distance;
  if (query.flags & COLINFO_GET_NORMAL) query.candidate.normal = hit.normal;
  return true;
}

// Wire outline in the node's frame: the two end rings and four side lines.
// The rendering seam draws lines only, so GEOMETRY draws nothing solid.
void CollisionCylinder::DrawShape() {
  if (!(renderflags & RENDER_WIREFRAME)) return;
  RenderServices& services = GetRenderServices();
  services.SetWorldTransform(*GetWorldMatrix());
  uint32 colour = GetDrawColor() | 0xFF000000;
  DrawEndRings(services, 0.5f * length, radius, kSegments, colour, true);
}

// --- pair tests --------------------------------------------------------------------

// A cylinder volume as the plain-geometry tests take it: centre mirrored,
// axis as it is.
namespace {

CylinderShape MirroredCylinder(CollisionVolume* volume) {
  auto* cylinder = static_cast<CollisionCylinder*>(volume);
  return CylinderShape{-cylinder->GetWorldPos(), cylinder->GetShapeAxis(), cylinder->GetRadius(),
                       0.5f * cylinder->GetLength()};
}

}  // namespace

int CollideCylinderPlane(CollisionVolume* a, CollisionVolume* b, int, ContactBuffer& out) {
  if (!a || !b || a->GetType() != COLLISION_CYLINDER || b->GetType() != COLLISION_PLANE) {
    static bool logged = false;
    if (!logged) {
      logged = true;
      LogPrintf("CollideCylinderPlane: called with shape types %d and %d (wants cylinder, plane); no contacts",
                a ? a->GetType() : -1, b ? b->GetType() : -1);
    }
    return 0;
  }
  auto* plane = static_cast<CollisionPlane*>(b);
  return CollideCylinderPlaneShapes(MirroredCylinder(a), plane->GetNormal(), plane->GetOffset(), out);
}

int CollideCylinderSphere(CollisionVolume* a, CollisionVolume* b, int, ContactBuffer& out) {
  auto* sphere = static_cast<CollisionSphere*>(b);
  return CollideCylinderSphereShapes(MirroredCylinder(a), -sphere->GetWorldPos(), sphere->GetRadius(), out);
}

// The box and cylinder tests find their contacts from a few candidate axes
// (the box's faces, the cylinder's axis, the side lines); where the least
// penetration lies along another direction (across a box edge and a rim,
// two rims) they miss the overlap or push along a direction of more
// overlap, so their answer is held to the pair's least penetration. A box
// edge or a side line across the side that the test proves itself needs no
// search.
int CollideCylinderBox(CollisionVolume* a, CollisionVolume* b, int, ContactBuffer& out) {
  int first = out.Count();
  bool proved = false;
  CollideCylinderBoxShapes(MirroredCylinder(a), MirroredOrientedBox(b), out, &proved);
  return SettleOnLeastPenetration(a, b, first, out, proved);
}

int CollideCylinderCylinder(CollisionVolume* a, CollisionVolume* b, int, ContactBuffer& out) {
  int first = out.Count();
  bool proved = false;
  CollideCylinderShapes(MirroredCylinder(a), MirroredCylinder(b), out, &proved);
  return SettleOnLeastPenetration(a, b, first, out, proved);
}

// --- registration ------------------------------------------------------------------

void RegisterCollisionCylinderClass() {
  if (CollisionCylinder::ClassRecord) return;
  RegisterCollisionVolumeClass();
  auto* type = new ClassType("CollisionCylinder", &CreateCollisionCylinder, &CollisionCylinder::ClassRecord);
  CollisionCylinder::ClassRecord = type;
  type->SetParent(CollisionVolume::ClassRecord);
  type->SetCategory(CollisionVolume::ClassRecord->GetCategory().c_str());
  type->AddProperty("length:0.0,10.0", new FloatProperty, Getter<&CollisionCylinder::GetLength>,
                    Setter<&CollisionCylinder::SetLength>)
      ->SetDefault(1.0f);
  type->AddProperty("radius:0.0,10.0", new FloatProperty, Getter<&CollisionCylinder::GetRadius>,
                    Setter<&CollisionCylinder::SetRadius>)
      ->SetDefault(1.0f);
  CollisionCylinder::LengthProperty = type->FindProperty("length");
  CollisionCylinder::RadiusProperty = type->FindProperty("radius");
  RegisterFeatureRing(&g_segments);
  RegisterFeatureRing(&g_discs);
  RegisterCollider(COLLISION_CYLINDER, COLLISION_PLANE, &CollideCylinderPlane);
  RegisterCollider(COLLISION_CYLINDER, COLLISION_SPHERE, &CollideCylinderSphere);
  RegisterCollider(COLLISION_CYLINDER, COLLISION_BOX, &CollideCylinderBox);
  RegisterCollider(COLLISION_CYLINDER, COLLISION_CYLINDER, &CollideCylinderCylinder);
}
