// Construction, the process-wide list, the setters and getters, CopyFrom, the state
// hash and the hooks that plug meshes into the render device. Draw is in
// DeviceMesh_draw.cpp, the material and stencil states in DeviceMesh_states.cpp.
#include "render/device/DeviceMesh.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "core/Log.h"
#include "platform/gfx/GfxShader.h"
#include "platform/gfx/GfxSlotArena.h"
#include "platform/gfx/GfxStateBlock.h"
#include "render/device/DeviceIndexBuffer.h"
#include "render/device/DeviceObjectHooks.h"
#include "render/device/DeviceTexture.h"
#include "render/device/DeviceVertexBuffer.h"

namespace {

// Holds each live mesh; a mesh's listIndex_ is its position here, which lets removal skip any
// search.
std::vector<DeviceMesh*> g_meshes;

// Addresses fold to 32 bits, so that both halves of a 64-bit pointer count.
uint32_t Identity(const void* object) {
  auto address = reinterpret_cast<uintptr_t>(object);
  // Example: address 0x0000000100000002 folds to 2 ^ 1 = 3.
  return static_cast<uint32_t>(address) ^ static_cast<uint32_t>(static_cast<uint64_t>(address) >> 32);
}

uint32_t Rotl(uint32_t value, int count) { return std::rotl(value, count); }
uint32_t Rotr(uint32_t value, int count) { return std::rotr(value, count); }

}  // namespace

// The first GetStateHash call therefore computes the hash rather than returning the initial 0.
DeviceMesh::DeviceMesh() {
  // The hash of a new mesh has never been computed.
  stateWord_ = MESH_STATE_HASH_STALE;
  listIndex_ = g_meshes.size();
  g_meshes.push_back(this);
}

DeviceMesh::~DeviceMesh() {
  // The mesh leaves its cached batches and releases what it owns, and only then leaves the list.
  ForgetLastDrawn(this);
  for (RenderBatch* batch : batches_) RemoveMeshFromBatch(batch, this);
  ReleaseDeclaration();
  ReleaseStateBlock();
  DeleteSubmeshBuffer();
  // Swap-remove: the last mesh moves into this slot and takes its index. When this mesh is itself
  // the last, it writes itself back and is popped.
  DeviceMesh* last = g_meshes.back();
  g_meshes[listIndex_] = last;
  last->listIndex_ = listIndex_;
  g_meshes.pop_back();
}

size_t DeviceMesh::LiveCount() { return g_meshes.size(); }

void DeviceMesh::ReleaseStateBlock() {
  // The pointer is cleared after Release, so a repeated call and the all-mesh sweeps release
  // nothing twice.
  if (stateBlock_) stateBlock_->Release();
  stateBlock_ = nullptr;
}

void DeviceMesh::ReleaseDeclaration() {
  if (declaration_) declaration_->Release();
  declaration_ = nullptr;
  // The key is cleared together with the declaration it described.
  declarationKey_ = 0;
}

void DeviceMesh::DeleteSubmeshBuffer() {
  delete submeshBuffer_;
  submeshBuffer_ = nullptr;
}

// --- Setters ---

void DeviceMesh::SetRenderFlagBits(uint32_t mask, uint32_t value) {
  // Only the masked bits change. Mask 0x8 with value 0 turns the construction flags 0xA09 into
  // 0xA01.
  renderFlags_ = (renderFlags_ & ~mask) | (mask & value);
  MarkState();
}

void DeviceMesh::SetRenderFlags(uint32_t flags) {
  renderFlags_ = flags;
  MarkState();
}

void DeviceMesh::SetStencilMode(uint32_t mode) {
  stencilMode_ = mode;
  MarkState();
}

void DeviceMesh::SetVertexBuffer(DeviceVertexBuffer* buffer, int stream) {
  if (stream < 0 || stream >= kMeshStreamCount) {
    LogPrintf("DeviceMesh::SetVertexBuffer: there is no stream %d", stream);
    return;
  }
  streams_[stream] = buffer;
  ++placementStamp_;
  MarkState();
}

void DeviceMesh::SetIndexBuffer(DeviceIndexBuffer* buffer) {
  // Setting the same buffer again returns early, so it neither moves the stamp nor marks anything
  // dirty.
  if (buffer == indexBuffer_) return;
  indexBuffer_ = buffer;
  ++placementStamp_;
  // A null buffer keeps the previous primitive type.
  if (buffer) primitiveType_ = buffer->GetPrimitiveType();
  stateWord_ |= MESH_STATE_SUBMESH_CHANGED;
  MarkState();
}

int DeviceMesh::UpdateCounts() {
  int vertices = streams_[0] ? streams_[0]->GetCount() : 0;
  int indices = indexBuffer_ ? indexBuffer_->GetCount() : 0;
  // Example: 100 vertices and 300 indices give 300. A missing stream 0 or index buffer counts as
  // 0.
  largestCount_ = std::max(vertices, indices);
  return largestCount_;
}

int DeviceMesh::GetCapacity() const {
  int vertices = streams_[0] ? streams_[0]->GetCapacity() : 0;
  int indices = indexBuffer_ ? indexBuffer_->GetCapacity() : 0;
  return std::max(vertices, indices);
}

