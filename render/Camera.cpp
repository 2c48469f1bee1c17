#include "render/Camera.h"

#include <cmath>
#include <numbers>

#include "core/ClassType.h"
#include "core/Entity.h"
#include "core/Log.h"
#include "render/device/RenderDevice.h"
#include "scene/SceneGlobals.h"

ClassType* Camera::ClassRecord = nullptr;

namespace {

constexpr float kDegreesToRadians = std::numbers::pi_v<float> / 180.0f;

int (*g_clientWidthSource)() = nullptr;
void (*g_renderTargetCameraSetter)(Node*, Camera*) = nullptr;

struct Viewport {
  float x = 0.0f;
  float y = 0.0f;
  float width = 1.0f;
  float height = 1.0f;
};

// The render device's viewport; without a device, one square pixel at the
// origin, so that cameras made by tools and tests still project.
Viewport CurrentViewport() {
  Viewport viewport;
  if (RenderDevice* device = GetRenderDevice()) {
    int2 position = device->GetViewportPos();
    int2 size = device->GetViewportSize();
    viewport.x = static_cast<float>(position.x);
    viewport.y = static_cast<float>(position.y);
    viewport.width = static_cast<float>(size.x);
    viewport.height = static_cast<float>(size.y);
  }
  return viewport;
}

bool AllFinite(const Matrix4& matrix) {
  for (float value : matrix.m)
    if (!std::isfinite(value)) return false;
  return true;
}

}  // namespace

void SetClientWidthSource(int (*source)()) { g_clientWidthSource = source; }

void SetRenderTargetCameraSetter(void (*setter)(Node*, Camera*)) { g_renderTargetCameraSetter = setter; }

Camera::Camera() {
  UpdateProjection();
  frustum.SetAngles(90.0f, 90.0f);
}

Camera::~Camera() {
  if (CurrentCamera == this) CurrentCamera = nullptr;
}

ClassType* Camera::GetClass() const { return ClassRecord; }

void Camera::ReceiveSignal(const Signal&) { SetAsCurrent(); }

const char* Camera::GetInputName(int pin) { return pin == 0 ? "set_as_current" : nullptr; }

void Camera::SetFov(float value) {
  fov = value;
  UpdateProjection();
  UpdateFrustum();
}

void Camera::SetRatioXY(float value) {
  ratioxy = value;
  UpdateProjection();
}

void Camera::SetNearClip(float value) {
  nearclip = value;
  UpdateProjection();
}

void Camera::SetFarClip(float value) {
  farclip = value;
  UpdateProjection();
}

void Camera::SetShear(float2 value) {
  shear = value;
  UpdateProjection();
}

void Camera::UpdateProjection() {
  Viewport viewport = CurrentViewport();
  float s = 1.0f / std::tan(fov * 0.5f * kDegreesToRadians);
  float ys = ratioxy * s * viewport.width / viewport.height;
  float q = farclip / (farclip - nearclip);
  Matrix4 next;
  for (float& value : next.m) value = 0.0f;
  next(0, 0) = s;
  next(1, 1) = ys;
  next(2, 0) = s * shear.x;
  next(2, 1) = ys * shear.y;
  next(2, 2) = q;
  next(2, 3) = 1.0f;
  next(3, 2) = -q * nearclip;
  // A degenerate setting gives an infinite, NaN or flat projection that would
  // spread through every transform: the last good one stays.
  bool degenerate = !AllFinite(next) || s <= 0.0f || ys == 0.0f || !(farclip > nearclip) || viewport.height <= 0.0f;
  if (degenerate) {
    if (!degenerateLogged)
      LogPrintf("Camera: %s: degenerate projection (fov %g, near %g, far %g, viewport height %g); kept the last one",
                GetDisplayName().c_str(), fov, nearclip, farclip, viewport.height);
    degenerateLogged = true;
    return;
  }
  degenerateLogged = false;
  projection = next;
}

