// The fixed-function side: the six matrices and when they reach the device, the
// perspective projection, the depth bias through the projection, fog, and the
// eight light records with the ambient light.
#include "render/device/DirectX9Device.h"

#include <cmath>
#include <cstring>

using namespace platform;

namespace {

constexpr float kRadiansPerDegree = 0.0174533f;
constexpr int kLightCount = 8;

GfxMatrix ToGfx(const Matrix4& matrix) {
  GfxMatrix result;
  std::memcpy(result.m, matrix.m, sizeof result.m);
  return result;
}

bool IsLightIndex(int index) { return index >= 0 && index < kLightCount; }

GfxColorValue ColourValue(uint32_t argb) {
  return {float((argb >> 16) & 0xFF) / 255.0f, float((argb >> 8) & 0xFF) / 255.0f, float(argb & 0xFF) / 255.0f, 0.0f};
}

}  // namespace

void DirectX9Device::PassTransform(GfxTransformState state, const Matrix4& matrix) {
  if (device_) device_->SetTransform(state, ToGfx(matrix));
}

// --- Matrices ---

bool DirectX9Device::SetWorldMatrix(const Matrix4& matrix) {
  world_ = matrix;
  if (matrixApply_ & APPLY_WORLD) PassTransform(GfxTransformState::World, world_);
  return true;
}

void DirectX9Device::SetCameraMatrix(const Matrix4& matrix) {
  camera_ = matrix;
  camera_.GetInverse(view_);
  UpdateViewProjection();
  if (matrixApply_ & APPLY_VIEW) PassTransform(GfxTransformState::View, view_);
  cameraRotation_ = matrix;
  for (int row = 0; row < 3; ++row) cameraRotation_(row, 3) = 0;
  cameraRotation_(3, 0) = 0;
  cameraRotation_(3, 1) = 0;
  cameraRotation_(3, 2) = 0;
  cameraRotation_(3, 3) = 1;
}

void DirectX9Device::SetPerspective(float fov, float aspectScale, float nearZ, float farZ) {
  float c = 1.0f / std::tan(fov * kRadiansPerDegree / 2);
  Matrix4 projection;
  std::memset(projection.m, 0, sizeof projection.m);
  projection(0, 0) = c;
  projection(1, 1) = c * aspectScale * float(viewportWidth_) / float(viewportHeight_);
  projection(2, 2) = farZ / (farZ - nearZ);
  projection(2, 3) = 1;
  projection(3, 2) = -nearZ * farZ / (farZ - nearZ);
  projection(3, 3) = 0;
  projection_ = projection;
  depthTerm_ = projection(3, 2);
  if (matrixApply_ & APPLY_PROJECTION) PassTransform(GfxTransformState::Projection, projection_);
  UpdateViewProjection();
}

void DirectX9Device::SetProjection(const Matrix4& matrix) {
  projection_ = matrix;
  depthTerm_ = matrix(3, 2);
  UpdateViewProjection();
  if (matrixApply_ & APPLY_PROJECTION) PassTransform(GfxTransformState::Projection, projection_);
}

void DirectX9Device::SetTemporaryViewProjection(const Matrix4& view, const Matrix4& projection) {
  matrixApply_ &= ~(APPLY_VIEW | APPLY_PROJECTION);
  if (device_) {
    device_->SetTransform(GfxTransformState::View, ToGfx(view));
    device_->SetTransform(GfxTransformState::Projection, ToGfx(projection));
  }
}

void DirectX9Device::RestoreViewProjection() {
  matrixApply_ |= APPLY_VIEW | APPLY_PROJECTION;
  PassTransform(GfxTransformState::View, view_);
  PassTransform(GfxTransformState::Projection, projection_);
}

// --- Depth bias: a scale of the stored depth term, which itself never changes ---

void DirectX9Device::SetDepthBias(int level) {
  projection_(3, 2) = depthTerm_ * (1.0f + 0.001f * float(level));
  if (matrixApply_ & APPLY_PROJECTION) PassTransform(GfxTransformState::Projection, projection_);
}

int DirectX9Device::GetDepthBias() {
  // Without a depth term there is nothing to scale; the level reads 0. Rounding
  // (not truncation) gives back the level whichever way float error falls.
  if (depthTerm_ == 0.0f) return 0;
  double ratio = double(projection_(3, 2)) / double(depthTerm_);
  return static_cast<int>(std::lround((ratio - 1.0) / 0.001));
}

