// The cylinder pair tests against ODE's dCollide on seeded random cases
// (ODE's cylinder-cylinder goes through libccd). The contact sets differ by
// method (counts, rim points), so what is compared is whether the pair
// overlaps (away from touching: cases whose answer changes when the
// cylinder grows or shrinks by 1e-4 x size are left out), the deepest depth
// (within 2% + 1e-4 x size) and that contact's normal (within 2 degrees).
// Plane and sphere: ODE's answers are exact, and ours are held to them.
// Box and cylinder: ODE's methods are approximate (see those tests), so
// ours are held to an exact reference, and to ODE where ODE meets it.
#include <gtest/gtest.h>
#include <ode/ode.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "CapsuleTestKit.h"
#include "CollisionFixture.h"
#include "ExactPenetration.h"
#include "OracleCases.h"
#include "collision/shapes/CollisionBox.h"
#include "collision/shapes/CollisionCylinder.h"
#include "collision/narrowphase/CylinderCollision.h"
#include "collision/narrowphase/ShapePairTable.h"

namespace {

constexpr int kCylinderCases = 5000;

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

// Support extents in world terms for the exact reference.
struct WorldCylinder {
  Vec3d centre, axis;
  double radius, half;
};
// The rim's reach is the radius times the length of d's part across the
// axis (not sqrt(1 - k^2), which near the axis turns the axis's rounding
// from float into a visible reach).
double CylinderExtent(const void* shape, const Vec3d& d) {
  const auto& c = *static_cast<const WorldCylinder*>(shape);
  double k = c.axis.Dot(d);
  return c.centre.Dot(d) + c.half * std::fabs(k) + c.radius * (d - c.axis * k).Length();
}
struct WorldBox {
  Vec3d centre, axes[3];
  double half[3];
};
double BoxExtent(const void* shape, const Vec3d& d) {
  const auto& b = *static_cast<const WorldBox*>(shape);
  double extent = b.centre.Dot(d);
  for (int k = 0; k < 3; ++k) extent += b.half[k] * std::fabs(b.axes[k].Dot(d));
  return extent;
}
WorldCylinder World(const CylinderShape& mirrored) {
  Vec3d axis(mirrored.axis);
  return {-Vec3d(mirrored.centre), axis * (1.0 / axis.Length()), mirrored.radius, mirrored.halfLength};
}

class CylinderOdeOracleTest : public CollisionFixture, protected SeededCases {
 protected:
  using Reference = std::function<RefPenetration(const std::vector<Vec3d>& starts)>;

  static void SetUpTestSuite() { dInitODE2(0); }
  static void TearDownTestSuite() { dCloseODE(); }

  void SetUp() override {
    CollisionFixture::SetUp();
    RegisterCollisionBoxClass();
    RegisterCollisionCylinderClass();
  }

  // A random cylinder volume at centre and ODE's geom posed the same way;
  // returns the cylinder as the pair tests see it (mirrored).
  CylinderShape RandomCylinderVolume(CollisionCylinder* volume, dGeomID geom, float3 centre) {
    float r = LogUniform(0.1f, 5.0f), half = LogUniform(0.1f, 5.0f);
    volume->SetRadius(r);
    volume->SetLength(2.0f * half);
    volume->SetOrient(OrientZTo(UnitVector()));
    volume->SetPos(centre);
    float3 axis = volume->GetShapeAxis();
    dGeomCylinderSetParams(geom, r, 2.0 * half);
    dGeomSetPosition(geom, centre.x, centre.y, centre.z);
    dMatrix3 R;
    dRFromZAxis(R, axis.x, axis.y, axis.z);
    dGeomSetRotation(geom, R);
    return CylinderShape{-centre, axis, r, half};
  }

