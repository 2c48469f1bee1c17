// The fixed-function side: matrices and when they reach the platform device, the
// perspective, the depth bias, fog, and the lights with the ambient index.
#include <gtest/gtest.h>

#include <cmath>

#include "RenderDeviceFixture.h"

using namespace platform;

namespace {

Matrix4 Translation(float x, float y, float z) {
  Matrix4 matrix;
  matrix.SetTranslation(x, y, z);
  return matrix;
}

// A camera turned 90 degrees about y, standing at (3, 4, 5).
Matrix4 TurnedCamera() {
  Matrix4 camera;
  camera(0, 0) = 0;
  camera(0, 2) = -1;
  camera(2, 0) = 1;
  camera(2, 2) = 0;
  camera(3, 0) = 3;
  camera(3, 1) = 4;
  camera(3, 2) = 5;
  return camera;
}

GfxLight DeviceLight(const RecordingDevice* device, uint32_t index) {
  GfxLight light;
  const_cast<RecordingDevice*>(device)->GetLight(index, &light);
  return light;
}

bool DeviceLightEnabled(const RecordingDevice* device, uint32_t index) {
  bool enabled = false;
  const_cast<RecordingDevice*>(device)->GetLightEnable(index, &enabled);
  return enabled;
}

}  // namespace

TEST_F(RenderDeviceTest, PerspectiveOnAWideViewport) {
  ASSERT_TRUE(Init(6, 200, 100));
  device->SetPerspective(90, 1, 1, 101);
  Matrix4 expected;
  std::fill(std::begin(expected.m), std::end(expected.m), 0.0f);
  expected(0, 0) = 1;
  expected(1, 1) = 2;
  expected(2, 2) = 1.01f;
  expected(2, 3) = 1;
  expected(3, 2) = -1.01f;
  EXPECT_TRUE(MatricesNear(device->GetProjection(), expected));
  EXPECT_EQ(DeviceTransform(GfxTransformState::Projection), device->GetProjection());
  EXPECT_EQ(device->GetDepthBias(), 0);
}

TEST_F(RenderDeviceTest, CameraGivesViewRotationAndViewProjection) {
  ASSERT_TRUE(Init(6, 640, 480));
  Matrix4 camera = TurnedCamera();
  device->SetCameraMatrix(camera);
  EXPECT_EQ(device->GetCameraMatrix(), camera);
  EXPECT_TRUE(MatricesNear(device->GetViewMatrix() * camera, Matrix4()));
  EXPECT_EQ(DeviceTransform(GfxTransformState::View), device->GetViewMatrix());

  Matrix4 rotation = camera;
  rotation(3, 0) = rotation(3, 1) = rotation(3, 2) = 0;
  EXPECT_EQ(device->GetCameraRotation(), rotation);
  // The fourth column of the first three rows is cleared too.
  Matrix4 skewed = camera;
  skewed(0, 3) = 0.5f;
  skewed(3, 3) = 2;
  device->SetCameraMatrix(skewed);
  EXPECT_EQ(device->GetCameraRotation(), rotation);

  device->SetCameraMatrix(camera);
  EXPECT_TRUE(MatricesNear(device->GetViewProjection(), device->GetViewMatrix() * device->GetProjection()));
  device->SetPerspective(60, 1, 0.5f, 50);
  EXPECT_TRUE(MatricesNear(device->GetViewProjection(), device->GetViewMatrix() * device->GetProjection()));
  Matrix4 projection = Translation(0, 0, 1);
  projection(3, 2) = -2;
  device->SetProjection(projection);
  EXPECT_EQ(device->GetProjection(), projection);
  EXPECT_TRUE(MatricesNear(device->GetViewProjection(), device->GetViewMatrix() * projection));
  EXPECT_EQ(DeviceTransform(GfxTransformState::Projection), projection);

  EXPECT_TRUE(device->SetWorldMatrix(Translation(1, 2, 3)));
  EXPECT_EQ(device->GetWorldMatrix(), Translation(1, 2, 3));
  EXPECT_EQ(DeviceTransform(GfxTransformState::World), Translation(1, 2, 3));
}

