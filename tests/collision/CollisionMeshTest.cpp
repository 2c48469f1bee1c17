// CollisionMesh over meshes the tests build: bound sphere, support mapping,
// faces and features (with the point feature of a tip), point depth, line
// queries, the same mesh twice, mass properties of closed and open meshes
// (against ODE's dMassSetTrimesh), degenerate meshes, a mesh cube resting on
// a box through CollideVolumes; and the mesh edge and face lists.
#include <gtest/gtest.h>
#include <ode/ode.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "MeshVolumeFixture.h"
#include "OdeTrimesh.h"
#include "collision/CollisionSubsystem.h"
#include "collision/narrowphase/ShapePairTable.h"
#include "collision/narrowphase/SupportFeature.h"
#include "collision/shapes/CollisionBox.h"
#include "collision/shapes/CollisionMesh.h"
#include "collision/shapes/CollisionSphere.h"
#include "common/NonFinite.h"
#include "core/math/Quaternion.h"
#include "render/MeshFaceList.h"
#include "render/device/DeviceIndexBuffer.h"
#include "scene/FakeRenderServices.h"
#include "scene/RayQuery.h"

namespace {


float MeshComponent(const float3& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }

void ExpectMeshNear(const float3& a, const float3& b, float tolerance = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

using CollisionMeshTest = MeshVolumeFixture;

// --- the unit cube -------------------------------------------------------------------

TEST_F(CollisionMeshTest, UnitCubeBoundsSupportAndFaces) {
  CollisionMesh* cube = MakeUnitCube();
  EXPECT_NEAR(cube->GetBoundRadius(), std::sqrt(0.75f), 1e-6f);
  EXPECT_EQ(cube->GetNumFaces(), 6);
  ExpectMeshNear(cube->GetSupportPoint(float3(1, 1, 1)), float3(0.5f, 0.5f, 0.5f));
  EXPECT_NEAR(cube->GetSupportDistance(float3(1, 1, 1)), 1.5f, 1e-6f);
  EXPECT_EQ(cube->GetVolume(), 0.0f);
  for (int f = 0; f < 6; ++f) EXPECT_NEAR(cube->GetFaceNormal(f).Length(), 1.0f, 1e-5f);
  EXPECT_EQ(cube->GetFaceNormal(6), float3());
}

TEST_F(CollisionMeshTest, AnUnevenBoxHasSixFaces) {
  std::vector<float3> points = BoxPoints(float3(-0.3f, -0.7f, -0.9f), float3(0.3f, 0.7f, 0.9f));
  CollisionMesh* box = MakeVolume(points, BoxTriangles(points));
  EXPECT_EQ(box->GetNumFaces(), 6);
  const MeshFaceList& faces = box->GetMesh()->GetFaceList();
  for (int f = 0; f < faces.GetFaceCount(); ++f) {
    std::string outline;
    for (uint32_t v : faces.GetFace(f).outline) outline += std::to_string(v) + " ";
    SCOPED_TRACE(outline);
    EXPECT_EQ(faces.GetFace(f).outline.size(), 4u) << outline;
  }
}

TEST_F(CollisionMeshTest, SupportTiesGoToTheLowestVertex) {
  CollisionMesh* cube = MakeUnitCube();
  // Along +x four corners tie; corner 1 (low y, low z) is the first of them.
  ExpectMeshNear(cube->GetSupportPoint(float3(1, 0, 0)), float3(0.5f, -0.5f, -0.5f));
  ExpectMeshNear(cube->GetSupportPoint(float3(0, 0, 1)), float3(-0.5f, -0.5f, 0.5f));
}

TEST_F(CollisionMeshTest, SupportFeatureFacesAndTheTipPoint) {
  CollisionMesh* cube = MakeUnitCube();
  const SupportFeature* feature = cube->GetSupportFeature(float3(1, 0.1f, 0).GetNormalized());
  ASSERT_NE(feature, nullptr);
  ASSERT_EQ(feature->kind, FEATURE_POLYGON);
  const auto* polygon = static_cast<const PolygonFeature*>(feature);
  EXPECT_EQ(polygon->count, 4);
  ExpectMeshNear(polygon->normal, float3(1, 0, 0));
  for (int i = 0; i < polygon->count; ++i) EXPECT_NEAR(polygon->vertices[i].x, 0.5f, 1e-6f);
  // Along (1, 1, 1) every face lies at 0.577, above the 60 degree rule: the first face wins.
  const SupportFeature* diagonal = cube->GetSupportFeature(float3(1, 1, 1).GetNormalized());
  ASSERT_NE(diagonal, nullptr);
  EXPECT_EQ(diagonal->kind, FEATURE_POLYGON);
  // The two features of one class stay valid together.
  EXPECT_NEAR(polygon->vertices[0].x, 0.5f, 1e-6f);

  // A tetrahedron standing on its tip: no face within 60 degrees of straight down.
  std::vector<float3> points = {{0, 0, 0}, {-1, 3, -1}, {1, 3, -1}, {0, 3, 1}};
  CollisionMesh* tip = MakeVolume(points, Outward(points, {{0, 1, 2}, {0, 2, 3}, {0, 3, 1}, {1, 2, 3}}, {0, 2.5f, -0.3f}));
  const SupportFeature* down = tip->GetSupportFeature(float3(0, -1, 0));
  ASSERT_NE(down, nullptr);
  ASSERT_EQ(down->kind, FEATURE_POINT);
  ExpectMeshNear(static_cast<const PointFeature*>(down)->point, float3(0, 0, 0));
}

TEST_F(CollisionMeshTest, PointDepthInsideAndOutside) {
  CollisionMesh* cube = MakeUnitCube(float3(3, 0, 0));
  float3 normal;
  EXPECT_NEAR(cube->GetPointDepth(float3(3, 0, 0), &normal), 0.5f, 1e-6f);
  EXPECT_NEAR(cube->GetPointDepth(float3(3.7f, 0, 0), &normal), -0.2f, 1e-5f);
  ExpectMeshNear(normal, float3(1, 0, 0));
}

TEST_F(CollisionMeshTest, RayFromInsideReportsZeroAndFromOutsideTheFace) {
  CollisionMesh* cube = MakeUnitCube(float3(0, 0, 5));
  RayQuery query;
  ASSERT_TRUE(cube->ShapeLineIntersect(float3(0, 0, 5), float3(1, 0, 0), query));
  EXPECT_EQ(query.candidate.distance, 0.0f);
  RayQuery outside;
  ASSERT_TRUE(cube->ShapeLineIntersect(float3(-3, 0, 5), float3(1, 0, 0), outside));
  EXPECT_NEAR(outside.candidate.distance, 2.5f, 1e-5f);
  ExpectMeshNear(outside.candidate.normal, float3(-1, 0, 0));
  RayQuery miss;
  EXPECT_FALSE(cube->ShapeLineIntersect(float3(-3, 2, 5), float3(1, 0, 0), miss));
}

TEST_F(CollisionMeshTest, TheSameMeshTwiceChangesNothing) {
  CollisionMesh* cube = MakeUnitCube();
  Mesh* mesh = cube->GetMesh();
  int before = mesh->GetRefCount();
  mesh->AddRef();
  cube->AdoptMesh(mesh);
  EXPECT_EQ(mesh->GetRefCount(), before);
  EXPECT_EQ(cube->GetMesh(), mesh);
  EXPECT_EQ(cube->GetNumFaces(), 6);
}

TEST_F(CollisionMeshTest, WithoutAMeshThereIsNoGeometry) {
  CollisionMesh* cube = MakeUnitCube(float3(1, 2, 3));
  cube->SetMesh("");
  EXPECT_EQ(cube->GetMesh(), nullptr);
  EXPECT_EQ(cube->GetNumFaces(), 0);
  EXPECT_EQ(cube->GetSupportPoint(float3(1, 0, 0)), float3());
  EXPECT_EQ(cube->GetSupportFeature(float3(1, 0, 0)), nullptr);
  EXPECT_EQ(cube->GetPointDepth(float3(1, 2, 3), nullptr), -FLT_MAX);
  EXPECT_EQ(cube->GetMass(), 0.0f);
  RayQuery query;
  EXPECT_FALSE(cube->ShapeLineIntersect(float3(-3, 2, 3), float3(1, 0, 0), query));
  EXPECT_STREQ(cube->GetMeshName(), "");
}

TEST_F(CollisionMeshTest, NotConvexIsLoggedAndUsed) {
  // A box with one top corner pushed down into it.
  std::vector<float3> points = BoxPoints(float3(-1, -1, -1), float3(1, 1, 1));
  std::vector<int3> triangles = BoxTriangles(points);
  points[7] = float3(0.2f, 0.2f, 0.2f);
  CollisionMesh* dented = MakeVolume(points, triangles);
  EXPECT_TRUE(LogHas("used for collision is not convex!"));
  EXPECT_GT(dented->GetNumFaces(), 0);
}

// --- mass -------------------------------------------------------------------------------

TEST_F(CollisionMeshTest, ClosedCubeMassAndInertiaAboutItsCentre) {
  for (float3 centre : {float3(), float3(2, -3, 1)}) {
    CollisionMesh* cube = MakeUnitCube(float3(), centre);
    EXPECT_NEAR(cube->GetMass(), 1.0f, 1e-5f);
    ExpectMeshNear(cube->GetLocalCentre(), centre, 1e-5f);
    const float3* inertia = cube->GetInertia();
    ExpectMeshNear(inertia[0], float3(1.0f / 6.0f, 0, 0), 1e-5f);
    ExpectMeshNear(inertia[1], float3(0, 1.0f / 6.0f, 0), 1e-5f);
    ExpectMeshNear(inertia[2], float3(0, 0, 1.0f / 6.0f), 1e-5f);
  }
}

TEST_F(CollisionMeshTest, OpenMeshesTakeTheBoxOfTheirVertices) {
  std::vector<float3> points = BoxPoints(float3(0, 0, 0), float3(1, 1, 1));
  CollisionMesh* fiveFaces = MakeVolume(points, BoxTriangles(points, 3));
  EXPECT_NEAR(fiveFaces->GetMass(), 1.0f, 1e-6f);
  ExpectMeshNear(fiveFaces->GetLocalCentre(), float3(0.5f, 0.5f, 0.5f));
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(MeshComponent(fiveFaces->GetInertia()[i], i), 1.0f / 6.0f, 1e-6f);

  std::vector<float3> quad = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  CollisionMesh* flat = MakeVolume(quad, {{0, 2, 1}, {0, 3, 2}});
  EXPECT_EQ(flat->GetMass(), 0.0f);
}

// Seeded closed meshes (boxes and tetrahedra, turned and moved) against ODE.
TEST_F(CollisionMeshTest, ClosedMassMatchesOdeTrimesh) {
  dInitODE();
  std::mt19937 random(84);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  for (int c = 0; c < 40; ++c) {
    std::vector<float3> points;
    std::vector<int3> triangles;
    float3 shift(unit(random) * 3, unit(random) * 3, unit(random) * 3);
    if (c % 2 == 0) {
      float3 half(0.2f + std::fabs(unit(random)), 0.2f + std::fabs(unit(random)), 0.2f + std::fabs(unit(random)));
      points = BoxPoints(shift - half, shift + half);
      triangles = BoxTriangles(points);
    } else {
      for (int i = 0; i < 4; ++i) points.push_back(shift + float3(unit(random), unit(random), unit(random)));
      float3 inside = (points[0] + points[1] + points[2] + points[3]) * 0.25f;
      triangles = Outward(points, {{0, 1, 2}, {0, 2, 3}, {0, 3, 1}, {1, 3, 2}}, inside);
    }
    CollisionMesh* volume = MakeVolume(points, triangles);

    // ODE's trimesh inertia is only right about the mesh's own origin, so it
    // gets the mesh moved by our centre of mass: its centre must come out 0.
    OdeTrimesh trimesh(points, triangles, -volume->GetLocalCentre());
    dMass odeMass;
    dMassSetTrimesh(&odeMass, 1.0, trimesh.Geom());
    EXPECT_NEAR(volume->GetMass(), odeMass.mass, 1e-5 * odeMass.mass) << c;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(odeMass.c[i], 0.0, 1e-5) << c;
    double scale = std::fabs(odeMass.I[0]) + std::fabs(odeMass.I[5]) + std::fabs(odeMass.I[10]);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        EXPECT_NEAR(MeshComponent(volume->GetInertia()[i], j), odeMass.I[i * 4 + j], 1e-5 * scale + 1e-6) << c;
  }
  dCloseODE();
}

// --- degenerate meshes -------------------------------------------------------------

TEST_F(CollisionMeshTest, DegenerateMeshesNeverCrash) {
  struct Case {
    std::vector<float3> points;
    std::vector<int3> triangles;
  } cases[] = {
      {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}},                                // no triangles
      {{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {{0, 1, 2}}},                       // repeated vertices
      {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0, 1, 2}, {0, 2, 1}}},            // collinear
      {{{0, 0, 0}, {kNaN, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 1, 2}, {0, 2, 3}}},  // NaN vertex
  };
  for (const Case& c : cases) {
    CollisionMesh* volume = MakeVolume(c.points, c.triangles);
    CollisionSphere* ball = Keep(new CollisionSphere);
    float3 normal;
    (void)volume->GetPointDepth(float3(0.1f, 0.1f, 0.1f), &normal);
    (void)volume->GetSupportFeature(float3(0, 0, 1));
    RayQuery query;
    (void)volume->ShapeLineIntersect(float3(-1, 0.1f, 0.1f), float3(1, 0, 0), query);
    ContactGeom records[8];
    ContactBuffer out{records};
    CollideVolumes(volume, ball, 0, out);
    for (int i = 0; i < out.Count(); ++i) EXPECT_NEAR(out[i].normal.Length(), 1.0f, 1e-4f);
    EXPECT_TRUE(std::isfinite(volume->GetMass()));
  }
  EXPECT_TRUE(LogHas("has no triangles"));
  EXPECT_TRUE(LogHas("not a finite point"));
}