  // The pair test through CollideVolumes on the cylinder volume, its radius
  // and length taken from the shape (grown or shrunk by Compare).
  std::function<int(const CylinderShape&, ContactBuffer&)> ThroughVolumes(CollisionCylinder* cylinder,
                                                                          CollisionVolume* other) {
    return [cylinder, other](const CylinderShape& s, ContactBuffer& out) {
      cylinder->SetRadius(s.radius);
      cylinder->SetLength(2.0f * s.halfLength);
      return CollideVolumes(cylinder, other, 16, out);
    };
  }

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
               double size, int index, const Reference* reference = nullptr) {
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
    // The reference descends from the two answers too, so that it checks
    // them against the least overlap around them as well as elsewhere.
    RefPenetration found;
    const RefPenetration* exact = nullptr;
    if (reference) {
      Deepest ourDeepest = FromOurs(records, count), odeDeepest = FromOde(contacts, odeCount);
      std::vector<Vec3d> starts;
      if (count > 0) starts.push_back(-Vec3d(ourDeepest.normal[0], ourDeepest.normal[1], ourDeepest.normal[2]));
      if (odeCount > 0) starts.push_back(-Vec3d(odeDeepest.normal[0], odeDeepest.normal[1], odeDeepest.normal[2]));
      found = (*reference)(starts);
      exact = &found;
    }
    if (exact) {
      oursOverlapWrong += (count > 0) != (exact->depth > 0);
      odeOverlapWrong += (odeCount > 0) != (exact->depth > 0);
    }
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
    if (exact && exact->depth > 0) {
      // The reference's normal runs from the first shape towards the second;
      // both records here run the other way.
      Vec3d n = -exact->normal;
      double band = 0.02 * exact->depth + 1e-4 * size;
      bool unique = exact->runnerUp >= 1.05 * exact->depth;
      ++exactCompared;
      uniqueCount += unique;
      bool oursOff = std::fabs(a.depth - exact->depth) > band ||
                     (unique && AngleBetween(Vec3d(a.normal[0], a.normal[1], a.normal[2]), n) > kNormalLimit);
      bool odeOff = std::fabs(b.depth - exact->depth) > band ||
                    (unique && AngleBetween(Vec3d(b.normal[0], b.normal[1], b.normal[2]), n) > kNormalLimit);
      oursExactOff += oursOff;
      odeExactOff += odeOff;
      if (oursOff && oursExactOff <= 5)
        ADD_FAILURE() << name << " case " << index << ": deepest depth " << a.depth << ", exact " << exact->depth
                      << "; normal "
                      << AngleBetween(Vec3d(a.normal[0], a.normal[1], a.normal[2]), n) * 180.0 / 3.14159265358979
                      << " degrees off; ODE " << b.depth << " at "
                      << AngleBetween(Vec3d(b.normal[0], b.normal[1], b.normal[2]), n) * 180.0 / 3.14159265358979
                      << " (runner-up " << exact->runnerUp << ")";
      if (!odeOff) {
        ++odeReliable;
        // Each within the reference's bounds, so within twice them of each other.
        oursOffReliableOde += std::fabs(a.depth - b.depth) > 2.0 * band ||
                              (unique && Angle(a.normal, b.normal) > 2.0 * kNormalLimit);
      }
    }
    if (std::fabs(a.depth - b.depth) > 0.02 * b.depth + 1e-4 * size) {
      ++depthOff;
      return;
    }
    if (Angle(a.normal, b.normal) > 2.0 * 3.14159265358979 / 180.0) ++normalOff;
  }

  // Ours against the exact reference: overlap, deepest depth and normal;
  // ODE held to the reference on the cases where it agrees with it.
  void ExpectExact() {
    EXPECT_GT(exactCompared, kCylinderCases / 5);
    EXPECT_GT(uniqueCount, exactCompared / 2);
    EXPECT_EQ(oursOverlapWrong, 0);
    EXPECT_EQ(oursExactOff, 0);
    EXPECT_EQ(oursOffReliableOde, 0);
    EXPECT_GT(odeReliable, exactCompared / 3);
  }

  void Report(const char* name, int leastOverlapping = kCylinderCases / 4) {
    std::printf("%s: %d compared, %d overlapping, overlap disagrees in %d, deepest depth off in %d, normal off in %d; "
                "against the exact reference (%d, %d unique): ours off %d, ODE's off %d; overlap unlike it: ours %d, ODE's %d; "
                "where ODE is the reference (%d), ours off ODE's %d\n",
                name, compared, overlapping, disagree, depthOff, normalOff, exactCompared, uniqueCount, oursExactOff,
                odeExactOff, oursOverlapWrong, odeOverlapWrong, odeReliable, oursOffReliableOde);
    EXPECT_GT(compared, kCylinderCases * 9 / 10);
    EXPECT_GT(overlapping, leastOverlapping);
    EXPECT_EQ(failures, 0);
  }

  int compared = 0, overlapping = 0, failures = 0, depthOff = 0, normalOff = 0, disagree = 0;
  int exactCompared = 0, uniqueCount = 0, oursExactOff = 0, odeExactOff = 0, oursOverlapWrong = 0, odeOverlapWrong = 0;
  int odeReliable = 0, oursOffReliableOde = 0;
  static constexpr double kNormalLimit = 2.0 * 3.14159265358979 / 180.0;
  // Off for the pairs whose ODE method is known to drop deep contacts.
  bool strict = true;
  // Off for a case where the methods differ by design.
  bool compareDepth = true;
};

