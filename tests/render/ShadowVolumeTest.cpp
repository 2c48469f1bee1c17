// The shadow volume node on the recording backend: the cube's volume under a
// vertical light, when the index list is (not) rebuilt, the room an open mesh
// needs, the boxes, and on seeded random meshes, turned, the side quads
// against a brute-force silhouette (edges between a lit and an unlit face, or
// open) and, for closed meshes, a volume whose every edge is walked once each
// way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "ModelFixture.h"
#include "RandomMeshes.h"
#include "core/ClassType.h"
#include "render/Mesh.h"
#include "render/ShadowVolume.h"
#include "render/device/DeviceIndexBuffer.h"
#include "render/device/DeviceMesh.h"
#include "render/device/DeviceVertexBuffer.h"

namespace {

using random_meshes::Pick;
using random_meshes::Uniform;

class ShadowVolumeTest : public ModelFixture {
 protected:
  void SetUp() override {
    ModelFixture::SetUp();
    RegisterShadowVolumeClass();
  }

  ShadowVolume* AddVolume(const std::string& meshName) {
    auto* node = static_cast<ShadowVolume*>(ShadowVolume::ClassRecord->CreateInstance());
    node->AttachAsLastChild(root);
    node->SetMesh(meshName.c_str());
    return node;
  }

  std::string WriteMesh(const MeshData& data) {
    const std::string name = "random" + std::to_string(meshCount++) + ".mesh";
    Mesh mesh("", "");
    EXPECT_TRUE(mesh.Init(int(data.points.size()), int(data.triangles.size()), VERTEX_POS | VERTEX_NORMAL));
    for (size_t i = 0; i < data.points.size(); ++i) mesh.SetVertexPoint(int(i), data.points[i]);
    for (size_t t = 0; t < data.triangles.size(); ++t)
      mesh.SetTriangle(int(t), data.triangles[t].x, data.triangles[t].y, data.triangles[t].z);
    mesh.Update();
    EXPECT_TRUE(mesh.SaveAs(temp.Path(name).c_str()));
    return name;
  }

  // The triangles of the volume's index list.
  static std::vector<int3> VolumeTriangles(ShadowVolume* node) {
    std::vector<int3> out;
    DeviceIndexBuffer* indices = node->GetIndexBuffer();
    IndexReadLock lock(indices);
    for (int i = 0; i + 2 < indices->GetCount(); i += 3)
      out.emplace_back(int(indices->IndexAt(i)), int(indices->IndexAt(i + 1)), int(indices->IndexAt(i + 2)));
    return out;
  }

  int meshCount = 0;
};

// The light's direction towards the light in the node's frame, from the world
// matrix (row vectors: a direction d in the node's frame is d x R in the world).
float3 LightInNodeFrame(ShadowVolume* node) {
  const Matrix4& m = *node->GetWorldMatrix();
  const float3 toLight = -node->GetLightDir();
  float3 rows[3];
  for (int j = 0; j < 3; ++j) {
    rows[j] = float3(m.m[4 * j], m.m[4 * j + 1], m.m[4 * j + 2]);
    rows[j].Normalize();
  }
  return float3(toLight.Dot(rows[0]), toLight.Dot(rows[1]), toLight.Dot(rows[2]));
}

// Position numbers: equal points share one.
std::vector<int> PositionIds(const std::vector<float3>& points) {
  std::map<std::tuple<float, float, float>, int> seen;
  std::vector<int> ids;
  for (const float3& p : points) ids.push_back(seen.try_emplace({p.x, p.y, p.z}, int(seen.size())).first->second);
  return ids;
}

TEST_F(ShadowVolumeTest, TheCubeUnderAVerticalLightHasTwelveTriangles) {
  WriteBoxMesh("box.mesh", 1.0f);
  ShadowVolume* node = AddVolume("box.mesh");
  ASSERT_TRUE(ShadowVolumesUsable());
  EXPECT_EQ(node->GetRenderType(), uint32(RT_SHADOWVOLUME));
  EXPECT_EQ(node->GetVertexBuffer()->GetCount(), 48);
  // Four bottom edges give eight side triangles, the bottom face four caps.
  EXPECT_EQ(node->BuildVolume(), 12);
  EXPECT_EQ(node->GetIndexBuffer()->GetCount(), 36);
  std::vector<int3> triangles = VolumeTriangles(node);
  // The caps are the bottom face's triangles, once moved (even) and once in place (odd, reversed).
  for (int k = 8; k < 12; ++k) {
    const int3 t = triangles[size_t(k)];
    const int parity = k % 2;
    EXPECT_EQ(t.x % 2, parity);
    EXPECT_EQ(t.y % 2, parity);
    EXPECT_EQ(t.z % 2, parity);
    for (int v : {t.x, t.y, t.z}) EXPECT_FLOAT_EQ(node->GetVertexBuffer()->GetPosition(v).y, -0.5f);
  }
}

TEST_F(ShadowVolumeTest, TheIndexListIsRebuiltOnlyWhenTheLightTurnsInTheNodesFrame) {
  WriteBoxMesh("box.mesh", 1.0f);
  ShadowVolume* node = AddVolume("box.mesh");
  node->UpdateRenderState();
  node->Render();
  EXPECT_EQ(node->GetBuildCount(), 1);
  node->Render();  // a second draw with the same light
  EXPECT_EQ(node->GetBuildCount(), 1);

  quaternion turn;
  turn.FromAxisAngle(0.7f, float3(0, 1, 0));
  node->SetOrient(turn);  // a vertical light does not change
  node->UpdateRenderState();
  EXPECT_EQ(node->BuildVolume(), 12);
  EXPECT_EQ(node->GetBuildCount(), 1);

  // A slanted light seen from a node turned about y is another light.
  node->SetLightDir(float3(0.6f, -0.8f, 0.0f));
  const int slanted = node->BuildVolume();
  EXPECT_EQ(node->GetBuildCount(), 2);
  turn.FromAxisAngle(1.9f, float3(0, 1, 0));
  node->SetOrient(turn);
  const std::vector<int3> before = VolumeTriangles(node);
  EXPECT_EQ(node->BuildVolume(), slanted);
  EXPECT_EQ(node->GetBuildCount(), 3);
  EXPECT_NE(VolumeTriangles(node), before);

  // The index buffer lost its contents: the next build writes them again.
  node->ForgetLightKey();
  node->BuildVolume();
  EXPECT_EQ(node->GetBuildCount(), 4);
}

TEST_F(ShadowVolumeTest, ALoneTriangleFitsItsThreeOpenEdgesAndTwoCaps) {
  MeshData lone;
  lone.points = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}};  // facing down, away from a vertical light
  lone.triangles = {{0, 1, 2}};
  ShadowVolume* node = AddVolume(WriteMesh(lone));
  ASSERT_LT(node->GetMesh()->GetTriangleNormal(0).y, 0.0f);
  EXPECT_EQ(node->BuildVolume(), 8);
  EXPECT_EQ(node->GetIndexBuffer()->GetCount(), 24);
  EXPECT_GE(node->GetIndexBuffer()->GetCapacity(), 24);
}

