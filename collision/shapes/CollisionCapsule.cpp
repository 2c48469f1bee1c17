/*
 * Implements the capsule's shape operations, its four pair tests and helpers also used for
 * cylinders (the coincident-axis perpendicular, the side-line feature, the end rings and the slab
 * line test). The radius and length setters validate through AcceptDimension, drop the cached OBB
 * and AABB flags, recompute mass and inertia and then update the space. Support queries read the
 * world matrix: row 2 is the axis and row 3 the centre. Every pair test reduces to a sphere-sphere
 * contact between nearest points, which it passes negated to CollideSpheres.
 * RegisterCollisionCapsuleClass must run before the pair table is used, and a repeated call does
 * nothing.
 */
#include "collision/shapes/CollisionCapsule.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "collision/narrowphase/SegmentHelpers.h"
#include "collision/narrowphase/ShapePairTable.h"
#include "collision/narrowphase/SupportFeature.h"
#include "collision/shapes/CollisionPlane.h"
#include "collision/shapes/CollisionRay.h"
#include "collision/shapes/CollisionSphere.h"
#include "collision/spaces/CollisionSpace.h"
#include "core/ClassType.h"
#include "core/FloatProperty.h"
#include "core/Property.h"
#include "core/ValidityCheck.h"
#include "core/math/Angles.h"
#include "core/math/Matrix4.h"
#include "scene/RayQuery.h"
#include "scene/RenderServices.h"

ClassType* CollisionCapsule::ClassRecord = nullptr;

namespace {

// 4/3 pi: the two caps make one ball.
constexpr float kCapsuleBallVolumeFactor = 4.18879f;
// Below this |a . d| the support feature is the side line.
constexpr float kCapsuleSideFeatureLimit = 0.02f;
// Axes whose 1 - k^2 is below this are treated as parallel.
constexpr float kParallelDeterminant = 0.00001f;
// The capsule's line test treats |a . d| from this on as along the axis.
constexpr float kCapsuleLineAlongAxis = 0.999f;
// An unbounded interval of the line test.
constexpr float kUnbounded = 1e24f;
// Segments per end ring in the debug outline; each half circle over an end uses half of them (6).
constexpr int kCapsuleSegments = 12;

// Records that GetSupportFeature fills and returns: the capsule holds no feature of its own,
// unlike the box. Both rings are registered at class registration.
FeatureRing<PointFeature> g_capsulePoints;
FeatureRing<SegmentFeature> g_capsuleSegments;

// The factory handed to the ClassType so the class can create instances by name.
Entity* CreateCollisionCapsule() { return new CollisionCapsule; }

}  // namespace

// For a = (0,1,0), |a.y| > 0.9 selects Z, and a x Z = (1,0,0). Crossing with Y instead would give
// zero, so Z is used near the Y axis. A zero axis yields zero.
float3 CoincidentAxisPerpendicular(const float3& a) {
  float3 other = std::fabs(a.y) > 0.9f ? float3(0.0f, 0.0f, 1.0f) : float3(0.0f, 1.0f, 0.0f);
  return UnitOrZero(a.Cross(other));
}

void BuildSideLineFeature(SegmentFeature& feature, const float3& c, const float3& a, float h, float r,
                          const float3& d) {
  // For a unit axis, a x (a x d) is minus d's part across the axis, so subtracting n r moves the
  // line towards d. Example: a = Z, d = X gives n = -X and end points c -+ h Z + r X. A d along
  // the axis gives n = 0, and the segment is the axis itself.
  float3 n = UnitOrZero(a.Cross(a.Cross(d)));
  feature.points[0] = c - a * h - n * r;
  feature.points[1] = c + a * h - n * r;
  feature.normal = UnitOrZero(d - a * a.Dot(d));
}

// The side lines go at every segments/4-th step: with 12 segments, at i = 0, 3, 6 and 9, which are
// 0, 90, 180 and 270 degrees. With fewer than 4 segments none are drawn.
void DrawEndRings(RenderServices& services, float h, float r, int segments, uint32 colour, bool sideLines) {
  const float step = 2.0f * std::numbers::pi_v<float> / float(segments);
  const float3 up(0.0f, 0.0f, h);
  for (int i = 0; i < segments; ++i) {
    float a0 = step * float(i), a1 = step * float(i + 1);
    float3 p0(r * std::cos(a0), r * std::sin(a0), 0.0f), p1(r * std::cos(a1), r * std::sin(a1), 0.0f);
    services.DrawDebugLine(p0 + up, p1 + up, colour);
    services.DrawDebugLine(p0 - up, p1 - up, colour);
    if (sideLines && segments >= 4 && i % (segments / 4) == 0) services.DrawDebugLine(p0 - up, p0 + up, colour);
  }
}

