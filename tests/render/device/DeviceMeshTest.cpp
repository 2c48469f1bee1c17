// DeviceMesh beside its draw: the submesh buffer by mask and a damaged submesh
// table, the two-stream declaration, the state hash, CopyFrom, textures deleted or
// replaced under the layers, the dropping of recorded state and a device reset with
// meshes holding state, and the process-wide list.
#include <functional>

#include "DeviceMeshFixture.h"
#include "render/device/DeviceObjectHooks.h"

using namespace platform;

namespace {

// The indices of a buffer, read under a read lock.
std::vector<uint32_t> IndicesOf(DeviceIndexBuffer& buffer) {
  // The index reads below are made only between this read lock and the unlock.
  buffer.SetLockMode(INDEX_LOCK_READ);
  std::vector<uint32_t> values;
  for (int i = 0; i < buffer.GetCount(); ++i) values.push_back(buffer.IndexAt(i));
  buffer.SetLockMode(INDEX_UNLOCKED);
  return values;
}

// Quad q's two triangles as FillQuads writes them.
std::vector<uint32_t> QuadIndices(std::initializer_list<uint32_t> quads) {
  std::vector<uint32_t> values;
  for (uint32_t q : quads) {
    uint32_t v = 4 * q;
    // For quad 2 this gives 8, 10, 9, 8, 11, 10.
    for (uint32_t index : {v, v + 2, v + 1, v, v + 3, v + 2}) values.push_back(index);
  }
  return values;
}

}  // namespace

// Four quads make eight triangles; a mask picks quads by bit, and only a mask that picks a proper
// subset gets a submesh buffer of its own.
TEST_F(DeviceMeshTest, SubmeshMaskSelectsWhatIsDrawn) {
  struct Case {
    uint32_t mask;
    bool buffer;
    std::vector<uint32_t> indices;  // of the submesh buffer
    uint32_t primitives;
  };
  // 0xB has bits 0, 1 and 3, so three quads and six triangles; 0x18 has bits 3 and 4, of which
  // only bit 3 names a submesh.
  const Case cases[] = {
      {0xFFFFFFFF, false, {}, 8},
      {0, false, {}, 8},
      {0x4, true, QuadIndices({2}), 2},
      {0xB, true, QuadIndices({0, 1, 3}), 6},
      {0x30, false, {}, 8},  // bits past the four submeshes select nothing: all is drawn
      {0x18, true, QuadIndices({3}), 2},
  };
  DeviceMesh* mesh = MakeQuadMesh(4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    mesh->SetSubmeshMask(c.mask);
    BeginFrame();
    size_t mark = Mark();
    ASSERT_TRUE(mesh->Draw());
    ASSERT_EQ(mesh->GetSubmeshIndexBuffer() != nullptr, c.buffer);
    DeviceIndexBuffer* drawn = c.buffer ? mesh->GetSubmeshIndexBuffer() : mesh->GetIndexBuffer();
    // Whichever buffer the case expects must be the one bound for this draw.
    EXPECT_TRUE(Has(LinesSince(mark), "SetIndices(" + drawn->GetGfxBuffer()->LogName() + ")"));
    EXPECT_EQ(mesh->GetPrimitiveCount(), int(c.primitives));
    if (c.buffer) {
      EXPECT_EQ(IndicesOf(*mesh->GetSubmeshIndexBuffer()), c.indices);
    }
    // Consecutive cases each expect 1, so the statistic counts only this frame's rebuild.
    EXPECT_EQ(device->GetStatistics()->numSubmeshUpdates, c.buffer ? 1 : 0);
    EndFrame();
  }
}

