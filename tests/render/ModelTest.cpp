// Model: drawing through its device mesh, the wireframe copy, picking against
// the mesh triangles, colours at a surface point, boxes, the light-map methods
// through the light-map seam and the file-version steps.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <optional>
#include <random>

#include "ModelFixture.h"
#include "core/ClassType.h"
#include "core/Color.h"
#include "render/Mesh.h"
#include "render/device/DeviceIndexBuffer.h"
#include "render/device/DeviceMesh.h"
#include "render/device/DeviceVertexBuffer.h"
#include "scene/RayQuery.h"

namespace {

class ModelTest : public ModelFixture {
 protected:
  void SetUp() override {
    ModelFixture::SetUp();
    WriteBoxMesh("box.mesh");
    WriteBoxMesh("faces.mesh", 1.0f, true);
    camera = AddCamera({0, 0, -5});
    target = AddTarget(camera, RENDERTARGET_CULLING);
  }

  static std::optional<RayQuery> Pick(Model* model, float3 start, float3 direction,
                                      uint32 flags = COLINFO_GEOMETRY | COLINFO_GET_NORMAL) {
    RayQuery query;
    query.Init(FLT_MAX, flags, 0, 0);
    if (!model->LineIntersect(start, direction, query)) return std::nullopt;
    return query;
  }

  Camera* camera = nullptr;
  RenderTarget* target = nullptr;
};

// Nearest hit of the ray on the world-space triangles, either side; FLT_MAX without one.
float BruteForceHit(Model* model, float3 origin, float3 direction) {
  Mesh* mesh = model->GetMesh();
  float best = FLT_MAX;
  for (int t = 0; t < mesh->GetTriangleCount(); ++t) {
    int3 c = mesh->GetTriangle(t);
    float3 a = model->LocalToWorld(mesh->GetVertexPoint(c.x));
    float3 b = model->LocalToWorld(mesh->GetVertexPoint(c.y));
    float3 d = model->LocalToWorld(mesh->GetVertexPoint(c.z));
    float3 e1 = b - a, e2 = d - a;
    float3 p = direction.Cross(e2);
    double det = e1.Dot(p);
    if (std::fabs(det) < 1e-12) continue;
    float3 s = origin - a;
    double u = s.Dot(p) / det;
    float3 q = s.Cross(e1);
    double v = direction.Dot(q) / det;
    double hit = e2.Dot(q) / det;
    if (u < 0 || v < 0 || u + v > 1 || hit < 0) continue;
    best = std::min(best, float(hit));
  }
  return best;
}

TEST_F(ModelTest, PickingMatchesABruteForceTriangleTestOnAScaledTurnedModel) {
  Model* model = AddModel("box.mesh", {0.3f, -0.2f, 0.5f});
  model->SetScale(1.7f);
  quaternion turn, tilt;
  turn.FromAxisAngle(0.9f, float3(0, 1, 0));
  tilt.FromAxisAngle(-0.5f, float3(1, 0, 1).GetNormalized());
  model->SetOrient(turn * tilt);
  std::mt19937 random(63);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  int hits = 0;
  for (int i = 0; i < 1000; ++i) {
    SCOPED_TRACE(i);
    float3 away(unit(random), unit(random), unit(random));
    if (away.LengthSquared() < 0.01f) away = float3(1, 0, 0);
    float3 origin = model->GetWorldPos() + away.GetNormalized() * 6.0f;
    float3 aim = model->GetWorldPos() + float3(unit(random), unit(random), unit(random)) * 1.6f;
    float3 direction = (aim - origin).GetNormalized();
    float expected = BruteForceHit(model, origin, direction);
    std::optional<RayQuery> query = Pick(model, origin, direction);
    ASSERT_EQ(query.has_value(), expected != FLT_MAX);
    if (!query) continue;
    ++hits;
    EXPECT_NEAR(query->candidate.distance, expected, 1e-4f * expected);
    // The normal is the hit face's outward normal in world space, of unit length.
    EXPECT_NEAR(query->candidate.normal.Length(), 1.0f, 1e-4f);
    EXPECT_LT(query->candidate.normal.Dot(direction), 0.0f);
  }
  EXPECT_GT(hits, 300);
  EXPECT_LT(hits, 1000);
}

TEST_F(ModelTest, PickingNeedsAMeshAndTheGeometryFlag) {
  Model* empty = AddModel("");
  EXPECT_FALSE(Pick(empty, {0, 0, -5}, {0, 0, 1}));
  Model* model = AddModel("box.mesh");
  EXPECT_FALSE(Pick(model, {0, 0, -5}, {0, 0, 1}, COLINFO_COLLISION));
  std::optional<RayQuery> hit = Pick(model, {0, 0, -5}, {0, 0, 1});
  ASSERT_TRUE(hit);
  EXPECT_FLOAT_EQ(hit->candidate.distance, 4.5f);
  EXPECT_EQ(hit->candidate.part & kModelTriangleMask, 0u);  // face 0 (-z), its first triangle
  // A direction that is not of unit length counts in its own units.
  hit = Pick(model, {0, 0, -5}, {0, 0, 2});
  ASSERT_TRUE(hit);
  EXPECT_FLOAT_EQ(hit->candidate.distance, 2.25f);
}

TEST_F(ModelTest, ABackFaceSeenFromInsideASingleSidedModelIsAtDistanceZero) {
  Model* model = AddModel("box.mesh");
  std::optional<RayQuery> hit = Pick(model, {0, 0, 0}, {0, 0, 1});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->candidate.distance, 0.0f);
  EXPECT_TRUE(hit->candidate.part & kModelHitBackFace);
  EXPECT_TRUE(hit->candidate.part & kModelHitFromInside);
  model->SetRenderFlagBits(RENDER_DOUBLESIDED, true);
  hit = Pick(model, {0, 0, 0}, {0, 0, 1});
  ASSERT_TRUE(hit);
  EXPECT_FLOAT_EQ(hit->candidate.distance, 0.5f);
  EXPECT_FALSE(hit->candidate.part & kModelHitFromInside);
}