TEST_F(RenderDeviceTest, TemporaryViewProjectionLeavesTheStoredOnesUntilRestored) {
  ASSERT_TRUE(Init(6, 640, 480));
  device->SetCameraMatrix(TurnedCamera());
  Matrix4 storedView = device->GetViewMatrix();
  Matrix4 storedProjection = device->GetProjection();

  Matrix4 shadowView = Translation(0, -10, 0);
  Matrix4 shadowProjection = Translation(0, 0, 0.5f);
  device->SetTemporaryViewProjection(shadowView, shadowProjection);
  EXPECT_EQ(device->GetMatrixApplyFlags(), DirectX9Device::APPLY_WORLD);
  EXPECT_EQ(DeviceTransform(GfxTransformState::View), shadowView);
  EXPECT_EQ(DeviceTransform(GfxTransformState::Projection), shadowProjection);
  EXPECT_EQ(device->GetViewMatrix(), storedView);
  EXPECT_EQ(device->GetProjection(), storedProjection);

  // While the bits are clear, setting the camera and perspective only stores them.
  device->SetCameraMatrix(Translation(7, 0, 0));
  device->SetPerspective(90, 1, 1, 101);
  device->SetDepthBias(3);
  EXPECT_EQ(DeviceTransform(GfxTransformState::View), shadowView);
  EXPECT_EQ(DeviceTransform(GfxTransformState::Projection), shadowProjection);

  device->RestoreViewProjection();
  EXPECT_EQ(device->GetMatrixApplyFlags(), 7);
  EXPECT_EQ(DeviceTransform(GfxTransformState::View), device->GetViewMatrix());
  EXPECT_EQ(DeviceTransform(GfxTransformState::Projection), device->GetProjection());
  EXPECT_TRUE(MatricesNear(device->GetViewMatrix(), Translation(-7, 0, 0)));
}

TEST_F(RenderDeviceTest, DepthBiasScalesTheStoredDepthTermAndReadsBack) {
  ASSERT_TRUE(Init(6, 640, 480));
  device->SetPerspective(90, 1, 1, 101);
  Matrix4 set = device->GetProjection();
  device->SetDepthBias(5);
  EXPECT_EQ(device->GetDepthBias(), 5);
  EXPECT_FLOAT_EQ(device->GetProjection()(3, 2), -1.01f * 1.005f);
  EXPECT_EQ(DeviceTransform(GfxTransformState::Projection), device->GetProjection());
  device->SetDepthBias(5);  // biases never accumulate
  EXPECT_EQ(device->GetDepthBias(), 5);
  EXPECT_FLOAT_EQ(device->GetProjection()(3, 2), -1.01f * 1.005f);
  device->SetDepthBias(0);
  EXPECT_EQ(device->GetProjection(), set);
  EXPECT_EQ(device->GetDepthBias(), 0);

  // Every small level reads back as itself, whichever way float rounding falls
  // (truncation read 1 as 2 and -1 as 0).
  for (float farZ : {101.0f, 1000.0f, 3.0f}) {
    device->SetPerspective(70, 1, 0.1f, farZ);
    for (int level = -20; level <= 20; ++level) {
      device->SetDepthBias(level);
      EXPECT_EQ(device->GetDepthBias(), level) << "far " << farZ;
    }
  }

  // A projection without a depth term stays as it is and reads no bias.
  Matrix4 flat;
  device->SetProjection(flat);
  device->SetDepthBias(5);
  EXPECT_EQ(device->GetProjection(), flat);
  EXPECT_EQ(device->GetDepthBias(), 0);
}

