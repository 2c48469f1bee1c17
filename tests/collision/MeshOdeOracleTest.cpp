// Mesh volumes against ODE's trimesh: seeded turned and scaled box meshes
// against spheres whose centre lies outside the mesh (ODE's trimesh is a
// surface, so a sphere wholly inside it touches nothing there). Overlap must
// agree away from touching, and facing a face our depth is the exact one.
// Mesh pairs (boxes and tetrahedra) against libccd's MPR with the vertices as
// its support function: overlap agrees away from touching. Convex meshes
// (boxes, prisms, icosahedra, tetrahedra) against spheres, boxes, capsules
// and other convex meshes: against the exact penetration of
// ExactPenetration.h, beside ODE's trimesh with the same shape and libccd's
// MPR (ODE meets the mesh triangle by triangle, so its depths and normals
// are counted, not held).
#include <gtest/gtest.h>
#include <ode/ode.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "MeshVolumeFixture.h"
#include "ConvexPairs.h"
#include "OdeTrimesh.h"
#include "ExactPenetration.h"
#include "OracleCases.h"
#include "collision/shapes/CollisionCapsule.h"
#include "collision/narrowphase/ShapePairTable.h"
#include "core/math/Matrix4.h"

namespace {

float OracleComponent(const float3& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }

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
    oracle.centre[i] = OracleComponent(pos, i);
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

enum OtherKind { OTHER_SPHERE, OTHER_BOX, OTHER_CAPSULE, OTHER_MESH };
const char* const kOtherNames[] = {"sphere", "box", "capsule", "mesh"};

struct MeshPairCounts {
  int compared = 0, overlaps = 0;
  int oursWrong = 0, odeWrong = 0, mprWrong = 0;  // overlap unlike the exact reference, away from touching
  int unique = 0, notUnique = 0;
  int oursDepthOff = 0, oursNormalOff = 0, odeDepthOff = 0, odeNormalOff = 0;
};

// A convex test mesh of the seeded kind (box, prism, icosahedron,
// tetrahedron) around its node's origin.
void AnyConvexMesh(int kind, float size, std::vector<float3>& points, std::vector<int3>& triangles,
                   const std::function<float(float, float)>& uniform) {
  if (kind < 3) {
    ConvexMeshShape(kind, size, points, triangles, uniform);
    return;
  }
  for (;;) {
    points.clear();
    for (int i = 0; i < 4; ++i) points.push_back(float3(uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)) * size);
    // A flat tetrahedron has no inside to speak of.
    float volume = std::fabs((points[1] - points[0]).Cross(points[2] - points[0]).Dot(points[3] - points[0]));
    if (volume > 0.05f * size * size * size) break;
  }
  float3 mean = (points[0] + points[1] + points[2] + points[3]) * 0.25f;
  for (float3& p : points) p -= mean;
  triangles = Outward(points, {{0, 1, 2}, {0, 2, 3}, {0, 3, 1}, {1, 3, 2}}, float3());
}

// The volume's pose as the reference and libccd take it.
Vec3d PoseAxes(CollisionVolume* volume, Vec3d axes[3]) {
  const Matrix4& world = *volume->GetWorldMatrix();
  for (int i = 0; i < 3; ++i) axes[i] = Vec3d(world.m[4 * i], world.m[4 * i + 1], world.m[4 * i + 2]);
  return Vec3d(volume->GetWorldPos());
}

class MeshAgainstShapeTest : public MeshOdeOracleTest {
 protected:
  MeshPairCounts Run(OtherKind kind);
};