TEST_F(ModelTest, HiddenSubmeshesNeitherPickNorHideWhatLiesBehindThem) {
  Model* model = AddModel("faces.mesh");
  // Face 0 is the -z face, face 1 the +z face.
  std::optional<RayQuery> hit = Pick(model, {0.1f, 0.2f, -5}, {0, 0, 1});
  ASSERT_TRUE(hit);
  EXPECT_EQ(model->GetMesh()->GetTriangleFlag(int(hit->candidate.part & kModelTriangleMask)), 0);
  model->SetSubmeshFlags(1 << 1);  // only the +z face
  hit = Pick(model, {0.1f, 0.2f, -5}, {0, 0, 1});
  ASSERT_TRUE(hit);
  EXPECT_FLOAT_EQ(hit->candidate.distance, 5.5f);
  EXPECT_EQ(model->GetMesh()->GetTriangleFlag(int(hit->candidate.part & kModelTriangleMask)), 1);
  model->SetSubmeshFlags(1);  // only the -z face: from +z the ray passes through the hidden faces
  EXPECT_TRUE(Pick(model, {0.1f, 0.2f, -5}, {0, 0, 1}));
  EXPECT_FALSE(Pick(model, {0.1f, 5, 0.2f}, {0, -1, 0}));
}

TEST_F(ModelTest, SubmeshFlagsSelectTheDrawnTriangles) {
  Model* model = AddModel("faces.mesh");
  model->SetSubmeshFlags(1);
  Pass(target);
  DeviceMesh* mesh = model->GetDeviceMesh();
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->GetSubmeshMask(), 1u);
  EXPECT_EQ(mesh->GetPrimitiveCount(), 2);  // one face of the six
}