TEST_F(CylinderOdeOracleTest, CylinderPlane) {
  dGeomID cylinder = dCreateCylinder(nullptr, 1, 1);
  for (int i = 0; i < kCylinderCases && failures < 5; ++i) {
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
  for (int i = 0; i < kCylinderCases && failures < 5; ++i) {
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
  Report("cylinder-sphere", kCylinderCases / 6);
  EXPECT_GT(directCases, kCylinderCases / 20);
  EXPECT_LT(depthOff + normalOff, compared / 100);
}

// Cylinder-box and cylinder-cylinder through CollideVolumes, against an
// exact reference (ExactPenetration.h's least of the two support extents
// over all directions). ODE's cylinder-box tries a fixed set of axes and
// drops some deep overlaps; its cylinder-cylinder goes through libccd's
// penetration depth, which on two curved shapes settles short of the least
// overlap. So ours is held to the reference: overlap equal away from
// touching, deepest depth within 2% + 1e-4 x size, normal within 2 degrees
// where the axis is unique; beside ODE on the subset where ODE agrees with
// the reference (held there too), and libccd's MPR on overlap.
TEST_F(CylinderOdeOracleTest, CylinderBox) {
  auto* cylinderVolume = Keep(new CollisionCylinder);
  auto* boxVolume = Keep(new CollisionBox);
  dGeomID cylinder = dCreateCylinder(nullptr, 1, 1);
  dGeomID box = dCreateBox(nullptr, 1, 1, 1);
  strict = false;
  for (int i = 0; i < kCylinderCases && failures < 5; ++i) {
    CylinderShape shape = RandomCylinderVolume(cylinderVolume, cylinder, float3(0, 0, 0));
    float3 size(LogUniform(0.1f, 10.0f), LogUniform(0.1f, 10.0f), LogUniform(0.1f, 10.0f));
    float extent = shape.radius + shape.halfLength + 0.5f * size.Length();
    float3 centre(Uniform(-extent, extent), Uniform(-extent, extent), Uniform(-extent, extent));
    centre = centre * 0.6f;
    boxVolume->SetSize(size);
    boxVolume->SetOrient(RandomOrient());
    boxVolume->SetPos(centre);
    WorldBox wb{Vec3d(centre), {}, {0.5 * size.x, 0.5 * size.y, 0.5 * size.z}};
    for (int k = 0; k < 3; ++k) wb.axes[k] = Vec3d(boxVolume->GetWorldAxis(k));
    dMatrix3 R = {wb.axes[0].x, wb.axes[1].x, wb.axes[2].x, 0, wb.axes[0].y, wb.axes[1].y, wb.axes[2].y, 0,
                  wb.axes[0].z, wb.axes[1].z, wb.axes[2].z, 0};
    dGeomBoxSetLengths(box, size.x, size.y, size.z);
    dGeomSetPosition(box, centre.x, centre.y, centre.z);
    dGeomSetRotation(box, R);
    WorldCylinder wc = World(shape);
    Reference exact = [&](const std::vector<Vec3d>& starts) {
      return NumericPenetration(&CylinderExtent, &wc, &BoxExtent, &wb, kNormalLimit, starts);
    };
    Compare("cylinder-box", shape, ThroughVolumes(cylinderVolume, boxVolume), cylinder, box, extent, i, &exact);
    cylinderVolume->SetRadius(shape.radius);
    cylinderVolume->SetLength(2.0f * shape.halfLength);
  }
  dGeomDestroy(box);
  dGeomDestroy(cylinder);
  Report("cylinder-box");
  ExpectExact();
}

TEST_F(CylinderOdeOracleTest, CylinderCylinder) {
  auto* firstVolume = Keep(new CollisionCylinder);
  auto* secondVolume = Keep(new CollisionCylinder);
  dGeomID first = dCreateCylinder(nullptr, 1, 1);
  dGeomID second = dCreateCylinder(nullptr, 1, 1);
  strict = false;
  for (int i = 0; i < kCylinderCases && failures < 5; ++i) {
    CylinderShape a = RandomCylinderVolume(firstVolume, first, float3(0, 0, 0));
    float reach = a.radius + a.halfLength;
    float3 centre(Uniform(-reach, reach), Uniform(-reach, reach), Uniform(-reach, reach));
    CylinderShape b = RandomCylinderVolume(secondVolume, second, centre);
    double extent = reach + b.radius + b.halfLength;
    WorldCylinder wa = World(a), wb = World(b);
    Reference exact = [&](const std::vector<Vec3d>& starts) {
      return NumericPenetration(&CylinderExtent, &wa, &CylinderExtent, &wb, kNormalLimit, starts);
    };
        Compare("cylinder-cylinder", a, ThroughVolumes(firstVolume, secondVolume), first, second, extent, i, &exact);
  }
  dGeomDestroy(second);
  dGeomDestroy(first);
  Report("cylinder-cylinder");
  ExpectExact();
}

}  // namespace
