#include "render/SpriteRun.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "core/IdRegistry.h"
#include "core/Log.h"
#include "core/math/Matrix4.h"
#include "render/device/DeviceIndexBuffer.h"
#include "render/device/DeviceMesh.h"
#include "render/device/DeviceVertexBuffer.h"
#include "render/device/RenderDevice.h"

namespace {

// The run's indices live in system memory and go up only when no index list of
// the run holds them already: a frame of the same sprites uploads none.
constexpr uint32_t kRunIndexMode =
    uint32_t(INDEX_FLAG_SYSTEM_MEMORY) | uint32_t(INDEX_FLAG_DYNAMIC_EMPTY) | uint32_t(INDEX_TRIANGLE_LIST);
constexpr uint32_t kClampBits = uint32_t(VERTEX_USAGE_CLAMP_U0) | uint32_t(VERTEX_USAGE_CLAMP_V0) |
                                uint32_t(VERTEX_USAGE_CLAMP_U1) | uint32_t(VERTEX_USAGE_CLAMP_V1);
// The mesh state bits that say how a mesh draws (the rest track changes and batches).
constexpr uint32_t kDrawStateBits = 0xFFFF;

bool SameWorld(const DeviceMesh& a, const DeviceMesh& b) {
  const Matrix4 wa = a.GetWorldMatrix(), wb = b.GetWorldMatrix();
  return std::memcmp(wa.m, wb.m, sizeof wa.m) == 0;
}

bool SameLayers(const DeviceMesh& a, const DeviceMesh& b) {
  if (a.GetLayerCount() != b.GetLayerCount()) return false;
  for (int i = 0; i < a.GetLayerCount(); ++i) {
    const DeviceMeshLayer& la = a.GetLayers()[i];
    const DeviceMeshLayer& lb = b.GetLayers()[i];
    if (la.texture != lb.texture || la.blendOp != lb.blendOp || la.kind != lb.kind) return false;
  }
  return true;
}

// Whether the mesh may take its world from its vertices: positions in world
// coordinates, the device's view in force, no shader reading the world constant.
bool WorldFromVertices(const DeviceMesh& mesh, RenderDevice& device) {
  const uint32_t format = mesh.GetVertexBuffer(0)->GetFormat();
  return (format & (VERTEX_POS | VERTEX_POSRHW)) == VERTEX_POS && !(format & VERTEX_WORLDVIEW) && !mesh.GetShader() &&
         !device.GetGlobalShader() && !mesh.TestStateBits(MESH_STATE_SCREEN_SPACE | MESH_STATE_KEEP_DEVICE_WORLD);
}

// Whether the mesh's geometry can be appended to a run at all.
bool Runnable(const DeviceMesh& mesh) {
  const DeviceVertexBuffer* vertices = mesh.GetVertexBuffer(0);
  const DeviceIndexBuffer* indices = mesh.GetIndexBuffer();
  if (!vertices || !indices || mesh.GetVertexBuffer(1)) return false;
  if ((indices->GetFlags() & INDEX_FLAG_KIND_MASK) != INDEX_TRIANGLE_LIST || !(indices->GetFlags() & INDEX_FLAG_SYSTEM_MEMORY)) return false;
  const uint32_t submeshes = mesh.GetSubmeshMask();
  if (submeshes != 0 && submeshes != 0xFFFFFFFF) return false;
  return vertices->GetCount() > 0 && vertices->GetCount() <= SpriteRun::kMaxVertices &&
         indices->GetCount() > 0 && indices->GetCount() <= SpriteRun::kMaxIndices;
}

}  // namespace

namespace {

bool g_runsEnabled = true;

std::unique_ptr<DeviceIndexBuffer> MakeRunIndices(RenderDevice& device) {
  std::unique_ptr<DeviceIndexBuffer> buffer(device.CreateIndexBuffer());
  if (buffer && !buffer->Create(SpriteRun::kMaxIndices, kRunIndexMode)) buffer.reset();
  return buffer;
}

}  // namespace

