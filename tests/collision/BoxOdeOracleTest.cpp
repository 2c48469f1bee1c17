// The box's pair tests, point depth and mass against ODE on seeded random
// cases. Our stored records, with position and normal negated back to world
// terms, must be ODE's contacts (ODE's normal points from the second geom
// into the first). Cases within rounding of a tie or of touching, where
// either answer is right, are left out.
#include <gtest/gtest.h>
#include <ode/ode.h>

#include <algorithm>
#include <cmath>

#include "CollisionFixture.h"
#include "OracleCases.h"
#include "collision/shapes/CollisionBox.h"
#include "collision/shapes/CollisionPlane.h"
#include "collision/shapes/CollisionRay.h"
#include "collision/shapes/CollisionSphere.h"
#include "collision/narrowphase/ShapePairTable.h"
#include "core/math/Quaternion.h"

namespace {

constexpr int kBoxCases = 5000;
// The length tolerance relative to the size of a case.
constexpr double kBoxLengthTolerance = 1e-5;
// Cases closer than this (relative to the size) to a tie or to touching are skipped.
constexpr double kBoxAmbiguity = 1e-4;

float Get(const float3& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }

bool Matches(const ContactGeom& ours, const dContactGeom& ode, double size, int index) {
  return ContactMatches(ours, ode.pos, ode.normal, ode.depth, size, index);
}

class BoxOdeOracleTest : public CollisionFixture, protected SeededCases {
 protected:
  static void SetUpTestSuite() { dInitODE2(0); }
  static void TearDownTestSuite() { dCloseODE(); }

  void SetUp() override {
    CollisionFixture::SetUp();
    RegisterCollisionSphereClass();
    RegisterCollisionBoxClass();
    RegisterCollisionPlaneClass();
    RegisterCollisionRayClass();
    box = Keep(new CollisionBox);
    odeBox = dCreateBox(nullptr, 1.0, 1.0, 1.0);
  }
  void TearDown() override {
    dGeomDestroy(odeBox);
    CollisionFixture::TearDown();
  }

  // A random box, ours and ODE's alike (ODE's rotation columns are our axes);
  // returns its largest edge.
  float PlaceBox(float scale = 1.0f) {
    float3 size(LogUniform(0.1f, 10.0f), LogUniform(0.1f, 10.0f), LogUniform(0.1f, 10.0f));
    size = size * scale;
    float extent = std::max(size.x, std::max(size.y, size.z));
    float3 centre(Uniform(-extent, extent), Uniform(-extent, extent), Uniform(-extent, extent));
    box->SetSize(size);
    box->SetOrient(RandomOrient());
    box->SetPos(centre);
    SyncOde();
    return extent;
  }
  // Copies our box to ODE's.
  void SyncOde() {
    float3 size = box->GetSize(), centre = box->GetWorldPos();
    dGeomBoxSetLengths(odeBox, size.x, size.y, size.z);
    dGeomSetPosition(odeBox, centre.x, centre.y, centre.z);
    dMatrix3 rotation = {};
    for (int k = 0; k < 3; ++k) {
      float3 axis = box->GetWorldAxis(k);
      rotation[0 * 4 + k] = axis.x;
      rotation[1 * 4 + k] = axis.y;
      rotation[2 * 4 + k] = axis.z;
    }
    dGeomSetRotation(odeBox, rotation);
  }
  // A point given in the box's frame as fractions of the half sizes.
  float3 BoxPoint(float fx, float fy, float fz) {
    float3 h = box->GetHalfSize();
    return box->LocalToWorld(float3(fx * h.x, fy * h.y, fz * h.z));
  }

