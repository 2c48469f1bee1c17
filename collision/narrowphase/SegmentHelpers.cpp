#include "collision/narrowphase/SegmentHelpers.h"

#include <cmath>

#include "collision/narrowphase/FeatureColliders.h"

namespace {

// Beyond this |cos| a line counts as running along the cylinder's axis.
constexpr float kAxisParallel = 0.999f;
// Below this 1 - (ua . ub)^2 two lines count as parallel.
constexpr float kLinesParallel = 0.0001f;
// A cap is tried only while its axis is not within ~45 degrees of pointing
// away from the plane.
constexpr float kCapFacing = 0.71f;
// Relative rounding allowance of the closest-segment region tests.
constexpr float kRoundingSlack = 1e-5f;

}  // namespace

float3 UnitOrZero(const float3& v) { return v.GetNormalized(); }

float3 AnyPerpendicular(const float3& n) {
  // Cross with the coordinate axis least aligned with n.
  float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
  float3 other = ax <= ay && ax <= az ? float3(1, 0, 0) : (ay <= az ? float3(0, 1, 0) : float3(0, 0, 1));
  return UnitOrZero(n.Cross(other));
}

void ClosestSegmentPoints(const float3& a1, const float3& a2, const float3& b1, const float3& b2, float3& cpA,
                          float3& cpB) {
  float3 A = a2 - a1, B = b2 - b1;
  float la = A.Dot(A), lb = B.Dot(B);
  float3 b1a1 = b1 - a1, b2a1 = b2 - a1, b1a2 = b1 - a2, b2a2 = b2 - a2;

  // Vertex-vertex regions.
  float da1 = A.Dot(b1a1), db1 = B.Dot(b1a1);
  if (da1 <= 0 && db1 >= 0) {
    cpA = a1, cpB = b1;
    return;
  }
  float da2 = A.Dot(b2a1), db2 = B.Dot(b2a1);
  if (da2 <= 0 && db2 <= 0) {
    cpA = a1, cpB = b2;
    return;
  }
  float da3 = A.Dot(b1a2), db3 = B.Dot(b1a2);
  if (da3 >= 0 && db3 >= 0) {
    cpA = a2, cpB = b1;
    return;
  }
  float da4 = A.Dot(b2a2), db4 = B.Dot(b2a2);
  if (da4 >= 0 && db4 <= 0) {
    cpA = a2, cpB = b2;
    return;
  }

  // Edge-vertex regions. The sign tests compare two products that are equal
  // for parallel segments; a rounding slack keeps such pairs here rather than
  // letting them fall through to the edge-edge case, whose determinant is 0.
  float ab = A.Dot(B);
  auto atLeast = [](float x, float y) { return x - y >= -kRoundingSlack * (std::fabs(x) + std::fabs(y)); };
  if (da1 >= 0 && da3 <= 0) {
    float k = da1 / la;
    if (atLeast(db1, k * ab)) {  // B . ((b1 - a1) - k A) >= 0
      cpA = a1 + A * k, cpB = b1;
      return;
    }
  }
  if (da2 >= 0 && da4 <= 0) {
    float k = da2 / la;
    if (atLeast(k * ab, db2)) {  // B . ((b2 - a1) - k A) <= 0
      cpA = a1 + A * k, cpB = b2;
      return;
    }
  }
  if (db1 <= 0 && db2 >= 0) {
    float k = -db1 / lb;
    if (atLeast(-da1, k * ab)) {  // A . (-(b1 - a1) - k B) >= 0
      cpA = a1, cpB = b1 + B * k;
      return;
    }
  }
  if (db3 <= 0 && db4 >= 0) {
    float k = -db3 / lb;
    if (atLeast(k * ab, -da3)) {  // A . (-(b1 - a2) - k B) <= 0
      cpA = a2, cpB = b1 + B * k;
      return;
    }
  }

  // Edge-edge. beta is the closest parameter on B for the alpha found (the
  // same value as (k da1 - la db1) / det in exact arithmetic), so that a
  // rounding error in alpha of nearly parallel edges barely moves the distance.
  float det = la * lb - ab * ab;
  if (det <= 0) {
    cpA = a1, cpB = b1;
    return;
  }
  float alpha = (lb * da1 - ab * db1) / det;
  float beta = (ab * alpha - db1) / lb;
  cpA = a1 + A * alpha;
  cpB = b1 + B * beta;
}

void LineClosestApproach(const float3& pa, const float3& ua, const float3& pb, const float3& ub, float& alpha,
                         float& beta) {
  float3 p = pb - pa;
  float uaub = ua.Dot(ub);
  float q1 = ua.Dot(p);
  float q2 = -ub.Dot(p);
  float d = 1 - uaub * uaub;
  if (d <= kLinesParallel) {
    alpha = 0, beta = 0;
    return;
  }
  alpha = (q1 + uaub * q2) / d;
  beta = (uaub * q1 + q2) / d;
}

