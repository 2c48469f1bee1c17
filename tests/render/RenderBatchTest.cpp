// Static batching: the member statuses through a script of passes, grouping
// and promotion, colliding hashes, meshes destroyed mid-pass, shared vertex
// buffers, the merged meshes' draw calls, the 2-byte index limit, the display
// mask, secondary targets, release, highlighting and comparing.
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ModelFixture.h"
#include "render/Mesh.h"
#include "render/RenderBatch.h"
#include "render/device/DeviceIndexBuffer.h"
#include "render/device/DeviceMesh.h"
#include "render/device/DeviceTexture.h"
#include "render/device/DeviceVertexBuffer.h"
#include "render/device/RenderDevice.h"
#include "render/device/RenderStatistics.h"

namespace {

constexpr int kList = RT_SOLID;

class RenderBatchTest : public ModelFixture {
 protected:
  void TearDown() override {
    ReleaseEveryBatchAndMesh();
    ModelFixture::TearDown();
  }

  // No batch, mesh or buffer left: each case of a table starts afresh.
  void ReleaseEveryBatchAndMesh() {
    ReleaseAllRenderBatches();
    meshes.clear();
    buffers.clear();
    indexBuffers.clear();
  }

  // A quad of four vertices (position and normal) at x offset `at`, drawn
  // through the mesh's world matrix.
  DeviceMesh* Quad(float3 at = {}, uint32 textureFactor = 0xFFFFFFFF, int vertexCount = 4) {
    auto vertices = std::unique_ptr<DeviceVertexBuffer>(device->CreateVertexBuffer());
    auto indices = std::unique_ptr<DeviceIndexBuffer>(device->CreateIndexBuffer());
    EXPECT_TRUE(vertices->Create(vertexCount, VERTEX_POS | VERTEX_NORMAL, 0));
    for (int i = 0; i < vertexCount; ++i) {
      vertices->SetPosition(i, float(i & 1), float((i >> 1) & 1), float(i >> 2));
      vertices->SetNormal(i, 0, 0, -1);
    }
    const int quads = vertexCount / 4;
    EXPECT_TRUE(indices->Create(6 * quads, INDEX_TRIANGLE_LIST));
    EXPECT_TRUE(indices->FillQuads(0, quads, 0, false));
    auto mesh = std::unique_ptr<DeviceMesh>(device->CreateMesh());
    mesh->SetVertexBuffer(vertices.get(), 0);
    mesh->SetIndexBuffer(indices.get());
    mesh->SetLayerCount(1);
    mesh->SetTextureFactor(textureFactor);
    Matrix4 world;
    world.SetTranslation(at.x, at.y, at.z);
    mesh->SetWorldMatrix(world);
    buffers.push_back(std::move(vertices));
    indexBuffers.push_back(std::move(indices));
    meshes.push_back(std::move(mesh));
    return meshes.back().get();
  }

  // One pass of the SOLID list of a batching target: the meshes are submitted
  // and the map drawn.
  void SubmitPass(const std::vector<DeviceMesh*>& submitted, int map = kList) {
    RenderPassState& pass = CurrentRenderPass();
    pass.currentList = kList;
    pass.targetFlags = RENDERTARGET_BATCHING;
    pass.batchMapIndex = map;
    for (DeviceMesh* mesh : submitted) SubmitMesh(mesh);
    DrawBatches(map);
    pass.currentList = -1;
  }

  static uint32 Status(DeviceMesh* mesh) { return mesh->TestStateBits(MESH_STATE_BATCH_STATUS); }
  static const RenderBatch::Member* MemberOf(RenderBatch* batch, DeviceMesh* mesh) {
    for (const RenderBatch::Member& member : batch->GetMembers())
      if (member.mesh == mesh) return &member;
    return nullptr;
  }
  int Count(const std::string& call) const {
    int n = 0;
    for (const std::string& line : LinesSince(mark)) n += line.find(call) != std::string::npos;
    return n;
  }