// t is measured in units of d as given, which need not be unit length. The entry is the later of
// the slab and side entries, and the exit the earlier of their exits. Example: c = 0, a = Z, h =
// 1, r = 1, o = (-3,0,0), d = (1,0,0) gives side roots 2 and 4 with an unbounded slab, so the hit
// is through the side at distance 2 with normal (-1,0,0).
bool IntersectLineCylinderSlab(const float3& c, const float3& a, float h, float r, const float3& o, const float3& d,
                               float parallelLimit, bool wantNormal, CylinderLineHit& hit) {
  float3 w = o - c;
  float ad = a.Dot(d), aw = a.Dot(w);
  // The slab between the planes at -h and +h along the axis.
  float slabIn, slabOut;
  if (ad == 0.0f) {
    // A line parallel to the cap planes stays in the slab only when it starts between them. The
    // negated comparison also rejects a NaN.
    if (!(std::fabs(aw) <= h)) return false;
    slabIn = -kUnbounded;
    slabOut = kUnbounded;
  } else {
    // Solves aw + t ad = -h and = +h. When ad < 0 the two roots come out reversed, so the swap
    // restores entry before exit.
    slabIn = -(aw + h) / ad;
    slabOut = -(aw - h) / ad;
    if (ad < 0.0f) std::swap(slabIn, slabOut);
    if (!(slabOut >= 0.0f)) return false;
  }
  // The infinite cylinder.
  float3 wPerp = w - a * aw;
  // A negative cc means the start lies inside the infinite cylinder.
  float cc = wPerp.Dot(wPerp) - r * r;
  float sideIn, sideOut;
  // Treated as along the axis, the line never crosses the side, so it hits only if it starts
  // within the radius.
  if (std::fabs(ad) >= parallelLimit) {
    if (cc > 0.0f) return false;
    sideIn = -kUnbounded;
    sideOut = kUnbounded;
  } else {
    float3 dPerp = d - a * ad;
    float qa = dPerp.Dot(dPerp), qb = dPerp.Dot(wPerp);
    // Roots of qa t^2 + 2 qb t + cc = 0. A negative or NaN discriminant means the line misses the
    // infinite cylinder.
    float disc = qb * qb - qa * cc;
    if (!(disc >= 0.0f)) return false;
    float root = std::sqrt(disc);
    sideIn = (-qb - root) / qa;
    sideOut = (root - qb) / qa;
    if (sideOut < 0.0f) return false;
  }
  if (sideIn > slabOut || slabIn > sideOut) return false;
  // A tie between the slab and side entries counts as a side entry.
  hit.throughSide = slabIn <= sideIn;
  if (wantNormal) {
    if (hit.throughSide) {
      // The normal is taken at the side entry point, even when that point lies behind the start.
      float3 q = o + d * sideIn - c;
      hit.normal = UnitOrZero(q - a * a.Dot(q));
    } else {
      // Moving along +a, the line enters through the cap at -h, whose outward normal is -a.
      hit.normal = ad > 0.0f ? -a : a;
    }
  }
  // Clamped at 0, so a start inside the solid reports distance 0.
  hit.distance = std::max(std::max(slabIn, sideIn), 0.0f);
  return true;
}

CollisionCapsule::CollisionCapsule() : CollisionVolume(COLLISION_CAPSULE) {
  renderflags |= RENDER_ZBIAS;
  rendertype = RT_NONSOLID;
  // UpdateShape gives the default radius and length of 1 their mass and inertia before first use.
  UpdateActiveFlags();
  UpdateShape();
}

ClassType* CollisionCapsule::GetClass() const { return ClassRecord; }

// A NaN compares false with everything, so it is refused explicitly, as an
// infinite value is: either would poison the boxes and the mass.
bool CollisionCapsule::AcceptDimension(float value) {
  // Zero passes the check. ValidityCheck raises "invalid length" when the condition fails.
  return ValidityCheck(value >= 0.0f && std::isfinite(value), "invalid length");
}