TEST_F(ModelTest, AModelWithoutAMeshIsNotReadyDrawsNothingAndKeepsItsBoxes) {
  Model* model = AddModel("");
  EXPECT_FALSE(model->IsReady());
  Pass(target);
  EXPECT_EQ(model->GetDeviceMesh(), nullptr);
  EXPECT_EQ(device->GetStatistics()->numModelsRendered, 0);
  model->SetMesh("box.mesh");
  AABB box = model->GetAABB();
  model->SetMesh("");
  model->SetPos({5, 5, 5});
  EXPECT_EQ(model->GetAABB().min, box.min);
  EXPECT_EQ(model->GetAABB().max, box.max);
}

TEST_F(ModelTest, TheDeviceMeshDrawsTheMeshBuffersAndNamesTheModelById) {
  Model* model = AddModel("box.mesh", {1, 2, 3});
  Pass(target);
  DeviceMesh* mesh = model->GetDeviceMesh();
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->GetUserWord2(), model->GetId());
  EXPECT_EQ(mesh->GetVertexBuffer(0), model->GetMesh()->GetVertexBuffer());
  EXPECT_EQ(mesh->GetIndexBuffer(), model->GetMesh()->GetIndexBuffer());
  EXPECT_EQ(mesh->GetVertexBuffer(1), nullptr);
  EXPECT_EQ(mesh->GetWorldMatrix(), *model->GetWorldMatrix());
  EXPECT_EQ(device->GetStatistics()->numModelsRendered, 1);
  // Losing the mesh switches the device mesh off, and it names none of the old buffers.
  model->SetMesh("");
  EXPECT_EQ(mesh->GetVertexBuffer(0), nullptr);
  EXPECT_EQ(mesh->GetIndexBuffer(), nullptr);
  Pass(target);
  EXPECT_EQ(mesh->TestStateBits(1), 0u);
}

TEST_F(ModelTest, TheWireframeCopyIsWhiteFollowsTheModelAndIsRemadeWhenTheStateIsRebuilt) {
  Model* model = AddModel("box.mesh");
  model->SetRenderFlagBits(RENDER_WIREFRAME, true);
  Pass(target);
  DeviceMesh* wire = model->GetWireframeMesh();
  ASSERT_NE(wire, nullptr);
  EXPECT_EQ(wire->TestRenderFlags(MESH_FLAG_WIREFRAME | MESH_FLAG_ZBIAS), uint32_t(MESH_FLAG_WIREFRAME | MESH_FLAG_ZBIAS));
  EXPECT_EQ(wire->GetLayerCount(), 1);
  EXPECT_EQ(wire->GetLayerTexture(0), nullptr);
  EXPECT_EQ(wire->GetTextureFactor(), 0xFFFFFFFFu);
  EXPECT_EQ(model->GetDeviceMesh()->TestRenderFlags(MESH_FLAG_WIREFRAME), 0u);
  EXPECT_EQ(device->GetStatistics()->numModelsRendered, 2);

  model->SetPos({0, 1, 0});
  Pass(target);
  EXPECT_EQ(model->GetWireframeMesh()->GetWorldMatrix(), *model->GetWorldMatrix());

  // A new mesh: the copy must not keep naming the old one's buffers.
  WriteBoxMesh("big.mesh", 3.0f);
  model->SetMesh("big.mesh");
  model->UpdateRenderState();
  EXPECT_EQ(model->GetWireframeMesh(), nullptr);
  Pass(target);
  ASSERT_NE(model->GetWireframeMesh(), nullptr);
  EXPECT_EQ(model->GetWireframeMesh()->GetVertexBuffer(0), model->GetMesh()->GetVertexBuffer());
}

