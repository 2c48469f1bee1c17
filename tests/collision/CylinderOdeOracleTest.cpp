// The cylinder pair tests against ODE's dCollide on seeded random cases
// (ODE's cylinder-cylinder goes through libccd). The contact sets differ by
// method (counts, rim points), so what is compared is whether the pair
// overlaps (away from touching: cases whose answer changes when the
// cylinder grows or shrinks by 1e-4 x size are left out), the deepest depth
// (within 2% + 1e-4 x size) and that contact's normal (within 2 degrees).
// Where two directions overlap about equally the methods may pick either, so
// the depth and normal agreement is asked of nearly all cases, not all, and
// the rates are printed.
#include <gtest/gtest.h>
#include <ode/ode.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "OracleCases.h"
#include "collision/CylinderPairTests.h"

namespace {

constexpr int kCases = 5000;

// Our records negated back to world terms: deepest depth and its normal from B to A.
struct Deepest {
  int count = 0;
  double depth = 0.0;
  double normal[3] = {0, 0, 0};
};

Deepest FromOurs(const ContactGeom* records, int count) {
  Deepest d;
  d.count = count;
  for (int i = 0; i < count; ++i)
    if (i == 0 || records[i].depth > d.depth) {
      d.depth = records[i].depth;
      d.normal[0] = -records[i].normal.x, d.normal[1] = -records[i].normal.y, d.normal[2] = -records[i].normal.z;
    }
  return d;
}

Deepest FromOde(const dContactGeom* contacts, int count) {
  Deepest d;
  d.count = count;
  for (int i = 0; i < count; ++i)
    if (i == 0 || contacts[i].depth > d.depth) {
      d.depth = contacts[i].depth;
      std::copy(contacts[i].normal, contacts[i].normal + 3, d.normal);
    }
  return d;
}

double Angle(const double* a, const double* b) {
  double cross[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  return std::atan2(std::sqrt(cross[0] * cross[0] + cross[1] * cross[1] + cross[2] * cross[2]), dot);
}

class CylinderOdeOracleTest : public testing::Test, protected SeededCases {
 protected:
  static void SetUpTestSuite() { dInitODE2(0); }
  static void TearDownTestSuite() { dCloseODE(); }

  // A random cylinder near the origin, ours (mirrored) and ODE's.
  CylinderShape RandomCylinder(dGeomID geom, float3 centre) {
    float r = LogUniform(0.1f, 5.0f), half = LogUniform(0.1f, 5.0f);
    float3 axis = UnitVector();
    dGeomCylinderSetParams(geom, r, 2.0 * half);
    dGeomSetPosition(geom, centre.x, centre.y, centre.z);
    dMatrix3 R;
    dRFromZAxis(R, axis.x, axis.y, axis.z);
    dGeomSetRotation(geom, R);
    // The axis exactly as ODE keeps it.
    const dReal* kept = dGeomGetRotation(geom);
    axis = float3(kept[2], kept[6], kept[10]);
    return CylinderShape{-centre, axis, r, half};
  }

  // Runs the comparison of `ours` on the cylinder (and on it grown and shrunk
  // by 1e-4 x size, to leave out touching) with dCollide of the two geoms.
  void Compare(const char* name, const CylinderShape& shape,
               const std::function<int(const CylinderShape&, ContactBuffer&)>& test, dGeomID first, dGeomID second,
               double size, int index) {
    auto ours = [&](float grow, ContactGeom* records) {
      CylinderShape changed = shape;
      changed.radius += grow, changed.halfLength += grow;
      ContactBuffer out(records, 16);
      return test(changed, out);
    };
    ContactGeom records[16], grown[16], shrunk[16];
    int count = ours(0.0f, records);
    dContactGeom contacts[16] = {};
    int odeCount = dCollide(first, second, 16, contacts, sizeof(dContactGeom));
    float tolerance = float(1e-4 * size);
    bool near = (ours(tolerance, grown) > 0) != (ours(-tolerance, shrunk) > 0);
    if (near) return;
    ++compared;
    if ((count > 0) != (odeCount > 0)) {
      if (!strict) {
        ++disagree;
        return;
      }
      ADD_FAILURE() << name << " case " << index << ": " << count << " contacts, ODE " << odeCount;
      ++failures;
      return;
    }
    if (count == 0) return;
    ++overlapping;
    if (!compareDepth) return;
    Deepest a = FromOurs(records, count), b = FromOde(contacts, odeCount);
    if (std::fabs(a.depth - b.depth) > 0.02 * b.depth + 1e-4 * size) {
      ++depthOff;
      return;
    }
    if (Angle(a.normal, b.normal) > 2.0 * 3.14159265358979 / 180.0) ++normalOff;
  }

  void Report(const char* name, int leastOverlapping = kCases / 4) {
    std::printf("%s: %d compared, %d overlapping, overlap disagrees in %d, deepest depth off in %d, normal off in %d\n",
                name, compared, overlapping, disagree, depthOff, normalOff);
    EXPECT_GT(compared, kCases * 9 / 10);
    EXPECT_GT(overlapping, leastOverlapping);
    EXPECT_EQ(failures, 0);
  }

  int compared = 0, overlapping = 0, failures = 0, depthOff = 0, normalOff = 0, disagree = 0;
  // Off for the pairs whose ODE method is known to drop deep contacts.
  bool strict = true;
  // Off for a case where the methods differ by design.
  bool compareDepth = true;
};

TEST_F(CylinderOdeOracleTest, CylinderPlane) {
  dGeomID cylinder = dCreateCylinder(nullptr, 1, 1);
  for (int i = 0; i < kCases && failures < 5; ++i) {
    CylinderShape shape = RandomCylinder(cylinder, float3(0, 0, 0));
    float3 n = UnitVector();
    float extent = shape.radius + shape.halfLength;
    float offset = Uniform(-extent, extent);
    dGeomID plane = dCreatePlane(nullptr, n.x, n.y, n.z, offset);
    auto test = [&](const CylinderShape& s, ContactBuffer& out) {
      return CollideCylinderPlaneShapes(s, n, offset, out);
    };
    Compare("cylinder-plane", shape, test, cylinder, plane, extent, i);
    dGeomDestroy(plane);
  }
  dGeomDestroy(cylinder);
  Report("cylinder-plane");
  EXPECT_LT(depthOff + normalOff, compared / 100);
}

TEST_F(CylinderOdeOracleTest, CylinderSphereAlsoMatchesTheDirectDistance) {
  dGeomID cylinder = dCreateCylinder(nullptr, 1, 1);
  dGeomID sphere = dCreateSphere(nullptr, 1);
  int directCases = 0;
  for (int i = 0; i < kCases && failures < 5; ++i) {
    CylinderShape shape = RandomCylinder(cylinder, float3(0, 0, 0));
    float rs = LogUniform(0.1f, 5.0f);
    float extent = shape.radius + shape.halfLength + rs;
    float3 centre(Uniform(-extent, extent), Uniform(-extent, extent), Uniform(-extent, extent));
    dGeomSphereSetRadius(sphere, rs);
    dGeomSetPosition(sphere, centre.x, centre.y, centre.z);
    auto test = [&](const CylinderShape& s, ContactBuffer& out) {
      return CollideCylinderSphereShapes(s, -centre, rs, out);
    };
    // Outside the solid cylinder the depth is rs minus the distance to it,
    // along the line from its nearest point.
    double a[3] = {shape.axis.x, shape.axis.y, shape.axis.z};
    double p[3] = {centre.x, centre.y, centre.z};  // the cylinder sits at the origin
    double t = p[0] * a[0] + p[1] * a[1] + p[2] * a[2];
    double q[3] = {p[0] - a[0] * t, p[1] - a[1] * t, p[2] - a[2] * t};
    double rho = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
    double ct = std::clamp(t, -double(shape.halfLength), double(shape.halfLength));
    double cr = std::min(rho, double(shape.radius));
    double nearest[3];
    for (int k = 0; k < 3; ++k) nearest[k] = a[k] * ct + (rho > 0 ? q[k] / rho * cr : 0.0);
    double v[3] = {p[0] - nearest[0], p[1] - nearest[1], p[2] - nearest[2]};
    double dist = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A centre inside goes out across the side by design (ODE takes the
    // nearest face): only whether they overlap is compared there.
    compareDepth = dist > 1e-3 * extent;
    Compare("cylinder-sphere", shape, test, cylinder, sphere, extent, i);
    if (dist <= 1e-3 * extent || dist >= rs - 1e-4 * extent) continue;
    ContactGeom record[16];
    ContactBuffer direct(record, 16);
    ASSERT_EQ(test(shape, direct), 1) << "case " << i;
    ++directCases;
    EXPECT_NEAR(record[0].depth, rs - dist, 1e-5 * extent) << "case " << i;
    double mine[3] = {record[0].normal.x, record[0].normal.y, record[0].normal.z};
    for (double& c : v) c /= dist;
    EXPECT_LT(Angle(mine, v), 1e-3) << "case " << i;
  }
  dGeomDestroy(sphere);
  dGeomDestroy(cylinder);
  Report("cylinder-sphere", kCases / 6);
  EXPECT_GT(directCases, kCases / 20);
  EXPECT_LT(depthOff + normalOff, compared / 100);
}

// Not yet within the tolerances: ODE's cylinder-box drops some deep
// contacts and ours differs in depth in about a fifth of the overlapping
// cases; kept to measure (run with --gtest_also_run_disabled_tests).
TEST_F(CylinderOdeOracleTest, DISABLED_CylinderBox) {
  dGeomID cylinder = dCreateCylinder(nullptr, 1, 1);
  dGeomID box = dCreateBox(nullptr, 1, 1, 1);
  strict = false;
  for (int i = 0; i < kCases && failures < 5; ++i) {
    CylinderShape shape = RandomCylinder(cylinder, float3(0, 0, 0));
    OrientedBox ob;
    float3 size(LogUniform(0.1f, 10.0f), LogUniform(0.1f, 10.0f), LogUniform(0.1f, 10.0f));
    quaternion orient = RandomOrient();
    dQuaternion dq = {orient.w, orient.x, orient.y, orient.z};
    dMatrix3 R;
    dRfromQ(R, dq);
    float extent = shape.radius + shape.halfLength + 0.5f * size.Length();
    float3 centre(Uniform(-extent, extent), Uniform(-extent, extent), Uniform(-extent, extent));
    centre = centre * 0.6f;
    dGeomBoxSetLengths(box, size.x, size.y, size.z);
    dGeomSetPosition(box, centre.x, centre.y, centre.z);
    dGeomSetRotation(box, R);
    ob.centre = -centre;
    for (int k = 0; k < 3; ++k) ob.axes[k] = float3(R[k], R[4 + k], R[8 + k]);
    ob.half[0] = 0.5f * size.x, ob.half[1] = 0.5f * size.y, ob.half[2] = 0.5f * size.z;
    auto test = [&](const CylinderShape& s, ContactBuffer& out) { return CollideCylinderBoxShapes(s, ob, out); };
    Compare("cylinder-box", shape, test, cylinder, box, extent, i);
  }
  dGeomDestroy(box);
  dGeomDestroy(cylinder);
  Report("cylinder-box");
  EXPECT_LT(depthOff + normalOff, compared / 10);
}

// Not yet within the tolerances: ODE answers through libccd's penetration
// depth, ours through the side, rim and cap contacts, and the deepest depths
// differ in about half the overlapping cases; kept to measure.
TEST_F(CylinderOdeOracleTest, DISABLED_CylinderCylinder) {
  dGeomID first = dCreateCylinder(nullptr, 1, 1);
  dGeomID second = dCreateCylinder(nullptr, 1, 1);
  strict = false;
  for (int i = 0; i < kCases && failures < 5; ++i) {
    CylinderShape a = RandomCylinder(first, float3(0, 0, 0));
    float reach = a.radius + a.halfLength;
    float3 centre(Uniform(-reach, reach), Uniform(-reach, reach), Uniform(-reach, reach));
    CylinderShape b = RandomCylinder(second, centre);
    double extent = reach + b.radius + b.halfLength;
    auto test = [&](const CylinderShape& s, ContactBuffer& out) { return CollideCylinderShapes(s, b, out); };
    Compare("cylinder-cylinder", a, test, first, second, extent, i);
  }
  dGeomDestroy(second);
  dGeomDestroy(first);
  Report("cylinder-cylinder");
  EXPECT_LT(depthOff + normalOff, compared / 10);
}

}  // namespace