// --- the narrow phase through the generic path ---------------------------------------

// A mesh cube resting 0.1 deep on a box: the contacts lie in the overlap
// slab under the cube (the generic path puts them on the cube's bottom face),
// the normals run from the mesh down into the box, positions stay mirrored.
TEST_F(CollisionMeshTest, MeshCubeRestingOnABox) {
  CollisionMesh* cube = MakeUnitCube(float3(0, 0.4f, 0));
  CollisionBox* box = Keep(new CollisionBox);
  box->SetSize(float3(4, 1, 4));
  box->SetPos(float3(0, -0.5f, 0));
  ContactGeom records[16];
  ContactBuffer out{records};
  int count = CollideVolumes(cube, box, 0, out);
  ASSERT_GT(count, 0);
  for (int i = 0; i < count; ++i) {
    float3 world = -out[i].position;
    EXPECT_GE(world.y, -0.1f - 1e-3f) << i;
    EXPECT_LE(world.y, 1e-3f) << i;
    EXPECT_LE(std::fabs(world.x), 0.5f + 1e-3f);
    ExpectMeshNear(out[i].normal, float3(0, -1, 0), 1e-3f);
    EXPECT_NEAR(out[i].depth, 0.1f, 1e-3f);
  }
}

// --- the edge and face lists ----------------------------------------------------------