void CollisionCapsule::SetRadius(float value) {
  // Compared before validation, so a NaN never equals the stored value and always reaches the
  // check. The setter announces no property change.
  if (value == radius) return;
  if (!AcceptDimension(value)) return;
  radius = value;
  renderflags &= ~(RENDER_CACHE_OBB | RENDER_CACHE_AABB);
  UpdateShape();
  // Only a capsule already in a space has to be moved in its broad phase.
  if (space) space->UpdateVolume(this);
}

void CollisionCapsule::SetLength(float value) {
  if (value == length) return;
  if (!AcceptDimension(value)) return;
  length = value;
  renderflags &= ~(RENDER_CACHE_OBB | RENDER_CACHE_AABB);
  UpdateShape();
  if (space) space->UpdateVolume(this);
}

// --- shape operations ------------------------------------------------------------

float3 CollisionCapsule::GetSupportPoint(const float3& direction) {
  // The world matrix brought up to date once per query (as the cylinder's).
  const Matrix4& world = *GetWorldMatrix();
  // A zero direction stays zero, so a . d is 0 and the -h end is returned without any radius
  // offset.
  float3 d = UnitOrZero(direction);
  float3 a = world.GetRow(2);
  float h = 0.5f * length;
  float3 end = world.GetRow(3) + (a.Dot(d) > 0.0f ? a * h : a * -h);
  return end + d * radius;
}

float CollisionCapsule::GetSupportDistance(const float3& direction) {
  const Matrix4& world = *GetWorldMatrix();
  // The radius is added unscaled, so this equals GetSupportPoint(direction) . direction only for a
  // unit direction.
  return std::fabs(world.GetRow(2).Dot(direction)) * 0.5f * length + world.GetRow(3).Dot(direction) + radius;
}

float CollisionCapsule::GetPointDepth(const float3& point, float3* normalOut) {
  float3 a = GetShapeAxis();
  float h = 0.5f * length;
  float3 w = point - GetWorldPos();
  float s = a.Dot(w);
  // Clamps the axial coordinate to [-h, h] to get the nearest segment point. Example: a = Z, h =
  // 1, r = 0.5 and a point at (0,0,2) give offset (0,0,1), depth -0.5 and normal +Z.
  float3 offset = std::fabs(s) < h ? w - a * s : w - a * (s > 0.0f ? h : -h);
  float distance = offset.Length();
  // A point on the segment has distance 0 and depth equal to the radius, so the fixed
  // perpendicular stands in as its normal.
  if (normalOut) *normalOut = distance > 0.0f ? offset / distance : CoincidentAxisPerpendicular(a);
  return radius - distance;
}

const SupportFeature* CollisionCapsule::GetSupportFeature(const float3& direction) {
  float3 a = GetShapeAxis();
  float3 c = GetWorldPos();
  float h = 0.5f * length;
  float k = a.Dot(direction);
  // k exactly 0 takes the side branch, so the point branch below never sees k = 0.
  if (std::fabs(k) < kCapsuleSideFeatureLimit) {
    SegmentFeature& feature = g_capsuleSegments.Next();
    BuildSideLineFeature(feature, c, a, h, radius, direction);
    return &feature;
  }
  PointFeature& feature = g_capsulePoints.Next();
  float3 end = c + (k > 0.0f ? a * h : a * -h);
  // The direction is used unscaled, so this point lies on the surface only for a unit direction.
  feature.point = end + direction * radius;
  feature.normal = direction;
  return &feature;
}

void CollisionCapsule::ComputeOBB() {
  float z = 0.5f * length + radius;
  // A local box: the radius across the axis, and the half length plus the radius along local Z.
  obb = AABB{float3(-radius, -radius, -z), float3(radius, radius, z)};
}

void CollisionCapsule::ComputeAABB() {
  float3 c = GetWorldPos();
  float3 a = GetShapeAxis() * (0.5f * length);
  // Exact for a capsule, since a ball swept along the segment reaches |a_i| h + r on each world
  // axis. Example: axis X, length 2, r = 0.5 gives half sizes (1.5, 0.5, 0.5).
  float3 half(std::fabs(a.x) + radius, std::fabs(a.y) + radius, std::fabs(a.z) + radius);
  aabb = AABB{c - half, c + half};
}