void SetSpriteRunsEnabled(bool enabled) { g_runsEnabled = enabled; }
bool SpriteRunsEnabled() { return g_runsEnabled; }

SpriteRun::SpriteRun() = default;
SpriteRun::~SpriteRun() = default;

bool SpriteRun::EnsureBuffers() {
  if (mesh_) return true;
  RenderDevice* device = GetRenderDevice();
  if (!device) return false;
  vertices_.reset(device->CreateVertexBuffer());
  mesh_.reset(device->CreateMesh());
  indexLists_[0].buffer = MakeRunIndices(*device);
  if (!vertices_ || !mesh_ || !indexLists_[0].buffer) {
    LogPrintf("SpriteRun: the render device made no buffers; sprites draw one by one");
    mesh_.reset();
    return false;
  }
  return true;
}

DeviceIndexBuffer* SpriteRun::IndicesForFlush() {
  for (IndexList& list : indexLists_)
    if (list.buffer && list.written == pendingIndices_ && list.buffer->GetCount() == int(pendingIndices_.size()))
      return list.buffer.get();
  IndexList* list = &indexLists_[nextIndexList_];
  nextIndexList_ = (nextIndexList_ + 1) % kIndexLists;
  if (!list->buffer) {
    RenderDevice* device = GetRenderDevice();
    if (device) list->buffer = MakeRunIndices(*device);
    // Without another buffer the first list (made with the run's buffers) serves.
    if (!list->buffer) list = &indexLists_[0];
  }
  list->buffer->SetCount(int(pendingIndices_.size()));
  list->buffer->WriteIndices(0, std::span<const uint32_t>(pendingIndices_));
  list->written = pendingIndices_;
  return list->buffer.get();
}

const DeviceMesh& SpriteRun::Reference() const { return sprites_ == 1 ? *first_ : *mesh_; }

int SpriteRun::CapacityFor(const DeviceMesh& mesh, bool worldsInVertices) {
  if (!worldsInVertices) return kMaxVertices;
  // Small enough to go through the shared streaming buffer.
  const int bytes = MakeVertexLayout(mesh.GetVertexBuffer(0)->GetFormat() | VERTEX_WORLDVIEW).stride * 4;
  return std::min(kMaxVertices, int(DeviceVertexBuffer::kSharedStreamBytes / 4) / bytes);
}

bool SpriteRun::Joins(const DeviceMesh& mesh) const {
  const DeviceMesh& reference = Reference();
  const DeviceVertexBuffer* source = mesh.GetVertexBuffer(0);
  const DeviceVertexBuffer* run = reference.GetVertexBuffer(0);
  // The world first: 3D sprites differ there, one from the next. A second sprite of
  // another world turns the run into one of worlds in the vertices.
  bool worldsInVertices = worldsInVertices_;
  if (sprites_ == 1) {
    RenderDevice* device = GetRenderDevice();
    worldsInVertices = !SameWorld(mesh, reference);
    if (worldsInVertices && !(device && WorldFromVertices(*first_, *device) && WorldFromVertices(mesh, *device)))
      return false;
  } else if (worldsInVertices) {
    RenderDevice* device = GetRenderDevice();
    if (!device || !WorldFromVertices(mesh, *device)) return false;
    const Matrix4 view = device->GetViewMatrix();
    if (std::memcmp(view.m, view_.m, sizeof view.m) != 0) return false;
  } else if (!SameWorld(mesh, reference)) {
    return false;
  }
  return source->GetFormat() == (run->GetFormat() & ~uint32_t(VERTEX_WORLDVIEW)) &&
         source->TestUsage(kClampBits) == run->TestUsage(kClampBits) &&
         vertexCount_ + source->GetCount() <= CapacityFor(mesh, worldsInVertices) &&
         indexCount_ + mesh.GetIndexBuffer()->GetCount() <= kMaxIndices &&
         mesh.GetRenderFlags() == reference.GetRenderFlags() && mesh.GetStencilMode() == reference.GetStencilMode() &&
         mesh.GetShader() == reference.GetShader() && mesh.GetTextureFactor() == reference.GetTextureFactor() &&
         mesh.TestStateBits(kDrawStateBits) == reference.TestStateBits(kDrawStateBits) &&
         SameLayers(mesh, reference) && std::memcmp(&mesh.GetShaderVector(), &reference.GetShaderVector(), sizeof(float4)) == 0;
}

