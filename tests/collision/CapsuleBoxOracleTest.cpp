// Capsule-box through the generic convex path, on seeded random pairs,
// against ODE's capsule-box (dCollide) and libccd's MPR, with an exact
// reference computed here in double: a capsule is its segment grown by the
// radius, so where the segment stays outside the box the depth is the radius
// minus their distance (along the line of the closest points), and where it
// enters the box the depth is the radius plus the segment's own penetration,
// the least overlap over the separating axes of a segment and a box (the
// three box axes and the segment's direction crossed with each of them).
//
// Compared away from touching (the answer of MPR unchanged when both shapes
// grow or shrink by 1e-4 x size): whether the pair overlaps, against MPR and
// ODE; the deepest depth within 2% + 1e-4 x size of the reference; and that
// contact's normal within 2 degrees where the least-penetration axis is
// unique (the runner-up axis at least 5% deeper). ODE's capsule-box is exact
// only while the segment stays outside the box (its closest points); there
// our deepest contact must also be ODE's, and ODE must be the reference. A
// segment inside the box ODE answers approximately, and MPR's depth is
// measured along its portal's direction, not the least one: both counted.
#include <gtest/gtest.h>
#include <ccd/ccd.h>
#include <ode/ode.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "CollisionFixture.h"
#include "ConvexPairs.h"
#include "OracleCases.h"
#include "collision/CollisionBox.h"
#include "collision/CollisionCapsule.h"
#include "collision/ShapePairTable.h"

namespace {

constexpr int kCases = 5000;
constexpr double kPi = 3.14159265358979;

struct Vec {
  double x = 0, y = 0, z = 0;
  Vec() = default;
  Vec(double a, double b, double c) : x(a), y(b), z(c) {}
  explicit Vec(const float3& v) : x(v.x), y(v.y), z(v.z) {}
  Vec operator+(const Vec& o) const { return {x + o.x, y + o.y, z + o.z}; }
  Vec operator-(const Vec& o) const { return {x - o.x, y - o.y, z - o.z}; }
  Vec operator*(double s) const { return {x * s, y * s, z * s}; }
  double Dot(const Vec& o) const { return x * o.x + y * o.y + z * o.z; }
  Vec Cross(const Vec& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
  double Length() const { return std::sqrt(Dot(*this)); }
};

// A box in double: centre, unit axes, half sizes.
struct RefBox {
  Vec centre;
  Vec axes[3];
  double half[3];

  // The point of the box nearest to p.
  Vec Nearest(const Vec& p) const {
    Vec local = p - centre, q = centre;
    for (int k = 0; k < 3; ++k) q = q + axes[k] * std::clamp(local.Dot(axes[k]), -half[k], half[k]);
    return q;
  }
  // Whether the segment a-b meets the box (slab clipping in box axes).
  bool Meets(const Vec& a, const Vec& b) const {
    double low = 0.0, high = 1.0;
    for (int k = 0; k < 3; ++k) {
      double p = (a - centre).Dot(axes[k]), d = (b - a).Dot(axes[k]);
      if (d == 0.0) {
        if (std::fabs(p) > half[k]) return false;
        continue;
      }
      double t1 = (-half[k] - p) / d, t2 = (half[k] - p) / d;
      low = std::max(low, std::min(t1, t2));
      high = std::min(high, std::max(t1, t2));
      if (low > high) return false;
    }
    return true;
  }
};

// The exact answer for a capsule (segment a-b, radius r) against the box:
// the least depth, its normal (from the box towards the capsule), and the
// depth along the best axis of another direction (the runner-up; infinite
// when there is none).
struct Reference {
  double depth = 0.0, runnerUp = INFINITY;
  Vec normal;
};

Reference Exact(const Vec& a, const Vec& b, double r, const RefBox& box) {
  Reference ref;
  if (!box.Meets(a, b)) {
    // The distance to the box is convex along the segment: a ternary search
    // finds the nearest point of it.
    auto gap = [&](double t) {
      Vec p = a + (b - a) * t;
      return (p - box.Nearest(p)).Length();
    };
    double low = 0.0, high = 1.0;
    for (int i = 0; i < 200; ++i) {
      double m1 = low + (high - low) / 3, m2 = high - (high - low) / 3;
      if (gap(m1) < gap(m2))
        high = m2;
      else
        low = m1;
    }
    Vec p = a + (b - a) * (0.5 * (low + high));
    Vec away = p - box.Nearest(p);
    double distance = away.Length();
    ref.depth = r - distance;
    ref.normal = away * (1.0 / distance);
    return ref;
  }
  // The segment enters the box: the least overlap over the separating axes.
  Vec d = b - a;
  Vec candidates[6];
  int count = 0;
  for (int k = 0; k < 3; ++k) candidates[count++] = box.axes[k];
  for (int k = 0; k < 3; ++k) {
    Vec c = d.Cross(box.axes[k]);
    double length = c.Length();
    if (length > 1e-9 * d.Length()) candidates[count++] = c * (1.0 / length);
  }
  double best = INFINITY;
  for (int i = 0; i < count; ++i) {
    const Vec& axis = candidates[i];
    double extent = 0.0;
    for (int k = 0; k < 3; ++k) extent += std::fabs(axis.Dot(box.axes[k])) * box.half[k];
    double s1 = (a - box.centre).Dot(axis), s2 = (b - box.centre).Dot(axis);
    // Pushing the segment out along +axis or along -axis.
    double up = extent - std::min(s1, s2), down = std::max(s1, s2) + extent;
    double overlap = std::min(up, down);
    Vec normal = up <= down ? axis : axis * -1.0;
    if (overlap < best) {
      ref.runnerUp = best;
      best = overlap;
      ref.normal = normal;
    } else {
      ref.runnerUp = std::min(ref.runnerUp, overlap);
    }
  }
  ref.depth = best + r;
  ref.runnerUp += r;
  return ref;
}

double Angle(const Vec& a, const Vec& b) { return std::atan2(a.Cross(b).Length(), a.Dot(b)); }

class CapsuleBoxOracleTest : public CollisionFixture, protected SeededCases {
 protected:
  static void SetUpTestSuite() { dInitODE2(0); }
  static void TearDownTestSuite() { dCloseODE(); }

