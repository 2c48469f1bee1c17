// One batch: collecting, the update (classify, regroup, rebuild), merging the
// members' geometry and drawing. The maps, highlighting, comparing and the
// seams are in RenderBatch_maps.cpp.
#include "render/RenderBatch.h"

#include <algorithm>
#include <cstring>

#include "core/Log.h"
#include "render/RenderPass.h"
#include "render/device/DeviceIndexBuffer.h"
#include "render/device/DeviceMesh.h"
#include "render/device/DeviceVertexBuffer.h"
#include "render/device/RenderDevice.h"
#include "render/device/RenderStatistics.h"

namespace {

// A state bit that marks a mesh changed for batching alone.
constexpr uint32 kMemberChangedBit = 0x2;
// The mesh's vertices are already in world space.
constexpr uint32 kMeshStateWorldVertices = 0x10;
// What a merged mesh draws with: world-space vertices, drawable.
constexpr uint32 kMergedStateWord = kMeshStateWorldVertices | 0x1;
// Merged vertex and index buffers are dynamic and start empty. RebuildGroup clears them and
// refills them from the members.
constexpr uint32 kMergedUsage = VERTEX_USAGE_DYNAMIC | VERTEX_USAGE_START_EMPTY;
constexpr uint32 kMergedIndexFlags = INDEX_FLAG_DYNAMIC | INDEX_FLAG_DYNAMIC_EMPTY;
constexpr uint32 kBatchStateUsageMask = 0xF30000;
// Usage bits a merged buffer takes over from its template (not the change marks).
constexpr uint32 kInheritedUsageMask = 0xFFFF0000u & ~kVertexChangeMarks;
// The largest vertex number 2-byte indices hold.
constexpr int kLargestShortIndex = 0xFFFF;
// Display-mask bits (the render pass's batchDisplayMask).
constexpr uint32 kHideStatic = 2;
constexpr uint32 kHideDynamic = 4;

// A mesh's batch status (NEW, GONE, CHANGED, UNCHANGED) is kept in its MESH_STATE_BATCH_STATUS
// state bits.
uint32 StatusOf(const DeviceMesh* mesh) { return mesh->TestStateBits(MESH_STATE_BATCH_STATUS); }
void SetStatus(DeviceMesh* mesh, uint32 status) { mesh->SetStateBits(MESH_STATE_BATCH_STATUS, status); }

// An empty range counts as success. Otherwise it succeeds when Append reports a non-negative
// result, with the member's vertex offset passed along.
bool AppendIndices(DeviceIndexBuffer* to, DeviceIndexBuffer* from, int first, int end, int offset) {
  if (end <= first) return true;
  return to->Append(end - first, from->GetIndexRange(first), uint32(offset)) >= 0;
}

}  // namespace

// --- state -------------------------------------------------------------------------

BatchState BatchState::Of(const DeviceMesh& mesh) {
  // Of snapshots everything a merged mesh must share with its members. That is the render flags,
  // stencil, shader, texture factor, each layer's texture and blend op, each of the two streams'
  // presence, format and usage bits, and the index kind.
  BatchState state;
  state.renderFlags = mesh.GetRenderFlags();
  state.stencilMode = mesh.GetStencilMode();
  state.shader = mesh.GetShader();
  state.textureFactor = mesh.GetTextureFactor();
  state.layerCount = mesh.GetLayerCount();
  const DeviceMeshLayer* layers = mesh.GetLayers();
  for (int i = 0; i < state.layerCount; ++i) {
    state.layerTextures[i] = layers[i].texture;
    state.layerBlendOps[i] = layers[i].blendOp;
  }
  for (int s = 0; s < 2; ++s) {
    const DeviceVertexBuffer* stream = mesh.GetVertexBuffer(s);
    state.hasStream[s] = stream != nullptr;
    if (!stream) continue;
    state.streamFormat[s] = stream->GetFormat();
    state.streamUsage[s] = stream->TestUsage(kBatchStateUsageMask);
  }
  const DeviceIndexBuffer* indices = mesh.GetIndexBuffer();
  state.indexKind = indices ? indices->GetFlags() & INDEX_FLAG_KIND_MASK : 0;
  return state;
}