TEST_F(ShadowVolumeTest, ExtrusionZeroStillDrawsTheSideQuads) {
  WriteBoxMesh("box.mesh", 1.0f);
  ShadowVolume* node = AddVolume("box.mesh");
  node->SetExtrusion(0.0f);
  node->UpdateRenderState();
  EXPECT_EQ(node->BuildVolume(), 12);
  EXPECT_EQ(node->GetAABB().min.y, -0.5f);
  EXPECT_EQ(node->GetAABB().max.y, 0.5f);
}

TEST_F(ShadowVolumeTest, TheBoxesReachAlongTheLight) {
  WriteBoxMesh("box.mesh", 2.0f);
  ShadowVolume* node = AddVolume("box.mesh");
  node->SetPos({1, 2, 3});
  node->SetExtrusion(4.0f);
  node->SetLightDir(float3(0.5f, -1.0f, 0.0f));
  EXPECT_EQ(node->GetOBB().min, float3(-1, -1, -1));
  EXPECT_EQ(node->GetOBB().max, float3(1, 1, 1));
  const AABB box = node->GetAABB();
  EXPECT_EQ(box.min, float3(0, -3, 2));
  EXPECT_EQ(box.max, float3(4, 3, 4));
  // Without a mesh: the render object's box at the position.
  ShadowVolume* empty = AddVolume("");
  empty->SetPos({1, 2, 3});
  EXPECT_EQ(empty->GetAABB().min, float3(1, 2, 3));
  EXPECT_EQ(empty->BuildVolume(), 0);
}