TEST_F(ModelTest, BoxesComeFromTheMeshBox) {
  WriteBoxMesh("big.mesh", 2.0f);
  Model* model = AddModel("big.mesh", {1, 0, 0});
  model->SetScale(2.0f);
  quaternion turn;
  turn.FromAxisAngle(float(M_PI / 4), float3(0, 1, 0));
  model->SetOrient(turn);
  EXPECT_EQ(model->GetOBB().min, float3(-1, -1, -1));
  EXPECT_EQ(model->GetOBB().max, float3(1, 1, 1));
  const AABB& box = model->GetAABB();
  const float reach = 2.0f * std::sqrt(2.0f);
  EXPECT_NEAR(box.min.x, 1 - reach, 1e-5f);
  EXPECT_NEAR(box.max.x, 1 + reach, 1e-5f);
  EXPECT_NEAR(box.min.y, -2.0f, 1e-5f);
  EXPECT_NEAR(box.max.z, reach, 1e-5f);
}

TEST_F(ModelTest, ColourAtAPointInterpolatesTheLightMapOverTheTriangle) {
  SetLightMapServices(&lightMaps);
  Model* model = AddModel("box.mesh");
  model->SetColor(0xFF80FF40);
  model->CreateLightMap(nullptr);
  VertexColours& colours = const_cast<VertexColours&>(model->GetVertexColours());
  ASSERT_EQ(colours.size(), 24u);
  // Triangle 0 joins vertices 0, 1, 2 of the -z face.
  colours[0] = {1, 0, 0, 1};
  colours[1] = {0, 1, 0, 1};
  colours[2] = {0, 0, 1, 1};
  Mesh* mesh = model->GetMesh();
  float3 centre = (mesh->GetVertexPoint(0) + mesh->GetVertexPoint(1) + mesh->GetVertexPoint(2)) / 3.0f;
  float4 c = model->ColorAtSurfacePoint(centre, 0);
  EXPECT_NEAR(c.x, 1.0f / 3 * (128.0f / 255), 1e-5f);
  EXPECT_NEAR(c.y, 1.0f / 3, 1e-5f);
  EXPECT_NEAR(c.z, 1.0f / 3 * (64.0f / 255), 1e-5f);
  EXPECT_FLOAT_EQ(c.w, 1.0f);
  // The same through the four words of the virtual operation.
  float4 words = model->GetColorAtPointF(FloatToWord(centre.x), FloatToWord(centre.y), FloatToWord(centre.z), 0);
  EXPECT_EQ(words.x, c.x);
  // A triangle the mesh does not have is black, not a read past the mesh.
  c = model->ColorAtSurfacePoint(centre, 12);
  EXPECT_EQ(c.x, 0.0f);
  EXPECT_EQ(c.w, 1.0f);
  // Without a light map the light is the brightness.
  model->SetVcc(1);
  model->SetVcc(0);
  model->SetBrightness(0.5f);
  c = model->ColorAtSurfacePoint(centre, 0);
  EXPECT_NEAR(c.y, 0.5f, 1e-6f);
  EXPECT_EQ(model->GetColorAtPoint(0, 0, 0, 0), 0xFF80FF40u);
}

TEST_F(ModelTest, TheLightMapIsDrawnAsStreamOneOnlyWhenItHasTheMeshVertexCount) {
  SetLightMapServices(&lightMaps);
  Model* model = AddModel("box.mesh");
  lightMaps.fileCount = 24;
  model->SetVcc(1);
  Pass(target);
  ASSERT_NE(model->GetVertexColourBuffer(), nullptr);
  EXPECT_EQ(model->GetDeviceMesh()->GetVertexBuffer(1), model->GetVertexColourBuffer());
  EXPECT_EQ(lightMaps.calls.front(), "read maps/model.dat");

  // The mesh is replaced by one with other vertices: the old colours stay off.
  Mesh tri("", "");
  ASSERT_TRUE(tri.Init(3, 1, VERTEX_POS | VERTEX_NORMAL | VERTEX_UV1));
  tri.SetTriangle(0, 0, 1, 2);
  tri.Update();
  ASSERT_TRUE(tri.SaveAs(temp.Path("tri.mesh").c_str()));
  model->SetMesh("tri.mesh");
  Pass(target);
  Pass(target);
  EXPECT_EQ(model->GetDeviceMesh()->GetVertexBuffer(1), nullptr);
  int reports = 0;
  for (const auto& line : log.Lines()) reports += line.text.find("the light map holds 24 colours for 3 vertices") != std::string::npos;
  EXPECT_EQ(reports, 1);
}