TEST_F(DeviceMeshTest, DamagedSubmeshRangesAreSkippedAndLogged) {
  DeviceMesh* mesh = MakeQuadMesh(4);
  DeviceIndexBuffer* indices = mesh->GetIndexBuffer();
  // Submesh 1 starts past the indices; submesh 2 starts before submesh 1 ends...
  indices->SetGroupStart(1, 100);
  // ...and so ends before it starts once submesh 3's start is moved back.
  indices->SetGroupStart(3, 6);
  // With starts 0, 100, 12, 6, 24 the ranges are 0-100, 100-12, 12-6 and 6-24; only the last lies
  // inside the 24 indices and runs forward.
  mesh->SetSubmeshMask(0xF);
  DrawFrame({mesh});
  ASSERT_NE(mesh->GetSubmeshIndexBuffer(), nullptr);
  // Submesh 0 (0-100) reaches past the 24 indices too; only submesh 3 (6-24) stays.
  std::vector<uint32_t> expected = QuadIndices({1, 2, 3});
  EXPECT_EQ(IndicesOf(*mesh->GetSubmeshIndexBuffer()), expected);
  EXPECT_TRUE(log.Contains("submesh 0 spans indices 0 to 100 of 24; skipped"));
  EXPECT_TRUE(log.Contains("submesh 1 spans indices 100 to 12 of 24; skipped"));
  EXPECT_TRUE(log.Contains("submesh 2 spans indices 12 to 6 of 24; skipped"));
}

