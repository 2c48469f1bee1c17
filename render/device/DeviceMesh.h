#pragma once
// One drawable: up to two vertex streams, an index buffer, up to four texture
// layers, a world matrix, a render-flag word and a few values that feed shaders.
// Draw turns the mesh's state into device states, texture stages, stream sources
// and draw calls.
//
// Setters only store and mark dirty bits in the state word; Draw does the work. A
// mesh whose state has not changed for five draws records its state setup in a
// platform state block and replays it from then on; at most one mesh records per
// frame, so the recording cost is spread. A mesh whose stream-0 buffer is marked
// changed for meshes (VERTEX_USAGE_CHANGED_FOR_MESHES: every vertex write sets it,
// only its owner clears it) never keeps a block, nor does a cube-map mesh. A stream-0
// buffer in the shared streaming buffer (VERTEX_USAGE_SHARED_STREAM) is drawn at its
// base vertex there, and uploaded again before a replayed block when the streaming
// buffer has started over since.
//
// Buffers, textures and the shader are not owned; the submesh index buffer, the
// two-stream declaration and the state block are. A texture deleted while a layer
// names it empties that layer (InstallDeviceMeshHooks wires it). Every live mesh
// sits in one process-wide list, so the device can drop recorded state of all of
// them at once (globals changed, device reset).
//
// Operations are listed in slot order (numbers in the comments). Main thread only.
#include <cstddef>
#include <cstdint>

#include "core/math/Matrix4.h"
#include "core/math/Vector.h"
#include "platform/gfx/GfxTypes.h"

namespace platform {
class GfxDevice;
class GfxStateBlock;
class GfxVertexDeclaration;
}  // namespace platform

class DeviceTexture;
class DeviceShader;
class DeviceVertexBuffer;
class DeviceIndexBuffer;
class RenderBatch;
class RenderDevice;
struct RenderStatistics;

// The render flags of a mesh.
enum DeviceRenderFlags : uint32_t {
  MESH_FLAG_BLEND = 0x1,
  MESH_FLAG_WIREFRAME = 0x2,
  MESH_FLAG_HARD_ALPHA = 0x4,  // alpha reference 128
  MESH_FLAG_ZWRITE = 0x8,
  MESH_FLAG_DOUBLE_SIDED = 0x10,
  MESH_FLAG_LIGHTING = 0x20,  // with a shader, lights 0 and 1 become shader constants
  MESH_FLAG_SPECULAR = 0x40,
  MESH_FLAG_FOG = 0x80,
  MESH_FLAG_CUBE_MAP = 0x100,  // never records a state block
  MESH_FLAG_BILINEAR = 0x200,  // kept for batching and owners
  MESH_FLAG_ZBIAS = 0x400,     // depth bias level 1 while drawn
  MESH_FLAG_ZTEST = 0x800,     // kept for batching and owners
  MESH_FLAGS_AT_CONSTRUCTION = 0xA09,
};

// Bits of the state word. Bits 20-22 hold static batching's status of the mesh.
enum DeviceMeshStateBit : uint32_t {
  MESH_STATE_SCREEN_SPACE = 0x20,
  MESH_STATE_KEEP_DEVICE_WORLD = 0x40,
  MESH_STATE_SUBMESH_CHANGED = 0x10000,
  MESH_STATE_CHANGED = 0x20000,
  MESH_STATE_WORLD_CHANGED = 0x40000,
  MESH_STATE_HASH_STALE = 0x80000,
  MESH_STATE_BATCH_STATUS = 0x700000,
  // Static batching found the mesh's own state equal to that of its cached batch
  // of target group 0 (or 1, the bit above): its next pass need only look at the
  // buffers. A new hash (every state change makes the old one stale) or another
  // cached batch takes the mark away.
  MESH_STATE_BATCH_STATE_MATCHED = 0x2000000,
  MESH_STATE_BATCH_STATE_MATCHED_BOTH = 0x6000000,
};

enum DeviceStencilMode : uint32_t {
  STENCIL_NONE = 0,
  STENCIL_SHADOW_DEPTH_PASS = 1,  // shadow volume counted where the depth test passes
  STENCIL_SHADOW_DEPTH_FAIL = 2,  // shadow volume counted where it fails
  STENCIL_DRAW_WHERE_SET = 3,
  STENCIL_WRITE = 4,
};

enum DeviceLayerKind : int { LAYER_TEXTURE_2D = 0, LAYER_CUBE_MAP = 1, LAYER_NO_TEXTURE = 2 };

constexpr int kMeshLayerCount = 4;
constexpr int kMeshStreamCount = 2;
// Draws unchanged before a mesh records its state.
constexpr uint32_t kFramesBeforeStateBlock = 5;

struct DeviceMeshLayer {
  int blendOp = 0;  // a BLEND_* mode number, 0-17
  int kind = LAYER_NO_TEXTURE;
  DeviceTexture* texture = nullptr;
};

