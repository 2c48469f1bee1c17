#include "RenderObjectFixture.h"

#include "core/GlobalState.h"
#include "render/RendererServices.h"
#include "render/device/DeviceIndexBuffer.h"
#include "render/device/DeviceMesh.h"
#include "render/device/DeviceObjectHooks.h"
#include "render/device/DeviceObjectKinds.h"
#include "render/device/DeviceTexture.h"
#include "render/device/DeviceVertexBuffer.h"

void RenderObjectFixture::SetUp() {
  RenderDeviceTest::SetUp();
  ASSERT_TRUE(Init(6, 640, 480));
  device->SetViewport(0, 0, 400, 400);
  InstallDeviceObjectKinds();
  RegisterCameraClass();
  InstallRendererServices();
}

void RenderObjectFixture::TearDown() {
  for (auto it = made.rbegin(); it != made.rend(); ++it) (*it)->Destroy();
  made.clear();
  ResetGlobalState();
  RenderDeviceTest::TearDown();
}

TestDrawable* RenderObjectFixture::MakeDrawable() {
  auto* drawable = new TestDrawable;
  made.push_back(drawable);
  return drawable;
}

Camera* RenderObjectFixture::MakeCamera(float3 pos) {
  auto* camera = static_cast<Camera*>(Camera::ClassRecord->CreateInstance());
  camera->SetPos(pos);
  made.push_back(camera);
  return camera;
}