void CollisionCapsule::UpdateShape() {
  float r2 = radius * radius;
  // The straight part's mass is pi r^2 L rho, and the two caps together make one ball of (4/3) pi
  // r^3 rho.
  float cylinder = kPi * r2 * length * density;
  float caps = kCapsuleBallVolumeFactor * r2 * radius * density;
  mass = cylinder + caps;
  // Across the axis: the cylinder's (L^2 + 3r^2)/12 term plus the hemispheres moved out to the
  // ends. For r = 1, L = 1, density 1: mass 7.330, across 1.047 + 4.294 = 5.341, along 1.676 +
  // 1.571 = 3.246.
  float across = cylinder * (length * length + 3.0f * r2) / 12.0f +
                 caps * (0.4f * r2 + 0.375f * radius * length + 0.25f * length * length);
  float along = (0.4f * caps + 0.5f * cylinder) * r2;
  inertia[0] = float3(across, 0.0f, 0.0f);
  inertia[1] = float3(0.0f, across, 0.0f);
  inertia[2] = float3(0.0f, 0.0f, along);
  TouchBodyInertia();
}

bool CollisionCapsule::HasFiniteShape() { return std::isfinite(radius) && std::isfinite(length); }

bool CollisionCapsule::ShapeLineIntersect(const float3& start, const float3& direction, RayQuery& query) {
  // The line is tested only when the query asks for collision and the capsule's collision flags
  // under the mask equal the test value.
  if (!(query.flags & COLINFO_COLLISION) || (collflags & query.mask) != query.testValue) return false;
  CylinderLineHit hit;
  if (!IntersectLineCylinderSlab(GetWorldPos(), GetShapeAxis(), 0.5f * length, radius, start, direction,
                                 kCapsuleLineAlongAxis, (query.flags & COLINFO_GET_NORMAL) != 0, hit))
    return false;
  // hit.distance is in units of direction, so the point comes from the same parameter.
  query.candidate.distance = hit.distance;
  query.candidate.point = start + direction * hit.distance;
  if (query.flags & COLINFO_GET_NORMAL) query.candidate.normal = hit.normal;
  return true;
}

// Wire outline in the node's frame: the two side lines in the X-Z and Y-Z
// planes with their half circles, and the rings at both ends of the straight
// part. The rendering seam draws lines only, so GEOMETRY draws nothing solid.
void CollisionCapsule::DrawShape() {
  // Only a wireframe flag draws anything; the alpha byte is forced opaque below.
  if (!(renderflags & RENDER_WIREFRAME)) return;
  RenderServices& services = GetRenderServices();
  services.SetWorldTransform(*GetWorldMatrix());
  uint32 colour = GetDrawColor() | 0xFF000000;
  float h = 0.5f * length, r = radius;
  DrawEndRings(services, h, r, kCapsuleSegments, colour, true);
  const float step = 2.0f * std::numbers::pi_v<float> / float(kCapsuleSegments);
  // Half circles over each end, in the X-Z and Y-Z planes.
  const int half = kCapsuleSegments / 2;
  // 2 planes x 2 ends x 6 segments gives 24 lines. For end -1 the height is -(r sin + h), which
  // places the half circle below the -h ring.
  for (int plane = 0; plane < 2; ++plane)
    for (int end = -1; end <= 1; end += 2)
      for (int i = 0; i < half; ++i) {
        float a0 = step * float(i), a1 = step * float(i + 1);
        auto at = [&](float angle) {
          float across = r * std::cos(angle), up = r * std::sin(angle) * float(end) + h * float(end);
          return plane == 0 ? float3(across, 0, up) : float3(0, across, up);
        };
        services.DrawDebugLine(at(a0), at(a1), colour);
      }
}

// --- pair tests ----------------------------------------------------------------------

int CollideCapsuleSphere(CollisionVolume* a, CollisionVolume* b, int, ContactBuffer& out) {
  auto* capsule = static_cast<CollisionCapsule*>(a);
  auto* sphere = static_cast<CollisionSphere*>(b);
  float3 axis = capsule->GetShapeAxis();
  float3 c = capsule->GetWorldPos();
  float h = 0.5f * capsule->GetLength();
  // Clamping the axial coordinate gives the segment point nearest the sphere centre. Example: h =
  // 1 with the sphere centre at axial 3 gives alpha = 1.
  float alpha = std::clamp(axis.Dot(sphere->GetWorldPos() - c), -h, h);
  return CollideSpheres(-(c + axis * alpha), capsule->GetRadius(), -sphere->GetWorldPos(), sphere->GetRadius(),
                              out);
}