bool BatchState::Matches(const DeviceMesh& mesh) const {
  if (renderFlags != mesh.GetRenderFlags() || stencilMode != mesh.GetStencilMode() || shader != mesh.GetShader() ||
      textureFactor != mesh.GetTextureFactor() || layerCount != mesh.GetLayerCount())
    return false;
  const DeviceMeshLayer* layers = mesh.GetLayers();
  // Only the first layerCount layers are compared; layers past the count are ignored.
  for (int i = 0; i < layerCount; ++i)
    if (layerTextures[i] != layers[i].texture || layerBlendOps[i] != layers[i].blendOp) return false;
  return MatchesBuffers(mesh);
}

bool BatchState::MatchesBuffers(const DeviceMesh& mesh) const {
  for (int s = 0; s < 2; ++s) {
    const DeviceVertexBuffer* stream = mesh.GetVertexBuffer(s);
    // Streams 0 and 1 must agree in presence, and any stream present must match in format and
    // usage bits.
    if (hasStream[s] != (stream != nullptr)) return false;
    if (stream && (streamFormat[s] != stream->GetFormat() || streamUsage[s] != stream->TestUsage(kBatchStateUsageMask)))
      return false;
  }
  const DeviceIndexBuffer* indices = mesh.GetIndexBuffer();
  return indexKind == (indices ? indices->GetFlags() & INDEX_FLAG_KIND_MASK : 0);
}

void RenderBatch::Member::TakePlacement() {
  // These are the values PlacementChanged compares later.
  placementStamp = mesh->GetPlacementStamp();
  world = mesh->GetWorldMatrix();
  vertices = mesh->GetVertexBuffer(0);
  indices = mesh->GetIndexBuffer();
  submeshMask = mesh->GetSubmeshMask();
}

// The world is compared by its bits: every member is looked at every pass, and
// a world made again from the same inputs has the same bits (a sign change of
// a zero only merges the member again).
bool RenderBatch::Member::PlacementChanged() const {
  // A changed submesh mask, vertex buffer or index buffer counts as a move without comparing the
  // matrix.
  if (mesh->GetSubmeshMask() != submeshMask || mesh->GetVertexBuffer(0) != vertices || mesh->GetIndexBuffer() != indices)
    return true;
  const Matrix4 now = mesh->GetWorldMatrix();
  return std::memcmp(now.m, world.m, sizeof world.m) != 0;
}

// --- collecting --------------------------------------------------------------------

RenderBatch::RenderBatch(uint32 key, int mapIndex, const BatchState& state)
    : key_(key), mapIndex_(mapIndex), state_(state) {}

bool RenderBatch::Add(DeviceMesh* mesh) {
  const DeviceVertexBuffer* vertices = mesh->GetVertexBuffer(0);
  const DeviceIndexBuffer* indices = mesh->GetIndexBuffer();
  // Vertex and index counts accumulate for this pass. Add always returns true.
  verticesThisPass_ += vertices ? vertices->GetCount() : 0;
  indicesThisPass_ += indices ? indices->GetCount() : 0;
  submitted_.push_back(mesh);
  // A mesh not yet a member names the batch at once, so that destroying it
  // before the update takes it out of the submissions.
  if (!mesh->GetBatch(GetTargetGroup())) mesh->SetBatch(GetTargetGroup(), this);
  return true;
}

// --- the update ------------------------------------------------------------------

void RenderBatch::Update() {
  // Shared vertex buffers are unmarked only after Classify has seen every submitted mesh, since
  // several meshes can read the same mark.
  std::vector<DeviceVertexBuffer*> changedBuffers;
  Classify(changedBuffers);
  for (DeviceVertexBuffer* buffer : changedBuffers) buffer->SetUsageBits(VERTEX_USAGE_CHANGED_FOR_MESHES, 0);
  Merge();
}

bool RenderBatch::SubmittedAsWhenSettled() const {
  // Holds only when the batch is settled, the same meshes arrive in the same order, and no merged
  // mesh waits for a rebuild.
  if (!settled_ || submitted_ != settledSubmissions_) return false;
  for (const DeviceMesh* merged : merged_)
    if (merged && merged->TestStateBits(BATCH_MERGED_REBUILD)) return false;
  for (size_t i = 0; i < submitted_.size(); ++i) {
    const DeviceMesh* mesh = submitted_[i];
    // Still marked unchanged: no other batch has classified it since.
    if (mesh->TestStateBits(kMemberChangedBit | MESH_STATE_BATCH_STATUS) != BATCH_UNCHANGED ||
        mesh->GetPlacementStamp() != settledStamps_[i])
      return false;
    const DeviceVertexBuffer* vertices = mesh->GetVertexBuffer(0);
    if (vertices && vertices->TestUsage(VERTEX_USAGE_CHANGED_FOR_MESHES)) return false;
  }
  return true;
}

