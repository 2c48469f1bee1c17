// Draw: the frames-unchanged counters and state blocks, streams and indices with the
// two-stream declaration and the submesh index buffer, the world, the screen-space
// switch and depth bias, the stencil passes around the draw calls, the shader
// constants and the statistics.
#include <vector>

#include "core/Log.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxShader.h"
#include "platform/gfx/GfxStateBlock.h"
#include "render/device/DeviceIndexBuffer.h"
#include "render/device/DeviceMesh.h"
#include "render/device/DeviceShader.h"
#include "render/device/DeviceVertexBuffer.h"
#include "render/device/DirectX9Device.h"

using namespace platform;

namespace {

// What one draw leaves for the next, whichever mesh it is.
struct DrawGlobals {
  uint32_t recordings = 0;      // state blocks recorded in `recordingFrame`
  uint32_t recordingFrame = 0;
  bool cameraViewProjection = true;  // false while the screen-space one is in force
  bool depthBiased = false;          // the last depth bias applied was level 1
  DeviceMesh* lastDrawn = nullptr;   // learns its follower from the next draw
};

DrawGlobals g_draw;

// At most one recording a frame, so that many meshes settling at once spread it.
bool TakeRecordingBudget(uint32_t frame) {
  if (g_draw.recordingFrame != frame) {
    g_draw.recordingFrame = frame;
    g_draw.recordings = 0;
  }
  return g_draw.recordings < 1;
}

float4 ColourAsVector(uint32_t argb) {
  return float4(float((argb >> 16) & 0xFF) / 255.0f, float((argb >> 8) & 0xFF) / 255.0f, float(argb & 0xFF) / 255.0f,
                float(argb >> 24) / 255.0f);
}

}  // namespace

void DeviceMesh::ResetDrawGlobals() { g_draw = DrawGlobals(); }

void DeviceMesh::ForgetLastDrawn(const DeviceMesh* mesh) {
  if (g_draw.lastDrawn == mesh) g_draw.lastDrawn = nullptr;
}

void DeviceMesh::NoteFollower() {
  // The mesh before was just drawn, so its lines are still in the cache.
  if (DeviceMesh* before = g_draw.lastDrawn) {
    before->follower_ = this;
    before->followerBlock_ = stateBlock_;
  }
  g_draw.lastDrawn = this;
}

