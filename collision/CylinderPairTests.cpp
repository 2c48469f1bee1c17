#include "collision/CylinderPairTests.h"

#include <algorithm>
#include <cmath>

#include "collision/SegmentHelpers.h"
#include "collision/SupportFeature.h"
#include "core/Scalar.h"
#include "core/math/Ellipse.h"

namespace {

// Axes treated as parallel, and as nearly perpendicular (|a1 . a2|).
constexpr float kParallelAxes = 0.999f;
constexpr float kPerpendicularAxes = 0.01f;
// Below this radial offset two parallel axes are taken as one line.
constexpr float kCoincidentAxes = 1e-5f;
// A rim overlap that was not computed.
constexpr float kNoRimOverlap = 10000.0f;

const float3 kWorldX(1, 0, 0), kWorldY(0, 1, 0), kWorldZ(0, 0, 1);

// A fixed unit perpendicular of the unit axis a: a x Y, or a x Z when a
// runs close to Y.
float3 RadialFallback(const float3& a) { return UnitOrZero(a.Cross(std::fabs(a.y) > 0.9f ? kWorldZ : kWorldY)); }

// The rim of cap A (radius r, turned towards B's axis) seen along B's axis:
// an ellipse with semi-axes |r k| and r. Writes the overlap of B's side with
// it (or returns kNoRimOverlap when B's axis does not lie on the rim's side),
// the distance to it, the normal at it and the cap centre.
float RimOverlap(const CylinderShape& A, const CylinderShape& B, float k, float& dist, float3& normal,
                 float3& cap) {
  float3 d = B.centre - A.centre;
  float3 q = d - B.axis * d.Dot(B.axis);
  float3 toward = A.axis.Dot(q) > 0.0f ? A.axis : -A.axis;
  cap = A.centre + toward * A.halfLength;
  float3 u = UnitOrZero(toward.Cross(B.axis));
  float3 w = UnitOrZero(u.Cross(B.axis));
  float3 e = B.centre - cap;
  float x = e.Dot(w), y = e.Dot(u);
  if (x >= 0.0f) return kNoRimOverlap;
  float2 nearest;
  dist = DistancePointToEllipse(std::fabs(A.radius * k), A.radius, x, y, nearest);
  bool inside = nearest.x < x;
  normal = UnitOrZero(w * (nearest.x - x) + u * (nearest.y - y));
  if (inside) normal = -normal;
  return inside ? B.radius + dist : B.radius - dist;
}

// The facing caps of crossing cylinders: the rim of the one whose face axis
// overlaps less against the other's cap.
int CrossingCaps(const CylinderShape& A, const CylinderShape& B, float s1, float s2, ContactBuffer& out) {
  float3 d = B.centre - A.centre;
  DiscFeature discA, discB;
  discA.radius = A.radius;
  discB.radius = B.radius;
  if (s1 < s2) {
    discA.normal = A.axis.Dot(d) > 0.0f ? A.axis : -A.axis;
    discB.normal = B.axis.Dot(discA.normal) < 0.0f ? B.axis : -B.axis;
    discA.centre = A.centre + discA.normal * A.halfLength;
    discB.centre = B.centre + discB.normal * B.halfLength;
    int first = out.Count();
    CapRimContact(discB, discA, out);
    out.NegateNormalsFrom(first);
    return out.Count() - first;
  }
  discB.normal = B.axis.Dot(d) < 0.0f ? B.axis : -B.axis;
  discA.normal = A.axis.Dot(discB.normal) < 0.0f ? A.axis : -A.axis;
  discA.centre = A.centre + discA.normal * A.halfLength;
  discB.centre = B.centre + discB.normal * B.halfLength;
  return CapRimContact(discA, discB, out);
}

int CrossingCylinders(const CylinderShape& A, const CylinderShape& B, float k, ContactBuffer& out) {
  float c = std::fabs(k);
  float3 d = B.centre - A.centre;
  float across = SafeSqrt(1.0f - c * c);
  float s1 = B.radius * across + B.halfLength * c + A.halfLength - std::fabs(d.Dot(A.axis));
  if (s1 < 0.0f) return 0;
  float s2 = A.radius * across + A.halfLength * c + B.halfLength - std::fabs(d.Dot(B.axis));
  if (s2 < 0.0f) return 0;
  float3 n = UnitOrZero(A.axis.Cross(B.axis));
  float s3 = A.radius + B.radius - std::fabs(d.Dot(n));
  if (s3 < 0.0f) return 0;
  float distA = 0.0f, distB = 0.0f;
  float3 nA, nB, capA, capB;
  float oA = RimOverlap(A, B, k, distA, nA, capA);
  if (oA < 0.0f) return 0;
  float oB = RimOverlap(B, A, k, distB, nB, capB);
  if (oB < 0.0f) return 0;

  if (s3 < s1 && s3 < s2 && s3 < oA && s3 < oB) {
    if (d.Dot(n) > 0.0f) n = -n;
    return WriteContact(out, A.centre - n * A.radius, n, s3);
  }
  bool rim = (oA < s1 && oA < s2) || (oB < s1 && oB < s2) || c < kPerpendicularAxes;
  if (rim && !(oA == kNoRimOverlap && oB == kNoRimOverlap)) {
    if (oA < oB) {
      float3 P = B.centre + nA * distA;
      if (k != 0.0f) P -= B.axis * ((P - capA).Dot(A.axis) / k);
      float along = (B.centre - P).Dot(B.axis);
      if (along >= -B.halfLength && along <= B.halfLength) return WriteContact(out, P, nA, oA);
    } else {
      float3 P = A.centre + nB * distB;
      if (k != 0.0f) P -= A.axis * ((P - capB).Dot(B.axis) / k);
      float along = (A.centre - P).Dot(A.axis);
      if (along >= -A.halfLength && along <= A.halfLength) return WriteContact(out, P, -nB, oB);
    }
  }
  return CrossingCaps(A, B, s1, s2, out);
}

// Four rim points of the smaller facing cap against the other cap's plane.
int NestedCaps(const float3& smallCap, const float3& smallAxis, float smallRadius, const float3& otherCap,
               const float3& otherAxis, ContactBuffer& out) {
  float3 m1 = UnitOrZero((std::fabs(smallAxis.x) < 0.707f ? kWorldX : kWorldY).Cross(smallAxis));
  float3 m2 = m1.Cross(smallAxis);
  int written = 0;
  for (const float3& side : {m1, -m1, m2, -m2})
    written += WriteContactIfPenetrating(out, smallCap + side * smallRadius, otherAxis, otherCap);
  return written;
}

int ParallelCylinders(const CylinderShape& A, const CylinderShape& B, ContactBuffer& out) {
  float3 d = B.centre - A.centre;
  float alongA = d.Dot(A.axis);
  float axial = A.halfLength + B.halfLength - std::min(std::fabs(alongA), std::fabs(d.Dot(B.axis)));
  if (axial < 0.0f) return 0;
  float3 q = d - A.axis * alongA;
  float dist = q.Length();
  float3 n = dist < kCoincidentAxes ? RadialFallback(A.axis) : q / dist;
  float radial = A.radius + B.radius - dist;
  if (radial < 0.0f) return 0;

  if (axial <= radial) {
    float3 a1 = alongA < 0.0f ? -A.axis : A.axis;
    float3 a2 = d.Dot(B.axis) > 0.0f ? -B.axis : B.axis;
    float3 capA = A.centre + a1 * A.halfLength;
    float3 capB = B.centre + a2 * B.halfLength;
    // Rims that cross: the two crossing points and the stretch of the centre
    // line under both caps. Coincident axes (no crossing to place) take the
    // nested branch, which also keeps the division below off zero.
    if (std::fabs(A.radius - B.radius) <= dist && dist >= kCoincidentAxes) {
      float3 m = n.Cross(A.axis);
      float x = (dist * dist + A.radius * A.radius - B.radius * B.radius) / (2.0f * dist);
      float y = SafeSqrt(A.radius * A.radius - x * x);
      int written = 0;
      for (const float3& point : {capA + n * x + m * y, capA + n * x - m * y, capA + n * A.radius,
                                  capA + n * (dist - B.radius)})
        written += WriteContactIfPenetrating(out, point, a2, capB);
      return written;
    }
    if (B.radius <= A.radius) {
      int first = out.Count();
      NestedCaps(capB, a2, B.radius, capA, a1, out);
      out.NegateNormalsFrom(first);
      return out.Count() - first;
    }
    return NestedCaps(capA, a1, A.radius, capB, a2, out);
  }
  // Side by side: the ends of the stretch along the axis where both are.
  float low = std::max(-A.halfLength, alongA - B.halfLength);
  float high = std::min(A.halfLength, alongA + B.halfLength);
  float3 side = A.centre + n * A.radius;
  int written = WriteContact(out, side + A.axis * low, -n, radial);
  return written + WriteContact(out, side + A.axis * high, -n, radial);
}

}  // namespace