int CollideCapsuleCapsule(CollisionVolume* a, CollisionVolume* b, int n, ContactBuffer& out) {
  auto* capA = static_cast<CollisionCapsule*>(a);
  auto* capB = static_cast<CollisionCapsule*>(b);
  float3 cA = capA->GetWorldPos(), cB = capB->GetWorldPos();
  float3 aA = capA->GetShapeAxis(), aB = capB->GetShapeAxis();
  float hA = 0.5f * capA->GetLength(), hB = 0.5f * capB->GetLength();
  float rA = capA->GetRadius(), rB = capB->GetRadius();
  float k = aA.Dot(aB);
  // 1 - k^2 is sin^2 of the angle between the axes, so this catches axes within about 0.18 degrees
  // of each other.
  if (1.0f - k * k < kParallelDeterminant) {
    // Flipping aB makes both axes point the same way, so x - sigma maps A's axial coordinate onto
    // B's.
    if (k < 0.0f) aB = -aB;
    float sigma = aA.Dot(cB - cA);
    // The overlap of A's span [-hA, hA] with B's span shifted by sigma. Example: hA = hB = 1 and
    // sigma = 1.5 give [0.5, 1]. Without overlap the general closest-point path below runs.
    float lo = std::max(-hA, sigma - hB), hi = std::min(hA, sigma + hB);
    if (lo <= hi) {
      auto contactAt = [&](float x) {
        return CollideSpheres(-(cA + aA * x), rA, -(cB + aB * (x - sigma)), rB, out);
      };
      // Two contacts only when both ends of the overlap touch; otherwise the
      // middle one alone (the buffer only appends, so this is decided first).
      auto touches = [&](float x) { return ((cA + aA * x) - (cB + aB * (x - sigma))).Length() <= rA + rB; };
      if (n >= 2 && lo < hi && touches(hi) && touches(lo)) return contactAt(hi) + contactAt(lo);
      return contactAt(0.5f * (lo + hi));
    }
  }
  float3 pA, pB;
  // Axes that are not parallel, or parallel ones whose spans do not overlap, collide at their
  // segments' nearest points.
  ClosestSegmentPoints(cA - aA * hA, cA + aA * hA, cB - aB * hB, cB + aB * hB, pA, pB);
  return CollideSpheres(-pA, rA, -pB, rB, out);
}

int CollideCapsulePlane(CollisionVolume* a, CollisionVolume* b, int n, ContactBuffer& out) {
  auto* capsule = static_cast<CollisionCapsule*>(a);
  auto* plane = static_cast<CollisionPlane*>(b);
  float3 normal = plane->GetNormal();
  float offset = plane->GetOffset();
  float3 axis = capsule->GetShapeAxis();
  float3 c = capsule->GetWorldPos();
  float h = 0.5f * capsule->GetLength(), r = capsule->GetRadius();
  // The lower end is the one with the smaller normal . x, so it lies deeper below the plane.
  float3 lower = axis.Dot(normal) >= 0.0f ? c - axis * h : c + axis * h;
  float3 upper = c * 2.0f - lower;
  // Depth of the ball at that end. Example: normal Z, offset 0, an upright capsule at height 0.9
  // with h = 0.5 and r = 0.5 gives lower end 0.4 and depth 0.1.
  float depth = offset - normal.Dot(lower) + r;
  if (depth < 0.0f) return 0;
  int written = WriteContact(out, -(lower - normal * r), -normal, depth);
  // The upper end is tried only if a second contact is allowed; a lying capsule gets two contacts
  // of equal depth.
  if (n < 2) return written;
  depth = offset - normal.Dot(upper) + r;
  if (depth < 0.0f) return written;
  return written + WriteContact(out, -(upper - normal * r), -normal, depth);
}

