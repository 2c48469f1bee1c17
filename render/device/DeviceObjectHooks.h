#pragma once
// How the device-object kinds (meshes, vertex and index buffers, textures, shaders)
// plug into the render device, which is built before them.
//
// The reset table: one row per kind, in the order ResetDevice walks it. Releasing
// video memory walks every row's `release` in order (meshes drop their recorded
// state first, shaders keep theirs); restoring walks every row's `restore` in order
// and stops at the first false. `deviceGone` lets a kind free the platform objects of
// its live objects when the device goes away before them, so deleting them later
// touches nothing freed. A row left empty does nothing and restores as success.
//
// The factories and texture services: what the device's factory operations, RESULT
// and TEMP, render-target switches and screenshots ask of the kinds. Until a kind
// fills them they answer null (and the factory operations log it).
//
// Static batching frees its batches through ReleaseAllBatches and takes a deleted
// mesh out of its batch through RemoveMeshFromBatch; both do nothing until it exists.
//
// ResetDeviceObjectHooks empties everything (test fixtures). Main thread only.
#include <cstdint>

#include "platform/gfx/GfxTexture.h"

class DeviceTexture;
class DeviceShader;
class DeviceVertexBuffer;
class DeviceIndexBuffer;
class DeviceMesh;
class RenderBatch;

// Rows of the reset table, in reset order.
enum class DeviceObjectKind { Mesh, VertexBuffer, IndexBuffer, Texture, Shader, Count };

struct DeviceObjectResetSteps {
  void (*release)() = nullptr;
  bool (*restore)() = nullptr;
  void (*deviceGone)() = nullptr;
};

void SetDeviceObjectResetSteps(DeviceObjectKind kind, const DeviceObjectResetSteps& steps);
const DeviceObjectResetSteps& GetDeviceObjectResetSteps(DeviceObjectKind kind);
// The rows' `release` steps in order.
void ReleaseDeviceObjectMemory();
// The rows' `restore` steps in order, stopping at the first that fails.
bool RestoreDeviceObjectMemory();
// Every row's `deviceGone` step.
void ReleaseDeviceObjectsOfGoneDevice();
// The mesh row's `release`: recorded state blocks and submesh buffers go, so that
// nothing recorded with old globals is replayed.
void DropRecordedMeshState();

struct DeviceObjectFactories {
  DeviceTexture* (*createTexture)() = nullptr;
  DeviceShader* (*createShader)() = nullptr;
  DeviceVertexBuffer* (*createVertexBuffer)() = nullptr;
  DeviceIndexBuffer* (*createIndexBuffer)() = nullptr;
  DeviceMesh* (*createMesh)() = nullptr;
};

// What the device asks of textures and of the meshes showing them.
struct DeviceTextureServices {
  // A render-target texture of one level in the default pool; null on failure.
  DeviceTexture* (*createRenderTarget)(int width, int height, int formatCode) = nullptr;
  // A texture holding a copy of the surface (screenshots); null on failure.
  DeviceTexture* (*createFromSurface)(platform::GfxSurface* surface) = nullptr;
  void (*destroy)(DeviceTexture* texture) = nullptr;
  // The platform texture (not referenced), null when it has none.
  platform::GfxTexture* (*gfxTexture)(DeviceTexture* texture) = nullptr;
  // Draws the texture's rectangle into the target's rectangle (pixels).
  void (*drawQuad)(DeviceTexture* texture, int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh) = nullptr;
  // Every mesh layer showing oldTexture shows newTexture.
  void (*refreshUsers)(DeviceTexture* oldTexture, DeviceTexture* newTexture) = nullptr;
  // The texture is being deleted: nothing may go on naming it.
  void (*textureGone)(DeviceTexture* texture) = nullptr;
};

void SetDeviceObjectFactories(const DeviceObjectFactories& factories);
const DeviceObjectFactories& GetDeviceObjectFactories();
void SetDeviceTextureServices(const DeviceTextureServices& services);
const DeviceTextureServices& GetDeviceTextureServices();

// Frees every static batch; installed by static batching.
void SetReleaseAllBatches(void (*releaseAllBatches)());
void ReleaseAllBatches();
// Takes a mesh being deleted out of its batch; installed by static batching.
void SetRemoveMeshFromBatch(void (*removeMeshFromBatch)(RenderBatch* batch, DeviceMesh* mesh));
void RemoveMeshFromBatch(RenderBatch* batch, DeviceMesh* mesh);

void ResetDeviceObjectHooks();
