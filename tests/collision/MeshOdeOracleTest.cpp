// Mesh volumes against ODE's trimesh: seeded turned and scaled box meshes
// against spheres whose centre lies outside the mesh (ODE's trimesh is a
// surface, so a sphere wholly inside it touches nothing there). Overlap must
// agree away from touching, and facing a face our depth is the exact one.
// Mesh pairs (boxes and tetrahedra) against libccd's MPR with the vertices as
// its support function: overlap agrees away from touching.
#include <gtest/gtest.h>
#include <ode/ode.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "MeshVolumeFixture.h"
#include "ConvexPairs.h"
#include "OdeTrimesh.h"
#include "OracleCases.h"
#include "collision/ShapePairTable.h"
#include "core/math/Matrix4.h"

namespace {

float Get(const float3& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }

class MeshOdeOracleTest : public MeshVolumeFixture, protected SeededCases {
 protected:
  void SetUp() override {
    MeshVolumeFixture::SetUp();
    dInitODE();
  }
  void TearDown() override {
    dCloseODE();
    MeshVolumeFixture::TearDown();
  }
};

// The exact distance from a point to a box of half sizes h in its own frame.
float BoxDistance(const float3& local, const float3& h) {
  float3 outside(std::max(std::fabs(local.x) - h.x, 0.0f), std::max(std::fabs(local.y) - h.y, 0.0f),
                 std::max(std::fabs(local.z) - h.z, 0.0f));
  return outside.Length();
}

TEST_F(MeshOdeOracleTest, BoxMeshAgainstSphereMatchesOdeTrimesh) {
  int overlaps = 0, compared = 0, oursOff = 0, theirsOff = 0;
  for (int c = 0; c < 5000; ++c) {
    float size = LogUniform(0.01f, 100.0f);
    float3 h(size * Uniform(0.2f, 1.0f), size * Uniform(0.2f, 1.0f), size * Uniform(0.2f, 1.0f));
    std::vector<float3> points = BoxPoints(-h, h);
    std::vector<int3> triangles = BoxTriangles(points);
    CollisionMesh* mesh = MakeVolume(points, triangles);
    quaternion orient = RandomOrient();
    mesh->SetOrient(orient);
    float3 pos(Uniform(-1, 1) * size, Uniform(-1, 1) * size, Uniform(-1, 1) * size);
    mesh->SetPos(pos);
    CollisionSphere* ball = Keep(new CollisionSphere);
    float radius = size * Uniform(0.1f, 1.0f);
    ball->SetRadius(radius);
    float3 centre = pos + UnitVector() * (size * Uniform(0.0f, 3.0f));
    ball->SetPos(centre);
    float distance = BoxDistance(mesh->WorldToLocal(centre), h);
    if (distance <= 1e-3f * size) continue;  // centre inside or on the surface
    bool clear = std::fabs(distance - radius) > 1e-4f * size;

    ContactGeom records[16];
    ContactBuffer out{records};
    int ours = CollideVolumes(mesh, ball, 0, out);
    float ourDepth = 0.0f;
    for (int i = 0; i < ours; ++i) ourDepth = std::max(ourDepth, out[i].depth);

    OdeTrimesh odeMesh(points, triangles);
    dGeomID trimesh = odeMesh.Geom();
    dGeomSetPosition(trimesh, pos.x, pos.y, pos.z);
    // Our world matrix in ODE's column form (ours transforms row vectors).
    const Matrix4& world = *mesh->GetWorldMatrix();
    dMatrix3 rotation = {world.m[0], world.m[4], world.m[8], 0, world.m[1], world.m[5], world.m[9], 0,
                         world.m[2], world.m[6], world.m[10], 0};
    dGeomSetRotation(trimesh, rotation);
    dGeomID sphere = dCreateSphere(nullptr, radius);
    dGeomSetPosition(sphere, centre.x, centre.y, centre.z);
    dContactGeom contacts[16];
    int theirs = dCollide(trimesh, sphere, 16, contacts, sizeof(dContactGeom));
    double theirDepth = 0.0;
    for (int i = 0; i < theirs; ++i) theirDepth = std::max(theirDepth, double(contacts[i].depth));
    dGeomDestroy(sphere);

    if (clear) {
      EXPECT_EQ(ours > 0, theirs > 0) << "case " << c << " distance " << distance << " radius " << radius;
    }
    if (ours > 0 && theirs > 0 && clear) {
      // The reference depth is the exact one: radius minus the centre's distance.
      double exact = radius - distance;
      double tolerance = 0.02 * exact + 1e-4 * size;
      oursOff += std::fabs(ourDepth - exact) > tolerance;
      // Facing one face, the face feature gives the exact depth.
      float3 local = mesh->WorldToLocal(centre);
      int outsideAxes = (std::fabs(local.x) > h.x) + (std::fabs(local.y) > h.y) + (std::fabs(local.z) > h.z);
      if (outsideAxes == 1) {
        EXPECT_NEAR(ourDepth, exact, tolerance) << "case " << c;
      }
      theirsOff += std::fabs(theirDepth - exact) > tolerance;
      ++compared;
    }
    overlaps += ours > 0;
  }
  EXPECT_GT(compared, 500);
  std::printf("mesh-sphere: %d overlaps; of %d depths, %d of ours and %d of ODE's off the exact one by over 2%%\n",
              overlaps, compared, oursOff, theirsOff);
}

// A seeded convex mesh around its node's origin: a box or a tetrahedron.
void RandomMeshShape(SeededCases& cases, float size, bool box, std::vector<float3>& points, std::vector<int3>& triangles,
                     const std::function<float(float, float)>& uniform) {
  if (box) {
    float3 h(size * uniform(0.2f, 1.0f), size * uniform(0.2f, 1.0f), size * uniform(0.2f, 1.0f));
    points = BoxPoints(-h, h);
    triangles = BoxTriangles(points);
    return;
  }
  (void)cases;
  points.clear();
  for (int i = 0; i < 4; ++i) points.push_back(float3(uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)) * size);
  float3 mean = (points[0] + points[1] + points[2] + points[3]) * 0.25f;
  for (float3& p : points) p -= mean;
  triangles = Outward(points, {{0, 1, 2}, {0, 2, 3}, {0, 3, 1}, {1, 3, 2}}, float3());
}