bool DeviceMesh::Draw() {
  RenderDevice* device = GetRenderDevice();
  GfxDevice* gfx = GetCurrentGfxDevice();
  if (!streams_[0] || !indexBuffer_ || !device || !gfx) return false;
  PrefetchNext();
  NoteFollower();

  if (indexBuffer_->GetFlags() & INDEX_FLAG_CHANGED_FOR_MESHES) stateWord_ |= MESH_STATE_SUBMESH_CHANGED;
  bool dynamic = streams_[0]->TestUsage(VERTEX_USAGE_CHANGED_FOR_MESHES) != 0;
  // Most meshes drawn are unchanged since their last draw: that path runs straight on.
  if ((stateWord_ & (MESH_STATE_SUBMESH_CHANGED | MESH_STATE_WORLD_CHANGED)) || dynamic) [[unlikely]]
    geometryFrames_ = 0;
  else
    ++geometryFrames_;
  if ((stateWord_ & (MESH_STATE_SUBMESH_CHANGED | MESH_STATE_CHANGED)) || dynamic) [[unlikely]] {
    ReleaseStateBlock();
    stateFrames_ = 0;
    stateWord_ &= ~uint32_t(MESH_STATE_CHANGED | MESH_STATE_WORLD_CHANGED);
  }
  ++stateFrames_;

  if (!stateBlock_ && stateFrames_ >= kFramesBeforeStateBlock && TakeRecordingBudget(device->GetFrameNumber()) &&
      Succeeded(gfx->BeginStateBlock())) [[unlikely]] {
    ApplyStreamsAndIndices();
    ApplyWorld();
    ApplyMaterialStates();
    gfx->EndStateBlock(&stateBlock_);
    ++g_draw.recordings;
    stateWord_ &= ~uint32_t(MESH_STATE_CHANGED | MESH_STATE_WORLD_CHANGED);
  }

  RenderStatistics* statistics = device->GetStatistics();
  // Few meshes have a shader of their own.
  DeviceShader* shader = shader_;
  if (!shader) [[likely]] shader = device->GetGlobalShader();
  if (stateBlock_) {
    // A recorded block sets the shared streaming buffer, not what it holds: vertices
    // uploaded in an older round of it go up again first.
    if (streams_[0]->SharesStream()) streams_[0]->Upload();
    stateBlock_->Apply();
    ++statistics->numStateBlocksApplied;
    // The block holds the world it was recorded with.
    if (stateWord_ & MESH_STATE_WORLD_CHANGED) ApplyWorld();
  } else {
    ApplyStreamsAndIndices();
    ApplyWorld();
    ApplyMaterialStates();
  }
  // Most draws follow one in the same space with the same depth bias: nothing to set.
  const bool screenSpace = stateWord_ & MESH_STATE_SCREEN_SPACE;
  if (screenSpace == g_draw.cameraViewProjection || bool(renderFlags_ & MESH_FLAG_ZBIAS) != g_draw.depthBiased)
    [[unlikely]] ApplyScreenSpace(device);

  // Most meshes draw one pass without the stencil: no pass set-up.
  bool drawn;
  if (stencilMode_ == STENCIL_NONE) [[likely]] {
    drawn = DrawPrimitives(shader, gfx, statistics);
  } else {
    int more = SetUpStencilPass(0);
    drawn = DrawPrimitives(shader, gfx, statistics);
    for (int pass = 1; more != 0; ++pass) {
      more = SetUpStencilPass(pass);
      // After a failed draw the remaining set-ups still run, without drawing, so that
      // the stencil and blend states of the passes do not stay for the next meshes.
      if (more != 0 && drawn) drawn = DrawPrimitives(shader, gfx, statistics);
    }
  }

  ++statistics->numModelsRendered;
  if (shader) ++statistics->numShadedModelsRendered;
  return drawn;
}

// --- Streams and indices ---

void DeviceMesh::ApplyStreamsAndIndices() {
  GfxDevice* gfx = GetCurrentGfxDevice();
  if (stateWord_ & MESH_STATE_SUBMESH_CHANGED) {
    // Dynamic index buffers count as changed at every draw, and most meshes draw all
    // their indices with no copy to make or delete.
    if (submeshBuffer_ || !DrawsAllIndices()) RebuildSubmeshBuffer();
    stateWord_ &= ~uint32_t(MESH_STATE_SUBMESH_CHANGED);
  }
  if (submeshBuffer_) {
    submeshBuffer_->SetIndices();
    primitiveCount_ = submeshBuffer_->GetPrimitiveCount();
    primitiveType_ = submeshBuffer_->GetPrimitiveType();
  } else {
    indexBuffer_->SetIndices();
    primitiveCount_ = indexBuffer_->GetPrimitiveCount();
    primitiveType_ = indexBuffer_->GetPrimitiveType();
    indexBuffer_->ClearChangedForMeshes();
  }
  uint32_t key = streams_[0]->GetFormat() | (streams_[1] ? streams_[1]->GetFormat() << 16 : 0);
  if (key != declarationKey_) RebuildDeclaration(key);
  for (DeviceVertexBuffer* stream : streams_)
    if (stream) stream->Upload();
  gfx->SetVertexDeclaration(declaration_ ? declaration_ : streams_[0]->GetDeclaration());
  for (uint32_t s = 0; s < kMeshStreamCount; ++s) {
    if (!streams_[s]) continue;
    gfx->SetStreamSource(s, streams_[s]->GetGfxBuffer(), 0, static_cast<uint32_t>(streams_[s]->GetStride()) * 4);
  }
  vertexCount_ = streams_[0]->GetCount();
}

