// The 64 batch maps and what works on all batches: finding a mesh's batch,
// drawing a map, releasing everything, taking a destroyed mesh out, the
// editor's highlighting and comparing, and the seams static batching fills.
#include <map>
#include <memory>

#include "core/Log.h"
#include "render/RenderBatch.h"
#include "render/RenderObject.h"
#include "render/RenderPass.h"
#include "render/RenderTargetSeams.h"
#include "render/device/DeviceIndexBuffer.h"
#include "render/device/DeviceMesh.h"
#include "render/device/DeviceObjectHooks.h"
#include "render/device/DeviceVertexBuffer.h"
#include "render/device/RenderDevice.h"
#include "render/device/RenderStatistics.h"

namespace {

// Batches with one key keep the order they were made in.
using BatchMap = std::multimap<uint32, std::unique_ptr<RenderBatch>>;
BatchMap g_maps[kBatchMapCount];
RenderBatch* g_highlighted = nullptr;

// Highlighted merged meshes draw plain red, untextured, unlit, without fog or shader.
constexpr uint32 kHighlightColour = 0xFFFF0000;
constexpr uint32 kHighlightClearedFlags = MESH_FLAG_LIGHTING | MESH_FLAG_FOG;

bool ValidMap(int mapIndex) { return mapIndex >= 0 && mapIndex < kBatchMapCount; }

bool SubmitToBatch(DeviceMesh* mesh) {
  RenderBatch* batch = RenderBatch::FindOrMake(mesh, CurrentRenderPass().batchMapIndex);
  // A map outside the 64 cannot batch: the mesh is drawn at once.
  return batch ? batch->Add(mesh) : mesh->Draw();
}

}  // namespace

std::vector<RenderBatch*>& RenderBatch::Collecting() {
  static std::vector<RenderBatch*> collecting;
  return collecting;
}

RenderBatch* RenderBatch::FindOrMake(DeviceMesh* mesh, int mapIndex) {
  if (!mesh || !ValidMap(mapIndex)) return nullptr;
  const uint32 key = mesh->GetStateHash();
  const int group = mapIndex >> 5;
  RenderBatch* found = mesh->GetBatch(group);
  // Matched before and the hash not made again since: the mesh's own state is
  // still the batch's, and only its buffers are looked at.
  const uint32 matched = uint32(MESH_STATE_BATCH_STATE_MATCHED) << group;
  if (found && found->key_ == key && found->mapIndex_ == mapIndex &&
      (mesh->TestStateBits(matched) ? found->state_.MatchesBuffers(*mesh) : found->state_.Matches(*mesh)))
    mesh->SetStateBits(matched, matched);
  else
    found = FindOrMakeByState(*mesh, mapIndex, key);
  if (found->submitted_.empty()) Collecting().push_back(found);
  return found;
}

// Apart from FindOrMake, which every member of a settled scene passes through
// each pass: that path then keeps no room for a state on its stack.
__attribute__((noinline)) RenderBatch* RenderBatch::FindOrMakeByState(const DeviceMesh& mesh, int mapIndex,
                                                                       uint32 key) {
  const BatchState state = BatchState::Of(mesh);
  BatchMap& map = g_maps[mapIndex];
  auto [first, end] = map.equal_range(key);
  for (auto it = first; it != end; ++it)
    if (it->second->state_ == state) return it->second.get();
  return map.emplace(key, std::make_unique<RenderBatch>(key, mapIndex, state))->second.get();
}

std::vector<RenderBatch*> GetBatchesOfMap(int mapIndex) {
  std::vector<RenderBatch*> batches;
  if (!ValidMap(mapIndex)) return batches;
  for (auto& entry : g_maps[mapIndex]) batches.push_back(entry.second.get());
  return batches;
}

void DrawBatches(int mapIndex) {
  if (!ValidMap(mapIndex) || g_maps[mapIndex].empty()) return;
  BatchMap& map = g_maps[mapIndex];
  RenderDevice* device = GetRenderDevice();
  if (g_highlighted && device && device->GetStatistics())
    for (auto& entry : map)
      if (entry.second.get() == g_highlighted)
        device->GetStatistics()->numModelsInHighlightedBatch += int32_t(g_highlighted->GetMembers().size());

  // A batch is classified and regrouped before the next one is classified: a
  // mesh whose state changed leaves one batch of the map and joins another in
  // the same pass, and its status bits can serve one batch at a time (classified
  // by both first, it was kept by neither or by both). The vertex buffers' change
  // marks are cleared once every batch has looked: meshes of different batches
  // may share a vertex buffer.
  std::vector<DeviceVertexBuffer*> changedBuffers;
  for (auto& entry : map) {
    entry.second->Classify(changedBuffers);
    entry.second->Merge();
    entry.second->DrawMerged();
    entry.second->ResetPassTotals();
  }
  for (DeviceVertexBuffer* buffer : changedBuffers) buffer->SetUsageBits(VERTEX_USAGE_CHANGED_FOR_MESHES, 0);
}