  std::vector<std::unique_ptr<DeviceVertexBuffer>> buffers;
  std::vector<std::unique_ptr<DeviceIndexBuffer>> indexBuffers;
  std::vector<std::unique_ptr<DeviceMesh>> meshes;
};

TEST_F(RenderBatchTest, MemberStatusesThroughAScriptOfPasses) {
  DeviceMesh* a = Quad({0, 0, 0});
  DeviceMesh* b = Quad({2, 0, 0});
  // Pass 1: both new, both dynamic, one merged mesh of eight vertices.
  SubmitPass({a, b});
  std::vector<RenderBatch*> batches = GetBatchesOfMap(kList);
  ASSERT_EQ(batches.size(), 1u);
  RenderBatch* batch = batches[0];
  EXPECT_EQ(Status(a), uint32(BATCH_NEW));
  EXPECT_EQ(Status(b), uint32(BATCH_NEW));
  ASSERT_EQ(batch->GetMembers().size(), 2u);
  EXPECT_EQ(batch->GetMembers()[0].group, int(BATCH_DYNAMIC));
  EXPECT_EQ(a->GetBatch(0), batch);
  ASSERT_NE(batch->GetMergedMesh(BATCH_DYNAMIC), nullptr);
  EXPECT_EQ(batch->GetMergedMesh(BATCH_STATIC), nullptr);
  EXPECT_EQ(batch->GetMergedMesh(BATCH_DYNAMIC)->GetVertexBuffer(0)->GetCount(), 8);
  EXPECT_EQ(batch->GetMergedMesh(BATCH_DYNAMIC)->GetIndexBuffer()->GetCount(), 12);
  // Vertices are merged in world space: b's first vertex sits at x = 2.
  EXPECT_EQ(batch->GetMergedMesh(BATCH_DYNAMIC)->GetVertexBuffer(0)->GetPosition(4), float3(2, 0, 0));

  // Pass 2: their fresh vertices still count as a change.
  SubmitPass({a, b});
  EXPECT_EQ(Status(a), uint32(BATCH_CHANGED));
  EXPECT_EQ(buffers[0]->TestUsage(VERTEX_USAGE_CHANGED_FOR_MESHES), 0u);
  // Pass 3: unchanged.
  SubmitPass({a, b});
  EXPECT_EQ(Status(a), uint32(BATCH_UNCHANGED));
  EXPECT_EQ(MemberOf(batch, a)->passes, 1);
  // Pass 4: b is not submitted and leaves; its link goes.
  SubmitPass({a});
  EXPECT_EQ(Status(b), uint32(BATCH_GONE));
  EXPECT_EQ(MemberOf(batch, b), nullptr);
  EXPECT_EQ(b->GetBatch(0), nullptr);
  EXPECT_EQ(batch->GetMergedMesh(BATCH_DYNAMIC)->GetVertexBuffer(0)->GetCount(), 4);
  // Pass 5: a moves; the merged vertices follow.
  Matrix4 moved;
  moved.SetTranslation(0, 5, 0);
  a->SetWorldMatrix(moved);
  SubmitPass({a});
  EXPECT_EQ(Status(a), uint32(BATCH_CHANGED));
  EXPECT_EQ(MemberOf(batch, a)->passes, 0);
  EXPECT_EQ(batch->GetMergedMesh(BATCH_DYNAMIC)->GetVertexBuffer(0)->GetPosition(0), float3(0, 5, 0));
  // The mesh's own mark stays for its own draws (another target may draw it unbatched).
  EXPECT_TRUE(a->TestStateBits(MESH_STATE_WORLD_CHANGED));
  SubmitPass({a});
  EXPECT_EQ(Status(a), uint32(BATCH_UNCHANGED));
  // A new submesh selection is a change too, and so are other buffers whose
  // vertices another batch has already taken note of.
  a->SetSubmeshMask(1);
  SubmitPass({a});
  EXPECT_EQ(Status(a), uint32(BATCH_CHANGED));
  SubmitPass({a});
  buffers[1]->SetUsageBits(VERTEX_USAGE_CHANGED_FOR_MESHES, 0);
  a->SetVertexBuffer(buffers[1].get(), 0);
  SubmitPass({a});
  EXPECT_EQ(Status(a), uint32(BATCH_CHANGED));
  // Pass 6: nothing submitted: the only member leaves and the merged mesh is empty, not drawn.
  mark = Mark();
  SubmitPass({});
  EXPECT_TRUE(batch->GetMembers().empty());
  EXPECT_TRUE(batch->GetMergedMesh(BATCH_DYNAMIC)->TestStateBits(BATCH_MERGED_EMPTY));
  EXPECT_EQ(Count("DrawIndexedPrimitive"), 0);
  EXPECT_EQ(GetBatchesOfMap(kList).size(), 1u);  // the batch stays
}

TEST_F(RenderBatchTest, UnchangedMembersMoveToTheStaticMeshInGroups) {
  std::vector<DeviceMesh*> quads;
  for (int i = 0; i < 12; ++i) quads.push_back(Quad({float(i), 0, 0}));
  SubmitPass(quads);
  SubmitPass(quads);  // the first changes are taken
  for (int pass = 0; pass < kBatchPassesBeforeStatic; ++pass) SubmitPass(quads);
  RenderBatch* batch = GetBatchesOfMap(kList)[0];
  EXPECT_EQ(MemberOf(batch, quads[0])->group, int(BATCH_DYNAMIC));
  SubmitPass(quads);  // 101 unchanged passes: twelve wait, more than ten, so all move
  for (DeviceMesh* quad : quads) EXPECT_EQ(MemberOf(batch, quad)->group, int(BATCH_STATIC));
  ASSERT_NE(batch->GetMergedMesh(BATCH_STATIC), nullptr);
  EXPECT_EQ(batch->GetMergedMesh(BATCH_STATIC)->GetVertexBuffer(0)->GetCount(), 48);
  EXPECT_TRUE(batch->GetMergedMesh(BATCH_DYNAMIC)->TestStateBits(BATCH_MERGED_EMPTY));

  // A changing member returns to the dynamic mesh, and stays there while it changes.
  for (int pass = 0; pass < 3; ++pass) {
    Matrix4 world;
    world.SetTranslation(0, float(pass), 0);
    quads[3]->SetWorldMatrix(world);
    SubmitPass(quads);
    EXPECT_EQ(MemberOf(batch, quads[3])->group, int(BATCH_DYNAMIC));
  }
  EXPECT_EQ(batch->GetMergedMesh(BATCH_STATIC)->GetVertexBuffer(0)->GetCount(), 44);
}

// A batch whose members are all static and unchanged is left as it is while the
// same meshes come unchanged; each way a member can change still reaches it, and
// the passes it was left count at its next update.
TEST_F(RenderBatchTest, ASettledBatchSeesEveryChangeOfAMember) {
  struct Case {
    const char* change;
    std::function<void(std::vector<DeviceMesh*>&)> apply;
    uint32 status;  // of quad 3 after the pass
    int group;      // of quad 3, -1: no longer a member
  };
  const Matrix4 kMoved = [] {
    Matrix4 world;
    world.SetTranslation(0, 7, 0);
    return world;
  }();
  const std::vector<Case> cases = {
      {"nothing", [](std::vector<DeviceMesh*>&) {}, BATCH_UNCHANGED, BATCH_STATIC},
      {"the same world set again", [](std::vector<DeviceMesh*>& q) { q[3]->SetWorldMatrix(q[3]->GetWorldMatrix()); },
       BATCH_UNCHANGED, BATCH_STATIC},
      {"another submission order", [](std::vector<DeviceMesh*>& q) { std::swap(q[2], q[3]); },
       BATCH_UNCHANGED, BATCH_STATIC},
      {"moved", [&](std::vector<DeviceMesh*>& q) { q[3]->SetWorldMatrix(kMoved); }, BATCH_CHANGED,
       BATCH_DYNAMIC},
      {"vertices written", [this](std::vector<DeviceMesh*>&) { buffers[3]->SetPosition(0, 0, 0, 1); },
       BATCH_CHANGED, BATCH_DYNAMIC},
      {"marked changed", [](std::vector<DeviceMesh*>& q) { q[3]->SetStateBits(0x2, 0x2); },
       BATCH_CHANGED, BATCH_DYNAMIC},
      {"another submesh selection", [](std::vector<DeviceMesh*>& q) { q[3]->SetSubmeshMask(1); },
       BATCH_CHANGED, BATCH_DYNAMIC},
      {"other indices", [this](std::vector<DeviceMesh*>& q) { q[3]->SetIndexBuffer(indexBuffers[4].get()); },
       BATCH_CHANGED, BATCH_DYNAMIC},
      {"left out", [](std::vector<DeviceMesh*>& q) { q.erase(q.begin() + 3); }, BATCH_GONE, -1},
  };
  constexpr int kLeftAsTheyWere = 5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    ReleaseEveryBatchAndMesh();
    std::vector<DeviceMesh*> quads;
    for (int i = 0; i < 12; ++i) quads.push_back(Quad({float(i), 0, 0}));
    DeviceMesh* changing = quads[3];
    // New, their fresh vertices taken, then 101 unchanged passes: all static.
    for (int pass = 0; pass < kBatchPassesBeforeStatic + 3; ++pass) SubmitPass(quads);
    RenderBatch* batch = GetBatchesOfMap(kList)[0];
    ASSERT_EQ(MemberOf(batch, changing)->group, int(BATCH_STATIC));
    const int passesWhenSettled = MemberOf(batch, quads[0])->passes;
    for (int pass = 0; pass < kLeftAsTheyWere; ++pass) SubmitPass(quads);

    std::vector<DeviceMesh*> submitted = quads;
    c.apply(submitted);
    SubmitPass(submitted);
    EXPECT_EQ(Status(changing), c.status);
    const RenderBatch::Member* member = MemberOf(batch, changing);
    if (c.group < 0) {
      EXPECT_EQ(member, nullptr);
    } else {
      ASSERT_NE(member, nullptr);
      EXPECT_EQ(member->group, c.group);
    }
    const int staticVertices = c.group == BATCH_STATIC ? 48 : 44;
    EXPECT_EQ(batch->GetMergedMesh(BATCH_STATIC)->GetVertexBuffer(0)->GetCount(), staticVertices);
    if (c.status == BATCH_CHANGED) {
      // What the member has now is what was merged.
      const DeviceMesh* merged = batch->GetMergedMesh(BATCH_DYNAMIC);
      EXPECT_FALSE(merged->TestStateBits(BATCH_MERGED_EMPTY));
      EXPECT_EQ(merged->GetVertexBuffer(0)->GetCount(), 4);
    }
    // The passes left as they were count at the next update (one the same world
    // set again brings about), as if each had been looked at.
    if (c.status == BATCH_UNCHANGED) {
      quads[11]->SetWorldMatrix(quads[11]->GetWorldMatrix());
      SubmitPass(submitted);
      EXPECT_EQ(MemberOf(batch, quads[0])->passes, passesWhenSettled + kLeftAsTheyWere + 2);
    }
  }
}