void RenderBatch::Classify(std::vector<DeviceVertexBuffer*>& changedBuffers) {
  // A pass that repeats the settled one skips classifying. skippedPasses_ is counted later as
  // unchanged passes for every member.
  if (SubmittedAsWhenSettled()) {
    updateSkipped_ = true;
    ++skippedPasses_;
    submitted_.clear();
    // Takes this batch out of the collecting list.
    std::erase(Collecting(), this);
    return;
  }
  // Submissions are marked NEW and then members are marked GONE. A mesh that is both ends as GONE
  // and is re-marked below as CHANGED or UNCHANGED. Members not submitted stay GONE, and new
  // submissions stay NEW.
  for (DeviceMesh* mesh : submitted_) SetStatus(mesh, BATCH_NEW);
  for (const Member& member : members_) SetStatus(member.mesh, BATCH_GONE);
  const int group = GetTargetGroup();
  settledStamps_.clear();
  for (DeviceMesh* mesh : submitted_) {
    // Nothing changes a placement between here and the regrouping.
    settledStamps_.push_back(mesh->GetPlacementStamp());
    if (StatusOf(mesh) == BATCH_NEW) {
      Member member;
      member.mesh = mesh;
      member.size = mesh->UpdateCounts();
      member.TakePlacement();
      members_.push_back(member);
      mesh->SetBatch(group, this);
      continue;
    }
    DeviceVertexBuffer* vertices = mesh->GetVertexBuffer(0);
    const bool verticesChanged = vertices && vertices->TestUsage(VERTEX_USAGE_CHANGED_FOR_MESHES);
    // A move shows when the member is regrouped, where its record is at hand.
    if (!mesh->TestStateBits(kMemberChangedBit) && !verticesChanged) {
      SetStatus(mesh, BATCH_UNCHANGED);
      continue;
    }
    SetStatus(mesh, BATCH_CHANGED);
    // The change bit is consumed here, so it marks a change for one classification only.
    mesh->SetStateBits(kMemberChangedBit, 0);
    // Cleared by the caller once every mesh sharing the buffer has been classified.
    if (verticesChanged) changedBuffers.push_back(vertices);
  }
  // The submissions are kept to compare with the next pass's list.
  settledSubmissions_.swap(submitted_);
  submitted_.clear();
  std::erase(Collecting(), this);
}

void RenderBatch::Merge() {
  // Merge does nothing after a skipped classification.
  if (updateSkipped_) {
    updateSkipped_ = false;
    return;
  }
  bool rebuild[2];
  int size[2];
  Regroup(rebuild, size);
  for (int group = 0; group < 2; ++group)
    if (rebuild[group]) RebuildGroup(group, size[group]);
}