TEST_F(ModelTest, AMissingLightMapFileIsLoggedAndNothingIsAttached) {
  Model* model = AddModel("box.mesh");
  model->SetVcc(1);  // the null seam: no light maps at all
  EXPECT_TRUE(log.Contains("ReadVertexColors: no light-map support is installed"));
  EXPECT_TRUE(log.Contains("Missing vertex color file or wrong number of vertices: "));
  SetLightMapServices(&lightMaps);
  model->SetVcc(0);
  model->SetVcc(1);
  EXPECT_TRUE(log.Contains("Missing vertex color file or wrong number of vertices: maps/model.dat"));
  Pass(target);
  EXPECT_EQ(model->GetVertexColourBuffer(), nullptr);
  EXPECT_EQ(model->GetDeviceMesh()->GetVertexBuffer(1), nullptr);
}

TEST_F(ModelTest, InitLightMapWritesBrightnessLessOneAndSaveSetsVccOnlyOnSuccess) {
  SetLightMapServices(&lightMaps);
  Model* model = AddModel("box.mesh");
  model->InitLightMap(nullptr);
  EXPECT_TRUE(lightMaps.calls.empty());  // nothing without a light map
  model->SetBrightness(0.5f);
  model->CreateLightMap(nullptr);
  EXPECT_EQ(lightMaps.calls, (std::vector<std::string>{"resize 24", "init"}));
  EXPECT_EQ(lightMaps.lastInit.x, 0.0f);
  EXPECT_EQ(lightMaps.lastInit.w, 1.0f);
  model->SetBrightness(1.75f);
  model->InitLightMap(nullptr);
  EXPECT_EQ(lightMaps.lastInit.y, 0.75f);

  lightMaps.writeSucceeds = false;
  model->SaveLightMap(nullptr);
  EXPECT_EQ(model->GetVcc(), 0);
  lightMaps.writeSucceeds = true;
  model->SaveLightMap(nullptr);
  EXPECT_EQ(model->GetVcc(), 1);
  EXPECT_EQ(lightMaps.calls.back(), "write maps/model.dat");
}

TEST_F(ModelTest, PropertiesAndFileVersionSteps) {
  Model* model = AddModel("box.mesh");
  ClassType* type = Model::ClassRecord;
  EXPECT_EQ(type->GetParent(), RenderObject::ClassRecord);
  EXPECT_EQ(type->GetCategory(), "Gfx");
  EXPECT_STREQ(model->GetMeshName(), "box.mesh");
  FixedString name;
  EXPECT_STREQ(model->FillImplicitName(name), "box");
  EXPECT_EQ(model->GetSubmeshFlags(), -1);

  model->SetLightBias(0.25f);
  model->UpdateVersion(38);
  EXPECT_FLOAT_EQ(model->GetBrightness(), 1.25f);
  // Step 40 keeps the model's own shadow bit, which the render object's step clears.
  model->SetRenderFlagBits(RENDER_CASTSHADOWS, true);
  model->UpdateVersion(40);
  EXPECT_TRUE(model->GetRenderFlags() & RENDER_CASTSHADOWS);
  model->SetRenderFlagBits(RENDER_CASTSHADOWS, false);
  model->UpdateVersion(40);
  EXPECT_FALSE(model->GetRenderFlags() & RENDER_CASTSHADOWS);
}

}  // namespace