TEST_F(RenderBatchTest, AWaitingMemberMovesWhenTheStaticMeshIsRebuiltAnyway) {
  DeviceMesh* early = Quad();
  std::vector<DeviceMesh*> statics;
  for (int i = 0; i < 11; ++i) statics.push_back(Quad({float(i), 1, 0}));
  std::vector<DeviceMesh*> all = statics;
  SubmitPass(all);
  SubmitPass(all);
  for (int pass = 0; pass <= kBatchPassesBeforeStatic; ++pass) SubmitPass(all);
  RenderBatch* batch = GetBatchesOfMap(kList)[0];
  ASSERT_EQ(MemberOf(batch, statics[0])->group, int(BATCH_STATIC));
  // A latecomer stays unchanged for 101 passes: alone, it waits.
  all.push_back(early);
  SubmitPass(all);
  SubmitPass(all);
  for (int pass = 0; pass <= kBatchPassesBeforeStatic; ++pass) SubmitPass(all);
  EXPECT_EQ(MemberOf(batch, early)->group, int(BATCH_DYNAMIC));
  // A static member changes: the static mesh is rebuilt, and the waiting one moves in.
  Matrix4 world;
  world.SetTranslation(0, 9, 0);
  statics[0]->SetWorldMatrix(world);
  SubmitPass(all);
  EXPECT_EQ(MemberOf(batch, statics[0])->group, int(BATCH_DYNAMIC));
  EXPECT_EQ(MemberOf(batch, early)->group, int(BATCH_STATIC));
}