int IntersectLineCylinder(const float3& c, const float3& n, float r, const float3& p, const float3& d, float t[2]) {
  float3 pc = p - c;
  float a = n.Dot(pc), b = n.Dot(d);
  // Relative to the direction's length, so that a long edge is not taken for
  // one along the axis.
  if (std::fabs(b) >= kAxisParallel * d.Length()) return 0;
  float3 dPerp = d - n * b, f = pc - n * a;
  float qa = dPerp.Dot(dPerp), qb = dPerp.Dot(f), qc = f.Dot(f) - r * r;
  if (qa == 0) return 0;  // a zero direction meets nothing
  float disc = qb * qb - qa * qc;
  if (disc < 0) return 0;
  if (disc == 0) {
    t[0] = -qb / qa;
    return 1;
  }
  float root = std::sqrt(disc);
  t[0] = (-qb - root) / qa;
  t[1] = (root - qb) / qa;
  return 2;
}

float LinePlaneParameter(const float3& n, float d, const float3& p, const float3& dir) {
  float along = n.Dot(dir);
  if (along == 0) return LINE_PLANE_PARALLEL;
  return -(n.Dot(p) - d) / along;
}

int CylinderCapPlaneContacts(const float3& c, const float3& u, float r, float /*length*/, float h, const float3& n,
                             float d, ContactBuffer& out) {
  float k = u.Dot(n);
  float3 w = u.Cross(n);
  // An axis along the plane normal leaves no preferred in-cap direction; any
  // pair of perpendicular ones spreads the four rim contacts of an upright
  // cylinder instead of stacking them on the cap centre.
  if (w.LengthSquared() == 0) w = AnyPerpendicular(u);
  float3 v = UnitOrZero(u.Cross(w));
  float3 wUnit = UnitOrZero(w);
  int written = 0;
  auto tryCap = [&](const float3& e) {
    float dist = n.Dot(e) - d;
    if (dist > r) return;
    float s = r * v.Dot(n);
    if (s + dist <= 0) written += WriteContact(out, e + v * r, n, -dist - s);
    if (dist - s <= 0) written += WriteContact(out, e - v * r, n, s - dist);
    if (dist <= 0) {
      written += WriteContact(out, e + wUnit * r, n, -dist);
      written += WriteContact(out, e - wUnit * r, n, -dist);
    }
  };
  if (k > -kCapFacing) tryCap(c - u * h);
  if (k < kCapFacing) tryCap(c + u * h);
  return written;
}

int CapRimContact(const DiscFeature& capA, const DiscFeature& capB, ContactBuffer& out) {
  const float3 &nA = capA.normal, &nB = capB.normal, &cA = capA.centre, &cB = capB.centre;
  float rA = capA.radius, rB = capB.radius;
  float hA = nB.Dot(cA - cB);
  float3 line = UnitOrZero(nA.Cross(nB));
  float3 m = UnitOrZero(nA.Cross(line));

  // The rim point of A deepest below B's plane.
  float3 q = cA + m * rA;
  float depth = -rA * m.Dot(nB) - hA;
  if (depth < 0) return 0;
  if ((q + nB * depth - cB).LengthSquared() < rB * rB) return WriteContact(out, q, nB, depth);

  // The rim point of A towards B's centre, when it is under B's face.
  float3 toA = cA - cB;
  float3 u = UnitOrZero(toA - nA * nA.Dot(toA));
  float3 s = cA - u * rA;
  if ((s - cB).LengthSquared() < rB * rB && nB.Dot(cB - s) > 0) {
    float t = RayDiscCylinderSide(capB, q, s - q);
    if (t >= 0) {
      float3 qHit = q + (s - q) * t;
      float dHit = nB.Dot(cB - qHit);
      if (dHit > 0) return WriteContact(out, qHit, nB, dHit);
    }
  }

  // The chord that B's plane cuts from A's rim: exactly one end under B's face.
  float below = -rA * m.Dot(nB);
  if (below == 0) return 0;
  float k = (rA * hA) / below;
  float3 mid = cA + m * k;
  float h = std::sqrt(std::fmax(rA * rA - k * k, 0.0f));
  float3 e1 = mid + line * h, e2 = mid - line * h;
  bool in1 = (e1 - cB).LengthSquared() < rB * rB, in2 = (e2 - cB).LengthSquared() < rB * rB;
  if (in1 == in2) return 0;
  float3 e = in1 ? e1 : e2;
  float t = RayDiscCylinderSide(capB, q, e - q);
  // -1 says the ray never meets B's side: no point of the chord to take.
  if (t < 0) return 0;
  float3 p = q + (e - q) * t;
  return WriteContact(out, p, nB, nB.Dot(cB - p));
}