  void SetUp() override {
    CollisionFixture::SetUp();
    RegisterCollisionBoxClass();
    RegisterCollisionCapsuleClass();
  }
};

TEST_F(CapsuleBoxOracleTest, GenericPathMatchesTheExactDepthBesideOdeAndMpr) {
  ccd_t ccd;
  InitOracleCcd(ccd);
  ccd.mpr_tolerance = 1e-9;
  auto* capsule = Keep(new CollisionCapsule);
  auto* box = Keep(new CollisionBox);
  dGeomID odeCapsule = dCreateCapsule(nullptr, 1.0, 1.0);
  dGeomID odeBox = dCreateBox(nullptr, 1.0, 1.0, 1.0);
  int compared = 0, overlapping = 0, oursWrong = 0, odeWrong = 0, unique = 0;
  int depthOff = 0, normalOff = 0, mprDepthOff = 0;
  int besideOde = 0, oursOffOde = 0, odeShallowOff = 0, odeDeepOff = 0;
  for (int i = 0; i < kCases; ++i) {
    float r = LogUniform(0.1f, 5.0f), length = LogUniform(0.05f, 10.0f);
    float3 half(LogUniform(0.1f, 5.0f), LogUniform(0.1f, 5.0f), LogUniform(0.1f, 5.0f));
    capsule->SetRadius(r);
    capsule->SetLength(length);
    capsule->SetOrient(RandomOrient());
    box->SetSize(half * 2.0f);
    box->SetOrient(RandomOrient());
    float reach = capsule->GetBoundRadius() + half.Length();
    box->SetPos(UnitVector() * (reach * Uniform(0.0f, 0.9f)));
    double size = std::max(double(capsule->GetBoundRadius()), double(half.Length()));

    // The same pair as the reference, ODE and libccd see it.
    float3 axis = capsule->GetShapeAxis(), c = capsule->GetWorldPos();
    Vec a(c - axis * (0.5f * length)), b(c + axis * (0.5f * length));
    RefBox ref;
    ref.centre = Vec(box->GetWorldPos());
    OracleShape shapes[2];
    shapes[1].kind = BOX;
    for (int k = 0; k < 3; ++k) {
      float3 u = box->GetWorldAxis(k);
      ref.axes[k] = Vec(u);
      ref.half[k] = k == 0 ? half.x : k == 1 ? half.y : half.z;
      shapes[1].extents[k] = ref.half[k];
      shapes[1].axes[k][0] = u.x, shapes[1].axes[k][1] = u.y, shapes[1].axes[k][2] = u.z;
      shapes[1].centre[k] = k == 0 ? ref.centre.x : k == 1 ? ref.centre.y : ref.centre.z;
    }
    shapes[0].kind = HULL;
    for (int k = 0; k < 3; ++k) shapes[0].axes[k][k] = 1.0;
    shapes[0].centre[0] = c.x, shapes[0].centre[1] = c.y, shapes[0].centre[2] = c.z;
    shapes[0].points = {-axis * (0.5f * length), axis * (0.5f * length)};
    auto grownBy = [&](double grow) {
      shapes[0].grow = r + grow;
      shapes[1].grow = grow;
      return ccdMPRIntersect(&shapes[0], &shapes[1], &ccd) != 0;
    };
    double margin = 1e-4 * size;
    bool clearlyApart = !grownBy(margin);
    bool clearlyOverlapping = grownBy(-margin);
    if (!clearlyApart && !clearlyOverlapping) continue;
    shapes[0].grow = r;
    shapes[1].grow = 0.0;

    ContactGeom records[16];
    ContactBuffer out(records);
    int count = CollideVolumes(capsule, box, 100, out);
    dGeomCapsuleSetParams(odeCapsule, r, length);
    dGeomSetPosition(odeCapsule, c.x, c.y, c.z);
    dMatrix3 rotation;
    dRFromZAxis(rotation, axis.x, axis.y, axis.z);
    dGeomSetRotation(odeCapsule, rotation);
    dGeomBoxSetLengths(odeBox, 2.0 * half.x, 2.0 * half.y, 2.0 * half.z);
    dGeomSetPosition(odeBox, ref.centre.x, ref.centre.y, ref.centre.z);
    dMatrix3 boxRotation = {ref.axes[0].x, ref.axes[1].x, ref.axes[2].x, 0, ref.axes[0].y, ref.axes[1].y,
                            ref.axes[2].y, 0, ref.axes[0].z, ref.axes[1].z, ref.axes[2].z, 0};
    dGeomSetRotation(odeBox, boxRotation);
    dContactGeom contacts[16];
    int odeCount = dCollide(odeCapsule, odeBox, 16, contacts, sizeof(dContactGeom));

    ++compared;
    if ((count > 0) == clearlyApart) {
      if (oursWrong < 5) ADD_FAILURE() << "case " << i << ": " << count << " contacts, libccd overlapping " << !clearlyApart;
      ++oursWrong;
    }
    odeWrong += (odeCount > 0) == clearlyApart;
    if (clearlyApart || count == 0) continue;
    ++overlapping;

    Reference exact = Exact(a, b, r, ref);
    double band = 0.02 * exact.depth + 1e-4 * size;
    // Our deepest record, with its normal negated back to world terms (from
    // the box towards the capsule, as ODE's).
    int deepest = 0;
    for (int k = 1; k < count; ++k)
      if (records[k].depth > records[deepest].depth) deepest = k;
    Vec ours = Vec(records[deepest].normal) * -1.0;
    bool off = std::fabs(records[deepest].depth - exact.depth) > band;
    depthOff += off;
    if (off && depthOff <= 5)
      ADD_FAILURE() << "case " << i << ": deepest depth " << records[deepest].depth << ", exact " << exact.depth;
    // Where the segment stays outside the box, ODE's capsule-box is exact
    // (the closest points of segment and box); where it enters, ODE's
    // answer is an approximation, counted only.
    bool shallow = !ref.Meets(a, b);
    if (odeCount > 0) {
      int odeDeepest = 0;
      for (int k = 1; k < odeCount; ++k)
        if (contacts[k].depth > contacts[odeDeepest].depth) odeDeepest = k;
      const dReal* n = contacts[odeDeepest].normal;
      Vec odeNormal(n[0], n[1], n[2]);
      bool odeOff = std::fabs(contacts[odeDeepest].depth - exact.depth) > band ||
                    (exact.runnerUp >= 1.05 * exact.depth && Angle(odeNormal, exact.normal) > 2.0 * kPi / 180.0);
      if (shallow) {
        ++besideOde;
        oursOffOde += std::fabs(records[deepest].depth - contacts[odeDeepest].depth) > band ||
                      Angle(ours, odeNormal) > 2.0 * kPi / 180.0;
        odeShallowOff += odeOff;
      } else {
        odeDeepOff += odeOff;
      }
    }
    ccd_real_t mprDepth = 0;
    ccd_vec3_t direction, position;
    if (ccdMPRPenetration(&shapes[0], &shapes[1], &ccd, &mprDepth, &direction, &position) == 0)
      mprDepthOff += std::fabs(mprDepth - exact.depth) > band;
    if (exact.runnerUp < 1.05 * exact.depth) continue;
    ++unique;
    bool turned = Angle(ours, exact.normal) > 2.0 * kPi / 180.0;
    normalOff += turned;
    if (turned && normalOff <= 5)
      ADD_FAILURE() << "case " << i << ": deepest normal " << Angle(ours, exact.normal) * 180.0 / kPi
                    << " degrees off the exact one";
  }
  dGeomDestroy(odeCapsule);
  dGeomDestroy(odeBox);
  std::printf("capsule-box: %d compared, %d overlapping, overlap unlike libccd: ours %d, ODE's %d; deepest depth off "
              "the exact one: ours %d, MPR's %d; of %d with a unique axis, our normal off %d; of %d with the segment "
              "outside the box, ours off ODE's %d, ODE's off the exact one %d; segment inside: ODE's off %d\n",
              compared, overlapping, oursWrong, odeWrong, depthOff, mprDepthOff, unique, normalOff, besideOde,
              oursOffOde, odeShallowOff, odeDeepOff);
  EXPECT_GT(compared, kCases * 9 / 10);
  EXPECT_GT(overlapping, kCases / 4);
  EXPECT_EQ(oursWrong, 0);
  EXPECT_EQ(depthOff, 0);
  EXPECT_EQ(normalOff, 0);
  EXPECT_EQ(odeWrong, 0);
  EXPECT_GT(besideOde, kCases / 10);
  EXPECT_EQ(oursOffOde, 0);
  EXPECT_EQ(odeShallowOff, 0) << "the reference and ODE agree where ODE is exact";
}

}  // namespace
