#include "collision/narrowphase/CylinderCollision.h"

#include <algorithm>
#include <cmath>

#include "collision/narrowphase/FeatureColliders.h"
#include "collision/narrowphase/SegmentHelpers.h"
#include "collision/narrowphase/SupportFeature.h"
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
// A crossing point's depth may fall short of the overlap by this share of
// the shapes' size (float rounding) and still prove it.
constexpr float kCylinderProofRounding = 1e-6f;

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
  dist = SolveCylinderContact(std::fabs(A.radius * k), A.radius, x, y, nearest);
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

}  // namespace

float DepthInCylinder(const float3& g, const float3& axis, float radius, float halfLength) {
  float axial = g.Dot(axis);
  return std::fmin(halfLength - std::fabs(axial), radius - (g - axis * axial).Length());
}

namespace {

// Whether the side line of `on` facing `in`, where it crosses in's axis seen
// along the normal across both axes, lies within `in` at least overlap deep
// (less the rounding): that point lies on `on`, and the ball of its depth
// around it within `in`, so no translation shorter than the overlap parts
// the two. Measured from the centres' difference, as the overlap is.
bool SideCrossingProves(const CylinderShape& on, const CylinderShape& in, float overlap, float rounding) {
  float3 d = on.centre - in.centre;
  float3 n = UnitOrZero(in.axis.Cross(on.axis));
  float3 toward = d.Dot(n) > 0.0f ? -n : n;
  float3 square = in.axis.Cross(n);
  float t = -d.Dot(square) / on.axis.Dot(square);
  if (!(std::fabs(t) <= on.halfLength)) return false;
  float3 g = d + toward * on.radius + on.axis * t;
  return DepthInCylinder(g, in.axis, in.radius, in.halfLength) >= overlap - rounding;
}

int CrossingCylinders(const CylinderShape& A, const CylinderShape& B, float k, ContactBuffer& out, bool* proved) {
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
    if (proved) {
      float rounding = kCylinderProofRounding * (A.radius + A.halfLength + B.radius + B.halfLength);
      *proved = SideCrossingProves(B, A, s3, rounding) || SideCrossingProves(A, B, s3, rounding);
    }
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

int CollideCylinderShapes(const CylinderShape& a, const CylinderShape& b, ContactBuffer& out, bool* proved) {
  if (proved) *proved = false;
  float k = a.axis.Dot(b.axis);
  if (std::fabs(k) > kParallelAxes) return ParallelCylinders(a, b, out);
  return CrossingCylinders(a, b, k, out, proved);
}

// --- cylinder-box --------------------------------------------------------------------

namespace {

// An overlap that can never be the smallest.
constexpr float kNeverChosen = 1e24f;
// The cylinder runs along a box axis from this |cosine| on.
constexpr float kAlongBoxAxis = 0.9999f;
constexpr float kEdgeAcrossCaps = 0.0001f;
constexpr float kEdgeAcrossAxis = 1e-5f;

float Component(const float3& v, int k) { return k == 0 ? v.x : k == 1 ? v.y : v.z; }

float3 ToWorld(const OrientedBox& box, const float3& local) {
  return box.centre + box.axes[0] * local.x + box.axes[1] * local.y + box.axes[2] * local.z;
}

// The box face (axis f, side given) against the cylinder's cap dn, through
// the polygon-disc collider along `axis`.
int FaceAgainstCap(const CylinderShape& cyl, const OrientedBox& box, int f, bool positive, const float3& np,
                   const float3& dn, const float3& axis, ContactBuffer& out) {
  float3 corners[4];
  BoxFaceCorners(corners, box.half, f, positive);
  for (float3& corner : corners) corner = ToWorld(box, corner);
  PolygonFeature polygon;
  polygon.normal = np;
  polygon.vertices = corners;
  polygon.count = 4;
  UpdatePolygonWinding(polygon);
  DiscFeature disc;
  disc.normal = dn;
  disc.centre = cyl.centre + dn * cyl.halfLength;
  disc.radius = cyl.radius;
  disc.length = 2.0f * cyl.halfLength;
  return CollidePolygonDisc(polygon, disc, axis, out);
}

}  // namespace

float BoxProjectedRadius(const float half[3], const float3& d) {
  return half[0] * std::fabs(d.x) + half[1] * std::fabs(d.y) + half[2] * std::fabs(d.z);
}

int BoxFaceCorners(float3 corners[4], const float half[3], int f, bool positive) {
  float c = positive ? half[f] : -half[f];
  float hx = half[0], hy = half[1], hz = half[2];
  if (f == 0) {
    corners[0] = {c, hy, hz}, corners[1] = {c, -hy, hz}, corners[2] = {c, -hy, -hz}, corners[3] = {c, hy, -hz};
  } else if (f == 1) {
    corners[0] = {hx, c, hz}, corners[1] = {-hx, c, hz}, corners[2] = {-hx, c, -hz}, corners[3] = {hx, c, -hz};
  } else {
    corners[0] = {hx, hy, c}, corners[1] = {-hx, hy, c}, corners[2] = {-hx, -hy, c}, corners[3] = {hx, -hy, c};
  }
  return 4;
}

int BoxEdgeCylinderContacts(float3 P0, float3 P1, const float3& C, const float3& a, float r, float h,
                            ContactBuffer& out) {
  float tA = a.Dot(C - P0), tB = a.Dot(C - P1);
  if ((tA < -h && tB < -h) || (tA > h && tB > h)) return 0;
  float3 dir = UnitOrZero(P1 - P0);
  float k = std::fabs(a.Dot(dir));
  if (k > kEdgeAcrossCaps) {
    if (std::fabs(tA) - h > 0.0f) P0 += dir * ((std::fabs(tA) - h) / k);
    if (std::fabs(tB) - h > 0.0f) P1 -= dir * ((std::fabs(tB) - h) / k);
  }
  float3 gA = C - P0, gB = C - P1;
  gA -= a * gA.Dot(a);
  gB -= a * gB.Dot(a);
  float lenA = gA.Length(), lenB = gB.Length();
  if (lenA > r && lenB > r) return 0;
  int written = 0;
  if (lenA <= r) written += WriteContact(out, P0, UnitOrZero(gA), r - lenA);
  if (lenB <= r) written += WriteContact(out, P1, UnitOrZero(gB), r - lenB);
  return written;
}

int CollideCylinderBoxShapes(const CylinderShape& cyl, const OrientedBox& box, ContactBuffer& out, bool* proved) {
  if (proved) *proved = false;
  const float3& C = cyl.centre;
  const float3& a = cyl.axis;
  float r = cyl.radius, h = cyl.halfLength;
  const float* hb = box.half;
  float3 t = C - box.centre;
  float3 al(a.Dot(box.axes[0]), a.Dot(box.axes[1]), a.Dot(box.axes[2]));
  if (al.LengthSquared() > 1.0f) al = al / al.Length();
  float3 tl(t.Dot(box.axes[0]), t.Dot(box.axes[1]), t.Dot(box.axes[2]));
  float overlap[6], reach[3];
  for (int k = 0; k < 3; ++k) {
    float ak = Component(al, k);
    reach[k] = r * SafeSqrt(1.0f - ak * ak) + h * std::fabs(ak);
    overlap[k] = hb[k] + reach[k] - std::fabs(Component(tl, k));
    if (overlap[k] < 0.0f) return 0;
  }
  bool masked = box.face > 0;
  if (masked)
    for (int k = 0; k < 3; ++k)
      if (!(box.face & (1 << k))) overlap[k] = kNeverChosen;
  int best = overlap[0] > overlap[1] ? 1 : 0;
  if (overlap[best] > overlap[2]) best = 2;

  // The cylinder lies within the box's slabs across the best face: that face
  // acts as a plane.
  bool contained = true;
  for (int k = 0; k < 3; ++k)
    contained = contained && (k == best || hb[k] > std::fabs(Component(tl, k)) + reach[k]);
  if (contained) {
    float3 n = Component(tl, best) < 0.0f ? -box.axes[best] : box.axes[best];
    float d = n.Dot(box.centre + n * hb[best]);
    return CylinderCapPlaneContacts(C, a, r, 2.0f * h, h, n, d, out);
  }

  float overlapAxis = BoxProjectedRadius(hb, al) + h - std::fabs(t.Dot(a));
  if (overlapAxis < 0.0f) return 0;

  float abs[3] = {std::fabs(al.x), std::fabs(al.y), std::fabs(al.z)};
  int b = abs[1] >= abs[0] ? 1 : 0;
  if (abs[2] > abs[0] && abs[2] > abs[1]) b = 2;
  int s = abs[0] <= abs[1] ? 0 : 1;
  if (abs[2] < abs[s]) s = 2;
  int m = 3 - b - s;
  if (abs[b] > kAlongBoxAxis) {
    float p = r - overlap[s], q = r - overlap[m];
    float dist = p > 0.0f && q > 0.0f ? std::sqrt(p * p + q * q) : std::max(p, q);
    float overlapSide = r - dist;
    if (!(overlap[b] <= overlapSide && overlapAxis <= overlapSide)) {
      if (p > 0.0f && q > 0.0f) {
        // Off a long edge of the box: that edge against the cylinder.
        float local[3];
        local[b] = hb[b];
        local[s] = Component(tl, s) > 0.0f ? hb[s] : -hb[s];
        local[m] = Component(tl, m) > 0.0f ? hb[m] : -hb[m];
        float3 P0 = ToWorld(box, float3(local[0], local[1], local[2]));
        float3 P1 = P0 - box.axes[b] * (2.0f * hb[b]);
        return BoxEdgeCylinderContacts(P0, P1, C, a, r, h, out);
      }
      // Off one side face: the cylinder's side line facing it, cut to the face.
      int f = p >= q ? s : m;
      float3 n = Component(tl, f) < 0.0f ? -box.axes[f] : box.axes[f];
      float3 F = box.centre + n * hb[f];
      float3 v = UnitOrZero(n.Cross(a).Cross(a));
      float3 P1 = C - a * h + v * r, P2 = C + a * h + v * r;
      float c1 = (P1 - F).Dot(box.axes[b]), c2 = (P2 - F).Dot(box.axes[b]);
      if ((c1 < -hb[b] && c2 < -hb[b]) || (c1 > hb[b] && c2 > hb[b])) return 0;
      if (std::fabs(c1) > hb[b]) P1 += a * (std::fabs(c1) - hb[b]);
      if (std::fabs(c2) > hb[b]) P2 -= a * (std::fabs(c2) - hb[b]);
      int written = WriteContactIfPenetrating(out, P1, n, F);
      return written + WriteContactIfPenetrating(out, P2, n, F);
    }
  }

  // Directions across a box axis and the cylinder's axis. A direction that
  // vanishes (the cylinder along that box axis) is no axis at all.
  float3 across[3] = {UnitOrZero(float3(0, -al.z, al.y)), UnitOrZero(float3(al.z, 0, -al.x)),
                      UnitOrZero(float3(-al.y, al.x, 0))};
  for (int k = 0; k < 3; ++k) {
    overlap[3 + k] = BoxProjectedRadius(hb, across[k]) + r - std::fabs(tl.Dot(across[k]));
    if (overlap[3 + k] < 0.0f) return 0;
    if (across[k].LengthSquared() == 0.0f) overlap[3 + k] = kNeverChosen;
    int j1 = (k + 1) % 3, j2 = (k + 2) % 3;
    if (masked && !((box.face & (1 << j1)) && (box.face & (1 << j2)))) overlap[3 + k] = kNeverChosen;
  }
  int e = 3;
  for (int k = 4; k < 6; ++k)
    if (overlap[k] < overlap[e]) e = k;
  bool axisSelected = overlapAxis <= overlap[best];
  float selected = axisSelected ? overlapAxis : overlap[best];

  if (overlap[e] < selected) {
    int k = e - 3, j1 = (k + 1) % 3, j2 = (k + 2) % 3;
    const float3& Xk = box.axes[k];
    float3 n = UnitOrZero(a.Cross(Xk));
    if (n.Dot(t) < 0.0f) n = -n;
    float3 o = Component(al, j1) * Component(al, j2) < 0.0f ? box.axes[j1] * hb[j1] + box.axes[j2] * hb[j2]
                                                            : box.axes[j1] * hb[j1] - box.axes[j2] * hb[j2];
    if (o.Dot(t) < 0.0f) o = -o;
    float3 E = box.centre + o;
    float3 mm = a.Cross(n);
    float3 CE = C - E;
    float sEdge = CE.Dot(mm) / Xk.Dot(mm);
    bool marked = false;
    if (sEdge < -hb[k] || sEdge > hb[k]) {
      sEdge = std::clamp(sEdge, -hb[k], hb[k]);
      marked = true;
    }
    // The edge point's coordinate along the cylinder axis. An edge square to
    // the axis keeps one coordinate all along: within the caps it meets the
    // side where it crosses the axis (giving up there would let a box edge
    // resting across a lying cylinder sink through it); beyond them, nothing.
    float kk = Xk.Dot(a);
    float w = sEdge * kk - CE.Dot(a);
    if (std::fabs(kk) <= kEdgeAcrossAxis) {
      if (w < -h || w > h) return 0;
    } else if (w < -h) {
      sEdge = (CE.Dot(a) - h) / kk;
      marked = true;
    } else if (w > h) {
      sEdge = (CE.Dot(a) + h) / kk;
      marked = true;
    }
    if (sEdge >= -hb[k] && sEdge <= hb[k]) {
      float3 Q = E + Xk * sEdge;
      if (!marked) {
        // The crossing lies on the box; where it lies within the cylinder as
        // deep as the two overlap across both, the ball of that depth around
        // it lies within the cylinder, and no translation shorter than the
        // overlap parts them. Measured from the centres' difference t: the
        // mirrored positions far from the origin round by more than that.
        if (proved && !masked) {
          float3 fromEdge = t - o;
          float along = fromEdge.Dot(mm) / Xk.Dot(mm);
          float depth = DepthInCylinder(fromEdge - Xk * along, a, r, h);
          *proved = std::fabs(along) <= hb[k] &&
                    depth >= overlap[e] - kCylinderProofRounding * (r + h + hb[0] + hb[1] + hb[2]);
        }
        return WriteContact(out, Q, n, overlap[e]);
      }
      float3 g = C - Q;
      g -= a * g.Dot(a);
      float depth = r - g.Length();
      if (depth < 0.0f) return 0;
      return WriteContact(out, Q, UnitOrZero(g), depth);
    }
  }

  // A box face against the cylinder's facing cap.
  if (axisSelected) {
    float3 dn = a.Dot(t) < 0.0f ? a : -a;
    bool positive = box.axes[b].Dot(dn) < 0.0f;
    float3 np = positive ? box.axes[b] : -box.axes[b];
    return FaceAgainstCap(cyl, box, b, positive, np, dn, -dn, out);
  }
  bool positive = Component(tl, best) >= 0.0f;
  float3 np = positive ? box.axes[best] : -box.axes[best];
  float3 dn = a.Dot(np) < 0.0f ? a : -a;
  return FaceAgainstCap(cyl, box, best, positive, np, dn, np, out);
}
