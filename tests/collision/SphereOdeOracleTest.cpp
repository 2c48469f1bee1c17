// The sphere-sphere and sphere-plane pair tests against ODE's dCollide on
// seeded random cases: our stored record, with position and normal negated
// back to world terms, must be ODE's contact (ODE's normal points from the
// second geom into the first, which is our normal from A to B negated).
#include <gtest/gtest.h>
#include <ode/ode.h>

#include <cmath>

#include "CollisionFixture.h"
#include "OracleCases.h"
#include "collision/shapes/CollisionPlane.h"
#include "collision/shapes/CollisionSphere.h"
#include "collision/narrowphase/ShapePairTable.h"
#include "core/math/Quaternion.h"

namespace {

constexpr int kSphereCases = 5000;
// Touching within this (relative to the size) may go either way.
constexpr double kSphereLengthTolerance = 1e-5;

struct OdeContact {
  int count = 0;
  double position[3] = {};
  double normal[3] = {};
  double depth = 0.0;
};

OdeContact CollideSphereOde(dGeomID a, dGeomID b) {
  dContactGeom contact{};
  OdeContact result;
  result.count = dCollide(a, b, 1, &contact, sizeof(dContactGeom));
  for (int i = 0; i < 3; ++i) {
    result.position[i] = contact.pos[i];
    result.normal[i] = contact.normal[i];
  }
  result.depth = contact.depth;
  return result;
}

class SphereOdeOracleTest : public CollisionFixture, protected SeededCases {
 protected:
  static void SetUpTestSuite() { dInitODE2(0); }
  static void TearDownTestSuite() { dCloseODE(); }

  void SetUp() override {
    CollisionFixture::SetUp();
    RegisterCollisionSphereClass();
    RegisterCollisionPlaneClass();
  }

  // Compares our one record with ODE's contact; false (with a failure) on a mismatch.
  static bool Matches(const ContactGeom& ours, const OdeContact& ode, double size, int index) {
    return ContactMatches(ours, ode.position, ode.normal, ode.depth, size, index);
  }
};

TEST_F(SphereOdeOracleTest, SphereSphereMatchesOde) {
  auto* a = Keep(new CollisionSphere);
  auto* b = Keep(new CollisionSphere);
  dGeomID geomA = dCreateSphere(nullptr, 1.0);
  dGeomID geomB = dCreateSphere(nullptr, 1.0);
  int failures = 0, compared = 0;
  for (int i = 0; i < kSphereCases && failures < 5; ++i) {
    float rA = LogUniform(0.1f, 10.0f), rB = LogUniform(0.1f, 10.0f);
    float size = rA + rB;
    float3 cA(Uniform(-size, size), Uniform(-size, size), Uniform(-size, size));
    float3 cB = cA + UnitVector() * (size * Uniform(0.0f, 1.1f));
    a->SetRadius(rA);
    b->SetRadius(rB);
    a->SetPos(cA);
    b->SetPos(cB);
    dGeomSphereSetRadius(geomA, rA);
    dGeomSphereSetRadius(geomB, rB);
    dGeomSetPosition(geomA, cA.x, cA.y, cA.z);
    dGeomSetPosition(geomB, cB.x, cB.y, cB.z);
    ContactGeom record;
    ContactBuffer out(&record, 1);
    int count = CollideVolumes(a, b, 100, out);
    OdeContact ode = CollideSphereOde(geomA, geomB);
    // Within rounding of touching, either answer is right.
    double gap = double((cB - cA).Length()) - double(rA) - double(rB);
    if (std::fabs(gap) <= kSphereLengthTolerance * size) continue;
    ++compared;
    if (count != ode.count) {
      ADD_FAILURE() << "case " << i << ": " << count << " contacts, ODE " << ode.count;
      ++failures;
    } else if (count == 1 && !Matches(record, ode, size, i)) {
      ++failures;
    }
  }
  dGeomDestroy(geomA);
  dGeomDestroy(geomB);
  EXPECT_GT(compared, kSphereCases * 9 / 10);
}

TEST_F(SphereOdeOracleTest, SpherePlaneMatchesOde) {
  auto* sphere = Keep(new CollisionSphere);
  auto* plane = Keep(new CollisionPlane);
  dGeomID geomSphere = dCreateSphere(nullptr, 1.0);
  int failures = 0, compared = 0;
  for (int i = 0; i < kSphereCases && failures < 5; ++i) {
    float r = LogUniform(0.1f, 10.0f);
    float3 axis = UnitVector();
    float half = Uniform(0.0f, 3.1415926f);
    plane->SetOrient(quaternion(axis.x * std::sin(half), axis.y * std::sin(half), axis.z * std::sin(half),
                                std::cos(half)));
    float3 origin(Uniform(-r, r), Uniform(-r, r), Uniform(-r, r));
    plane->SetPos(origin);
    float3 n = plane->GetNormal();
    float3 tangent = UnitVector().Cross(n);
    float3 centre = origin + tangent * Uniform(-r, r) + n * (r * Uniform(-1.0f, 1.2f));
    sphere->SetRadius(r);
    sphere->SetPos(centre);
    // ODE gets the same plane: the unit normal and its offset in double.
    double d = double(n.x) * origin.x + double(n.y) * origin.y + double(n.z) * origin.z;
    dGeomID geomPlane = dCreatePlane(nullptr, n.x, n.y, n.z, d);
    dGeomSphereSetRadius(geomSphere, r);
    dGeomSetPosition(geomSphere, centre.x, centre.y, centre.z);
    ContactGeom record;
    ContactBuffer out(&record, 1);
    int count = CollideVolumes(sphere, plane, 100, out);
    OdeContact ode = CollideSphereOde(geomSphere, geomPlane);
    dGeomDestroy(geomPlane);
    double height = double(n.x) * centre.x + double(n.y) * centre.y + double(n.z) * centre.z - d;
    if (std::fabs(height - r) <= kSphereLengthTolerance * r) continue;
    ++compared;
    if (count != ode.count) {
      ADD_FAILURE() << "case " << i << ": " << count << " contacts, ODE " << ode.count;
      ++failures;
    } else if (count == 1 && !Matches(record, ode, r, i)) {
      ++failures;
    }
  }
  dGeomDestroy(geomSphere);
  EXPECT_GT(compared, kSphereCases * 9 / 10);
}

}  // namespace
