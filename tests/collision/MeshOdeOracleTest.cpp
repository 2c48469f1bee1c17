// Mesh volumes against ODE's trimesh: seeded turned and scaled box meshes
// against spheres whose centre lies outside the mesh (ODE's trimesh is a
// surface, so a sphere wholly inside it touches nothing there). Overlap must
// agree away from touching, and facing a face our depth is the exact one.
// Mesh pairs (boxes and tetrahedra) against libccd's MPR with the vertices as
// its support function: overlap agrees away from touching. Convex meshes
// (boxes, prisms, icosahedra) against boxes and capsules, beside ODE's trimesh
// with its box and capsule and libccd's EPA as the exact depth.
#include <gtest/gtest.h>
#include <ode/ode.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "MeshVolumeFixture.h"
#include "ConvexPairs.h"
#include "OdeTrimesh.h"
#include "OracleCases.h"
#include "collision/CollisionCapsule.h"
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

// Our world matrix in ODE's column form (ours transforms row vectors).
void SetOdePose(dGeomID geom, CollisionVolume* volume) {
  const Matrix4& world = *volume->GetWorldMatrix();
  float3 pos = volume->GetWorldPos();
  dGeomSetPosition(geom, pos.x, pos.y, pos.z);
  dMatrix3 rotation = {world.m[0], world.m[4], world.m[8], 0, world.m[1], world.m[5], world.m[9], 0,
                       world.m[2], world.m[6], world.m[10], 0};
  dGeomSetRotation(geom, rotation);
}

// libccd's view of a volume: its centre and world axes.
void PoseOracle(OracleShape& oracle, CollisionVolume* volume, double size) {
  const Matrix4& world = *volume->GetWorldMatrix();
  float3 pos = volume->GetWorldPos();
  for (int i = 0; i < 3; ++i) {
    oracle.centre[i] = Get(pos, i);
    for (int j = 0; j < 3; ++j) oracle.axes[i][j] = world.m[4 * i + j];
  }
  oracle.size = size;
}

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
    SetOdePose(trimesh, mesh);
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
      oracles[k].kind = HULL;
      oracles[k].points = points;
      PoseOracle(oracles[k], meshes[k], size);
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