void Camera::UpdateFrustum() {
  Viewport viewport = CurrentViewport();
  if (viewport.width <= 0.0f || viewport.height <= 0.0f || !(fov > 0.0f && fov < 180.0f)) return;
  float vertical = std::atan(std::tan(fov * std::numbers::pi_v<float> / 360.0f) * (viewport.height * 0.5f) /
                             (viewport.width * 0.5f)) *
                   360.0f / std::numbers::pi_v<float>;
  frustum.SetAngles(fov, vertical);
}

const Matrix4& Camera::GetProjectionMatrix() {
  UpdateProjection();
  return projection;
}

float2 Camera::Project(float3 point) {
  if (point.z <= 0.0f) return float2(-10000.0f, -10000.0f);
  Viewport viewport = CurrentViewport();
  float4 clip = TransformVector4(point.x, point.y, point.z, 1.0f, projection);
  float nx = clip.x / clip.w;
  float ny = clip.y / clip.w;
  return float2(viewport.x + (nx + 1.0f) * 0.5f * viewport.width, viewport.y + (1.0f - ny) * 0.5f * viewport.height);
}

float2 Camera::ProjectAlsoBehind(float3 point) {
  if (point.z <= 0.0f) {
    float3 direction(point.x, point.y, 0.0f);
    direction.Normalize();
    direction.z = nearclip;
    point = direction;
  }
  return Project(point);
}

float3 Camera::Unproject(float2 pixel) {
  Viewport viewport = CurrentViewport();
  float nx = 2.0f * (pixel.x - viewport.x) / viewport.width - 1.0f;
  float ny = 1.0f - 2.0f * (pixel.y - viewport.y) / viewport.height;
  Matrix4 inverse;
  projection.GetInverse(inverse);
  float4 point = TransformVector4(nx, ny, 0.99f, 1.0f, inverse);
  if (point.w == 0.0f) return {};
  return float3(point.x / point.w, point.y / point.w, point.z / point.w);
}

float Camera::GetMetersPerPixel(float depth) {
  int width = g_clientWidthSource ? g_clientWidthSource() : -1;
  if (width < 0) width = static_cast<int>(CurrentViewport().width);
  if (width == 0) return 0.0f;
  return 2.0f * std::tan(fov * 0.5f * kDegreesToRadians) * depth / static_cast<float>(width);
}

int Camera::CheckAABBVisibility(float3 minimum, float3 maximum) {
  float3 extent = (maximum - minimum) * 0.5f;
  float3 centre = minimum + extent;
  switch (frustum.ClassifySphere(WorldToLocal(centre), extent.Length())) {
    case 0:
      return 0;
    case 3:
      return 2;
    case 2:
      return 1;
    default:
      break;
  }
  int mask = 15;
  for (int corner = 0; corner < 8; ++corner) {
    float3 point((corner & 1) ? maximum.x : minimum.x, (corner & 2) ? maximum.y : minimum.y,
                 (corner & 4) ? maximum.z : minimum.z);
    mask &= frustum.ClassifyPoint(WorldToLocal(point));
    if (mask == 0) return 1;
  }
  return 0;
}

void Camera::SetAsCurrent() {
  if (!SceneRoot) return;
  Node* target = SceneRoot->FindByClassName("RenderTarget");
  if (target && g_renderTargetCameraSetter) g_renderTargetCameraSetter(target, this);
}

float2 WorldToScreen(const float3& point) {
  auto* camera = dynamic_cast<Camera*>(CurrentCamera);
  if (!camera) return {};
  return camera->Project(camera->WorldToLocal(point));
}

float3 ScreenToWorld(const float2& pixel, float distance) {
  auto* camera = dynamic_cast<Camera*>(CurrentCamera);
  if (!camera) return {};
  float3 direction = camera->LocalDirToWorld(camera->Unproject(pixel));
  direction.Normalize();
  return camera->GetWorldPos() + direction * distance;
}