TEST_F(CollisionMeshTest, EdgeAndFaceListsOfSmallMeshes) {
  MeshHandle single = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
  single->Update();
  single->BuildFaces(0.9999f);
  EXPECT_EQ(single->GetEdgeList().GetEdgeCount(), 3);
  EXPECT_FALSE(single->GetEdgeList().IsClosed());
  EXPECT_EQ(single->GetEdgeList().GetEdge(0).cosine, -1.0f);
  ASSERT_EQ(single->GetFaceList().GetFaceCount(), 1);
  EXPECT_EQ(single->GetFaceList().GetFace(0).outline, (std::vector<uint32_t>{0, 1, 2}));

  MeshHandle quad = MakeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}});
  quad->Update();
  quad->BuildFaces(0.9999f);
  const MeshEdgeList& edges = quad->GetEdgeList();
  ASSERT_EQ(edges.GetEdgeCount(), 5);
  // The shared edge is stored as 2 to 0, walked by the first triangle.
  int shared = edges.FindEdge(0, 2, false);
  ASSERT_GE(shared, 0);
  EXPECT_EQ(edges.GetEdge(shared).cosine, 1.0f);
  EXPECT_TRUE(edges.GetEdge(shared).flags & EDGE_CONVEX);
  EXPECT_EQ(edges.FindEdge(2, 0, false), -1);
  EXPECT_EQ(edges.FindEdge(2, 0, true), shared);
  ASSERT_EQ(quad->GetFaceList().GetFaceCount(), 1);
  EXPECT_EQ(quad->GetFaceList().GetFace(0).outline.size(), 4u);

  std::vector<float3> points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  MeshHandle tetra = MakeMesh(points, Outward(points, {{0, 1, 2}, {0, 2, 3}, {0, 3, 1}, {1, 3, 2}}, {0.2f, 0.2f, 0.2f}));
  tetra->Update();
  tetra->BuildFaces(0.9999f);
  EXPECT_EQ(tetra->GetEdgeList().GetEdgeCount(), 6);
  EXPECT_TRUE(tetra->GetEdgeList().IsClosed());
  EXPECT_TRUE(tetra->GetFlags() & MESH_EDGES_CLOSED);
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(tetra->GetEdgeList().GetEdge(i).flags & EDGE_CONVEX) << i;
  EXPECT_EQ(tetra->GetFaceList().GetFaceCount(), 4);
}