// Seeded convex meshes against a sphere, a box, a capsule or another convex
// mesh: ours against the exact reference of ExactPenetration.h (overlap away
// from touching; deepest depth within 2% + 1e-4 x size and its normal within
// 3 degrees where the least-penetration axis is unique), beside ODE's
// trimesh with the same shape and libccd's MPR over the vertices.
MeshPairCounts MeshAgainstShapeTest::Run(OtherKind kind) {
  ccd_t ccd;
  InitOracleCcd(ccd);
  auto uniform = [this](float low, float high) { return Uniform(low, high); };
  MeshPairCounts counts;
  const double kLimit = 3.0 * 3.14159265358979 / 180.0;
  for (int c = 0; c < 5000; ++c) {
    float size = LogUniform(0.01f, 100.0f);
    std::vector<float3> points, otherPoints;
    std::vector<int3> triangles, otherTriangles;
    AnyConvexMesh(c % 4, size, points, triangles, uniform);
    CollisionMesh* mesh = MakeVolume(points, triangles);
    mesh->SetOrient(RandomOrient());
    OracleShape oracles[2];
    oracles[0].kind = HULL;
    oracles[0].points = points;
    PoseOracle(oracles[0], mesh, size);
    Vec3d axes[3];
    Vec3d centre = PoseAxes(mesh, axes);
    RefPolytope polytope = RefPolytope::Make(points, triangles, centre, axes);

    CollisionVolume* other = nullptr;
    RefShape shape;
    RefPolytope otherPolytope;
    if (kind == OTHER_SPHERE) {
      auto* volume = Keep(new CollisionSphere);
      shape.radius = size * Uniform(0.1f, 0.6f);
      volume->SetRadius(float(shape.radius));
      oracles[1].kind = SPHERE;
      oracles[1].extents[0] = shape.radius;
      other = volume;
    } else if (kind == OTHER_CAPSULE) {
      auto* volume = Keep(new CollisionCapsule);
      shape.radius = size * Uniform(0.1f, 0.6f);
      float length = size * Uniform(0.0f, 2.0f);
      volume->SetRadius(float(shape.radius));
      volume->SetLength(length);
      oracles[1].kind = HULL;
      oracles[1].points = {float3(0, 0, -0.5f * length), float3(0, 0, 0.5f * length)};
      oracles[1].grow = shape.radius;
      other = volume;
    } else if (kind == OTHER_BOX) {
      auto* volume = Keep(new CollisionBox);
      float3 h(size * Uniform(0.2f, 1.0f), size * Uniform(0.2f, 1.0f), size * Uniform(0.2f, 1.0f));
      volume->SetSize(h * 2.0f);
      otherPoints = BoxPoints(-h, h);
      otherTriangles = BoxTriangles(otherPoints);
      oracles[1].kind = BOX;
      oracles[1].extents[0] = h.x, oracles[1].extents[1] = h.y, oracles[1].extents[2] = h.z;
      other = volume;
    } else {
      AnyConvexMesh(int(random() % 4), size, otherPoints, otherTriangles, uniform);
      other = MakeVolume(otherPoints, otherTriangles);
      oracles[1].kind = HULL;
      oracles[1].points = otherPoints;
    }
    other->SetOrient(RandomOrient());
    other->SetPos(UnitVector() * (size * Uniform(0.0f, 2.5f)));
    PoseOracle(oracles[1], other, size);
    Vec3d otherCentre = PoseAxes(other, axes);
    if (!otherPoints.empty()) {
      otherPolytope = RefPolytope::Make(otherPoints, otherTriangles, otherCentre, axes);
      shape.polytope = &otherPolytope;
    } else {
      Vec3d half = kind == OTHER_CAPSULE
                       ? axes[2] * (0.5 * static_cast<CollisionCapsule*>(other)->GetLength())
                       : Vec3d();
      shape.a = otherCentre - half;
      shape.b = otherCentre + half;
    }

    RefPenetration exact = ExactPenetration(polytope, shape, kLimit);
    double tolerance = 1e-4 * size;
    if (std::fabs(exact.depth) > tolerance) {
      bool overlapping = exact.depth > 0;
      ContactGeom records[64];
      ContactBuffer out{records};
      int ours = CollideVolumes(mesh, other, 64, out);
      for (int i = 0; i < ours; ++i) EXPECT_NEAR(out[i].normal.Length(), 1.0f, 1e-3f) << "case " << c;

      OdeTrimesh odeMesh(points, triangles);
      SetOdePose(odeMesh.Geom(), mesh);
      std::unique_ptr<OdeTrimesh> otherMesh;
      dGeomID geom = nullptr;
      if (kind == OTHER_SPHERE) {
        geom = dCreateSphere(nullptr, shape.radius);
      } else if (kind == OTHER_CAPSULE) {
        geom = dCreateCapsule(nullptr, shape.radius, static_cast<CollisionCapsule*>(other)->GetLength());
      } else if (kind == OTHER_BOX) {
        geom = dCreateBox(nullptr, 2.0 * oracles[1].extents[0], 2.0 * oracles[1].extents[1],
                          2.0 * oracles[1].extents[2]);
      } else {
        otherMesh = std::make_unique<OdeTrimesh>(otherPoints, otherTriangles);
      }
      dGeomID odeOther = geom ? geom : otherMesh->Geom();
      SetOdePose(odeOther, other);
      dContactGeom contacts[64];
      int theirs = dCollide(odeMesh.Geom(), odeOther, 64, contacts, sizeof(dContactGeom));
      if (geom) dGeomDestroy(geom);

      ++counts.compared;
      counts.overlaps += overlapping;
      bool wrong = (ours > 0) != overlapping;
      counts.oursWrong += wrong;
      if (wrong && counts.oursWrong <= 5)
        ADD_FAILURE() << kOtherNames[kind] << " case " << c << ": " << ours << " contacts, exact depth "
                      << exact.depth << " (size " << size << ")";
      counts.odeWrong += (theirs > 0) != overlapping;
      counts.mprWrong += (ccdMPRIntersect(&oracles[0], &oracles[1], &ccd) != 0) != overlapping;

      if (overlapping && ours > 0) {
        if (exact.runnerUp < 1.05 * exact.depth) {
          ++counts.notUnique;
        } else {
          ++counts.unique;
          double band = 0.02 * exact.depth + tolerance;
          int deepest = 0;
          for (int i = 1; i < ours; ++i)
            if (out[i].depth > out[deepest].depth) deepest = i;
          // Ours runs from the mesh towards the other shape, as the reference's.
          double angle = AngleBetween(Vec3d(out[deepest].normal), exact.normal);
          bool depthOff = std::fabs(out[deepest].depth - exact.depth) > band;
          counts.oursDepthOff += depthOff;
          counts.oursNormalOff += angle > kLimit;
          if ((depthOff || angle > kLimit) && counts.oursDepthOff + counts.oursNormalOff <= 5)
            ADD_FAILURE() << kOtherNames[kind] << " case " << c << ": deepest depth " << out[deepest].depth
                          << ", exact " << exact.depth << "; normal " << angle * 180 / 3.14159265358979
                          << " degrees off (size " << size << ")";
          if (theirs > 0) {
            int odeDeepest = 0;
            for (int i = 1; i < theirs; ++i)
              if (contacts[i].depth > contacts[odeDeepest].depth) odeDeepest = i;
            counts.odeDepthOff += std::fabs(contacts[odeDeepest].depth - exact.depth) > band;
            // ODE's normal runs from the other shape into the mesh.
            const dReal* m = contacts[odeDeepest].normal;
            counts.odeNormalOff += AngleBetween(-Vec3d(m[0], m[1], m[2]), exact.normal) > kLimit;
          }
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
  std::printf("mesh-%s: %d cases away from touching, %d overlapping; overlap unlike the exact one: ours %d, ODE's %d, "
              "MPR's %d; %d with a unique least-penetration axis (%d not): deepest depth off by over 2%%: ours %d, "
              "ODE's %d; normal over 3 degrees off: ours %d, ODE's %d\n",
              kOtherNames[kind], counts.compared, counts.overlaps, counts.oursWrong, counts.odeWrong, counts.mprWrong,
              counts.unique, counts.notUnique, counts.oursDepthOff, counts.odeDepthOff, counts.oursNormalOff,
              counts.odeNormalOff);
  EXPECT_GT(counts.compared, 4000);
  EXPECT_GT(counts.overlaps, 1000);
  EXPECT_GT(counts.unique, counts.overlaps / 2);
  EXPECT_EQ(counts.oursWrong, 0);
  EXPECT_EQ(counts.oursDepthOff, 0);
  EXPECT_EQ(counts.oursNormalOff, 0);
  // libccd's MPR sees the overlaps the reference sees.
  EXPECT_LE(counts.mprWrong, counts.compared / 1000);
  return counts;
}

TEST_F(MeshAgainstShapeTest, ConvexMeshesAgainstSpheresMatchTheExactPenetration) { Run(OTHER_SPHERE); }
TEST_F(MeshAgainstShapeTest, ConvexMeshesAgainstBoxesMatchTheExactPenetration) { Run(OTHER_BOX); }
TEST_F(MeshAgainstShapeTest, ConvexMeshesAgainstCapsulesMatchTheExactPenetration) { Run(OTHER_CAPSULE); }
TEST_F(MeshAgainstShapeTest, ConvexMeshPairsMatchTheExactPenetration) { Run(OTHER_MESH); }

}  // namespace