// Steps through the members by status: the gone leave, the changed move to the
// dynamic group, and the long unchanged move to the static group together.
void RenderBatch::Regroup(bool rebuild[2], int size[2]) {
  // changed counts edits per group (0 static, 1 dynamic). waiting holds the compacted indices of
  // dynamic members ready to turn static.
  int changed[2] = {0, 0};
  size[0] = size[1] = 0;
  std::vector<size_t> waiting;
  bool staticChanged = false;
  const int targetGroup = GetTargetGroup();
  // Every member now was one, unchanged, through the passes left as they were.
  const int unchangedPasses = 1 + skippedPasses_;
  skippedPasses_ = 0;
  size_t dynamicCount = 0;
  size_t kept = 0;
  for (size_t i = 0; i < members_.size(); ++i) {
    // Worked on in place: a member record holds a matrix, and most stay where they are.
    Member& member = members_[i];
    uint32 status = StatusOf(member.mesh);
    // A new stamp with an identical placement only refreshes the stamp, and the member stays
    // unchanged.
    if (status == BATCH_UNCHANGED && member.mesh->GetPlacementStamp() != member.placementStamp) {
      if (member.PlacementChanged()) {
        status = BATCH_CHANGED;
        SetStatus(member.mesh, status);
      } else {
        member.placementStamp = member.mesh->GetPlacementStamp();
      }
    }
    switch (status) {
      case BATCH_GONE:
        // The mesh's batch pointer is cleared only if it still names this batch. The member is
        // dropped by skipping the compaction below.
        if (member.mesh->GetBatch(targetGroup) == this) member.mesh->SetBatch(targetGroup, nullptr);
        ++changed[member.group];
        continue;
      case BATCH_UNCHANGED:
        member.passes += unchangedPasses;
        if (member.group == BATCH_DYNAMIC && member.passes > kBatchPassesBeforeStatic) {
          // If the static group already rebuilds this pass, the member joins it at once. Otherwise
          // it waits for a batch of promotions.
          if (staticChanged) {
            member.group = BATCH_STATIC;
            ++changed[0];
            ++changed[1];
          } else {
            // kept is the index the member will have after compaction.
            waiting.push_back(kept);
          }
        }
        size[member.group] += member.size;
        break;
      case BATCH_CHANGED:
        member.TakePlacement();
        member.passes = 0;
        member.size = member.mesh->UpdateCounts();
        ++changed[member.group];
        // A changed static member falls back to the dynamic group, so both groups rebuild.
        if (member.group == BATCH_STATIC) {
          member.group = BATCH_DYNAMIC;
          ++changed[1];
          staticChanged = true;
        }
        size[member.group] += member.size;
        break;
      // New members count toward group 1's size and changes.
      default:  // new
        ++changed[1];
        size[1] += member.size;
        break;
    }
    dynamicCount += member.group == BATCH_DYNAMIC;
    // Members are compacted in place, and members_ is cut to kept afterwards.
    if (kept != i) members_[kept] = member;
    ++kept;
  }
  members_.resize(kept);

  // Waiting members turn static together when the static group rebuilds anyway, or when more than
  // kBatchPromotionGroup are waiting. Otherwise they stay dynamic with their pass counts and are
  // tried again next pass.
  if (staticChanged || waiting.size() > kBatchPromotionGroup) {
    for (size_t index : waiting) {
      Member& member = members_[index];
      member.group = BATCH_STATIC;
      ++changed[0];
      ++changed[1];
      size[0] += member.size;
      size[1] -= member.size;
      --dynamicCount;
    }
  }

  for (int group = 0; group < 2; ++group) {
    DeviceMesh* merged = merged_[group];
    const bool marked = merged && merged->TestStateBits(BATCH_MERGED_REBUILD);
    // A rebuild mark is consumed here and turned into a rebuild of that group.
    if (marked) merged->SetStateBits(BATCH_MERGED_REBUILD, 0);
    rebuild[group] = changed[group] != 0 || marked;
  }
  // Any dynamic member keeps the batch unsettled, so it never skips classifying.
  settled_ = !rebuild[0] && !rebuild[1] && dynamicCount == 0;
}

void RenderBatch::RebuildGroup(int group, int size) {
  DeviceMesh*& merged = merged_[group];
  separate_[group].clear();
  if (!merged && size == 0) return;
  // A missing or too small merged mesh is made again. The first one is made at exact size, and
  // later ones at 1.5 times the size. For example, 1200 needed over a capacity of 1000 gives 1800.
  if (!merged || merged->GetCapacity() < size) {
    // A member of the batch serves as the template: all share the state.
    const DeviceMesh* from = members_.empty() ? nullptr : members_.front().mesh;
    if (!from) {
      merged->SetStateBits(BATCH_MERGED_EMPTY, BATCH_MERGED_EMPTY);
      return;
    }
    const int capacity = merged ? size * 3 / 2 : size;
    DeleteMergedMesh(merged);
    merged = MakeMerged(*from, capacity);
    if (!merged) return;
    // The new mesh takes over the highlight that was on the one it replaced.
    if (GetHighlightedBatch() == this) ApplyHighlight();
  }
  // The empty flag stops DrawMerged from drawing a group with no vertices.
  merged->SetStateBits(BATCH_MERGED_EMPTY, size == 0 ? uint32(BATCH_MERGED_EMPTY) : 0u);

  for (int s = 0; s < 2; ++s)
    if (DeviceVertexBuffer* stream = merged->GetVertexBuffer(s)) stream->Clear();
  if (DeviceIndexBuffer* indices = merged->GetIndexBuffer()) indices->Clear();
  int vertexOffset = 0;
  for (const Member& member : members_) {
    if (member.group != group) continue;
    // A member that does not fit is drawn on its own from separate_. vertexOffset does not
    // advance, so a smaller later member can still be merged. The overflow is logged once per
    // batch.
    const int added = Append(merged, member.mesh, vertexOffset);
    if (added >= 0) {
      vertexOffset += added;
      continue;
    }
    separate_[group].push_back(member.mesh);
    if (!overflowLogged_)
      LogPrintf("RenderBatch: a merged mesh cannot address more than %d vertices with 2-byte indices; "
                "the members past that are drawn one by one",
                kLargestShortIndex + 1);
    overflowLogged_ = true;
  }
}