void DeviceMesh::SetShader(DeviceShader* shader) {
  shader_ = shader;
  // Only the hash goes stale; MESH_STATE_CHANGED is not set.
  stateWord_ |= MESH_STATE_HASH_STALE;
}

void DeviceMesh::SetLayerCount(int count) {
  // Counts 0 to 4 are accepted; 5 or a negative count is logged and ignored.
  if (count < 0 || count > kMeshLayerCount) {
    LogPrintf("DeviceMesh::SetLayerCount: %d layers (at most %d)", count, kMeshLayerCount);
    return;
  }
  layerCount_ = count;
  MarkState();
}

bool DeviceMesh::ValidLayer(int i, const char* call) const {
  if (i >= 0 && i < kMeshLayerCount) return true;
  LogPrintf("DeviceMesh::%s: there is no layer %d", call, i);
  return false;
}

void DeviceMesh::SetLayer(int i, DeviceTexture* texture, int blendOp) {
  if (!ValidLayer(i, "SetLayer")) return;
  DeviceMeshLayer& layer = layers_[i];
  layer.texture = texture;
  layer.blendOp = blendOp;
  // Any texture type other than TEXTURE_KIND_2D counts as a cube map.
  layer.kind = !texture ? LAYER_NO_TEXTURE : texture->GetType() != TEXTURE_KIND_2D ? LAYER_CUBE_MAP : LAYER_TEXTURE_2D;
  MarkState();
}

DeviceTexture* DeviceMesh::GetLayerTexture(int i) const {
  return ValidLayer(i, "GetLayerTexture") ? layers_[i].texture : nullptr;
}

int DeviceMesh::GetLayerBlendOp(int i) const { return ValidLayer(i, "GetLayerBlendOp") ? layers_[i].blendOp : 0; }

int DeviceMesh::GetLayerKind(int i) const {
  return ValidLayer(i, "GetLayerKind") ? layers_[i].kind : static_cast<int>(LAYER_NO_TEXTURE);
}

void DeviceMesh::SetWorldMatrix(const Matrix4& world) {
  world_ = world;
  ++placementStamp_;
  // The world matrix is no input to the state hash, so the hash stays valid.
  stateWord_ |= MESH_STATE_WORLD_CHANGED;
}

void DeviceMesh::SetTextureFactor(uint32_t argb) {
  textureFactor_ = argb;
  MarkState();
}

void DeviceMesh::SetSubmeshMask(uint32_t mask) {
  // The stamp and the submesh flag move only when the mask actually differs.
  if (mask != submeshMask_) {
    submeshMask_ = mask;
    ++placementStamp_;
    stateWord_ |= MESH_STATE_SUBMESH_CHANGED;
  }
  // Either way the recorded state goes: the owner asked for a fresh selection.
  stateWord_ |= MESH_STATE_CHANGED;
}

void DeviceMesh::CopyFrom(const DeviceMesh& other) {
  // The other mesh's state block, declaration, submesh buffer, batch links and list slot are never
  // copied; this mesh keeps its own.
  if (&other == this) return;
  renderFlags_ = other.renderFlags_;
  stencilMode_ = other.stencilMode_;
  layerCount_ = other.layerCount_;
  std::copy(std::begin(other.layers_), std::end(other.layers_), std::begin(layers_));
  shader_ = other.shader_;
  textureFactor_ = other.textureFactor_;
  std::copy(std::begin(other.streams_), std::end(other.streams_), std::begin(streams_));
  indexBuffer_ = other.indexBuffer_;
  primitiveType_ = other.primitiveType_;
  world_ = other.world_;
  submeshMask_ = other.submeshMask_;
  ++placementStamp_;
  // If the other mesh's hash was stale, its HASH_STALE bit comes along through the state word
  // below, so this copy recomputes it.
  stateHash_ = other.stateHash_;
  // The other mesh's batches are not this one's.
  stateWord_ = (other.stateWord_ | MESH_STATE_SUBMESH_CHANGED | MESH_STATE_CHANGED | MESH_STATE_WORLD_CHANGED) &
               ~uint32_t(MESH_STATE_BATCH_STATE_MATCHED_BOTH);
}

// --- State hash ---

uint32_t DeviceMesh::ComputeStateHash() {
  uint32_t h = 0;
  for (int s = 0; s < kMeshStreamCount; ++s) {
    if (!streams_[s]) continue;
    // The rotation by 16 * s puts stream 1's usage and format in the other half of the word from
    // stream 0's.
    h ^= Rotl(streams_[s]->TestUsage(0xF30000), 16 * s) ^ Rotl(streams_[s]->GetFormat(), 16 * s);
  }
  uint32_t indexKind = indexBuffer_ ? indexBuffer_->GetFlags() & INDEX_FLAG_KIND_MASK : 0;
  // Only the low two bits of the index flags, the primitive kind, enter the hash.
  h ^= Rotr(textureFactor_, 5) ^ Rotl(Identity(shader_), 1) ^ Rotl(renderFlags_, 5) ^ Rotr(indexKind & 3, 13);
  for (int j = 0; j < layerCount_; ++j)
    h ^= Rotl(static_cast<uint32_t>(layers_[j].blendOp), 8 * j) ^ Rotl(Identity(layers_[j].texture), j);
  stateHash_ = h;
  // The state may have changed since static batching matched it.
  stateWord_ &= ~uint32_t(MESH_STATE_HASH_STALE | MESH_STATE_BATCH_STATE_MATCHED_BOTH);
  return h;
}