  CollisionBox* box = nullptr;
  dGeomID odeBox = nullptr;
};

TEST_F(BoxOdeOracleTest, SphereBoxMatchesOde) {
  auto* sphere = Keep(new CollisionSphere);
  dGeomID odeSphere = dCreateSphere(nullptr, 1.0);
  int failures = 0, compared = 0, inside = 0;
  for (int i = 0; i < kBoxCases && failures < 5; ++i) {
    float extent = PlaceBox();
    float r = LogUniform(0.1f, 10.0f);
    float size = extent + r;
    float3 centre = BoxPoint(Uniform(-1.3f, 1.3f), Uniform(-1.3f, 1.3f), Uniform(-1.3f, 1.3f)) +
                    UnitVector() * (r * Uniform(0.0f, 1.2f));
    sphere->SetRadius(r);
    sphere->SetPos(centre);
    dGeomSphereSetRadius(odeSphere, r);
    dGeomSetPosition(odeSphere, centre.x, centre.y, centre.z);
    // Skip touching, a centre on the surface and a tie of the nearest faces.
    float3 normal;
    double depth = box->GetPointDepth(centre, &normal);
    float3 q = box->WorldToLocal(centre), h = box->GetHalfSize();
    double slack[3] = {h.x - std::fabs(q.x), h.y - std::fabs(q.y), h.z - std::fabs(q.z)};
    std::sort(slack, slack + 3);
    if (std::fabs(depth) <= kBoxAmbiguity * size || std::fabs(r + depth) <= kBoxAmbiguity * size) continue;
    if (depth > 0.0 && slack[1] - slack[0] <= kBoxAmbiguity * size) continue;
    // Outside, the normal is the direction of a float vector as long as the
    // distance: closer than 1% of the size its rounding exceeds the angle tolerance.
    if (depth < 0.0 && -depth <= 1e-2 * size) continue;
    ContactGeom record;
    ContactBuffer out(&record, 1);
    int count = CollideVolumes(sphere, box, 100, out);
    dContactGeom ode{};
    int odeCount = dCollide(odeSphere, odeBox, 1, &ode, sizeof(dContactGeom));
    ++compared;
    inside += depth > 0.0;
    if (count != odeCount) {
      ADD_FAILURE() << "case " << i << ": " << count << " contacts, ODE " << odeCount;
      ++failures;
    } else if (count == 1 && !Matches(record, ode, size, i)) {
      ++failures;
    }
  }
  dGeomDestroy(odeSphere);
  EXPECT_GT(compared, kBoxCases * 9 / 10);
  EXPECT_GT(inside, kBoxCases / 10) << "centres inside the box are covered";
}

TEST_F(BoxOdeOracleTest, BoxPlaneGivesOdesPointsAndDepthsForEachCount) {
  auto* plane = Keep(new CollisionPlane);
  int failures = 0, compared = 0, multiple = 0;
  for (int i = 0; i < kBoxCases && failures < 5; ++i) {
    float extent = PlaceBox();
    // Nearly resting boxes (several corners deep) and random tilts; an exact
    // rest is a tie where any bottom corner is the deepest.
    if (i % 2 == 0) {
      float3 axis = UnitVector();
      float half = Uniform(-0.1f, 0.1f);
      box->SetOrient(quaternion(axis.x * std::sin(half), axis.y * std::sin(half), axis.z * std::sin(half),
                                std::cos(half)));
    }
    SyncOde();
    plane->SetOrient(i % 2 == 0 ? quaternion() : RandomOrient());
    float3 n = plane->GetNormal();
    float3 origin = box->GetWorldPos() - n * (extent * Uniform(-0.2f, 1.0f));
    plane->SetPos(origin);
    double d = double(n.x) * origin.x + double(n.y) * origin.y + double(n.z) * origin.z;
    dGeomID odePlane = dCreatePlane(nullptr, n.x, n.y, n.z, d);
    int limit = 1 + i / 2 % 3;
    ContactGeom records[3];
    ContactBuffer out(records, 3);
    int count = CollideVolumes(box, plane, limit, out);
    dContactGeom ode[3] = {};
    int odeCount = dCollide(odeBox, odePlane, limit, ode, sizeof(dContactGeom));
    dGeomDestroy(odePlane);
    // Skip cases where a corner lies within rounding of the plane or two
    // projected edges tie.
    bool ambiguous = false;
    double projected[3];
    for (int k = 0; k < 3; ++k) projected[k] = std::fabs(Get(box->GetSize(), k) * n.Dot(box->GetWorldAxis(k)));
    for (int k = 0; k < 3; ++k)
      ambiguous = ambiguous || std::fabs(projected[k] - projected[(k + 1) % 3]) <= kBoxAmbiguity * extent;
    for (int c = 0; c < 8; ++c) {
      float3 corner = BoxPoint(c & 1 ? 1.0f : -1.0f, c & 2 ? 1.0f : -1.0f, c & 4 ? 1.0f : -1.0f);
      double height = double(n.x) * corner.x + double(n.y) * corner.y + double(n.z) * corner.z - d;
      ambiguous = ambiguous || std::fabs(height) <= kBoxAmbiguity * extent;
    }
    if (ambiguous) continue;
    ++compared;
    multiple += count > 1;
    if (count != odeCount) {
      ADD_FAILURE() << "case " << i << ": " << count << " contacts, ODE " << odeCount << " (limit " << limit << ")";
      ++failures;
      continue;
    }
    // Equal point sets: each of ours has its ODE contact.
    for (int k = 0; k < count; ++k) {
      int best = 0;
      double bestDistance = 1e30;
      for (int m = 0; m < odeCount; ++m) {
        double distance = 0.0;
        distance += std::fabs(-records[k].position.x - ode[m].pos[0]);
        distance += std::fabs(-records[k].position.y - ode[m].pos[1]);
        distance += std::fabs(-records[k].position.z - ode[m].pos[2]);
        if (distance < bestDistance) bestDistance = distance, best = m;
      }
      if (!Matches(records[k], ode[best], extent, i)) {
        ++failures;
        break;
      }
    }
  }
  EXPECT_GT(compared, kBoxCases / 2);
  EXPECT_GT(multiple, kBoxCases / 10) << "several contacts are covered";
}

TEST_F(BoxOdeOracleTest, RayBoxMatchesOde) {
  auto* ray = Keep(new CollisionRay);
  dGeomID odeRay = dCreateRay(nullptr, 1.0);
  int failures = 0, compared = 0, hits = 0, starts = 0;
  for (int i = 0; i < kBoxCases && failures < 5; ++i) {
    float extent = PlaceBox();
    // Starts around the box (some inside), aimed near it.
    float3 start = BoxPoint(Uniform(-3, 3), Uniform(-3, 3), Uniform(-3, 3));
    float3 target = BoxPoint(Uniform(-1.5f, 1.5f), Uniform(-1.5f, 1.5f), Uniform(-1.5f, 1.5f));
    float length = (target - start).Length() * Uniform(0.3f, 2.0f);
    ray->SetPos(start);
    ray->SetOrient(RandomOrient());
    ray->SetLength(length);
    float3 u = ray->GetShapeAxis();
    if (i % 2 == 0) {
      // Aim at the target: turn the node until its Z axis points there.
      float3 want = (target - start).GetNormalized();
      float3 axis = float3(0, 0, 1).Cross(want);
      float sine = axis.Length(), cosine = want.z;
      float angle = std::atan2(sine, cosine);
      axis = sine > 1e-6f ? axis / sine : float3(1, 0, 0);
      // The engine's quaternion turns by minus its angle in these terms: try both.
      for (float sign : {1.0f, -1.0f}) {
        float s = std::sin(sign * angle / 2);
        ray->SetOrient(quaternion(axis.x * s, axis.y * s, axis.z * s, std::cos(angle / 2)));
        if ((ray->GetShapeAxis() - want).Length() < 1e-3f) break;
      }
      u = ray->GetShapeAxis();
    }
    dGeomRaySetLength(odeRay, length);
    dGeomRaySet(odeRay, start.x, start.y, start.z, u.x, u.y, u.z);
    // Skip starts and ends near the surface and lines grazing an edge (where
    // the entry or exit face is a tie).
    float3 q = box->WorldToLocal(start), l = box->WorldDirToLocal(u), h = box->GetHalfSize();
    double qa[3] = {q.x, q.y, q.z}, la[3] = {l.x, l.y, l.z}, ha[3] = {h.x, h.y, h.z};
    double enter[3], leave[3];
    for (int a = 0; a < 3; ++a) {
      if (la[a] == 0.0) {
        enter[a] = -1e30;
        leave[a] = 1e30;
        continue;
      }
      double t0 = (-ha[a] - qa[a]) / la[a], t1 = (ha[a] - qa[a]) / la[a];
      enter[a] = std::min(t0, t1);
      leave[a] = std::max(t0, t1);
    }
    std::sort(enter, enter + 3);
    std::sort(leave, leave + 3);
    double tolerance = kBoxAmbiguity * extent;
    if (enter[2] - enter[1] <= tolerance || leave[1] - leave[0] <= tolerance ||
        std::fabs(enter[2] - leave[0]) <= tolerance)
      continue;
    double alpha = enter[2] >= 0.0 ? enter[2] : leave[0];
    if (std::fabs(enter[2]) <= tolerance || std::fabs(alpha - length) <= tolerance ||
        std::fabs(leave[0]) <= tolerance)
      continue;
    ContactGeom record;
    ContactBuffer out(&record, 1);
    int count = CollideVolumes(ray, box, 100, out);
    dContactGeom ode{};
    int odeCount = dCollide(odeRay, odeBox, 1, &ode, sizeof(dContactGeom));
    ++compared;
    hits += count;
    starts += enter[2] < 0.0 && leave[0] > 0.0;
    if (count != odeCount) {
      ADD_FAILURE() << "case " << i << ": " << count << " contacts, ODE " << odeCount;
      ++failures;
    } else if (count == 1 && !Matches(record, ode, extent, i)) {
      ++failures;
    }
  }
  dGeomDestroy(odeRay);
  EXPECT_GT(compared, kBoxCases * 8 / 10);
  EXPECT_GT(hits, kBoxCases / 5);
  EXPECT_GT(starts, kBoxCases / 50) << "starts inside are covered";
}

TEST_F(BoxOdeOracleTest, PointDepthInsideAndOnTheSurfaceIsOdes) {
  for (int i = 0; i < kBoxCases; ++i) {
    float extent = PlaceBox();
    float3 f(Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1));
    // Every fourth point exactly on a face of a box at the origin along the
    // world axes (anywhere else rounding moves it off the surface).
    if (i % 4 == 0) {
      box->SetOrient(quaternion());
      box->SetPos({});
      SyncOde();
      int axis = i / 4 % 3;
      float side = i % 8 == 0 ? 1.0f : -1.0f;
      f = float3(axis == 0 ? side : f.x, axis == 1 ? side : f.y, axis == 2 ? side : f.z);
    }
    float3 point = BoxPoint(f.x, f.y, f.z);
    double ours = box->GetPointDepth(point, nullptr);
    double ode = dGeomBoxPointDepth(odeBox, point.x, point.y, point.z);
    ASSERT_NEAR(ours, ode, kBoxLengthTolerance * extent) << "case " << i;
    if (i % 4 == 0) {
      ASSERT_EQ(ours, 0.0) << "case " << i;
    }
  }
}

TEST_F(BoxOdeOracleTest, MassAndInertiaAreOdes) {
  for (int i = 0; i < 100; ++i) {
    float3 size(LogUniform(0.1f, 10.0f), LogUniform(0.1f, 10.0f), LogUniform(0.1f, 10.0f));
    float density = LogUniform(0.1f, 10.0f);
    box->SetSize(size);
    box->SetDensity(density);
    dMass mass;
    dMassSetBox(&mass, density, size.x, size.y, size.z);
    EXPECT_NEAR(box->GetMass(), mass.mass, 1e-5 * mass.mass);
    const float3* inertia = box->GetInertia();
    for (int r = 0; r < 3; ++r) {
      const float row[3] = {inertia[r].x, inertia[r].y, inertia[r].z};
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(row[c], mass.I[r * 4 + c], 1e-5 * mass.I[r * 4 + r]) << r << c;
    }
  }
}

}  // namespace