// --- merged meshes ---------------------------------------------------------------

void RenderBatch::CopyStateFrom(DeviceMesh* merged, const DeviceMesh& from) const {
  // Copies the drawing state that BatchState compares, apart from the buffers.
  merged->SetRenderFlags(from.GetRenderFlags());
  merged->SetStencilMode(from.GetStencilMode());
  merged->SetShader(from.GetShader());
  merged->SetTextureFactor(from.GetTextureFactor());
  merged->SetLayerCount(from.GetLayerCount());
  for (int i = 0; i < from.GetLayerCount(); ++i) merged->SetLayer(i, from.GetLayerTexture(i), from.GetLayerBlendOp(i));
}

DeviceMesh* RenderBatch::MakeMerged(const DeviceMesh& from, int capacity) {
  RenderDevice* device = GetRenderDevice();
  if (!device) return nullptr;
  DeviceMesh* merged = device->CreateMesh();
  if (!merged) return nullptr;
  bool made = true;
  for (int s = 0; s < 2; ++s) {
    const DeviceVertexBuffer* source = from.GetVertexBuffer(s);
    if (!source) continue;
    DeviceVertexBuffer* stream = device->CreateVertexBuffer();
    // Each stream is attached even when its creation fails, so DeleteMergedMesh frees it. Any
    // failure clears made.
    made = stream && stream->Create(capacity, source->GetFormat(), source->TestUsage(kInheritedUsageMask) | kMergedUsage) && made;
    merged->SetVertexBuffer(stream, s);
  }
  DeviceIndexBuffer* indices = device->CreateIndexBuffer();
  const uint32 kind = from.GetIndexBuffer() ? from.GetIndexBuffer()->GetFlags() & INDEX_FLAG_KIND_MASK : 0;
  made = indices && indices->Create(capacity, kMergedIndexFlags | kind) && made;
  merged->SetIndexBuffer(indices);
  if (!made) {
    LogPrintf("RenderBatch: the merged mesh of %d vertices could not be made", capacity);
    DeleteMergedMesh(merged);
    return nullptr;
  }
  CopyStateFrom(merged, from);
  // The whole state word is replaced by the template's screen-space bit plus the merged bits.
  merged->SetStateBits(0xFFFFFFFF, from.TestStateBits(MESH_STATE_SCREEN_SPACE) | kMergedStateWord);
  return merged;
}

// The buffers are deleted before the mesh, and the caller's pointer is set to null.
void RenderBatch::DeleteMergedMesh(DeviceMesh*& merged) {
  if (!merged) return;
  for (int s = 0; s < 2; ++s) delete merged->GetVertexBuffer(s);
  delete merged->GetIndexBuffer();
  delete merged;
  merged = nullptr;
}