// --- Every mesh at once ---

void DeviceMesh::DropAllRecordedState() {
  for (DeviceMesh* mesh : g_meshes) {
    mesh->ReleaseStateBlock();
    mesh->DeleteSubmeshBuffer();
    // With no submesh buffer left, the flag makes Draw build the selection again.
    mesh->stateWord_ |= MESH_STATE_SUBMESH_CHANGED;
  }
}

// The submesh buffer is kept: only the state block and declaration depend on the gone device.
void DeviceMesh::ReleaseAllForGoneDevice() {
  for (DeviceMesh* mesh : g_meshes) {
    mesh->ReleaseStateBlock();
    mesh->ReleaseDeclaration();
  }
}

void DeviceMesh::ClearAllBatchLinks() {
  for (DeviceMesh* mesh : g_meshes) {
    // The links are cleared directly, without RemoveMeshFromBatch, because the batches were
    // already freed.
    mesh->batches_[0] = mesh->batches_[1] = nullptr;
    mesh->stateWord_ &= ~uint32_t(MESH_STATE_BATCH_STATE_MATCHED_BOTH);
  }
}

void DeviceMesh::RefreshTextureUsers(DeviceTexture* oldTexture, DeviceTexture* newTexture) {
  for (DeviceMesh* mesh : g_meshes)
    for (int i = 0; i < mesh->layerCount_; ++i)
      if (mesh->layers_[i].texture == oldTexture) mesh->SetLayer(i, newTexture, mesh->layers_[i].blendOp);
}

// Every layer, not only those below the count: a later SetLayerCount would bring a
// stale one back into use.
void DeviceMesh::ForgetTexture(DeviceTexture* texture) {
  // Without this check, every empty layer would match null and mark its mesh changed.
  if (!texture) return;
  for (DeviceMesh* mesh : g_meshes)
    for (int i = 0; i < kMeshLayerCount; ++i)
      if (mesh->layers_[i].texture == texture) mesh->SetLayer(i, nullptr, mesh->layers_[i].blendOp);
}

// --- Hooks ---

namespace {
DeviceMesh* NewMesh() { return new DeviceMesh(); }
}  // namespace

void InstallDeviceMeshHooks() {
  // Each table is read, changed and written back, so entries set by other hooks survive.
  DeviceObjectFactories factories = GetDeviceObjectFactories();
  factories.createMesh = NewMesh;
  SetDeviceObjectFactories(factories);
  DeviceTextureServices services = GetDeviceTextureServices();
  services.refreshUsers = DeviceMesh::RefreshTextureUsers;
  services.textureGone = DeviceMesh::ForgetTexture;
  SetDeviceTextureServices(services);
  DeviceObjectResetSteps steps;
  steps.release = DeviceMesh::DropAllRecordedState;
  steps.deviceGone = DeviceMesh::ReleaseAllForGoneDevice;
  SetDeviceObjectResetSteps(DeviceObjectKind::Mesh, steps);
  DeviceMesh::ResetDrawGlobals();
}

namespace {
// Made on first use and never destroyed, so meshes released during static
// destruction still find it.
platform::GfxSlotArena& MeshArena() {
  // The slot count is sized to fill a huge page with meshes.
  static platform::GfxSlotArena* arena = new platform::GfxSlotArena(sizeof(DeviceMesh), platform::GfxSlotArena::SlotsPerHugePage(sizeof(DeviceMesh)));
  return *arena;
}
}  // namespace

void* DeviceMesh::operator new(size_t bytes) { return platform::AllocateFromArena(MeshArena(), bytes); }

void DeviceMesh::operator delete(void* mesh, size_t bytes) { platform::FreeToArena(MeshArena(), mesh, bytes); }

void DeviceMesh::PrefetchNext() const {
  // A draw through a state block reads the first two lines; one setting the states
  // itself reads the layers and the world as well.
  if (!follower_) {
    if (stateBlock_) {
      // 128 bytes covers the first two 64-byte lines, which is what a block replay reads.
      MeshArena().PrefetchNextSlot(this, 128);
      stateBlock_->PrefetchNext();
    } else {
      MeshArena().PrefetchNextSlot(this, sizeof(DeviceMesh));
    }
    return;
  }
  const char* follower = reinterpret_cast<const char*>(follower_);
  // The follower's first two lines are fetched here; the loop below continues from byte 128.
  __builtin_prefetch(follower);
  __builtin_prefetch(follower + 64);
  if (followerBlock_) {
    platform::GfxStateBlock::PrefetchAlike(followerBlock_);
  } else {
    for (size_t line = 128; line < sizeof(DeviceMesh); line += 64) __builtin_prefetch(follower + line);
  }
}