// A seeded convex mesh around its node's origin: a box, a triangular prism or
// an icosahedron (the coarsest icosphere), stretched along its axes.
void ConvexMeshShape(int kind, float size, std::vector<float3>& points, std::vector<int3>& triangles,
                     const std::function<float(float, float)>& uniform) {
  float3 h(size * uniform(0.2f, 1.0f), size * uniform(0.2f, 1.0f), size * uniform(0.2f, 1.0f));
  if (kind == 0) {
    points = BoxPoints(-h, h);
    triangles = BoxTriangles(points);
    return;
  }
  if (kind == 1) {
    points.clear();
    for (float z : {-h.z, h.z})
      for (int k = 0; k < 3; ++k) {
        float angle = 2.0943951f * float(k);
        points.push_back(float3(h.x * std::cos(angle), h.y * std::sin(angle), z));
      }
    triangles = Outward(points, {{0, 1, 2}, {3, 4, 5}, {0, 1, 4}, {0, 4, 3}, {1, 2, 5}, {1, 5, 4}, {2, 0, 3}, {2, 3, 5}},
                        float3());
    return;
  }
  const float t = 1.6180340f;
  std::vector<float3> unit = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                              {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
  points.clear();
  for (const float3& p : unit) {
    float3 n = p.GetNormalized();
    points.push_back(float3(n.x * h.x, n.y * h.y, n.z * h.z));
  }
  triangles = Outward(points,
                      {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
                       {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
                       {3, 8, 9},  {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}},
                      float3());
}

struct MeshOdeCounts {
  int compared = 0, overlaps = 0;
  int oursWrong = 0, odeWrong = 0;         // overlap unlike libccd's, away from touching
  int depthsCompared = 0, oursDepthOff = 0, odeDepthOff = 0, oursNormalOff = 0, odeNormalOff = 0;
  int notUnique = 0;
  int oursFalse = 0, oursMissed = 0;    // of oursWrong
  int shallow = 0, oursShallowOff = 0;  // unique axis and depth under 0.1 x size: depth or normal off
};

class MeshAgainstShapeOdeTest : public MeshOdeOracleTest {
 protected:
  MeshOdeCounts Run(bool capsule);
};

MeshOdeCounts MeshAgainstShapeOdeTest::Run(bool capsule) {
  ccd_t ccd;
  InitOracleCcd(ccd);
  ccd.max_iterations = 1000;
  auto uniform = [this](float low, float high) { return Uniform(low, high); };
  MeshOdeCounts counts;
  const double cosLimit = std::cos(3.0 * 3.14159265358979 / 180.0);
  for (int c = 0; c < 5000; ++c) {
    float size = LogUniform(0.01f, 100.0f);
    std::vector<float3> points;
    std::vector<int3> triangles;
    ConvexMeshShape(c % 3, size, points, triangles, uniform);
    CollisionMesh* mesh = MakeVolume(points, triangles);
    mesh->SetOrient(RandomOrient());
    OracleShape oracles[2];
    oracles[0].kind = HULL;
    oracles[0].points = points;
    PoseOracle(oracles[0], mesh, size);

    CollisionVolume* other = nullptr;
    double radius = 0.0;
    if (capsule) {
      auto* volume = Keep(new CollisionCapsule);
      radius = size * Uniform(0.1f, 0.6f);
      float length = size * Uniform(0.0f, 2.0f);
      volume->SetRadius(float(radius));
      volume->SetLength(length);
      oracles[1].kind = HULL;
      oracles[1].points = {float3(0, 0, -0.5f * length), float3(0, 0, 0.5f * length)};
      other = volume;
    } else {
      auto* volume = Keep(new CollisionBox);
      float3 h(size * Uniform(0.2f, 1.0f), size * Uniform(0.2f, 1.0f), size * Uniform(0.2f, 1.0f));
      volume->SetSize(h * 2.0f);
      oracles[1].kind = BOX;
      oracles[1].extents[0] = h.x;
      oracles[1].extents[1] = h.y;
      oracles[1].extents[2] = h.z;
      other = volume;
    }
    other->SetOrient(RandomOrient());
    other->SetPos(UnitVector() * (size * Uniform(0.0f, 2.5f)));
    PoseOracle(oracles[1], other, size);
    oracles[1].grow = radius;

    double tolerance = 1e-4 * size;
    ccd.epa_tolerance = 1e-6 * size;
    bool theyIntersect = ccdGJKIntersect(&oracles[0], &oracles[1], &ccd) != 0;
    ccd_real_t exact = 0;
    ccd_vec3_t direction, position;
    if (theyIntersect) {
      if (ccdGJKPenetration(&oracles[0], &oracles[1], &ccd, &exact, &direction, &position) != 0) continue;
      if (exact <= tolerance) continue;
    } else {
      oracles[0].grow = tolerance;
      oracles[1].grow = radius + tolerance;
      bool near = ccdGJKIntersect(&oracles[0], &oracles[1], &ccd) != 0;
      oracles[0].grow = 0.0;
      oracles[1].grow = radius;
      if (near) continue;
    }

    ContactGeom records[16];
    ContactBuffer out{records};
    int ours = CollideVolumes(mesh, other, 16, out);
    OdeTrimesh odeMesh(points, triangles);
    SetOdePose(odeMesh.Geom(), mesh);
    dGeomID geom = capsule ? dCreateCapsule(nullptr, radius, static_cast<CollisionCapsule*>(other)->GetLength())
                           : dCreateBox(nullptr, 2.0 * oracles[1].extents[0], 2.0 * oracles[1].extents[1],
                                        2.0 * oracles[1].extents[2]);
    SetOdePose(geom, other);
    dContactGeom contacts[16];
    int theirs = dCollide(odeMesh.Geom(), geom, 16, contacts, sizeof(dContactGeom));
    dGeomDestroy(geom);

    ++counts.compared;
    counts.overlaps += theyIntersect;
    counts.oursWrong += (ours > 0) != theyIntersect;
    counts.oursFalse += ours > 0 && !theyIntersect;
    counts.oursMissed += ours == 0 && theyIntersect;
    counts.odeWrong += (theirs > 0) != theyIntersect;
    for (int i = 0; i < ours; ++i) EXPECT_NEAR(out[i].normal.Length(), 1.0f, 1e-3f) << "case " << c;

    if (theyIntersect && ours > 0) {
      // The least-penetration axis is unique when a small shift of the other
      // shape leaves EPA's direction within the angle allowed.
      bool unique = true;
      float3 pos = other->GetPos();
      for (int k = 0; k < 2 && unique; ++k) {
        other->SetPos(pos + UnitVector() * float(1e-3 * size));
        PoseOracle(oracles[1], other, size);
        ccd_real_t shiftedDepth = 0;
        ccd_vec3_t shifted, shiftedPos;
        if (ccdGJKPenetration(&oracles[0], &oracles[1], &ccd, &shiftedDepth, &shifted, &shiftedPos) != 0 ||
            ccdVec3Dot(&shifted, &direction) < cosLimit)
          unique = false;
      }
      other->SetPos(pos);
      if (!unique) {
        ++counts.notUnique;
      } else {
        ++counts.depthsCompared;
        double band = 0.02 * exact + tolerance;
        int deepest = 0;
        for (int i = 1; i < ours; ++i)
          if (out[i].depth > out[deepest].depth) deepest = i;
        counts.oursDepthOff += std::fabs(out[deepest].depth - exact) > band;
        // Ours and EPA's direction both run from the mesh towards the other shape.
        const float3& n = out[deepest].normal;
        double dot = n.x * ccdVec3X(&direction) + n.y * ccdVec3Y(&direction) + n.z * ccdVec3Z(&direction);
        counts.oursNormalOff += dot < cosLimit;
        if (exact < 0.1 * size) {
          ++counts.shallow;
          counts.oursShallowOff += dot < cosLimit || std::fabs(out[deepest].depth - exact) > band;
        }
        if (theirs > 0) {
          int odeDeepest = 0;
          for (int i = 1; i < theirs; ++i)
            if (contacts[i].depth > contacts[odeDeepest].depth) odeDeepest = i;
          counts.odeDepthOff += std::fabs(contacts[odeDeepest].depth - exact) > band;
          const dReal* m = contacts[odeDeepest].normal;
          double odeDot = std::fabs(m[0] * ccdVec3X(&direction) + m[1] * ccdVec3Y(&direction) + m[2] * ccdVec3Z(&direction));
          counts.odeNormalOff += odeDot < cosLimit;
        }
      }
    }
    // The volumes of this case go now: 5,000 cases would hold 10,000 of them.
    for (int k = 0; k < 2; ++k) {
      Node* node = made.back();
      made.pop_back();
      node->Destroy();
    }
  }
  std::printf("mesh-%s: %d cases away from touching, %d overlapping; overlap unlike libccd: ours %d (%d false, "
              "%d missed), ODE's %d; %d with a unique least-penetration axis (%d not): deepest depth off EPA's by "
              "over 2%%: ours %d, ODE's %d; normal over 3 degrees off: ours %d, ODE's %d; of %d shallow (under 0.1 x "
              "size), ours off in depth or normal %d\n",
              capsule ? "capsule" : "box", counts.compared, counts.overlaps, counts.oursWrong, counts.oursFalse,
              counts.oursMissed, counts.odeWrong, counts.depthsCompared, counts.notUnique, counts.oursDepthOff,
              counts.odeDepthOff, counts.oursNormalOff, counts.odeNormalOff, counts.shallow, counts.oursShallowOff);
  return counts;
}

TEST_F(MeshAgainstShapeOdeTest, ConvexMeshesAgainstBoxesBesideOdeAndEpa) {
  MeshOdeCounts counts = Run(false);
  EXPECT_GT(counts.overlaps, 500);
  // Overlap is held to libccd; depth and normal are counted and printed (the
  // mesh is met triangle by triangle, as in ODE, not as one convex hull).
  EXPECT_EQ(counts.oursFalse, 0);
  EXPECT_LE(counts.oursMissed, counts.compared / 200);
}

TEST_F(MeshAgainstShapeOdeTest, ConvexMeshesAgainstCapsulesBesideOdeAndEpa) {
  MeshOdeCounts counts = Run(true);
  EXPECT_GT(counts.overlaps, 500);
  // Overlap is held to libccd; depth and normal are counted and printed (the
  // mesh is met triangle by triangle, as in ODE, not as one convex hull).
  EXPECT_EQ(counts.oursFalse, 0);
  EXPECT_LE(counts.oursMissed, counts.compared / 200);
}

}  // namespace