TEST_F(DeviceMeshTest, ChangedIndicesRebuildTheSubmeshBuffer) {
  DeviceMesh* mesh = MakeQuadMesh(2);
  mesh->SetSubmeshMask(0x2);
  // Six frames are drawn before the mesh is expected to hold a recorded block.
  for (int frame = 0; frame < 6; ++frame) DrawFrame({mesh});
  ASSERT_TRUE(mesh->HasStateBlock());
  EXPECT_EQ(IndicesOf(*mesh->GetSubmeshIndexBuffer()), QuadIndices({1}));
  // Rewrites indices 6 to 11, which are exactly submesh 1, the one the mask 0x2 picks, with the
  // other winding.
  mesh->GetIndexBuffer()->FillQuads(6, 1, 0, true);
  DrawFrame({mesh});
  EXPECT_FALSE(mesh->HasStateBlock());
  // The rebuilt submesh buffer takes the new indices 0, 1, 2, 0, 2, 3, and the block recorded over
  // the old ones is dropped.
  EXPECT_EQ(IndicesOf(*mesh->GetSubmeshIndexBuffer()), (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
  // Taken in once: the next frames count as unchanged again.
  DrawFrame({mesh});
  // The frame count restarts at the frame that took in the change: that frame and this one make 2.
  EXPECT_EQ(mesh->GetStateFrames(), 2u);
}

TEST_F(DeviceMeshTest, TwoStreamsDrawWithADeclarationOfBoth) {
  DeviceMesh* mesh = MakeQuadMesh();
  // Element usages may not repeat across the streams.
  DeviceVertexBuffer* second = MakeVertices(1, VERTEX_NORMAL | VERTEX_SPECULAR);
  mesh->SetVertexBuffer(second, 1);
  BeginFrame();
  size_t mark = Mark();
  ASSERT_TRUE(mesh->Draw());
  // The second stream is bound at offset 0 with a stride of 16 bytes.
  EXPECT_TRUE(Has(LinesSince(mark), "SetStreamSource(1, " + second->GetGfxBuffer()->LogName() + ", 0, 16)"));
  GfxVertexDeclaration* declaration = nullptr;
  Gfx()->GetVertexDeclaration(&declaration);
  ASSERT_NE(declaration, nullptr);
  EXPECT_NE(declaration, mesh->GetVertexBuffer(0)->GetDeclaration());
  // The expected declaration is each stream's own layout in stream order, with every element's
  // stream number set to its stream.
  std::vector<GfxVertexElement> expected;
  for (uint16_t s = 0; s < 2; ++s)
    for (GfxVertexElement element : mesh->GetVertexBuffer(s)->GetLayout().elements) {
      element.stream = s;
      expected.push_back(element);
    }
  EXPECT_EQ(declaration->Elements(), expected);
  // Gives back the reference that GetVertexDeclaration handed out.
  declaration->Release();
  EXPECT_EQ(device->GetStatistics()->numDeclarationUpdates, 1);
  // Same formats: the declaration stays; one stream again: the buffer's own.
  mesh->Draw();
  EXPECT_EQ(device->GetStatistics()->numDeclarationUpdates, 1);
  mesh->SetVertexBuffer(nullptr, 1);
  mesh->Draw();
  Gfx()->GetVertexDeclaration(&declaration);
  EXPECT_EQ(declaration, mesh->GetVertexBuffer(0)->GetDeclaration());
  declaration->Release();
  EndFrame();
}

// Each change in the table must move the computed hash away from the value before it, so one input
// that the hash ignores fails its own trace.
TEST_F(DeviceMeshTest, StateHashFollowsEveryInputButTheWorld) {
  DeviceMesh* mesh = MakeQuadMesh();
  DeviceTexture* texture = MakeTexture();
  DeviceShader* shader = MakePixelShader();
  mesh->SetLayerCount(1);
  struct Change {
    const char* what;
    std::function<void()> apply;
  };
  const Change changes[] = {
      {"render flags", [&] { mesh->SetRenderFlagBits(MESH_FLAG_FOG, MESH_FLAG_FOG); }},
      {"texture factor", [&] { mesh->SetTextureFactor(0x80808080); }},
      {"shader", [&] { mesh->SetShader(shader); }},
      {"layer blend op", [&] { mesh->SetLayer(0, nullptr, 1); }},
      {"layer texture", [&] { mesh->SetLayer(0, texture, 1); }},
      {"second layer counted", [&] {
         mesh->SetLayer(1, texture, 3);
         mesh->SetLayerCount(2);
       }},
      {"stream usage", [&] { mesh->GetVertexBuffer(0)->SetUsageBits(VERTEX_USAGE_OWNER_A, VERTEX_USAGE_OWNER_A); }},
      {"stream format", [&] { mesh->SetVertexBuffer(MakeVertices(1, VERTEX_POS | VERTEX_UV1), 0); }},
      {"second stream", [&] { mesh->SetVertexBuffer(MakeVertices(1, VERTEX_NORMAL), 1); }},
      {"index kind", [&] { mesh->SetIndexBuffer(MakeIndices(1, INDEX_LINE_LIST)); }},
  };
  uint32_t hash = mesh->GetStateHash();
  EXPECT_EQ(hash, mesh->ComputeStateHash());
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    change.apply();
    uint32_t next = mesh->ComputeStateHash();
    EXPECT_NE(next, hash);
    hash = next;
  }
  // A new world matrix must neither change the hash nor mark it stale.
  Matrix4 world;
  world.SetTranslation(3, 4, 5);
  mesh->SetWorldMatrix(world);
  EXPECT_EQ(mesh->GetStateHash(), hash);
  EXPECT_EQ(mesh->TestStateBits(MESH_STATE_HASH_STALE), 0u);

  // Equal state, equal hash: a second mesh set up the same way groups with it.
  DeviceMesh* twin = MakeMesh();
  // CopyFrom takes every hashed input, so the copy computes the same value.
  twin->CopyFrom(*mesh);
  EXPECT_EQ(twin->ComputeStateHash(), hash);
}

TEST_F(DeviceMeshTest, CopyFromTakesTheStateAndMarksItChanged) {
  DeviceMesh* source = MakeQuadMesh(2);
  DeviceTexture* texture = MakeTexture();
  DeviceShader* shader = MakePixelShader();
  source->SetRenderFlags(MESH_FLAG_FOG | MESH_FLAG_ZWRITE);
  source->SetStencilMode(STENCIL_WRITE);
  source->SetLayerCount(2);
  source->SetLayer(1, texture, 11);
  source->SetShader(shader);
  source->SetTextureFactor(0x11223344);
  source->SetVertexBuffer(MakeVertices(2, VERTEX_NORMAL), 1);
  Matrix4 world;
  world.SetTranslation(1, 1, 1);
  source->SetWorldMatrix(world);
  // Set last so that the copy must carry the mask and the screen-space bit along with the rest.
  source->SetSubmeshMask(0x2);
  source->SetStateBits(MESH_STATE_SCREEN_SPACE, MESH_STATE_SCREEN_SPACE);
  source->SetUserWord(77);
  uint32_t hash = source->GetStateHash();

  DeviceMesh* copy = MakeMesh();
  copy->CopyFrom(*source);
  EXPECT_EQ(copy->GetRenderFlags(), source->GetRenderFlags());
  EXPECT_EQ(copy->GetStencilMode(), uint32_t(STENCIL_WRITE));
  EXPECT_EQ(copy->GetLayerCount(), 2);
  EXPECT_EQ(copy->GetLayerTexture(1), texture);
  EXPECT_EQ(copy->GetLayerBlendOp(1), 11);
  EXPECT_EQ(copy->GetShader(), shader);
  EXPECT_EQ(copy->GetTextureFactor(), 0x11223344u);
  EXPECT_EQ(copy->GetVertexBuffer(0), source->GetVertexBuffer(0));
  EXPECT_EQ(copy->GetVertexBuffer(1), source->GetVertexBuffer(1));
  EXPECT_EQ(copy->GetIndexBuffer(), source->GetIndexBuffer());
  EXPECT_EQ(copy->GetWorldMatrix(), world);
  EXPECT_EQ(copy->GetSubmeshMask(), 0x2u);
  EXPECT_EQ(copy->GetStateHash(), hash);
  // The copy is marked changed, world changed and submesh changed as well as screen space, so its
  // first draw rebuilds everything.
  EXPECT_EQ(copy->TestStateBits(MESH_STATE_SCREEN_SPACE | MESH_STATE_SUBMESH_CHANGED | MESH_STATE_CHANGED |
                                MESH_STATE_WORLD_CHANGED),
            uint32_t(MESH_STATE_SCREEN_SPACE | MESH_STATE_SUBMESH_CHANGED | MESH_STATE_CHANGED |
                     MESH_STATE_WORLD_CHANGED));
  // The owner's words are its own.
  EXPECT_EQ(copy->GetUserWord(), 0u);
  // It draws its own submesh buffer.
  DrawFrame({copy});
  ASSERT_NE(copy->GetSubmeshIndexBuffer(), nullptr);
  // Mask 0x2 on two quads: one quad, two triangles.
  EXPECT_EQ(copy->GetPrimitiveCount(), 2);
}

TEST_F(DeviceMeshTest, DeletedTextureLeavesItsLayersEmpty) {
  DeviceMesh* mesh = MakeQuadMesh();
  DeviceMesh* other = MakeQuadMesh();
  DeviceTexture* doomed = MakeTexture();
  DeviceTexture* kept = MakeTexture();
  mesh->SetLayerCount(2);
  mesh->SetLayer(0, kept, 0);
  mesh->SetLayer(1, doomed, 4);
  mesh->SetLayer(3, doomed, 1);  // beyond the count, to come into use later
  other->SetLayerCount(1);
  other->SetLayer(0, kept, 0);
  for (int frame = 0; frame < 5; ++frame) DrawFrame({mesh, other});
  ASSERT_TRUE(mesh->HasStateBlock());
  uint32_t hash = mesh->GetStateHash();

  // `doomed` was the first texture made, so it is the first entry.
  textures.erase(textures.begin());  // deletes `doomed`
  EXPECT_EQ(mesh->GetLayerTexture(1), nullptr);
  // Only the texture and its kind are cleared; the blend op of the layer stays.
  EXPECT_EQ(mesh->GetLayerKind(1), LAYER_NO_TEXTURE);
  EXPECT_EQ(mesh->GetLayerBlendOp(1), 4);
  // Layers beyond the count lose the deleted texture too.
  EXPECT_EQ(mesh->GetLayerTexture(3), nullptr);
  EXPECT_EQ(mesh->GetLayerTexture(0), kept);
  // `other` never used the deleted texture, so it is not marked changed.
  EXPECT_EQ(other->TestStateBits(MESH_STATE_CHANGED), 0u);
  EXPECT_NE(mesh->GetStateHash(), hash);
  DrawFrame({mesh});
  EXPECT_FALSE(mesh->HasStateBlock());
  // With no texture on stage 1 its second colour argument comes from the texture factor, and the
  // last draw binds no texture there.
  EXPECT_EQ(StageState(1, GfxStageState::ColorArg2), GfxValue(GfxTextureArg::TFactor));
  EXPECT_FALSE(Gfx()->Draws().back().textureBound[1]);
}

TEST_F(DeviceMeshTest, RefreshTextureUsersMovesLayersBelowTheCount) {
  DeviceMesh* mesh = MakeQuadMesh();
  DeviceTexture* old = MakeTexture();
  DeviceTexture* cube = MakeTexture(TEXTURE_KIND_CUBE);
  mesh->SetLayerCount(2);
  mesh->SetLayer(0, old, 0);
  mesh->SetLayer(1, old, 15);
  mesh->SetLayer(2, old, 1);  // beyond the count: left alone
  for (int frame = 0; frame < 5; ++frame) DrawFrame({mesh});
  ASSERT_TRUE(mesh->HasStateBlock());
  // Unlike a deletion, a refresh replaces the texture only in layers below the count, and takes
  // the kind from the new texture.
  device->RefreshTextureUsers(old, cube);
  EXPECT_EQ(mesh->GetLayerTexture(0), cube);
  EXPECT_EQ(mesh->GetLayerKind(0), LAYER_CUBE_MAP);
  EXPECT_EQ(mesh->GetLayerTexture(1), cube);
  EXPECT_EQ(mesh->GetLayerBlendOp(1), 15);
  EXPECT_EQ(mesh->GetLayerTexture(2), old);
  DrawFrame({mesh});
  EXPECT_FALSE(mesh->HasStateBlock());
  // The same texture again (reloaded in place): the kind is taken anew.
  device->RefreshTextureUsers(cube, cube);
  EXPECT_EQ(mesh->GetLayerKind(1), LAYER_CUBE_MAP);
  EXPECT_NE(mesh->TestStateBits(MESH_STATE_CHANGED), 0u);
}

TEST_F(DeviceMeshTest, GlobalsDropRecordedStateAndSubmeshBuffers) {
  DeviceMesh* first = MakeQuadMesh(2);
  DeviceMesh* second = MakeQuadMesh(2);
  first->SetSubmeshMask(0x1);
  for (int frame = 0; frame < 6; ++frame) DrawFrame({first, second});
  ASSERT_TRUE(first->HasStateBlock());
  ASSERT_TRUE(second->HasStateBlock());
  ASSERT_NE(first->GetSubmeshIndexBuffer(), nullptr);
  // Any global change drops the recorded block of every mesh and the submesh buffer of `first`,
  // and marks its submesh changed.
  device->SetGlobalInt(3);
  EXPECT_FALSE(first->HasStateBlock());
  EXPECT_FALSE(second->HasStateBlock());
  EXPECT_EQ(first->GetSubmeshIndexBuffer(), nullptr);
  EXPECT_NE(first->TestStateBits(MESH_STATE_SUBMESH_CHANGED), 0u);
  DrawFrame({first, second});
  EXPECT_NE(first->GetSubmeshIndexBuffer(), nullptr);
  // Only `first` has a mask, so one rebuild in the frame after the global change.
  EXPECT_EQ(device->GetStatistics()->numSubmeshUpdates, 1);
}

TEST_F(DeviceMeshTest, DeviceResetsWhileMeshesHoldRecordedState) {
  DeviceMesh* mesh = MakeQuadMesh(2);
  mesh->SetSubmeshMask(0x2);
  for (int frame = 0; frame < 6; ++frame) DrawFrame({mesh});
  ASSERT_TRUE(mesh->HasStateBlock());
  // Present reports the loss, the first reset is refused, and the second one succeeds.
  Gfx()->SimulateDeviceLoss();
  EXPECT_EQ(device->Present(), GfxResult::DeviceLost);
  EXPECT_FALSE(device->ResetDevice());  // still lost this frame
  // A block or a default-pool buffer held by a mesh would make the reset refused.
  ASSERT_TRUE(device->ResetDevice());
  EXPECT_FALSE(mesh->HasStateBlock());
  DrawFrame({mesh});
  EXPECT_EQ(mesh->GetPrimitiveCount(), 2);
  // Quad 1 after the reset: 4, 6, 5, 4, 7, 6.
  EXPECT_EQ(IndicesOf(*mesh->GetSubmeshIndexBuffer()), QuadIndices({1}));
}

TEST_F(DeviceMeshTest, MeshListKeepsEveryLiveMesh) {
  // Counts are taken relative to `before`, since the process-wide count covers meshes made
  // elsewhere.
  size_t before = DeviceMesh::LiveCount();
  DeviceMesh* a = MakeMesh();
  DeviceMesh* b = MakeQuadMesh(2);
  DeviceMesh* c = MakeMesh();
  EXPECT_EQ(DeviceMesh::LiveCount(), before + 3);
  b->SetSubmeshMask(0x1);
  DrawFrame({b});
  // Deleting one from the middle leaves the others reachable through the list.
  meshes.erase(meshes.begin());
  (void)a;
  EXPECT_EQ(DeviceMesh::LiveCount(), before + 2);
  // Reaching `b` through the list: its submesh buffer is dropped.
  device->SetGlobalInt(1);
  EXPECT_EQ(b->GetSubmeshIndexBuffer(), nullptr);
  c->SetLayerCount(1);
  c->SetLayer(0, MakeTexture(), 0);
  // Deleting the texture reaches `c` through the list and clears its layer.
  textures.clear();
  EXPECT_EQ(c->GetLayerTexture(0), nullptr);
}

TEST_F(DeviceMeshTest, BadArgumentsAreLoggedAndIgnored) {
  DeviceMesh* mesh = MakeQuadMesh();
  // Five layers are refused and the count stays 0.
  mesh->SetLayerCount(5);
  EXPECT_EQ(mesh->GetLayerCount(), 0);
  EXPECT_TRUE(log.Contains("DeviceMesh::SetLayerCount: 5 layers"));
  mesh->SetLayer(4, MakeTexture(), 0);
  EXPECT_TRUE(log.Contains("DeviceMesh::SetLayer: there is no layer 4"));
  EXPECT_EQ(mesh->GetLayerTexture(-1), nullptr);
  // Only streams 0 and 1 exist.
  mesh->SetVertexBuffer(MakeVertices(1), 2);
  EXPECT_TRUE(log.Contains("DeviceMesh::SetVertexBuffer: there is no stream 2"));
  EXPECT_EQ(mesh->GetVertexBuffer(2), nullptr);
}

TEST_F(DeviceMeshTest, DeletedMeshLeavesItsBatches) {
  // The lambda captures nothing, so it reaches the record only through static storage, which is
  // cleared first because it outlives each run.
  static std::vector<std::pair<RenderBatch*, DeviceMesh*>> removed;
  removed.clear();
  SetRemoveMeshFromBatch([](RenderBatch* batch, DeviceMesh* mesh) { removed.emplace_back(batch, mesh); });
  DeviceMesh* mesh = MakeMesh();
  auto* batch = reinterpret_cast<RenderBatch*>(0x1000);
  mesh->SetBatch(1, batch);
  // Deleting the mesh reports it to the hook once for its one linked batch; `mesh` is compared
  // afterwards only as a pointer value.
  meshes.clear();
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_EQ(removed[0].first, batch);
  EXPECT_EQ(removed[0].second, mesh);
  // Batching freed everything: no mesh names a batch any more.
  DeviceMesh* other = MakeMesh();
  other->SetBatch(0, batch);
  // Clears the batch links of every live mesh without calling the hook.
  DeviceMesh::ClearAllBatchLinks();
  EXPECT_EQ(other->GetBatch(0), nullptr);
}

TEST_F(DeviceMeshTest, MeshesOutlivingTheDeviceLetGoOfTheirPlatformObjects) {
  DeviceMesh* mesh = MakeQuadMesh(2);
  mesh->SetVertexBuffer(MakeVertices(2, VERTEX_NORMAL), 1);
  mesh->SetSubmeshMask(0x1);
  for (int frame = 0; frame < 6; ++frame) DrawFrame({mesh});
  ASSERT_TRUE(mesh->HasStateBlock());
  // The device goes first; the mesh must drop its recorded block at once.
  device.reset();
  EXPECT_FALSE(mesh->HasStateBlock());
  // Deleting the mesh, its buffers and textures now touches nothing freed.
  meshes.clear();
  // Expects no mesh left in the whole process, not a count relative to an earlier one.
  EXPECT_EQ(DeviceMesh::LiveCount(), 0u);
}