// Only two streams need a declaration of the mesh's own; one stream draws with
// its buffer's.
void DeviceMesh::RebuildDeclaration(uint32_t key) {
  ReleaseDeclaration();
  declarationKey_ = key;
  if (!streams_[1]) return;
  std::vector<GfxVertexElement> elements;
  for (uint16_t s = 0; s < kMeshStreamCount; ++s) {
    for (GfxVertexElement element : streams_[s]->GetLayout().elements) {
      element.stream = s;
      elements.push_back(element);
    }
  }
  GfxDevice* gfx = GetCurrentGfxDevice();
  if (!Succeeded(gfx->CreateVertexDeclaration(elements.data(), static_cast<uint32_t>(elements.size()), &declaration_))) {
    LogPrintf("DeviceMesh::Draw: the device refused the declaration of formats 0x%X and 0x%X", key & 0xFFFF, key >> 16);
    declaration_ = nullptr;
  }
  ++GetRenderDevice()->GetStatistics()->numDeclarationUpdates;
}

void DeviceMesh::RebuildSubmeshBuffer() {
  // A mesh drawing all its indices again has no copy to make: the old one goes.
  if (DrawsAllIndices()) {
    DeleteSubmeshBuffer();
    return;
  }
  // The submesh table comes from mesh files: a range starting past the indices, or
  // before the previous start, would copy indices that belong to nobody.
  struct Range {
    int start, length;
  };
  std::vector<Range> ranges;
  int total = 0;
  int submeshes = indexBuffer_->GetGroupCount();
  int indices = indexBuffer_->GetCount();
  for (int i = 0; i < submeshes && i < 32; ++i) {
    if (!(submeshMask_ & (1u << i))) continue;
    int start = indexBuffer_->GetGroupStart(i);
    int end = indexBuffer_->GetGroupStart(i + 1);
    if (start < 0 || end < start || end > indices) {
      LogPrintf("DeviceMesh::Draw: submesh %d spans indices %d to %d of %d; skipped", i, start, end, indices);
      continue;
    }
    ranges.push_back({start, end - start});
    total += end - start;
  }
  if (ranges.empty()) {
    DeleteSubmeshBuffer();
    return;
  }
  if (!submeshBuffer_) submeshBuffer_ = GetRenderDevice()->CreateIndexBuffer();
  uint32_t flags = (indexBuffer_->GetFlags() & INDEX_FLAG_KIND_MASK) | INDEX_FLAG_DYNAMIC_EMPTY;
  if (!submeshBuffer_ || !submeshBuffer_->Create(total, flags)) {
    DeleteSubmeshBuffer();
    return;
  }
  // The owner may hold its buffer locked; its lock is left as it was.
  bool lockedHere = indexBuffer_->GetLockMode() == INDEX_UNLOCKED;
  if (lockedHere && !indexBuffer_->SetLockMode(INDEX_LOCK_READ)) {
    DeleteSubmeshBuffer();
    return;
  }
  for (const Range& range : ranges) {
    if (range.length > 0) submeshBuffer_->Append(range.length, indexBuffer_->GetIndexRange(range.start), 0);
  }
  if (lockedHere) indexBuffer_->SetLockMode(INDEX_UNLOCKED);
  // The copy is current: the change has been taken in.
  indexBuffer_->ClearChangedForMeshes();
  ++GetRenderDevice()->GetStatistics()->numSubmeshUpdates;
}

// --- World and screen space ---

void DeviceMesh::ApplyWorld() {
  if (stateWord_ & MESH_STATE_KEEP_DEVICE_WORLD) return;
  GetRenderDevice()->SetWorldMatrix(world_);
  if (shader_) shader_->SetMatrixConstant(1, world_);
}