void ReleaseAllRenderBatches() {
  RenderBatch::Collecting().clear();
  g_highlighted = nullptr;
  for (BatchMap& map : g_maps) {
    // Moved out first: deleting merged meshes calls back into the removal hook.
    BatchMap doomed;
    doomed.swap(map);
  }
  DeviceMesh::ClearAllBatchLinks();
}

void RemoveMeshFromRenderBatch(RenderBatch* batch, DeviceMesh* mesh) {
  if (!mesh) return;
  if (batch) batch->RemoveMesh(mesh);
  for (RenderBatch* collecting : RenderBatch::Collecting())
    if (collecting != batch) collecting->RemoveMesh(mesh);
}

// --- highlighting ---------------------------------------------------------------------

void RenderBatch::ApplyHighlight() {
  for (DeviceMesh* merged : merged_) {
    if (!merged) continue;
    merged->SetTextureFactor(kHighlightColour);
    merged->SetLayerCount(1);
    merged->SetLayer(0, nullptr, 0);
    merged->SetRenderFlagBits(kHighlightClearedFlags, 0);
    merged->SetShader(nullptr);
  }
}

void RenderBatch::RestoreFromMembers() {
  if (members_.empty()) return;
  for (DeviceMesh* merged : merged_)
    if (merged) CopyStateFrom(merged, *members_.front().mesh);
}

RenderBatch* GetHighlightedBatch() { return g_highlighted; }

void HighlightBatch(RenderBatch* batch) {
  if (g_highlighted && g_highlighted != batch) g_highlighted->RestoreFromMembers();
  g_highlighted = batch;
  if (batch) batch->ApplyHighlight();
}

void HighlightBatchOfMesh(DeviceMesh* mesh, int targetGroup) { HighlightBatch(mesh ? mesh->GetBatch(targetGroup) : nullptr); }

// --- comparing ------------------------------------------------------------------------

void CompareBatches(Node* highlighted, Node* other) {
  RenderObject* first = AsRenderObject(highlighted);
  RenderObject* second = AsRenderObject(other);
  DeviceMesh* a = first ? first->GetDeviceMesh() : nullptr;
  DeviceMesh* b = second ? second->GetDeviceMesh() : nullptr;
  if (!a || !b) return;
  const BatchState x = BatchState::Of(*a);
  const BatchState y = BatchState::Of(*b);
  if (x.renderFlags != y.renderFlags) LogPrintf("Different render flags");
  if (x.hasStream[1] != y.hasStream[1]) {
    LogPrintf("Different number of vertex buffers");
  } else {
    if (x.streamFormat[0] != y.streamFormat[0])
      LogPrintf("Different vertex format (%X)", x.streamFormat[0] ^ y.streamFormat[0]);
    if (x.streamUsage[0] != y.streamUsage[0]) LogPrintf("Different vertex usage flags");
  }
  if (x.indexKind != y.indexKind) LogPrintf("Different primitive type");
  if (x.textureFactor != y.textureFactor) LogPrintf("Different texture factor");
  if (x.shader != y.shader) LogPrintf("Different shader");
  if (x.layerCount != y.layerCount) {
    LogPrintf("Different number of layers");
  } else {
    for (int i = 0; i < x.layerCount; ++i) {
      if (x.layerTextures[i] != y.layerTextures[i]) LogPrintf("Different texture on layer %d", i);
      if (x.layerBlendOps[i] != y.layerBlendOps[i]) LogPrintf("Different blend-mode on layer %d", i);
    }
  }
}

// --- the seams ------------------------------------------------------------------------

void InstallStaticBatching() {
  SetStaticBatchSubmitter(&SubmitToBatch);
  StaticBatchHooks hooks;
  hooks.drawBatches = &DrawBatches;
  hooks.highlightBatchOfMesh = &HighlightBatchOfMesh;
  hooks.compareBatches = &CompareBatches;
  SetStaticBatchHooks(hooks);
  SetReleaseAllBatches(&ReleaseAllRenderBatches);
  SetRemoveMeshFromBatch(&RemoveMeshFromRenderBatch);
}