bool SpriteRun::Start(DeviceMesh& mesh, const DeviceMesh& second) {
  if (!EnsureBuffers()) return false;
  const DeviceVertexBuffer* source = mesh.GetVertexBuffer(0);
  worldsInVertices_ = !SameWorld(mesh, second);
  if (worldsInVertices_) view_ = GetRenderDevice()->GetViewMatrix();
  const uint32_t format = source->GetFormat() | (worldsInVertices_ ? uint32_t(VERTEX_WORLDVIEW) : 0u);
  // The same format and size keep the array and only empty it.
  if (!vertices_->Create(CapacityFor(mesh, worldsInVertices_), format, VERTEX_USAGE_SHARED_STREAM)) return false;
  vertices_->Clear();
  vertices_->SetUsageBits(kClampBits, source->TestUsage(kClampBits));
  mesh_->CopyFrom(mesh);
  mesh_->SetVertexBuffer(vertices_.get(), 0);
  pendingIndices_.clear();
  return Append(mesh);
}

bool SpriteRun::Append(DeviceMesh& mesh) {
  DeviceVertexBuffer& source = *mesh.GetVertexBuffer(0);
  const DeviceIndexBuffer& sourceIndices = *mesh.GetIndexBuffer();
  const int first = worldsInVertices_ ? vertices_->AppendWithWorldView(source.GetCount(), source.GetVertexRange().first,
                                                                       mesh.GetWorldMatrix(), view_)
                                      : vertices_->Append(source.GetCount(), source.GetVertexRange().first);
  if (first < 0) return false;
  // Runnable meshes keep their indices in system memory.
  for (const uint32_t index : sourceIndices.GetSystemIndices()) pendingIndices_.push_back(uint32_t(first) + index);
  return true;
}

bool SpriteRun::Add(DeviceMesh& mesh, ObjectId owner) {
  if (!Runnable(mesh)) {
    Flush();
    return false;
  }
  if (sprites_ > 0 && !Joins(mesh)) Flush();
  if (sprites_ == 0) {
    // The first sprite is only noted: alone, it draws its own mesh.
    first_ = &mesh;
    firstOwner_ = owner;
  } else if ((sprites_ == 1 && !Start(*first_, mesh)) || !Append(mesh)) {
    // Without the run's buffers the sprites draw one by one, in order.
    Flush();
    return false;
  }
  ++sprites_;
  vertexCount_ += mesh.GetVertexBuffer(0)->GetCount();
  indexCount_ += mesh.GetIndexBuffer()->GetCount();
  return true;
}

bool SpriteRun::Flush() {
  if (sprites_ == 0) return true;
  const int sprites = sprites_;
  sprites_ = vertexCount_ = indexCount_ = 0;
  RenderDevice* device = GetRenderDevice();
  if (!device) return false;
  if (sprites == 1) {
    // The owner cannot die before the flush (nothing but sprites draws in a run);
    // were it gone, its mesh went with it.
    if (firstOwner_ != 0 && !FindObjectById(firstOwner_)) return false;
    return first_->Draw();
  }
  // Unchanged indices stay where they are: no upload, and the mesh keeps them.
  mesh_->SetIndexBuffer(IndicesForFlush());
  const bool drawn = mesh_->Draw();
  RenderStatistics* statistics = device->GetStatistics();
  // The run drew every sprite in it: each counts, as when drawn on its own.
  statistics->numModelsRendered += sprites - 1;
  if (mesh_->GetShader() || device->GetGlobalShader()) statistics->numShadedModelsRendered += sprites - 1;
  return drawn;
}