class DeviceMesh {
 public:
  DeviceMesh();
  ~DeviceMesh();                                                                            // 0
  DeviceMesh(const DeviceMesh&) = delete;
  DeviceMesh& operator=(const DeviceMesh&) = delete;
  // Meshes live in one arena of equal slots: a scene's meshes, made one after
  // another, are neighbours in memory when a frame draws them in the same order.
  static void* operator new(size_t bytes);
  static void operator delete(void* mesh, size_t bytes);

  void SetRenderFlagBits(uint32_t mask, uint32_t value);                                    // 1
  void SetRenderFlags(uint32_t flags);                                                      // 2
  uint32_t TestRenderFlags(uint32_t mask) const { return renderFlags_ & mask; }             // 3
  uint32_t GetRenderFlags() const { return renderFlags_; }                                  // 4
  void SetStencilMode(uint32_t mode);                                                       // 5
  uint32_t GetStencilMode() const { return stencilMode_; }                                  // 6
  // stream 0 or 1.
  void SetVertexBuffer(DeviceVertexBuffer* buffer, int stream);                             // 7
  // Inline: static batching asks it several times for every mesh of a pass.
  DeviceVertexBuffer* GetVertexBuffer(int stream) const {                                   // 8
    return stream >= 0 && stream < kMeshStreamCount ? streams_[stream] : nullptr;
  }
  void SetIndexBuffer(DeviceIndexBuffer* buffer);                                           // 9
  DeviceIndexBuffer* GetIndexBuffer() const { return indexBuffer_; }                        // 10
  // The larger of stream 0's vertex count and the index count; kept for batching.
  int UpdateCounts();                                                                       // 11
  int GetCapacity() const;                                                                  // 12
  void SetShader(DeviceShader* shader);                                                     // 13
  DeviceShader* GetShader() const { return shader_; }                                       // 14
  // Passed to shaders as constant 3.
  void SetShaderVector(float x, float y, float z, float w) { shaderVector_ = float4(x, y, z, w); }  // 15
  const float4& GetShaderVector() const { return shaderVector_; }
  void SetLayerCount(int count);                                                            // 16
  int GetLayerCount() const { return layerCount_; }                                         // 17
  void SetLayer(int i, DeviceTexture* texture, int blendOp);                                // 18
  DeviceTexture* GetLayerTexture(int i) const;                                              // 19
  int GetLayerBlendOp(int i) const;                                                         // 20
  int GetLayerKind(int i) const;                                                            // 21
  const DeviceMeshLayer* GetLayers() const { return layers_; }                              // 22
  void SetWorldMatrix(const Matrix4& world);                                                // 23
  Matrix4 GetWorldMatrix() const { return world_; }                                         // 24
  void SetTextureFactor(uint32_t argb);                                                     // 25
  uint32_t GetTextureFactor() const { return textureFactor_; }                              // 26
  void SetStateBits(uint32_t mask, uint32_t value) { stateWord_ = (stateWord_ & ~mask) | (mask & value); }  // 27
  uint32_t TestStateBits(uint32_t mask) const { return stateWord_ & mask; }                 // 28
  bool ReturnFalse() const { return false; }                                                // 29
  void CopyFrom(const DeviceMesh& other);                                                   // 30
  // For grouping meshes that draw with equal state; the world matrix is no input.
  uint32_t ComputeStateHash();                                                              // 31
  uint32_t GetStateHash() {                                                                 // 32
    if (stateWord_ & MESH_STATE_HASH_STALE) ComputeStateHash();
    return stateHash_;
  }
  void SetUserWord(uint32_t value) { userWord_ = value; }                                   // 33
  uint32_t GetUserWord() const { return userWord_; }                                        // 34
  // -1 (or 0): the whole index buffer; else bit i selects submesh i.
  void SetSubmeshMask(uint32_t mask);                                                       // 35
  uint32_t GetSubmeshMask() const { return submeshMask_; }                                  // 36
  uint32_t GetUserWord2() const { return userWord2_; }                                      // 37
  void SetUserWord2(uint32_t value) { userWord2_ = value; }                                 // 38
  // Moves on whenever the world matrix is set or the submesh selection, a stream
  // or the index buffer changes: static batching keeps the stamp it merged a mesh
  // with and compares the placement itself only when the stamp moved on.
  uint32_t GetPlacementStamp() const { return placementStamp_; }
  // False when the mesh lacks stream 0 or an index buffer (nothing drawn) or a
  // draw call failed.
  bool Draw();                                                                              // 39

  // Static batching's cached batch of each target group (0 primary, 1 secondary).
  RenderBatch* GetBatch(int group) const { return batches_[group & 1]; }
  void SetBatch(int group, RenderBatch* batch) {
    batches_[group & 1] = batch;
    stateWord_ &= ~(uint32_t(MESH_STATE_BATCH_STATE_MATCHED) << (group & 1));
  }

  // What Draw found: the draw's counts and the owned objects.
  int GetVertexCount() const { return vertexCount_; }
  int GetPrimitiveCount() const { return primitiveCount_; }
  DeviceIndexBuffer* GetSubmeshIndexBuffer() const { return submeshBuffer_; }
  bool HasStateBlock() const { return stateBlock_ != nullptr; }
  uint32_t GetStateFrames() const { return stateFrames_; }
  uint32_t GetGeometryFrames() const { return geometryFrames_; }