// Returns the number of vertices added. It returns 0 for a member with no vertices or indices, and
// -1 when the member does not fit.
int RenderBatch::Append(DeviceMesh* merged, DeviceMesh* member, int vertexOffset) {
  DeviceVertexBuffer* source = member->GetVertexBuffer(0);
  DeviceIndexBuffer* sourceIndices = member->GetIndexBuffer();
  const int vertexCount = source ? source->GetCount() : 0;
  if (vertexCount == 0 || !sourceIndices || sourceIndices->GetCount() == 0) return 0;
  DeviceVertexBuffer* target = merged->GetVertexBuffer(0);
  DeviceIndexBuffer* targetIndices = merged->GetIndexBuffer();
  // With 2-byte indices, the last vertex number must stay within 65535. For example, offset 65000
  // plus 600 vertices reaches 65599, so the result is -1.
  if (targetIndices->GetIndexSize() == 2 && vertexOffset + vertexCount - 1 > kLargestShortIndex) return -1;

  const int first = target->Append(vertexCount, source->GetVertexRange().first);
  if (first < 0) return -1;
  // Members not already in world space are baked in. Positions are transformed as points and
  // normals are rotated. The stride is counted in floats.
  if (!member->TestStateBits(kMeshStateWorldVertices)) {
    const Matrix4 world = member->GetWorldMatrix();
    const VertexLayout& layout = target->GetLayout();
    float* vertex = target->GetVertexPointer(first);
    for (int i = 0; i < vertexCount; ++i, vertex += layout.stride) {
      if (layout.position != kNoVertexElement) {
        float* p = vertex + layout.position;
        const float3 moved = world.TransformPoint(float3(p[0], p[1], p[2]));
        p[0] = moved.x, p[1] = moved.y, p[2] = moved.z;
      }
      if (layout.normal != kNoVertexElement) {
        float* n = vertex + layout.normal;
        const float3 turned = world.RotateVector(n[0], n[1], n[2]);
        n[0] = turned.x, n[1] = turned.y, n[2] = turned.z;
      }
    }
  }
  // The second stream is copied untransformed, and only when both meshes have one.
  DeviceVertexBuffer* second = member->GetVertexBuffer(1);
  if (DeviceVertexBuffer* targetSecond = merged->GetVertexBuffer(1); second && targetSecond)
    targetSecond->Append(vertexCount, second->GetVertexRange().first);

  IndexReadLock lock(sourceIndices);
  const uint32 mask = member->GetSubmeshMask();
  // A mask of all ones or zero takes every index. Otherwise, each set bit i, up to 32 groups,
  // appends group i's range from its start to the next group's start.
  if (mask == 0xFFFFFFFF || mask == 0) {
    AppendIndices(targetIndices, sourceIndices, 0, sourceIndices->GetCount(), vertexOffset);
  } else {
    const int submeshes = std::min(sourceIndices->GetGroupCount(), 32);
    for (int i = 0; i < submeshes; ++i)
      if (mask & (1u << i))
        AppendIndices(targetIndices, sourceIndices, sourceIndices->GetGroupStart(i),
                      sourceIndices->GetGroupStart(i + 1), vertexOffset);
  }
  return vertexCount;
}

// --- drawing -----------------------------------------------------------------------

bool RenderBatch::Draw() {
  Update();
  return DrawMerged();
}

bool RenderBatch::DrawMerged() {
  RenderDevice* device = GetRenderDevice();
  RenderStatistics* statistics = device ? device->GetStatistics() : nullptr;
  // The render pass's display mask can hide the static group, the dynamic group or both.
  const uint32 mask = CurrentRenderPass().batchDisplayMask;
  bool drawn = true;
  for (int group = 0; group < 2; ++group) {
    if (mask & (group == BATCH_STATIC ? kHideStatic : kHideDynamic)) continue;
    DeviceMesh* merged = merged_[group];
    if (merged && !merged->TestStateBits(BATCH_MERGED_EMPTY)) {
      // The result is true only if every draw succeeded. drawn comes second in the expression so
      // that every mesh is still drawn.
      drawn = merged->Draw() && drawn;
      if (statistics) ++(group == BATCH_STATIC ? statistics->numStaticBatchesRendered : statistics->numDynamicBatchesRendered);
    }
    for (DeviceMesh* member : separate_[group]) drawn = member->Draw() && drawn;
  }
  return drawn;
}

void RenderBatch::RemoveMesh(DeviceMesh* mesh) {
  // Every record of the mesh is removed, and each one marks its group's merged mesh for rebuild.
  for (size_t i = 0; i < members_.size();) {
    if (members_[i].mesh != mesh) {
      ++i;
      continue;
    }
    if (DeviceMesh* merged = merged_[members_[i].group]) merged->SetStateBits(BATCH_MERGED_REBUILD, BATCH_MERGED_REBUILD);
    members_.erase(members_.begin() + std::ptrdiff_t(i));
  }
  // Clearing settled_ forces the next update to classify and regroup again.
  settled_ = false;
  for (auto& separate : separate_) std::erase(separate, mesh);
  std::erase(submitted_, mesh);
}

RenderBatch::~RenderBatch() {
  for (DeviceMesh*& merged : merged_) DeleteMergedMesh(merged);
}