TEST_F(CollisionMeshTest, ThreeTrianglesOnOneEdgeOpenTheList) {
  MeshHandle fan = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}},
                            {{0, 1, 2}, {1, 0, 3}, {1, 0, 4}});
  fan->Update();
  fan->BuildEdges();
  const MeshEdgeList& edges = fan->GetEdgeList();
  EXPECT_FALSE(edges.IsClosed());
  int shared = edges.FindEdge(1, 0, false);
  ASSERT_GE(shared, 0);
  EXPECT_EQ(edges.GetEdge(shared).triangle1, 2u);
}

// A flat square fanned around its centre: the face grows around the centre
// and closes back on the first corner, leaving the spike corner-centre-corner
// in its outline; simplified, the outline is the square's four corners.
TEST_F(CollisionMeshTest, AFanFaceLosesItsSpikeWhenSimplified) {
  std::vector<float3> points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5f, 0.5f, 0}};
  std::vector<int3> triangles = {{0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}};
  MeshHandle fan = MakeMesh(points, triangles);
  fan->Update();
  fan->BuildEdges();
  MeshFaceList raw;
  {
    IndexReadLock lock(fan->GetIndexBuffer());
    raw.Build(*fan, fan->GetEdgeList(), 0.9999f);
  }
  ASSERT_EQ(raw.GetFaceCount(), 1);
  const std::vector<uint32_t>& spiky = raw.GetFace(0).outline;
  EXPECT_EQ(spiky.size(), 6u);
  EXPECT_NE(std::find(spiky.begin(), spiky.end(), 4u), spiky.end());
  raw.SimplifyOutlines();
  std::vector<uint32_t> outline = raw.GetFace(0).outline;
  ASSERT_EQ(outline.size(), 4u);
  // The square's corners in their winding, from wherever the outline starts.
  std::rotate(outline.begin(), std::find(outline.begin(), outline.end(), 0u), outline.end());
  EXPECT_EQ(outline, (std::vector<uint32_t>{0, 1, 2, 3}));
  // Simplifying again changes nothing; the mesh's own list is simplified.
  raw.SimplifyOutlines();
  EXPECT_EQ(raw.GetFace(0).outline.size(), 4u);
  fan->BuildFaces(0.9999f);
  EXPECT_EQ(fan->GetFaceList().GetFace(0).outline.size(), 4u);
  // The volume over it hands out the square as its face feature.
  CollisionMesh* volume = MakeVolume(points, triangles);
  const SupportFeature* feature = volume->GetSupportFeature(float3(0, 0, 1));
  if (feature->kind != FEATURE_POLYGON) feature = volume->GetSupportFeature(float3(0, 0, -1));
  ASSERT_EQ(feature->kind, FEATURE_POLYGON);
  EXPECT_EQ(static_cast<const PolygonFeature*>(feature)->count, 4);
}