TEST_F(RenderBatchTest, StatesWithOneHashAreKeptApart) {
  DeviceMesh* plain = Quad({0, 0, 0}, 0xFFFFFFFF);
  DeviceMesh* foggy = Quad({1, 0, 0}, 0xFFFFFFFF ^ std::rotl(uint32(MESH_FLAG_FOG), 10));
  foggy->SetRenderFlagBits(MESH_FLAG_FOG, MESH_FLAG_FOG);
  ASSERT_EQ(plain->GetStateHash(), foggy->GetStateHash());
  ASSERT_NE(plain->GetRenderFlags(), foggy->GetRenderFlags());
  SubmitPass({plain, foggy});
  std::vector<RenderBatch*> batches = GetBatchesOfMap(kList);
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(batches[0]->GetKey(), batches[1]->GetKey());
  EXPECT_EQ(plain->GetBatch(0), batches[0]);
  EXPECT_EQ(foggy->GetBatch(0), batches[1]);
  EXPECT_EQ(batches[1]->GetMergedMesh(BATCH_DYNAMIC)->GetRenderFlags(), foggy->GetRenderFlags());
  // The next pass finds each again through its link and through the map.
  SubmitPass({foggy, plain});
  EXPECT_EQ(GetBatchesOfMap(kList).size(), 2u);
  EXPECT_EQ(batches[0]->GetMembers().size(), 1u);
  EXPECT_EQ(batches[1]->GetMembers().size(), 1u);
}

