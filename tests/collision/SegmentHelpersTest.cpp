// The segment, line and cap helpers: closest points of segments against an
// exact double-precision minimiser, line-cylinder crossings and cap-plane
// contacts against direct evaluation, and the hand-built edge cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "FeatureTestKit.h"
#include "collision/narrowphase/FeatureColliders.h"
#include "collision/narrowphase/SegmentHelpers.h"

namespace {

using featuretest::Double3;

std::string Text(const float3& v) {
  char text[96];
  std::snprintf(text, sizeof text, "(%.9g %.9g %.9g)", v.x, v.y, v.z);
  return text;
}

double Clamp01(double t) { return std::clamp(t, 0.0, 1.0); }

// The distance of p from segment a-b.
double PointSegmentDistance(const Double3& p, const Double3& a, const Double3& b) {
  Double3 d = b - a;
  double len = d.Dot(d);
  double t = len > 0 ? Clamp01((p - a).Dot(d) / len) : 0.0;
  return (p - (a + d * t)).Length();
}

// The least distance between two segments: the minimum of a convex quadratic
// over the unit square lies at its interior stationary point or on an edge
// of the square, and each edge's minimum is a point-segment projection.
double HelperSegmentDistance(const Double3& a1, const Double3& a2, const Double3& b1, const Double3& b2) {
  double best = std::min({PointSegmentDistance(a1, b1, b2), PointSegmentDistance(a2, b1, b2),
                          PointSegmentDistance(b1, a1, a2), PointSegmentDistance(b2, a1, a2)});
  Double3 A = a2 - a1, B = b2 - b1, r = a1 - b1;
  double a = A.Dot(A), b = A.Dot(B), c = B.Dot(B), d = A.Dot(r), e = B.Dot(r);
  double det = a * c - b * b;
  if (det > 1e-12 * a * c) {
    double s = (b * e - c * d) / det, t = (a * e - b * d) / det;
    if (s >= 0 && s <= 1 && t >= 0 && t <= 1) best = std::min(best, ((a1 + A * s) - (b1 + B * t)).Length());
  }
  return best;
}

float3 RandomPoint(std::mt19937& rng, float range) {
  std::uniform_real_distribution<float> u(-range, range);
  return {u(rng), u(rng), u(rng)};
}

float3 RandomUnit(std::mt19937& rng) {
  for (;;) {
    float3 v = RandomPoint(rng, 1.0f);
    float l = v.Length();
    if (l > 0.1f && l <= 1.0f) return v / l;
  }
}

TEST(SegmentHelpersTest, ClosestSegmentPointsMatchTheExactMinimum) {
  std::mt19937 rng(80204);
  std::uniform_int_distribution<int> kind(0, 3);
  for (int i = 0; i < 10000; ++i) {
    float3 a1 = RandomPoint(rng, 2), a2 = RandomPoint(rng, 2), b1 = RandomPoint(rng, 2), b2 = RandomPoint(rng, 2);
    switch (kind(rng)) {
      case 0:  // B crosses near A
        b1 = a1 * 0.5f + a2 * 0.5f + RandomPoint(rng, 1), b2 = b1 * -1.0f + (a1 + a2);
        break;
      case 1:  // a point-like segment
        b2 = b1;
        break;
      default:
        break;
    }
    float3 cpA, cpB;
    ClosestSegmentPoints(a1, a2, b1, b2, cpA, cpB);
    double scale = std::max({1.0f, (a2 - a1).Length(), (b2 - b1).Length()});
    double tol = 1e-5 * scale;
    ASSERT_LE(PointSegmentDistance(cpA, a1, a2), tol) << i;
    ASSERT_LE(PointSegmentDistance(cpB, b1, b2), tol) << i;
    ASSERT_NEAR((Double3(cpA) - Double3(cpB)).Length(), HelperSegmentDistance(a1, a2, b1, b2), tol)
        << i << " " << Text(a1) << Text(a2) << Text(b1) << Text(b2) << " -> " << Text(cpA) << Text(cpB);
  }
}

TEST(SegmentHelpersTest, ParallelSegmentsEndInAVertexCase) {
  // Exactly parallel in float (dyadic coordinates along a shared direction):
  // the edge-edge determinant would be 0 and its fallback answer (a1, b1) is
  // farther apart than the true closest pair, so the exact distance shows
  // that a vertex case answered.
  std::mt19937 rng(80205);
  std::uniform_int_distribution<int> small(-4, 4);
  int checked = 0;
  for (int i = 0; i < 10000; ++i) {
    float3 dir(float(small(rng)), float(small(rng)), float(small(rng)));
    if (dir.LengthSquared() == 0) continue;
    float3 a1(float(small(rng)) * 0.25f, float(small(rng)) * 0.25f, float(small(rng)) * 0.25f);
    float3 offset(float(small(rng)) * 0.125f, float(small(rng)) * 0.125f, float(small(rng)) * 0.125f);
    float s1 = float(small(rng)) * 0.25f, s2 = float(small(rng)) * 0.25f;
    if (s1 == s2) continue;
    float3 a2 = a1 + dir, b1 = a1 + offset + dir * s1, b2 = a1 + offset + dir * s2;
    float3 cpA, cpB;
    ClosestSegmentPoints(a1, a2, b1, b2, cpA, cpB);
    ASSERT_NEAR((Double3(cpA) - Double3(cpB)).Length(), HelperSegmentDistance(a1, a2, b1, b2), 1e-5 * dir.Length())
        << i << " " << Text(a1) << Text(a2) << Text(b1) << Text(b2) << " -> " << Text(cpA) << Text(cpB);
    ++checked;
  }
  EXPECT_GT(checked, 5000);
  // Overlapping along x, one unit apart: the answer lies within the overlap.
  float3 cpA, cpB;
  ClosestSegmentPoints({0, 0, 0}, {4, 0, 0}, {1, 1, 0}, {6, 1, 0}, cpA, cpB);
  EXPECT_FLOAT_EQ((cpA - cpB).Length(), 1.0f);
}

TEST(SegmentHelpersTest, LineClosestApproachMatchesTheClosedForm) {
  float alpha = 7, beta = 7;
  LineClosestApproach({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, alpha, beta);
  EXPECT_EQ(alpha, 0.0f);
  EXPECT_EQ(beta, 0.0f);
  // Crossing lines: x axis and the line through (2, 1, 3) along y meet the
  // common perpendicular at alpha = 2 and beta = -1.
  LineClosestApproach({0, 0, 0}, {1, 0, 0}, {2, 1, 3}, {0, 1, 0}, alpha, beta);
  EXPECT_FLOAT_EQ(alpha, 2.0f);
  EXPECT_FLOAT_EQ(beta, -1.0f);
  std::mt19937 rng(80206);
  for (int i = 0; i < 1000; ++i) {
    float3 pa = RandomPoint(rng, 3), ua = RandomUnit(rng), pb = RandomPoint(rng, 3), ub = RandomUnit(rng);
    if (1 - ua.Dot(ub) * ua.Dot(ub) < 0.01f) continue;
    LineClosestApproach(pa, ua, pb, ub, alpha, beta);
    // The connecting vector is perpendicular to both lines.
    Double3 gap = Double3(pb + ub * beta) - Double3(pa + ua * alpha);
    EXPECT_NEAR(gap.Dot(ua), 0.0, 1e-4) << i;
    EXPECT_NEAR(gap.Dot(ub), 0.0, 1e-4) << i;
  }
}

TEST(SegmentHelpersTest, IntersectLineCylinderMatchesDirectEvaluation) {
  std::mt19937 rng(80207);
  std::uniform_real_distribution<float> radius(0.2f, 2.0f);
  int counts[3] = {};
  for (int i = 0; i < 20000; ++i) {
    float3 c = RandomPoint(rng, 1), n = RandomUnit(rng), p = RandomPoint(rng, 3), d = RandomPoint(rng, 2);
    float r = radius(rng);
    float t[2] = {-99, -99};
    int count = IntersectLineCylinder(c, n, r, p, d, t);
    ASSERT_GE(count, 0);
    ASSERT_LE(count, 2);
    ++counts[count];
    // The radial distance from the axis along the line, in double.
    auto radial = [&](double s) {
      Double3 q = Double3(p) + Double3(d) * s - Double3(c);
      Double3 along = Double3(n) * q.Dot(Double3(n));
      return (q - along).Length();
    };
    Double3 dPerp = Double3(d) - Double3(n) * Double3(d).Dot(Double3(n));
    double speed = dPerp.Length();
    if (std::fabs(n.Dot(d)) >= 0.999f * d.Length()) {
      EXPECT_EQ(count, 0) << i;
      continue;
    }
    Double3 f = Double3(p) - Double3(c);
    double nearest = -(dPerp.Dot(f)) / dPerp.Dot(dPerp);
    double closest = radial(nearest);
    double tol = 1e-4 * std::max(1.0, r + (Double3(p) - Double3(c)).Length());
    if (count == 0) {
      EXPECT_GT(closest, r - tol) << i;
    } else {
      EXPECT_LT(closest, r + tol) << i;
      for (int k = 0; k < count; ++k) EXPECT_NEAR(radial(t[k]) , r, tol / std::min(1.0, speed)) << i;
      if (count == 2) {
        EXPECT_LT(t[0], t[1]);
      }
    }
  }
  EXPECT_GT(counts[0], 1000);
  EXPECT_GT(counts[2], 1000);
}

TEST(SegmentHelpersTest, IntersectLineCylinderEdgeCases) {
  float t[2] = {};
  // Tangent: the line x = 1 along y touches the unit cylinder around z once.
  ASSERT_EQ(IntersectLineCylinder({0, 0, 0}, {0, 0, 1}, 1, {1, -5, 0}, {0, 1, 0}, t), 1);
  EXPECT_FLOAT_EQ(t[0], 5.0f);
  // Along the axis: counted as parallel.
  EXPECT_EQ(IntersectLineCylinder({0, 0, 0}, {0, 0, 1}, 1, {0.5f, 0, 0}, {0, 0, 1}, t), 0);
  // A zero direction has no quadratic term: no crossing, no division by zero.
  EXPECT_EQ(IntersectLineCylinder({0, 0, 0}, {0, 0, 1}, 1, {0.5f, 0, 0}, {0, 0, 0}, t), 0);
  // Through the middle: both crossings.
  ASSERT_EQ(IntersectLineCylinder({0, 0, 0}, {0, 0, 1}, 2, {-5, 0, 3}, {1, 0, 0}, t), 2);
  EXPECT_FLOAT_EQ(t[0], 3.0f);
  EXPECT_FLOAT_EQ(t[1], 7.0f);
}

TEST(SegmentHelpersTest, LinePlaneParameter) {
  EXPECT_FLOAT_EQ(LinePlaneParameter({0, 1, 0}, 2, {0, 0, 0}, {0, 4, 0}), 0.5f);
  EXPECT_EQ(LinePlaneParameter({0, 1, 0}, 2, {0, 0, 0}, {1, 0, 0}), LINE_PLANE_PARALLEL);
}

TEST(SegmentHelpersTest, CylinderCapPlaneContactsMatchDirectEvaluation) {
  std::mt19937 rng(80208);
  std::uniform_real_distribution<float> size(0.2f, 2.0f), offset(-2.0f, 2.0f);
  for (int i = 0; i < 20000; ++i) {
    float3 c = RandomPoint(rng, 1), u = RandomUnit(rng), n = RandomUnit(rng);
    float r = size(rng), h = size(rng), d = n.Dot(c) + offset(rng);
    ContactGeom records[8];
    ContactBuffer out(records);
    int count = CylinderCapPlaneContacts(c, u, r, 2 * h, h, n, d, out);
    ASSERT_EQ(count, out.Count());
    ASSERT_LE(count, 8);
    float k = u.Dot(n);
    bool lowerTried = k > -0.71f, upperTried = k < 0.71f;
    for (int j = 0; j < count; ++j) {
      const ContactGeom& contact = records[j];
      EXPECT_EQ(contact.normal, n);
      // On the rim of a tried cap, with the depth of that rim point below the plane.
      Double3 p = contact.position;
      bool onLower = std::fabs((p - Double3(c - u * h)).Length() - r) < 1e-4 &&
                     std::fabs((p - Double3(c - u * h)).Dot(Double3(u))) < 1e-4;
      bool onUpper = std::fabs((p - Double3(c + u * h)).Length() - r) < 1e-4 &&
                     std::fabs((p - Double3(c + u * h)).Dot(Double3(u))) < 1e-4;
      EXPECT_TRUE((onLower && lowerTried) || (onUpper && upperTried)) << i;
      EXPECT_NEAR(contact.depth, double(d) - p.Dot(Double3(n)), 1e-4) << i;
      EXPECT_GE(contact.depth, -1e-4) << i;
    }
    // The deepest rim point of each tried cap that dips below the plane is among them.
    float3 deepest = UnitOrZero(u * k - n);
    for (float side : {-1.0f, 1.0f}) {
      if ((side < 0 && !lowerTried) || (side > 0 && !upperTried)) continue;
      float3 rim = c + u * (side * h) + deepest * r;
      if (d - n.Dot(rim) <= 1e-4f || deepest.LengthSquared() == 0) continue;
      bool found = false;
      for (int j = 0; j < count; ++j) found |= (records[j].position - rim).Length() < 1e-4f;
      EXPECT_TRUE(found) << i;
    }
  }
}

TEST(SegmentHelpersTest, AnUprightCylinderStandsOnFourSpreadRimPoints) {
  ContactGeom records[8];
  ContactBuffer out(records);
  // Axis along the plane normal, lower cap 0.1 below the plane y = 0.
  ASSERT_EQ(CylinderCapPlaneContacts({0, 0.9f, 0}, {0, 1, 0}, 0.5f, 2, 1, {0, 1, 0}, 0, out), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(records[i].depth, 0.1f, 1e-6f);
    EXPECT_NEAR(records[i].position.y, -0.1f, 1e-6f);
    EXPECT_NEAR(std::hypot(records[i].position.x, records[i].position.z), 0.5f, 1e-6f);
    for (int j = 0; j < i; ++j) EXPECT_GT((records[i].position - records[j].position).Length(), 0.7f);
  }
}

DiscFeature Cap(float3 centre, float3 normal, float radius) {
  DiscFeature cap;
  cap.centre = centre;
  cap.normal = normal.GetNormalized();
  cap.radius = radius;
  cap.length = 1;
  return cap;
}

TEST(SegmentHelpersTest, CapRimContactCases) {
  const float s = std::sqrt(0.5f);
  // B: a large cap facing up at the origin. A is tilted 45 degrees about x,
  // its rim dipping towards -y.
  DiscFeature big = Cap({0, 0, 0}, {0, 1, 0}, 5);
  struct Case {
    const char* why;
    DiscFeature a, b;
    int count;
    float3 position;
    float depth;
  } cases[] = {
      {"deepest rim point above B's plane", Cap({0, 1, 0}, {0, s, s}, 1), big, 0, {}, 0},
      // m = (0, -s, s): the deepest rim point is cA + m, at height 0.
      {"deepest rim point exactly on B's plane", Cap({0, s, -s}, {0, s, s}, 1), big, 1, {0, 0, 0}, 0},
      {"rim point over B's face: the contact is the rim point itself", Cap({0, 0.5f, 0}, {0, s, s}, 1), big, 1,
       {0, 0.5f - s, s}, s - 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ContactGeom records[2];
    ContactBuffer out(records);
    ASSERT_EQ(CapRimContact(c.a, c.b, out), c.count);
    if (c.count == 0) continue;
    EXPECT_EQ(records[0].normal, c.b.normal);
    EXPECT_NEAR((records[0].position - c.position).Length(), 0, 1e-5f);
    EXPECT_NEAR(records[0].depth, c.depth, 1e-5f);
  }
}

TEST(SegmentHelpersTest, CapRimContactChordCases) {
  const float s = std::sqrt(0.5f);
  // A: radius 1, tilted 45 degrees, centre 0.2 above B's plane y = 0. Its
  // deepest rim point is (0, 0.2 - s, s) with its foot at (0, 0, s); B's
  // plane cuts A's rim in the chord from (-0.959, 0, 0.2) to (0.959, 0, 0.2).
  DiscFeature a = Cap({0, 0.2f, 0}, {0, s, s}, 1);
  const float3 deepest(0, 0.2f - s, s);
  ContactGeom records[2];
  {
    // B holds both chord ends but not the foot: no contact.
    ContactBuffer out(records);
    EXPECT_EQ(CapRimContact(a, Cap({0, 0, -3}, {0, 1, 0}, 3.35f), out), 0);
  }
  {
    // B holds only the chord end at +x: the contact is where the line from
    // the deepest rim point to that end enters B's cylinder.
    DiscFeature b = Cap({1.5f, 0, 0.2f}, {0, 1, 0}, 0.6f);
    ContactBuffer out(records);
    ASSERT_EQ(CapRimContact(a, b, out), 1);
    float3 p = records[0].position;
    EXPECT_NEAR(std::hypot(p.x - 1.5f, p.z - 0.2f), 0.6f, 1e-5f);
    EXPECT_NEAR(records[0].depth, -p.y, 1e-6f);
    EXPECT_GT(records[0].depth, 0);
    // On the segment from the deepest rim point to the chord end.
    float3 end(std::sqrt(1 - 0.08f), 0, 0.2f);
    EXPECT_LT(PointSegmentDistance(p, deepest, end), 1e-5);
  }
}

TEST(SegmentHelpersTest, RayDiscCylinderHelpers) {
  DiscFeature disc = Cap({0, 0, 0}, {0, 1, 0}, 1);
  disc.length = 2;
  EXPECT_TRUE(InsideDiscRadius(disc, {0.5f, -7, 0}));
  EXPECT_FALSE(InsideDiscRadius(disc, {1, 0, 0})) << "strictly within";
  EXPECT_FLOAT_EQ(RayDiscCylinderSide(disc, {-3, 0, 0}, {1, 0, 0}), 2.0f);
  EXPECT_FLOAT_EQ(RayDiscCylinderSide(disc, {0, 0, 0}, {1, 0, 0}), 1.0f) << "from inside: the second root";
  EXPECT_EQ(RayDiscCylinderSide(disc, {0, 0, 0}, {0, 1, 0}), -1.0f) << "along the axis";
  EXPECT_EQ(RayDiscCylinderSide(disc, {3, 0, 0}, {0, 0, 0}), -1.0f) << "zero direction";
  EXPECT_EQ(RayDiscCylinderSide(disc, {-3, 0, 5}, {1, 0, 0}), -1.0f) << "a miss";
  // Exit of a point inside: through the cap plane or through the side.
  EXPECT_FLOAT_EQ(RayDiscCylinderExit(disc, {0, -0.5f, 0}, {0.1f, 1, 0}), 0.5f);
  EXPECT_FLOAT_EQ(RayDiscCylinderExit(disc, {0, -0.5f, 0}, {1, 0.1f, 0}), 1.0f);
  EXPECT_EQ(RayDiscCylinderExit(disc, {0, 0.5f, 0}, {0.1f, 1, 0}), -1.0f) << "above, leaving upward";
}

}  // namespace