  // Every mesh's recorded state block and submesh buffer go (the submesh selection
  // is marked changed): nothing recorded with old globals may be replayed.
  static void DropAllRecordedState();
  // Every mesh's platform objects go (the device went first).
  static void ReleaseAllForGoneDevice();
  // Every mesh forgets its cached batches (static batching freed them).
  static void ClearAllBatchLinks();
  // Layers below the layer count showing oldTexture show newTexture.
  static void RefreshTextureUsers(DeviceTexture* oldTexture, DeviceTexture* newTexture);
  // Every layer naming the texture loses it (the texture is being deleted).
  static void ForgetTexture(DeviceTexture* texture);
  static size_t LiveCount();
  // The draw globals (recordings this frame, view-projection in force, last depth
  // bias applied) as at start; InstallDeviceMeshHooks calls it.
  static void ResetDrawGlobals();
  // Asks the cache for the mesh drawn after this one in the last frame and for its
  // state block (frames draw in the same order while nothing moves; a depth-sorted
  // list is not the order the meshes were made in). Before a mesh has been followed,
  // the one made after it.
  void PrefetchNext() const;

 private:
  void MarkState() { stateWord_ |= MESH_STATE_CHANGED | MESH_STATE_HASH_STALE; }
  bool ValidLayer(int i, const char* call) const;
  void ReleaseStateBlock();
  void ReleaseDeclaration();
  void DeleteSubmeshBuffer();

  // Draw's steps (DeviceMesh_draw.cpp).
  void ApplyStreamsAndIndices();
  void RebuildDeclaration(uint32_t key);
  void RebuildSubmeshBuffer();
  // Every submesh, or none chosen (which draws all too): no copy of indices.
  bool DrawsAllIndices() const { return submeshMask_ == 0xFFFFFFFF || submeshMask_ == 0; }
  void ApplyWorld();
  void ApplyScreenSpace(RenderDevice* device);
  // With the mesh's shader or the global one (null for none).
  bool DrawPrimitives(DeviceShader* shader, platform::GfxDevice* gfx, RenderStatistics* statistics);
  bool DrawCall(platform::GfxDevice* gfx, RenderStatistics* statistics, int32_t baseVertex);
  __attribute__((noinline)) bool DrawShaded(DeviceShader* shader, platform::GfxDevice* gfx, RenderStatistics* statistics);
  void SetShaderConstants(DeviceShader* shader);
  // Material and stencil states (DeviceMesh_states.cpp).
  void ApplyMaterialStates();
  void ApplyTextureStages();
  // Sets up stencil pass `pass`; how many more passes it asks for.
  int SetUpStencilPass(int pass);
  void SetShadowVolumeRegisters();
  // Draw notes each mesh's follower in the mesh drawn before it.
  void NoteFollower();
  static void ForgetLastDrawn(const DeviceMesh* mesh);

  // What every draw reads comes first, in the object's first two cache lines: a
  // frame draws thousands of meshes, and a line that is not in the cache costs more
  // than the work the draw does with it.
  uint32_t renderFlags_ = MESH_FLAGS_AT_CONSTRUCTION;
  uint32_t stateWord_ = 0;
  DeviceVertexBuffer* streams_[kMeshStreamCount] = {};
  DeviceIndexBuffer* indexBuffer_ = nullptr;
  platform::GfxStateBlock* stateBlock_ = nullptr;
  // The mesh drawn after this one last time and its block then: only ever prefetched,
  // never read through, so a follower deleted since costs nothing but a wasted fetch.
  const DeviceMesh* follower_ = nullptr;
  const platform::GfxStateBlock* followerBlock_ = nullptr;
  uint32_t stateFrames_ = 0;
  uint32_t geometryFrames_ = 0;
  uint32_t stencilMode_ = STENCIL_NONE;
  int primitiveCount_ = 0;
  platform::GfxPrimitive primitiveType_ = platform::GfxPrimitive::TriangleList;
  int vertexCount_ = 0;
  DeviceShader* shader_ = nullptr;
  DeviceIndexBuffer* submeshBuffer_ = nullptr;
  platform::GfxVertexDeclaration* declaration_ = nullptr;
  uint32_t declarationKey_ = 0;
  uint32_t submeshMask_ = 0xFFFFFFFF;
  uint32_t userWord_ = 0;
  int layerCount_ = 0;
  DeviceMeshLayer layers_[kMeshLayerCount];
  Matrix4 world_;
  float4 shaderVector_{0, 0, 0, 0};
  uint32_t textureFactor_ = 0xFFFFFFFF;
  uint32_t stateHash_ = 0;
  int largestCount_ = 0;
  RenderBatch* batches_[2] = {};
  uint32_t userWord2_ = 0;
  uint32_t placementStamp_ = 0;  // in the padding before listIndex_: the object keeps its size
  size_t listIndex_ = 0;
};

// Fills the mesh factory, the mesh row of the reset table, the texture users'
// refresh and the deleted-texture clean-up, and starts the draw globals afresh.
void InstallDeviceMeshHooks();