void DeviceMesh::ApplyScreenSpace(RenderDevice* device) {
  bool screenSpace = stateWord_ & MESH_STATE_SCREEN_SPACE;
  if (screenSpace && g_draw.cameraViewProjection) {
    Matrix4 projection;
    projection(0, 0) = 2;
    projection(1, 1) = 2;
    device->SetTemporaryViewProjection(Matrix4(), projection);
    g_draw.cameraViewProjection = false;
  } else if (!screenSpace && !g_draw.cameraViewProjection) {
    device->RestoreViewProjection();
    g_draw.cameraViewProjection = true;
  }
  bool depthBiased = renderFlags_ & MESH_FLAG_ZBIAS;
  if (depthBiased != g_draw.depthBiased) {
    device->SetDepthBias(depthBiased ? 1 : 0);
    g_draw.depthBiased = depthBiased;
  }
}

// --- Draw calls and shader constants ---

// Without a shader a mesh is one draw call: that path stays short, the shader's
// constants and passes are a function of their own.
bool DeviceMesh::DrawPrimitives(DeviceShader* shader, GfxDevice* gfx, RenderStatistics* statistics) {
  if (shader) [[unlikely]] return DrawShaded(shader, gfx, statistics);
  // A buffer in the shared streaming buffer starts at its place there.
  return DrawCall(gfx, statistics, streams_[0]->GetBaseVertex());
}

bool DeviceMesh::DrawCall(GfxDevice* gfx, RenderStatistics* statistics, int32_t baseVertex) {
  GfxResult result = gfx->DrawIndexedPrimitive(primitiveType_, baseVertex, 0, static_cast<uint32_t>(vertexCount_), 0,
                                               static_cast<uint32_t>(primitiveCount_));
  statistics->numPrimitivesRendered += primitiveCount_;
  return Succeeded(result);
}

bool DeviceMesh::DrawShaded(DeviceShader* shader, GfxDevice* gfx, RenderStatistics* statistics) {
  if (!shader_) {
    RenderDevice* device = GetRenderDevice();
    shaderVector_ = device->GetGlobalVector();
    uint32_t factor = static_cast<uint32_t>(device->GetGlobalInt());
    if (factor != textureFactor_) {
      textureFactor_ = factor;
      stateWord_ |= MESH_STATE_HASH_STALE;
    }
  }
  const int32_t baseVertex = streams_[0]->GetBaseVertex();
  SetShaderConstants(shader);
  bool drawn = true;
  int passes = shader->Begin();
  for (int pass = 0; pass < passes; ++pass) {
    shader->BeginPass(pass);
    drawn = DrawCall(gfx, statistics, baseVertex) && drawn;
    shader->EndPass();
  }
  shader->End();
  return drawn;
}

void DeviceMesh::SetShaderConstants(DeviceShader* shader) {
  RenderDevice* device = GetRenderDevice();
  shader->SetTexture(0, layers_[0].texture);
  shader->SetTexture(1, layerCount_ >= 2 ? layers_[1].texture : nullptr);
  shader->SetMatrixConstant(0, world_ * device->GetViewProjection());
  shader->SetMatrixConstant(1, world_);
  shader->SetVectorConstant(2, shader->GetShaderProperty());
  shader->SetVectorConstant(4, ColourAsVector(textureFactor_));
  shader->SetVectorConstant(3, shaderVector_);
  if (!(renderFlags_ & MESH_FLAG_LIGHTING)) return;
  for (int k = 0; k < 2; ++k) {
    LightRecord light;
    device->GetLight(k, &light);
    float4 colour = ColourAsVector(light.colour);
    shader->SetVectorConstant(5 + 3 * k, float4(light.position.x, light.position.y, light.position.z, 0));
    shader->SetVectorConstant(6 + 3 * k, float4(light.direction.x, light.direction.y, light.direction.z, 0));
    shader->SetVectorConstant(7 + 3 * k, float4(colour.x * light.range, colour.y * light.range,
                                                colour.z * light.range, colour.w * light.range));
  }
}