// An edited mesh tells its volumes through "resourcechanged": the volume
// rebuilds its copy (support, bound, mass) from the new vertices; a change
// of another mesh leaves it as it was.
TEST_F(CollisionMeshTest, AChangedMeshRefreshesItsVolume) {
  CollisionMesh* cube = MakeUnitCube();
  CollisionMesh* other = MakeUnitCube({5, 0, 0});
  cube->SetDensity(1.0f);
  EXPECT_NEAR(cube->GetSupportDistance(float3(1, 0, 0)), 0.5f, 1e-6f);
  EXPECT_NEAR(cube->GetMass(), 1.0f, 1e-5f);
  ASSERT_NE(cube->FindMethod("resourcechanged"), nullptr);

  Mesh* mesh = cube->GetMesh();
  for (int i = 0; i < mesh->GetVertexCount(); ++i) mesh->SetVertexPoint(i, mesh->GetVertexPoint(i) * 2.0f);
  mesh->Update();
  // The handler as the event delivers it: the changed resource's id in the block.
  Word block[2] = {0, Word(mesh->GetId())};
  cube->OnResourceChanged(block);
  EXPECT_NEAR(cube->GetSupportDistance(float3(1, 0, 0)), 1.0f, 1e-6f);
  EXPECT_NEAR(cube->GetBoundRadius(), std::sqrt(3.0f), 1e-5f);
  EXPECT_NEAR(cube->GetMass(), 8.0f, 1e-4f);
  EXPECT_EQ(cube->GetNumFaces(), 6);

  // The other cube's mesh changing is no business of this one.
  Mesh* otherMesh = other->GetMesh();
  for (int i = 0; i < otherMesh->GetVertexCount(); ++i) otherMesh->SetVertexPoint(i, float3());
  otherMesh->Update();
  Word otherBlock[2] = {0, Word(otherMesh->GetId())};
  cube->OnResourceChanged(otherBlock);
  EXPECT_NEAR(cube->GetSupportDistance(float3(1, 0, 0)), 1.0f, 1e-6f);
  EXPECT_NEAR(other->GetSupportDistance(float3(1, 0, 0)), 5.5f, 1e-5f);
}

}  // namespace