// A member found in its batch is looked at again only for its buffers while its
// state hash stands; every change of its own state or of its buffers still takes
// it to the batch of its new state, in the pass it changed in.
TEST_F(RenderBatchTest, AMatchedMemberLeavesItsBatchWhenItsStateChanges) {
  struct Case {
    const char* change;
    std::function<void(DeviceMesh*, DeviceMesh* other)> apply;
  };
  const std::vector<Case> cases = {
      {"texture factor", [](DeviceMesh* m, DeviceMesh*) { m->SetTextureFactor(0xFF00FF00); }},
      {"render flags", [](DeviceMesh* m, DeviceMesh*) { m->SetRenderFlagBits(MESH_FLAG_FOG, MESH_FLAG_FOG); }},
      {"layer blend", [](DeviceMesh* m, DeviceMesh*) { m->SetLayer(0, nullptr, 3); }},
      {"hash made again before the pass",
       [](DeviceMesh* m, DeviceMesh*) {
         m->SetStencilMode(STENCIL_WRITE);
         m->GetStateHash();
       }},
      {"copied from another", [](DeviceMesh* m, DeviceMesh* other) { m->CopyFrom(*other); }},
      {"vertex format", [this](DeviceMesh*, DeviceMesh*) { ASSERT_TRUE(buffers[0]->Create(4, VERTEX_POS, 0)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    ReleaseEveryBatchAndMesh();
    DeviceMesh* mesh = Quad({0, 0, 0});
    DeviceMesh* neighbour = Quad({1, 0, 0});
    DeviceMesh* other = Quad({2, 0, 0}, 0xFF0000FF);
    for (int pass = 0; pass < 3; ++pass) SubmitPass({mesh, neighbour});
    RenderBatch* batch = mesh->GetBatch(0);
    ASSERT_NE(batch, nullptr);
    ASSERT_TRUE(mesh->TestStateBits(MESH_STATE_BATCH_STATE_MATCHED));

    c.apply(mesh, other);
    SubmitPass({mesh, neighbour});
    EXPECT_NE(mesh->GetBatch(0), batch);
    EXPECT_EQ(MemberOf(batch, mesh), nullptr);
    EXPECT_NE(MemberOf(batch, neighbour), nullptr);
    ASSERT_NE(mesh->GetBatch(0), nullptr);
    EXPECT_TRUE(mesh->GetBatch(0)->GetState() == BatchState::Of(*mesh));
    // Drawn once in the pass it changed in: neither dropped by both batches nor kept by both.
    int merged = 0;
    for (RenderBatch* b : GetBatchesOfMap(kList))
      if (const DeviceMesh* m = b->GetMergedMesh(BATCH_DYNAMIC); m && !m->TestStateBits(BATCH_MERGED_EMPTY))
        merged += m->GetVertexBuffer(0)->GetCount();
    EXPECT_EQ(merged, 8);
  }
}

TEST_F(RenderBatchTest, AMeshDestroyedMidPassLeavesItsBatchAndTheSubmissions) {
  DeviceMesh* a = Quad();
  DeviceMesh* b = Quad({1, 0, 0});
  SubmitPass({a, b});
  SubmitPass({a, b});
  RenderBatch* batch = GetBatchesOfMap(kList)[0];
  DeviceMesh* fresh = Quad({2, 0, 0});
  RenderPassState& pass = CurrentRenderPass();
  pass.currentList = kList;
  pass.targetFlags = RENDERTARGET_BATCHING;
  pass.batchMapIndex = kList;
  SubmitMesh(a);
  SubmitMesh(b);
  SubmitMesh(fresh);
  // A member and a mesh not yet a member go before the batches are drawn.
  meshes.erase(meshes.begin());  // a
  meshes.pop_back();             // fresh
  EXPECT_EQ(batch->GetSubmitted().size(), 1u);
  EXPECT_EQ(batch->GetMembers().size(), 1u);
  EXPECT_TRUE(batch->GetMergedMesh(BATCH_DYNAMIC)->TestStateBits(BATCH_MERGED_REBUILD));
  DrawBatches(kList);
  pass.currentList = -1;
  ASSERT_EQ(batch->GetMembers().size(), 1u);
  EXPECT_EQ(batch->GetMembers()[0].mesh, b);
  EXPECT_EQ(batch->GetMergedMesh(BATCH_DYNAMIC)->GetVertexBuffer(0)->GetCount(), 4);
}

TEST_F(RenderBatchTest, TheMergedMeshIsOneDrawCallOnTheRecordingBackend) {
  WriteBoxMesh("box.mesh");
  Camera* camera = AddCamera({0, 0, -10});
  RenderTarget* target = AddTarget(camera, RENDERTARGET_DEFAULT_FLAGS);
  for (int i = 0; i < 3; ++i) AddModel("box.mesh", {float(i) - 1.0f, 0, 0});
  ASSERT_TRUE(device->BeginScene());
  Pass(target);
  device->EndScene();
  EXPECT_EQ(Count("DrawIndexedPrimitive"), 1);
  EXPECT_EQ(Count("DrawIndexedPrimitive(TriangleList, 0, 0, 72, 0, 36)"), 1);
  EXPECT_EQ(device->GetStatistics()->numDynamicBatchesRendered, 1);
  EXPECT_EQ(device->GetStatistics()->numStaticBatchesRendered, 0);
  // Without batching each model is a call of its own.
  target->SetRtFlags(RENDERTARGET_CULLING);
  Pass(target);
  EXPECT_EQ(Count("DrawIndexedPrimitive(TriangleList, 0, 0, 24, 0, 12)"), 3);
}

TEST_F(RenderBatchTest, TwoModelsOfOneMeshInDifferentBatchesBothSeeItsVerticesChange) {
  WriteBoxMesh("box.mesh");
  Camera* camera = AddCamera({0, 0, -10});
  RenderTarget* target = AddTarget(camera, RENDERTARGET_DEFAULT_FLAGS);
  Model* red = AddModel("box.mesh", {-2, 0, 0});
  red->SetColor(0xFFFF0000);
  Model* blue = AddModel("box.mesh", {2, 0, 0});
  blue->SetColor(0xFF0000FF);
  Pass(target);
  Pass(target);
  Pass(target);
  std::vector<RenderBatch*> batches = GetBatchesOfMap(kList);
  ASSERT_EQ(batches.size(), 2u);
  Mesh* mesh = red->GetMesh();
  mesh->SetVertexPoint(0, {0, 7, 0});
  Pass(target);
  for (Model* model : {red, blue}) {
    RenderBatch* batch = model->GetDeviceMesh()->GetBatch(0);
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(Status(model->GetDeviceMesh()), uint32(BATCH_CHANGED));
    float3 expected = model->LocalToWorld({0, 7, 0});
    EXPECT_EQ(batch->GetMergedMesh(BATCH_DYNAMIC)->GetVertexBuffer(0)->GetPosition(0), expected);
  }
}

TEST_F(RenderBatchTest, MembersPastTheReachOfTwoByteIndicesAreDrawnOneByOne) {
  // Rebuilt with a device that addresses 65,535 vertices.
  ModelFixture::TearDown();
  pendingSystem = std::make_unique<platform::RecordingSystem>();
  system = pendingSystem.get();
  system->Caps().maxVertexIndex = 0xFFFF;
  ModelFixture::SetUp();
  std::vector<DeviceMesh*> big;
  for (int i = 0; i < 3; ++i) big.push_back(Quad({float(i), 0, 0}, 0xFFFFFFFF, 30000));
  mark = Mark();
  SubmitPass(big);
  RenderBatch* batch = GetBatchesOfMap(kList)[0];
  EXPECT_EQ(batch->GetMergedMesh(BATCH_DYNAMIC)->GetIndexBuffer()->GetIndexSize(), 2);
  EXPECT_EQ(batch->GetMergedMesh(BATCH_DYNAMIC)->GetVertexBuffer(0)->GetCount(), 60000);
  ASSERT_EQ(batch->GetSeparateMembers(BATCH_DYNAMIC).size(), 1u);
  EXPECT_EQ(batch->GetSeparateMembers(BATCH_DYNAMIC)[0], big[2]);
  EXPECT_EQ(Count("DrawIndexedPrimitive"), 2);
  EXPECT_EQ(Count("DrawIndexedPrimitive(TriangleList, 0, 0, 60000, 0, 30000)"), 1);
  SubmitPass(big);
  int reports = 0;
  for (const auto& line : log.Lines()) reports += line.text.find("2-byte indices") != std::string::npos;
  EXPECT_EQ(reports, 1);
}

TEST_F(RenderBatchTest, TheDisplayMaskHidesStaticOrDynamicMeshesOnly) {
  std::vector<DeviceMesh*> quads;
  for (int i = 0; i < 11; ++i) quads.push_back(Quad({float(i), 0, 0}));
  for (int pass = 0; pass < 103; ++pass) SubmitPass(quads);
  DeviceMesh* moving = Quad({0, 3, 0});
  quads.push_back(moving);
  SubmitPass(quads);
  RenderPassState& pass = CurrentRenderPass();
  for (uint32 mask : {0u, 2u, 4u}) {
    SCOPED_TRACE(mask);
    pass.batchDisplayMask = mask;
    mark = Mark();
    device->GetStatistics()->numStaticBatchesRendered = 0;
    device->GetStatistics()->numDynamicBatchesRendered = 0;
    SubmitPass(quads);
    EXPECT_EQ(device->GetStatistics()->numStaticBatchesRendered, mask == 2 ? 0 : 1);
    EXPECT_EQ(device->GetStatistics()->numDynamicBatchesRendered, mask == 4 ? 0 : 1);
    EXPECT_EQ(Count("DrawIndexedPrimitive"), mask == 0 ? 2 : 1);
  }
  pass.batchDisplayMask = 0;
}

TEST_F(RenderBatchTest, SecondaryTargetsCollectIntoTheirOwnMapsAndRebatchEmptiesAll) {
  WriteBoxMesh("box.mesh");
  Camera* camera = AddCamera({0, 0, -10});
  RenderTarget* primary = AddTarget(camera, RENDERTARGET_DEFAULT_FLAGS);
  RenderTarget* secondary = AddTarget(camera, RENDERTARGET_DEFAULT_FLAGS | RENDERTARGET_SECONDARY);
  Model* model = AddModel("box.mesh");
  Model* decal = AddModel("box.mesh", {0, 2, 0}, RT_DECAL);
  Pass(primary);
  Pass(secondary);
  EXPECT_EQ(GetBatchesOfMap(kList).size(), 1u);
  EXPECT_EQ(GetBatchesOfMap(kList + kSecondaryBatchMapOffset).size(), 1u);
  EXPECT_NE(model->GetDeviceMesh()->GetBatch(0), model->GetDeviceMesh()->GetBatch(1));
  // Other lists are never batched.
  EXPECT_EQ(decal->GetDeviceMesh()->GetBatch(0), nullptr);
  primary->Rebatch();
  EXPECT_TRUE(GetBatchesOfMap(kList).empty());
  EXPECT_TRUE(GetBatchesOfMap(kList + kSecondaryBatchMapOffset).empty());
  EXPECT_EQ(model->GetDeviceMesh()->GetBatch(0), nullptr);
  Pass(primary);
  EXPECT_EQ(GetBatchesOfMap(kList).size(), 1u);
}

TEST_F(RenderBatchTest, HighlightingDrawsTheBatchRedAndCountsItsMembers) {
  WriteBoxMesh("box.mesh");
  Camera* camera = AddCamera({0, 0, -10});
  RenderTarget* target = AddTarget(camera, RENDERTARGET_DEFAULT_FLAGS);
  Model* a = AddModel("box.mesh", {-1, 0, 0});
  AddModel("box.mesh", {1, 0, 0});
  Model* other = AddModel("box.mesh", {0, 2, 0});
  other->SetColor(0xFF00FF00);
  Pass(target);
  target->SetHighlightedBatch(a->GetId());
  RenderBatch* batch = a->GetDeviceMesh()->GetBatch(0);
  ASSERT_EQ(GetHighlightedBatch(), batch);
  DeviceMesh* merged = batch->GetMergedMesh(BATCH_DYNAMIC);
  EXPECT_EQ(merged->GetTextureFactor(), 0xFFFF0000u);
  EXPECT_EQ(merged->GetLayerCount(), 1);
  EXPECT_EQ(merged->TestRenderFlags(MESH_FLAG_LIGHTING | MESH_FLAG_FOG), 0u);
  ASSERT_TRUE(device->BeginScene());
  Pass(target);
  EXPECT_EQ(device->GetStatistics()->numModelsInHighlightedBatch, 2);
  device->EndScene();
  // Another batch: the first is drawn as its members again.
  target->SetHighlightedBatch(other->GetId());
  EXPECT_EQ(merged->GetTextureFactor(), a->GetDeviceMesh()->GetTextureFactor());
  EXPECT_EQ(merged->GetRenderFlags(), a->GetDeviceMesh()->GetRenderFlags());
  target->SetHighlightedBatch(0);
  EXPECT_EQ(GetHighlightedBatch(), nullptr);
}

TEST_F(RenderBatchTest, ComparingLogsEachDifferenceInOrder) {
  WriteBoxMesh("box.mesh");
  Camera* camera = AddCamera({0, 0, -10});
  RenderTarget* target = AddTarget(camera, RENDERTARGET_DEFAULT_FLAGS);
  Model* a = AddModel("box.mesh");
  Model* b = AddModel("box.mesh", {0, 2, 0});
  Pass(target);
  DeviceMesh* second = b->GetDeviceMesh();
  DeviceMesh* first = a->GetDeviceMesh();
  // Layer 1 differs only in its texture.
  second->SetLayerCount(2);
  first->SetLayerCount(2);
  first->SetLayer(1, nullptr, 0);
  auto texture = std::unique_ptr<DeviceTexture>(device->CreateTexture());
  second->SetLayer(1, texture.get(), 0);
  target->SetHighlightedBatch(a->GetId());
  size_t before = log.Lines().size();
  target->SetCompareWithBatch(b->GetId());
  std::vector<std::string> lines;
  for (size_t i = before; i < log.Lines().size(); ++i) lines.push_back(log.Lines()[i].text);
  EXPECT_EQ(lines, (std::vector<std::string>{"Different texture on layer 1"}));

  second->SetRenderFlagBits(MESH_FLAG_FOG, 0);
  second->SetTextureFactor(0xFF123456);
  second->SetLayer(0, nullptr, 3);
  before = log.Lines().size();
  target->SetCompareWithBatch(b->GetId());
  lines.clear();
  for (size_t i = before; i < log.Lines().size(); ++i) lines.push_back(log.Lines()[i].text);
  EXPECT_EQ(lines, (std::vector<std::string>{"Different render flags", "Different texture factor",
                                             "Different blend-mode on layer 0", "Different texture on layer 1"}));
  second->SetLayer(1, nullptr, 0);
  // A node without a device mesh: nothing.
  before = log.Lines().size();
  target->SetCompareWithBatch(camera->GetId());
  EXPECT_EQ(log.Lines().size(), before);
}

}  // namespace
