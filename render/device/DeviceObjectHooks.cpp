#include "render/device/DeviceObjectHooks.h"

namespace {

DeviceObjectResetSteps g_resetSteps[static_cast<int>(DeviceObjectKind::Count)];
DeviceObjectFactories g_factories;
DeviceTextureServices g_textureServices;
void (*g_releaseAllBatches)() = nullptr;
void (*g_removeMeshFromBatch)(RenderBatch*, DeviceMesh*) = nullptr;

}  // namespace

void SetDeviceObjectResetSteps(DeviceObjectKind kind, const DeviceObjectResetSteps& steps) {
  g_resetSteps[static_cast<int>(kind)] = steps;
}

const DeviceObjectResetSteps& GetDeviceObjectResetSteps(DeviceObjectKind kind) {
  return g_resetSteps[static_cast<int>(kind)];
}

void ReleaseDeviceObjectMemory() {
  for (const DeviceObjectResetSteps& steps : g_resetSteps)
    if (steps.release) steps.release();
}

bool RestoreDeviceObjectMemory() {
  for (const DeviceObjectResetSteps& steps : g_resetSteps)
    if (steps.restore && !steps.restore()) return false;
  return true;
}

void ReleaseDeviceObjectsOfGoneDevice() {
  for (const DeviceObjectResetSteps& steps : g_resetSteps)
    if (steps.deviceGone) steps.deviceGone();
}

void DropRecordedMeshState() {
  const DeviceObjectResetSteps& mesh = GetDeviceObjectResetSteps(DeviceObjectKind::Mesh);
  if (mesh.release) mesh.release();
}

void SetDeviceObjectFactories(const DeviceObjectFactories& factories) { g_factories = factories; }
const DeviceObjectFactories& GetDeviceObjectFactories() { return g_factories; }
void SetDeviceTextureServices(const DeviceTextureServices& services) { g_textureServices = services; }
const DeviceTextureServices& GetDeviceTextureServices() { return g_textureServices; }

void SetReleaseAllBatches(void (*releaseAllBatches)()) { g_releaseAllBatches = releaseAllBatches; }

void ReleaseAllBatches() {
  if (g_releaseAllBatches) g_releaseAllBatches();
}

void SetRemoveMeshFromBatch(void (*removeMeshFromBatch)(RenderBatch* batch, DeviceMesh* mesh)) {
  g_removeMeshFromBatch = removeMeshFromBatch;
}

void RemoveMeshFromBatch(RenderBatch* batch, DeviceMesh* mesh) {
  if (g_removeMeshFromBatch && batch) g_removeMeshFromBatch(batch, mesh);
}

void ResetDeviceObjectHooks() {
  for (DeviceObjectResetSteps& steps : g_resetSteps) steps = DeviceObjectResetSteps();
  g_factories = DeviceObjectFactories();
  g_textureServices = DeviceTextureServices();
  g_releaseAllBatches = nullptr;
  g_removeMeshFromBatch = nullptr;
}