// --- Fog ---

void DirectX9Device::SetFogEnable(bool on) {
  if (device_) device_->SetRenderState(GfxRenderState::FogEnable, on);
}

bool DirectX9Device::GetFogEnable() {
  uint32_t value = 0;
  if (device_) device_->GetRenderState(GfxRenderState::FogEnable, &value);
  return value != 0;
}

void DirectX9Device::SetLinearFog(uint32_t colour, float start, float end) {
  if (!device_) return;
  device_->SetRenderState(GfxRenderState::FogColor, colour);
  device_->SetRenderState(GfxRenderState::FogVertexMode, GfxFogMode::Linear);
  device_->SetRenderState(GfxRenderState::FogStart, start);
  device_->SetRenderState(GfxRenderState::FogEnd, end);
  device_->SetRenderState(GfxRenderState::RangeFogEnable, 0u);
}

void DirectX9Device::SetExpFog(uint32_t colour, float density) {
  if (!device_) return;
  device_->SetRenderState(GfxRenderState::FogColor, colour);
  device_->SetRenderState(GfxRenderState::FogVertexMode, GfxFogMode::Exp);
  device_->SetRenderState(GfxRenderState::FogDensity, density);
  device_->SetRenderState(GfxRenderState::RangeFogEnable, 0u);
}

void DirectX9Device::SetExp2Fog(uint32_t colour, float density) {
  if (!device_) return;
  device_->SetRenderState(GfxRenderState::FogColor, colour);
  device_->SetRenderState(GfxRenderState::FogVertexMode, GfxFogMode::Exp2);
  device_->SetRenderState(GfxRenderState::FogDensity, density);
  device_->SetRenderState(GfxRenderState::RangeFogEnable, 0u);
}

// --- Lights ---

void DirectX9Device::SetLighting(bool on) {
  if (device_) device_->SetRenderState(GfxRenderState::Lighting, on);
}

void DirectX9Device::EnableLight(int index, bool on) {
  // The ambient light lives in the ambient render state, never as a device light.
  bool ambient = index >= 0 && index == ambientIndex_;
  if (device_) device_->LightEnable(static_cast<uint32_t>(index), ambient ? false : on);
  if (on) return;
  if (IsLightIndex(index)) lights_[index].colour = 0;
  if (ambient && device_) device_->SetRenderState(GfxRenderState::Ambient, 0u);
}

void DirectX9Device::SetLight(int index, const LightRecord& light) {
  if (IsLightIndex(index)) lights_[index] = light;
  if (light.type == LIGHT_AMBIENT) {
    EnableLight(index, false);
    if (device_) device_->SetRenderState(GfxRenderState::Ambient, light.colour);
    ambientIndex_ = index;
    return;
  }
  if (index >= 0 && index == ambientIndex_) ambientIndex_ = -1;
  GfxLight built;
  built.type = light.type == LIGHT_SPOT          ? GfxLightType::Spot
               : light.type == LIGHT_DIRECTIONAL ? GfxLightType::Directional
                                                 : GfxLightType::Point;
  // A point or spot light without range would divide by zero into its
  // attenuation: it is set dark instead. Directional lights do not attenuate.
  bool attenuates = light.type != LIGHT_DIRECTIONAL;
  bool lit = !attenuates || light.range > 0;
  if (lit && (light.flags & LIGHT_HAS_DIFFUSE)) built.diffuse = ColourValue(light.colour);
  if (lit && (light.flags & LIGHT_HAS_SPECULAR)) built.specular = ColourValue(light.colour);
  built.position = {light.position.x, light.position.y, light.position.z};
  built.direction = {light.direction.x, light.direction.y, light.direction.z};
  built.falloff = 1.0f;
  if (light.range > 0) {
    built.range = std::sqrt(light.range / 0.025f) - 0.1f;
    built.attenuation0 = 0.1f / light.range;
    built.attenuation2 = 1.0f / light.range;
  } else {
    built.attenuation0 = 1.0f;
  }
  built.theta = 0;
  built.phi = light.angle * kRadiansPerDegree;
  if (device_) device_->SetLight(static_cast<uint32_t>(index), built);
}

void DirectX9Device::GetLight(int index, LightRecord* out) {
  if (out && IsLightIndex(index)) *out = lights_[index];
}
