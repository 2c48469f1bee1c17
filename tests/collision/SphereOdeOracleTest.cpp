// The sphere-sphere and sphere-plane pair tests against ODE's dCollide on
// seeded random cases: our stored record, with position and normal negated
// back to world terms, must be ODE's contact (ODE's normal points from the
// second geom into the first, which is our normal from A to B negated).
#include <gtest/gtest.h>
#include <ode/ode.h>

#include <cmath>
#include <random>

#include "CollisionFixture.h"
#include "collision/CollisionPlane.h"
#include "collision/CollisionSphere.h"
#include "collision/ShapePairTable.h"
#include "core/math/Quaternion.h"

namespace {

constexpr int kCases = 5000;
// Tolerances relative to the size of a case.
constexpr double kLengthTolerance = 1e-5;
constexpr double kAngleTolerance = 1e-4;

struct OdeContact {
  int count = 0;
  double position[3] = {};
  double normal[3] = {};
  double depth = 0.0;
};

OdeContact CollideOde(dGeomID a, dGeomID b) {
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

class SphereOdeOracleTest : public CollisionFixture {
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
    double position[3] = {-ours.position.x, -ours.position.y, -ours.position.z};
    double normal[3] = {-ours.normal.x, -ours.normal.y, -ours.normal.z};
    double worst = 0.0;
    for (int i = 0; i < 3; ++i) worst = std::fmax(worst, std::fabs(position[i] - ode.position[i]));
    // The angle from the cross and dot products (acos near 1 would measure
    // the float normal's length instead).
    const double* m = ode.normal;
    double cross[3] = {normal[1] * m[2] - normal[2] * m[1], normal[2] * m[0] - normal[0] * m[2],
                       normal[0] * m[1] - normal[1] * m[0]};
    double dot = normal[0] * m[0] + normal[1] * m[1] + normal[2] * m[2];
    double angle = std::atan2(std::sqrt(cross[0] * cross[0] + cross[1] * cross[1] + cross[2] * cross[2]), dot);
    bool ok = worst <= kLengthTolerance * size && std::fabs(ours.depth - ode.depth) <= kLengthTolerance * size &&
              angle <= kAngleTolerance;
    if (!ok)
      ADD_FAILURE() << "case " << index << ": position off by " << worst << ", depth " << ours.depth << " vs "
                    << ode.depth << ", normal off by " << angle << " rad (size " << size << ")";
    return ok;
  }

  std::mt19937 random{20261213};
  float Uniform(float low, float high) { return std::uniform_real_distribution<float>(low, high)(random); }
  float LogUniform(float low, float high) { return std::exp(Uniform(std::log(low), std::log(high))); }
  float3 UnitVector() {
    for (;;) {
      float3 v(Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1));
      float length = v.Length();
      if (length > 0.1f && length <= 1.0f) return v / length;
    }
  }
};

TEST_F(SphereOdeOracleTest, SphereSphereMatchesOde) {
  auto* a = Keep(new CollisionSphere);
  auto* b = Keep(new CollisionSphere);
  dGeomID geomA = dCreateSphere(nullptr, 1.0);
  dGeomID geomB = dCreateSphere(nullptr, 1.0);
  int failures = 0, compared = 0;
  for (int i = 0; i < kCases && failures < 5; ++i) {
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
    OdeContact ode = CollideOde(geomA, geomB);
    // Within rounding of touching, either answer is right.
    double gap = double((cB - cA).Length()) - double(rA) - double(rB);
    if (std::fabs(gap) <= kLengthTolerance * size) continue;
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
  EXPECT_GT(compared, kCases * 9 / 10);
}

TEST_F(SphereOdeOracleTest, SpherePlaneMatchesOde) {
  auto* sphere = Keep(new CollisionSphere);
  auto* plane = Keep(new CollisionPlane);
  dGeomID geomSphere = dCreateSphere(nullptr, 1.0);
  int failures = 0, compared = 0;
  for (int i = 0; i < kCases && failures < 5; ++i) {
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
    OdeContact ode = CollideOde(geomSphere, geomPlane);
    dGeomDestroy(geomPlane);
    double height = double(n.x) * centre.x + double(n.y) * centre.y + double(n.z) * centre.z - d;
    if (std::fabs(height - r) <= kLengthTolerance * r) continue;
    ++compared;
    if (count != ode.count) {
      ADD_FAILURE() << "case " << i << ": " << count << " contacts, ODE " << ode.count;
      ++failures;
    } else if (count == 1 && !Matches(record, ode, r, i)) {
      ++failures;
    }
  }
  dGeomDestroy(geomSphere);
  EXPECT_GT(compared, kCases * 9 / 10);
}

}  // namespace