TEST_F(RenderDeviceTest, FogStates) {
  ASSERT_TRUE(Init(6, 640, 480));
  EXPECT_FALSE(device->GetFogEnable());
  device->SetFogEnable(true);
  EXPECT_TRUE(device->GetFogEnable());
  EXPECT_EQ(RenderState(GfxRenderState::FogEnable), 1u);

  device->SetLinearFog(0xFF808040, 10, 100);
  EXPECT_EQ(RenderState(GfxRenderState::FogColor), 0xFF808040u);
  EXPECT_EQ(RenderState(GfxRenderState::FogVertexMode), GfxValue(GfxFogMode::Linear));
  EXPECT_EQ(RenderState(GfxRenderState::FogStart), GfxFloatValue(10));
  EXPECT_EQ(RenderState(GfxRenderState::FogEnd), GfxFloatValue(100));
  EXPECT_EQ(RenderState(GfxRenderState::RangeFogEnable), 0u);

  device->SetExpFog(0xFF000010, 0.25f);
  EXPECT_EQ(RenderState(GfxRenderState::FogColor), 0xFF000010u);
  EXPECT_EQ(RenderState(GfxRenderState::FogVertexMode), GfxValue(GfxFogMode::Exp));
  EXPECT_EQ(RenderState(GfxRenderState::FogDensity), GfxFloatValue(0.25f));

  device->SetExp2Fog(0xFF000020, 0.5f);
  EXPECT_EQ(RenderState(GfxRenderState::FogColor), 0xFF000020u);
  EXPECT_EQ(RenderState(GfxRenderState::FogVertexMode), GfxValue(GfxFogMode::Exp2));
  EXPECT_EQ(RenderState(GfxRenderState::FogDensity), GfxFloatValue(0.5f));
  EXPECT_EQ(RenderState(GfxRenderState::RangeFogEnable), 0u);
  device->SetFogEnable(false);
  EXPECT_FALSE(device->GetFogEnable());
}

TEST_F(RenderDeviceTest, PointAndSpotLightsReachTheDevice) {
  ASSERT_TRUE(Init(6, 640, 480));
  LightRecord point;
  point.type = LIGHT_POINT;
  point.colour = 0xFF336699;
  point.flags = LIGHT_HAS_DIFFUSE;
  point.range = 10;
  point.position = float3(1, 2, 3);
  device->SetLight(0, point);
  GfxLight light = DeviceLight(Gfx(), 0);
  EXPECT_EQ(light.type, GfxLightType::Point);
  EXPECT_EQ(light.diffuse, (GfxColorValue{0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 0}));
  EXPECT_EQ(light.specular, (GfxColorValue{}));
  EXPECT_EQ(light.ambient, (GfxColorValue{}));
  EXPECT_EQ(light.position, (GfxVector3{1, 2, 3}));
  EXPECT_FLOAT_EQ(light.range, std::sqrt(10 / 0.025f) - 0.1f);
  EXPECT_FLOAT_EQ(light.attenuation0, 0.01f);
  EXPECT_EQ(light.attenuation1, 0.0f);
  EXPECT_FLOAT_EQ(light.attenuation2, 0.1f);
  EXPECT_EQ(light.falloff, 1.0f);

  LightRecord spot = point;
  spot.type = LIGHT_SPOT;
  spot.flags = LIGHT_HAS_SPECULAR;
  spot.angle = 30;
  spot.direction = float3(0, -1, 0);
  device->SetLight(1, spot);
  light = DeviceLight(Gfx(), 1);
  EXPECT_EQ(light.type, GfxLightType::Spot);
  EXPECT_EQ(light.diffuse, (GfxColorValue{}));
  EXPECT_EQ(light.specular, (GfxColorValue{0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 0}));
  EXPECT_EQ(light.direction, (GfxVector3{0, -1, 0}));
  EXPECT_EQ(light.theta, 0.0f);
  EXPECT_FLOAT_EQ(light.phi, 30 * 0.0174533f);

  LightRecord stored;
  device->GetLight(1, &stored);
  EXPECT_EQ(stored.type, LIGHT_SPOT);
  EXPECT_EQ(stored.colour, 0xFF336699u);
  EXPECT_EQ(stored.angle, 30.0f);

  device->EnableLight(1, true);
  EXPECT_TRUE(DeviceLightEnabled(Gfx(), 1));
  device->EnableLight(1, false);
  EXPECT_FALSE(DeviceLightEnabled(Gfx(), 1));
  device->GetLight(1, &stored);
  EXPECT_EQ(stored.colour, 0u);
  device->SetLighting(false);
  EXPECT_EQ(RenderState(GfxRenderState::Lighting), 0u);
}