int CollideRayCapsule(CollisionVolume* a, CollisionVolume* b, int, ContactBuffer& out) {
  auto* ray = static_cast<CollisionRay*>(a);
  auto* capsule = static_cast<CollisionCapsule*>(b);
  // The ray runs from its world position along its axis, for GetLength units.
  float3 start = ray->GetWorldPos(), u = ray->GetShapeAxis();
  float rayLength = ray->GetLength();
  float3 centre = capsule->GetWorldPos(), axis = capsule->GetShapeAxis();
  float h = 0.5f * capsule->GetLength(), r = capsule->GetRadius();
  float3 w = start - centre;
  float k = axis.Dot(w);
  float3 q = axis * k - w;
  // q is minus the start's part across the axis, so c0 < 0 means the start is inside the infinite
  // cylinder.
  float c0 = q.Dot(q) - r * r;
  bool inside = false;
  if (c0 < 0.0f) {
    k = std::clamp(k, -h, h);
    // Inside the solid only when the start is within r of the nearest segment point.
    inside = (start - (centre + axis * k)).LengthSquared() < r * r;
  }
  float cap;
  if (c0 < 0.0f && !inside) {
    // Within the infinite cylinder but beyond the straight part: only a cap can be hit.
    cap = k < 0.0f ? -h : h;
  } else {
    float v = axis.Dot(u);
    float3 rr = axis * v - u;
    // The across-axis offset along the ray is -(q + t rr), which gives a2 t^2 + b2 t + c0 = 0.
    float a2 = rr.Dot(rr), b2 = 2.0f * q.Dot(rr);
    float disc = b2 * b2 - 4.0f * a2 * c0;
    // A ray along the axis never meets the side (a2 = 0 would divide by zero):
    // from inside it leaves through the cap it runs towards.
    if (disc < 0.0f || a2 <= 0.0f) {
      if (!inside) return 0;
      cap = v < 0.0f ? -h : h;
    } else {
      // The roots in the form that keeps their precision when the ray runs
      // nearly along the axis (a2 small): no difference of near-equal terms.
      float root = std::sqrt(disc);
      float q2 = -0.5f * (b2 + std::copysign(root, b2));
      // The two roots multiply to c0 / a2, which gives the second from q2. A zero q2 happens only
      // for a double root at 0.
      float first = q2 / a2, second = q2 != 0.0f ? c0 / q2 : first;
      if (first > second) std::swap(first, second);
      float t = first;
      // The nearest root not behind the start; from inside, the first root is negative and the
      // exit is used.
      if (t < 0.0f) {
        t = second;
        if (t < 0.0f) return 0;
      }
      // A hit past the ray's length, or a NaN, misses.
      if (!(t <= rayLength)) return 0;
      float3 hit = start + u * t;
      float m = axis.Dot(hit - centre);
      if (m >= -h && m <= h) {
        float3 normal = UnitOrZero(hit - (centre + axis * m));
        // A capsule of radius 0 hit on its segment: the surface faces back along the ray.
        if (normal == float3()) normal = -u;
        // From inside, the normal is negated so it faces inward.
        if (inside) normal = -normal;
        return WriteContact(out, -hit, -normal, t);
      }
      cap = m < 0.0f ? -h : h;
    }
  }
  // Beyond the straight part, the result is that end's cap ball, given the same inside flag.
  return RaySphereContact(start, u, rayLength, centre + axis * cap, r, out, inside);
}

// --- registration ------------------------------------------------------------------

void RegisterCollisionCapsuleClass() {
  // Returns at once if already registered; the parent class is registered first.
  if (CollisionCapsule::ClassRecord) return;
  RegisterCollisionVolumeClass();
  auto* type = new ClassType("CollisionCapsule", &CreateCollisionCapsule, &CollisionCapsule::ClassRecord);
  CollisionCapsule::ClassRecord = type;
  type->SetParent(CollisionVolume::ClassRecord);
  type->SetCategory(CollisionVolume::ClassRecord->GetCategory().c_str());
  type->AddProperty("length:0.0,10.0", new FloatProperty, Getter<&CollisionCapsule::GetLength>,
                    Setter<&CollisionCapsule::SetLength>)
      ->SetDefault(1.0f);
  type->AddProperty("radius:0.0,10.0", new FloatProperty, Getter<&CollisionCapsule::GetRadius>,
                    Setter<&CollisionCapsule::SetRadius>)
      ->SetDefault(1.0f);
  RegisterFeatureRing(&g_capsulePoints);
  RegisterFeatureRing(&g_capsuleSegments);
  // The capsule is the first shape in its cells, except ray-capsule, whose first shape is the ray.
  RegisterCollider(COLLISION_CAPSULE, COLLISION_SPHERE, &CollideCapsuleSphere);
  RegisterCollider(COLLISION_CAPSULE, COLLISION_CAPSULE, &CollideCapsuleCapsule);
  RegisterCollider(COLLISION_CAPSULE, COLLISION_PLANE, &CollideCapsulePlane);
  RegisterCollider(COLLISION_RAY, COLLISION_CAPSULE, &CollideRayCapsule);
}