int CollideCylinderPlaneShapes(const CylinderShape& cylinder, const float3& worldNormal, float offset,
                               ContactBuffer& out) {
  return CylinderCapPlaneContacts(cylinder.centre, cylinder.axis, cylinder.radius, 2.0f * cylinder.halfLength,
                                  cylinder.halfLength, -worldNormal, offset, out);
}

int CollideCylinderSphereShapes(const CylinderShape& cylinder, const float3& S, float rs, ContactBuffer& out) {
  const float3& a = cylinder.axis;
  float r = cylinder.radius, L = 2.0f * cylinder.halfLength;
  float3 w = S - (cylinder.centre - a * cylinder.halfLength);
  float t = w.Dot(a);
  if (t < -rs || t > L + rs) return 0;
  float3 q = w - a * t;
  float qLength = q.Length();
  if (qLength * qLength > (r + rs) * (r + rs)) return 0;
  float rho = qLength - r;
  float e2 = rho > 0.0f ? rho * rho : 0.0f;
  if (t < 0.0f) e2 += t * t;
  if (t > L) e2 += (t - L) * (t - L);
  if (e2 > rs * rs) return 0;
  float3 u = qLength > 0.0f ? q / qLength : RadialFallback(a);
  if (t >= 0.0f && t <= L) return WriteContact(out, S - u * rs, -u, rs - rho);
  if (rho >= 0.0f) {
    float3 v = UnitOrZero(t >= 0.0f ? u * rho - a * (L - t) : u * rho + a * t);
    return WriteContact(out, S - v * rs, -v, rs - std::sqrt(e2));
  }
  if (t < 0.0f) return WriteContact(out, S + a * rs, a, rs + t);
  return WriteContact(out, S - a * rs, -a, L + rs - t);
}

int CollideCylinderShapes(const CylinderShape& a, const CylinderShape& b, ContactBuffer& out) {
  float k = a.axis.Dot(b.axis);
  if (std::fabs(k) > kParallelAxes) return ParallelCylinders(a, b, out);
  return CrossingCylinders(a, b, k, out);
}