TEST_F(RenderDeviceTest, LightWithoutRangeIsSetDark) {
  ASSERT_TRUE(Init(6, 640, 480));
  LightRecord point;
  point.colour = 0xFFFFFFFF;
  point.flags = LIGHT_HAS_DIFFUSE | LIGHT_HAS_SPECULAR;
  point.range = 0;
  device->SetLight(3, point);
  GfxLight light = DeviceLight(Gfx(), 3);
  EXPECT_EQ(light.diffuse, (GfxColorValue{}));
  EXPECT_EQ(light.specular, (GfxColorValue{}));
  EXPECT_TRUE(std::isfinite(light.attenuation0) && std::isfinite(light.attenuation2) && std::isfinite(light.range));

  // Directional lights do not attenuate: their range does not matter.
  LightRecord sun = point;
  sun.type = LIGHT_DIRECTIONAL;
  sun.direction = float3(0, 0, 1);
  device->SetLight(4, sun);
  light = DeviceLight(Gfx(), 4);
  EXPECT_EQ(light.type, GfxLightType::Directional);
  EXPECT_EQ(light.diffuse, (GfxColorValue{1, 1, 1, 0}));
  EXPECT_TRUE(std::isfinite(light.attenuation0));
}

TEST_F(RenderDeviceTest, AmbientIndexRules) {
  ASSERT_TRUE(Init(6, 640, 480));
  LightRecord ambient;
  ambient.type = LIGHT_AMBIENT;
  ambient.colour = 0xFF202020;
  size_t mark = Mark();
  device->SetLight(2, ambient);
  EXPECT_EQ(device->GetAmbientIndex(), 2);
  EXPECT_EQ(RenderState(GfxRenderState::Ambient), 0xFF202020u);
  EXPECT_EQ(LinesSince(mark), (std::vector<std::string>{"LightEnable(2, false)", "SetRenderState(Ambient, 0xFF202020)"}));
  LightRecord stored;
  device->GetLight(2, &stored);
  EXPECT_EQ(stored.type, LIGHT_AMBIENT);
  EXPECT_EQ(stored.colour, 0u);  // an ambient record reads colour 0

  // The ambient light is never enabled as a device light.
  device->EnableLight(2, true);
  EXPECT_FALSE(DeviceLightEnabled(Gfx(), 2));
  EXPECT_EQ(RenderState(GfxRenderState::Ambient), 0xFF202020u);
  // Switching it off switches the ambient colour off.
  device->EnableLight(2, false);
  EXPECT_EQ(RenderState(GfxRenderState::Ambient), 0u);
  EXPECT_EQ(device->GetAmbientIndex(), 2);

  // Another light at the index ends its ambient role.
  device->SetLight(2, ambient);
  LightRecord point;
  point.colour = 0xFFFFFFFF;
  point.flags = LIGHT_HAS_DIFFUSE;
  point.range = 5;
  device->SetLight(2, point);
  EXPECT_EQ(device->GetAmbientIndex(), -1);
  device->EnableLight(2, true);
  EXPECT_TRUE(DeviceLightEnabled(Gfx(), 2));
  EXPECT_EQ(RenderState(GfxRenderState::Ambient), 0xFF202020u);  // left as it was

  // No ambient light: switching a light off leaves the ambient colour alone.
  device->EnableLight(5, false);
  EXPECT_EQ(RenderState(GfxRenderState::Ambient), 0xFF202020u);
}

TEST_F(RenderDeviceTest, GetLightOutsideTheTableLeavesItsOutputUntouched) {
  ASSERT_TRUE(Init(6, 640, 480));
  LightRecord out;
  out.type = 77;
  out.colour = 0x12345678;
  out.range = 9;
  device->GetLight(8, &out);
  device->GetLight(-1, &out);
  EXPECT_EQ(out.type, 77);
  EXPECT_EQ(out.colour, 0x12345678u);
  EXPECT_EQ(out.range, 9.0f);
  device->GetLight(0, nullptr);
}
