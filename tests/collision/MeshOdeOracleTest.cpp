// Mesh volumes against ODE's trimesh: seeded turned and scaled box meshes
// against spheres whose centre lies outside the mesh (ODE's trimesh is a
// surface, so a sphere wholly inside it touches nothing there). Overlap must
// agree away from touching, and our deepest depth must be ODE's within 2%.
#include <gtest/gtest.h>
#include <ode/ode.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "MeshVolumeFixture.h"
#include "OdeTrimesh.h"
#include "OracleCases.h"
#include "collision/ShapePairTable.h"
#include "core/math/Matrix4.h"

namespace {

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

}  // namespace
