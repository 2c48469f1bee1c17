#include "render/device/DeviceObjectKinds.h"

#include "render/device/DeviceIndexBuffer.h"
#include "render/device/DeviceMesh.h"
#include "render/device/DeviceShader.h"
#include "render/device/DeviceTexture.h"
#include "render/device/DeviceVertexBuffer.h"

void InstallDeviceObjectKinds() {
  InstallDeviceTextureHooks();
  InstallDeviceVertexBufferHooks();
  InstallDeviceIndexBufferHooks();
  InstallDeviceShaderHooks();
  InstallDeviceMeshHooks();
}
