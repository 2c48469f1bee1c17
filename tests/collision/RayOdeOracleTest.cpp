// The ray-sphere and ray-plane pair tests against ODE's dCollide with a
// dCreateRay geom on seeded random cases, starts inside spheres and behind
// planes included. ODE's ray starts at its position and runs along its
// direction for its length, as ours does along the node's Z axis; its contact
// is ours with position and normal negated back to world terms. Cases within
// rounding of a tie (grazing, a start on the surface, an end on it) may go
// either way and are skipped.
#include <gtest/gtest.h>
#include <ode/ode.h>

#include <algorithm>
#include <cmath>

#include "CollisionFixture.h"
#include "OracleCases.h"
#include "collision/shapes/CollisionPlane.h"
#include "collision/shapes/CollisionRay.h"
#include "collision/shapes/CollisionSphere.h"
#include "collision/narrowphase/ShapePairTable.h"

namespace {

constexpr int kRayCases = 5000;
constexpr double kTie = 1e-5;

double RayDot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

class RayOdeOracleTest : public CollisionFixture, protected SeededCases {
 protected:
  static void SetUpTestSuite() { dInitODE2(0); }
  static void TearDownTestSuite() { dCloseODE(); }

  void SetUp() override {
    CollisionFixture::SetUp();
    RegisterCollisionSphereClass();
    RegisterCollisionPlaneClass();
    RegisterCollisionRayClass();
    ray = Keep(new CollisionRay);
    odeRay = dCreateRay(nullptr, 1.0);
  }
  void TearDown() override {
    dGeomDestroy(odeRay);
    CollisionFixture::TearDown();
  }

  // Places our ray and ODE's the same way: a random turn, the start given.
  void PlaceRay(const float3& start, float length) {
    ray->SetLength(length);
    ray->SetPos(start);
    ray->SetOrient(RandomOrient());
    float3 axis = ray->GetShapeAxis();
    dGeomRaySetLength(odeRay, length);
    dGeomRaySet(odeRay, start.x, start.y, start.z, axis.x, axis.y, axis.z);
  }

  // Collides both and compares; counts compared cases, hits and failures.
  void Compare(CollisionVolume* other, dGeomID odeOther, double size, int index) {
    ContactGeom record;
    ContactBuffer out(&record, 1);
    int count = CollideVolumes(ray, other, 100, out);
    dContactGeom ode{};
    int odeCount = dCollide(odeRay, odeOther, 1, &ode, sizeof(dContactGeom));
    ++compared;
    hits += count;
    if (count != odeCount) {
      ADD_FAILURE() << "case " << index << ": " << count << " contacts, ODE " << odeCount;
      ++failures;
    } else if (count == 1 && !ContactMatches(record, ode.pos, ode.normal, ode.depth, size, index)) {
      ++failures;
    }
  }

  CollisionRay* ray = nullptr;
  dGeomID odeRay = nullptr;
  int compared = 0, hits = 0, failures = 0, inside = 0;
};

TEST_F(RayOdeOracleTest, RaySphereMatchesOde) {
  auto* sphere = Keep(new CollisionSphere);
  dGeomID odeSphere = dCreateSphere(nullptr, 1.0);
  for (int i = 0; i < kRayCases && failures < 5; ++i) {
    float r = LogUniform(0.1f, 10.0f);
    float3 centre(Uniform(-r, r), Uniform(-r, r), Uniform(-r, r));
    float length = r * LogUniform(0.2f, 4.0f);
    // A target near the ball, the start somewhere on a line through it
    // (inside the ball now and then).
    float3 target = centre + UnitVector() * (r * Uniform(0.0f, 1.2f));
    PlaceRay({}, length);
    float3 start = target - ray->GetShapeAxis() * (r * Uniform(-1.0f, 3.0f));
    ray->SetPos(start);
    float3 axis = ray->GetShapeAxis();
    dGeomRaySet(odeRay, start.x, start.y, start.z, axis.x, axis.y, axis.z);
    sphere->SetRadius(r);
    sphere->SetPos(centre);
    dGeomSphereSetRadius(odeSphere, r);
    dGeomSetPosition(odeSphere, centre.x, centre.y, centre.z);
    // The exact answer in double, to skip ties.
    const dReal* a = dGeomGetRotation(odeRay);
    double u[3] = {a[2], a[6], a[10]};
    double q[3] = {double(start.x) - centre.x, double(start.y) - centre.y, double(start.z) - centre.z};
    double b = RayDot(q, u), c = RayDot(q, q) - double(r) * r;
    double perpendicular = std::sqrt(std::max(0.0, RayDot(q, q) - b * b));
    double tie = kTie * std::max(double(r), double(length));
    if (std::fabs(perpendicular - r) <= tie || std::fabs(std::sqrt(RayDot(q, q)) - r) <= tie) continue;
    if (b * b - c >= 0.0) {
      double k = std::sqrt(b * b - c);
      if (std::fabs(-b - k) <= tie || std::fabs(-b + k) <= tie || std::fabs(-b - k - length) <= tie ||
          std::fabs(-b + k - length) <= tie)
        continue;
    }
    inside += c < 0.0;
    Compare(sphere, odeSphere, std::max(double(r), double(length)), i);
  }
  dGeomDestroy(odeSphere);
  EXPECT_GT(compared, kRayCases * 9 / 10);
  EXPECT_GT(hits, kRayCases / 5);
  EXPECT_GT(inside, kRayCases / 20) << "starts inside are covered";
}

TEST_F(RayOdeOracleTest, RayPlaneMatchesOde) {
  auto* plane = Keep(new CollisionPlane);
  for (int i = 0; i < kRayCases && failures < 5; ++i) {
    float scale = LogUniform(0.1f, 10.0f);
    plane->SetOrient(RandomOrient());
    float3 origin(Uniform(-scale, scale), Uniform(-scale, scale), Uniform(-scale, scale));
    plane->SetPos(origin);
    float3 n = plane->GetNormal();
    double d = double(n.x) * origin.x + double(n.y) * origin.y + double(n.z) * origin.z;
    dGeomID odePlane = dCreatePlane(nullptr, n.x, n.y, n.z, d);
    // Starts on both sides, within a few scales of the plane.
    float3 start = origin + UnitVector() * (scale * Uniform(0.0f, 3.0f));
    float length = scale * LogUniform(0.2f, 6.0f);
    PlaceRay(start, length);
    const dReal* a = dGeomGetRotation(odeRay);
    double u[3] = {a[2], a[6], a[10]};
    double normal[3] = {n.x, n.y, n.z}, p[3] = {start.x, start.y, start.z};
    double alpha = d - RayDot(normal, p), k = RayDot(normal, u);
    double tie = kTie * std::max(double(scale), double(length));
    bool behind = alpha > 0.0;
    if (std::fabs(alpha) <= tie || (k != 0.0 && std::fabs(alpha / k - length) <= tie)) {
      dGeomDestroy(odePlane);
      continue;
    }
    inside += behind;
    Compare(plane, odePlane, std::max(double(scale), double(length)), i);
    dGeomDestroy(odePlane);
  }
  EXPECT_GT(compared, kRayCases * 9 / 10);
  EXPECT_GT(hits, kRayCases / 5);
  EXPECT_GT(inside, kRayCases / 5) << "starts behind the plane are covered";
}

}  // namespace