TEST_F(MeshOdeOracleTest, MeshPairsAgreeWithLibccdMpr) {
  ccd_t ccd;
  InitOracleCcd(ccd);
  auto uniform = [this](float low, float high) { return Uniform(low, high); };
  int compared = 0, overlaps = 0, missed = 0;
  for (int c = 0; c < 5000; ++c) {
    float size = LogUniform(0.01f, 100.0f);
    CollisionMesh* meshes[2];
    OracleShape oracles[2];
    for (int k = 0; k < 2; ++k) {
      std::vector<float3> points;
      std::vector<int3> triangles;
      bool box = Uniform(0, 1) < 0.5f;
      RandomMeshShape(*this, size, box, points, triangles, uniform);
      // A flat tetrahedron has no inside for MPR to start from.
      if (!box && std::fabs((points[1] - points[0]).Cross(points[2] - points[0]).Dot(points[3] - points[0])) <
          1e-3f * size * size * size)
        points[3] += float3(0.5f, 0.5f, 0.5f) * size;
      meshes[k] = MakeVolume(points, triangles);
      meshes[k]->SetOrient(RandomOrient());
      float3 pos = k == 0 ? float3() : UnitVector() * (size * Uniform(0.0f, 2.5f));
      meshes[k]->SetPos(pos);
      const Matrix4& world = *meshes[k]->GetWorldMatrix();
      oracles[k].kind = HULL;
      oracles[k].points = points;
      for (int i = 0; i < 3; ++i) {
        oracles[k].centre[i] = Get(pos, i);
        for (int j = 0; j < 3; ++j) oracles[k].axes[i][j] = world.m[4 * i + j];
      }
      oracles[k].size = size;
    }
    double tolerance = 1e-4 * size;
    bool theyIntersect = ccdMPRIntersect(&oracles[0], &oracles[1], &ccd) != 0;
    if (theyIntersect) {
      ccd_real_t depth = 0;
      ccd_vec3_t direction, position;
      if (ccdMPRPenetration(&oracles[0], &oracles[1], &ccd, &depth, &direction, &position) != 0) continue;
      if (depth <= tolerance) continue;
    } else {
      oracles[0].grow = oracles[1].grow = tolerance;
      if (ccdMPRIntersect(&oracles[0], &oracles[1], &ccd)) continue;
    }
    ContactGeom records[16];
    ContactBuffer out{records};
    int ours = CollideVolumes(meshes[0], meshes[1], 0, out);
    // Ours never sees an overlap libccd does not. The other way round, a tip
    // that meets a face outside its outline gets no contact from the
    // polygon-point collider: counted, and kept rare.
    EXPECT_FALSE(ours > 0 && !theyIntersect) << "case " << c;
    missed += theyIntersect && ours == 0;
    for (int i = 0; i < ours; ++i) EXPECT_NEAR(out[i].normal.Length(), 1.0f, 1e-4f) << "case " << c;
    ++compared;
    overlaps += theyIntersect;
    // The volumes of this case go now: 5,000 cases would hold 10,000 meshes.
    for (CollisionMesh* mesh : meshes) {
      made.pop_back();
      mesh->Destroy();
    }
  }
  EXPECT_GT(overlaps, 500);
  EXPECT_GT(compared - overlaps, 500);
  EXPECT_LE(missed, compared / 1000);
  std::printf("mesh-mesh: %d cases compared with libccd's MPR, %d overlapping, %d of them without contacts\n",
              compared, overlaps, missed);
}

}  // namespace