TEST_F(ShadowVolumeTest, SilhouettesOfRandomMeshesMatchABruteForceReference) {
  std::mt19937 rng(68);
  int checked = 0;
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    MeshData data = random_meshes::Icosphere(rng, Pick(rng, 3));
    if (round % 3 == 1) data = random_meshes::SplitVertices(data);
    const bool open = round % 2 == 1;
    if (open) {
      // Dropped triangles leave open edges.
      const int drop = 1 + Pick(rng, 4);
      for (int k = 0; k < drop && data.triangles.size() > 1; ++k)
        data.triangles.erase(data.triangles.begin() + Pick(rng, int(data.triangles.size())));
    }
    ShadowVolume* node = AddVolume(WriteMesh(data));
    quaternion turn;
    float3 axis(Uniform(rng, -1, 1), Uniform(rng, -1, 1), Uniform(rng, 0.1f, 1));
    axis.Normalize();
    turn.FromAxisAngle(Uniform(rng, -3, 3), axis);
    node->SetOrient(turn);
    node->SetLightDir(float3(Uniform(rng, -1, 1), Uniform(rng, -1, -0.2f), Uniform(rng, -1, 1)));
    const float3 L = LightInNodeFrame(node);

    // The reference: per edge of positions, the triangles on it and whether they face the light.
    const std::vector<int> id = PositionIds(data.points);
    std::map<std::pair<int, int>, std::vector<bool>> sides;
    int unlit = 0;
    bool borderline = false;
    for (size_t t = 0; t < data.triangles.size(); ++t) {
      const float d = node->GetMesh()->GetTriangleNormal(int(t)).Dot(L);
      borderline |= std::fabs(d) < 1e-4f;
      unlit += d < 0.0f;
      const int c[3] = {data.triangles[t].x, data.triangles[t].y, data.triangles[t].z};
      for (int k = 0; k < 3; ++k)
        sides[std::minmax(id[size_t(c[k])], id[size_t(c[(k + 1) % 3])])].push_back(d >= 0.0f);
    }
    if (borderline) continue;
    ++checked;
    std::multiset<std::pair<int, int>> expected;
    for (const auto& [edge, lit] : sides)
      if (lit.size() == 1 || (lit.size() == 2 && lit[0] != lit[1])) expected.insert(edge);

    const int count = node->BuildVolume();
    const std::vector<int3> triangles = VolumeTriangles(node);
    ASSERT_EQ(int(triangles.size()), count);
    ASSERT_EQ(count, 2 * int(expected.size()) + 2 * unlit);
    std::multiset<std::pair<int, int>> found;
    for (size_t k = 0; k < 2 * expected.size(); k += 2) {
      const int3 side = triangles[k];
      found.insert(std::minmax(id[size_t(side.x / 2)], id[size_t(side.z / 2)]));
    }
    EXPECT_EQ(found, expected);

    if (open) continue;
    // A closed mesh casts a closed volume: every edge walked once each way.
    std::map<std::pair<int, int>, int> walks;
    for (const int3& t : triangles) {
      const int c[3] = {2 * id[size_t(t.x / 2)] + t.x % 2, 2 * id[size_t(t.y / 2)] + t.y % 2,
                        2 * id[size_t(t.z / 2)] + t.z % 2};
      for (int k = 0; k < 3; ++k) {
        ++walks[{c[k], c[(k + 1) % 3]}];
        --walks[{c[(k + 1) % 3], c[k]}];
      }
    }
    for (const auto& [edge, balance] : walks) ASSERT_EQ(balance, 0) << edge.first << "-" << edge.second;
  }
  EXPECT_GT(checked, 50);
}

TEST_F(ShadowVolumeTest, LostIndicesAndAReloadedMeshAreBuiltAgain) {
  WriteBoxMesh("box.mesh", 1.0f);
  ShadowVolume* node = AddVolume("box.mesh");
  node->BuildVolume();
  EXPECT_EQ(node->GetBuildCount(), 1);
  // A device reset: the dynamic index buffer comes back empty.
  DeviceIndexBuffer::ReleaseDynamic();
  ASSERT_TRUE(DeviceIndexBuffer::RestoreDynamic());
  EXPECT_EQ(node->BuildVolume(), 12);
  EXPECT_EQ(node->GetBuildCount(), 2);

  // The mesh changes ("resourcechanged"): new doubled vertices.
  node->GetMesh()->SetVertexPoint(0, float3(0.25f, -2.0f, 0.5f));
  node->GetMesh()->Update();
  Word block[2] = {Word(node->GetId()), Word(node->GetMesh()->GetId())};
  node->OnResourceChanged(block);  // as the event delivers it
  EXPECT_EQ(node->GetVertexBuffer()->GetPosition(0), float3(0.25f, -2.0f, 0.5f));
  EXPECT_EQ(node->GetVertexBuffer()->GetPosition(1), float3(0.25f, -2.0f, 0.5f));
  // The moved corner no longer meets its neighbours: open edges add sides.
  EXPECT_GT(node->BuildVolume(), 12);
  EXPECT_EQ(node->GetBuildCount(), 3);
}

TEST_F(ShadowVolumeTest, PropertiesAndRegistration) {
  WriteBoxMesh("box.mesh", 1.0f);
  ShadowVolume* node = AddVolume("box.mesh");
  EXPECT_STREQ(node->GetMeshName(), "box.mesh");
  EXPECT_EQ(node->GetExtrusion(), 1.0f);
  EXPECT_EQ(node->GetLightDir(), float3(0, -1, 0));
  EXPECT_EQ(node->GetRenderFlags(), uint32(RENDER_GEOMETRY));
  EXPECT_EQ(ShadowVolume::ClassRecord->GetCategory(), "Gfx");
  node->UpdateRenderState();
  DeviceMesh* mesh = node->GetDeviceMesh();
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->GetStencilMode(), uint32(STENCIL_SHADOW_DEPTH_FAIL));
  EXPECT_NE(mesh->GetShader(), nullptr);
  node->SetMesh("");
  EXPECT_STREQ(node->GetMeshName(), "");
  EXPECT_EQ(node->BuildVolume(), 0);
}

}  // namespace
