#pragma once
// Camera: the RenderObject a render target views the scene from. Its Pivot
// part places it; its own fields describe a left-handed perspective projection
// for row vectors (horizontal field of view, an extra vertical factor, near and
// far clip, an off-centre shear) and three depth-of-field values that only the
// render target reads. Camera space: x right, y up, z forward; a point in front
// has z > 0. Screen points are pixels with y down.
//
// The projection and the four-plane frustum are kept up to date by the
// setters. A degenerate setting (field of view 0 or 180, far clip not beyond
// near clip, a viewport of no height) would give an infinite or NaN
// projection: the last good projection and frustum stay and the fault is
// logged once until a good setting returns.
//
// Deleting the current camera clears CurrentCamera. Main thread only.
#include "core/Types.h"
#include "core/math/Matrix4.h"
#include "core/math/Vector.h"
#include "core/math/ViewFrustum.h"
#include "render/RenderObject.h"

class Camera : public RenderObject {
 public:
  static ClassType* ClassRecord;

  Camera();
  ~Camera() override;
  ClassType* GetClass() const override;

  // One input pin, "set_as_current": any signal makes this camera current.
  void ReceiveSignal(const Signal& signal) override;
  int GetNumInputs() override { return 1; }
  const char* GetInputName(int pin) override;

  // The editor gizmo of the view pyramid; returns 0.
  int Render() override;

  float GetFov() const { return fov; }
  void SetFov(float value);
  float GetRatioXY() const { return ratioxy; }
  void SetRatioXY(float value);
  float GetNearClip() const { return nearclip; }
  void SetNearClip(float value);
  float GetFarClip() const { return farclip; }
  void SetFarClip(float value);
  float2 GetShear() const { return shear; }
  void SetShear(float2 value);
  float GetFocusDepth() const { return focusdepth; }
  void SetFocusDepth(float value) { focusdepth = value; }
  float GetFocusFactor() const { return focusfactor; }
  void SetFocusFactor(float value) { focusfactor = value; }
  float GetFocusRatio() const { return focusratio; }
  void SetFocusRatio(float value) { focusratio = value; }

  // Recomputes the projection from the fields and the viewport (kept when the
  // result would be degenerate).
  void UpdateProjection();
  // The frustum angles (fov, vertical from the viewport's aspect).
  void UpdateFrustum();
  const Matrix4& GetProjectionMatrix();
  const ViewFrustum& GetFrustum() const { return frustum; }

  // Camera-space point to screen pixels; (-10000, -10000) when z <= 0.
  float2 Project(float3 point);
  // As Project, but a point at or behind the camera lands at the screen edge
  // in its direction.
  float2 ProjectAlsoBehind(float3 point);
  // Screen pixel to the camera-space point near the far end of its ray.
  float3 Unproject(float2 pixel);
  // World metres one pixel covers at the depth; 0 with a zero client width.
  float GetMetersPerPixel(float depth);
  // 0 not visible, 1 partly, 2 wholly (world-space box).
  int CheckAABBVisibility(float3 minimum, float3 maximum);
  // Makes this camera the current camera of the scene's first "RenderTarget".
  void SetAsCurrent();

 private:
  float fov = 90.0f;
  float ratioxy = 1.0f;
  float nearclip = 0.1f;
  float farclip = 1000.0f;
  float2 shear;
  float focusdepth = 10.0f;
  float focusfactor = 10.0f;
  float focusratio = 1.0f;
  Matrix4 projection;
  ViewFrustum frustum{};
  bool degenerateLogged = false;
};

// The world point's screen pixel through the current camera; (0, 0) without one.
float2 WorldToScreen(const float3& point);
// The world point at distance from the current camera along the ray through
// the screen pixel; the origin without a current camera.
float3 ScreenToWorld(const float2& pixel, float distance);

// The application's client width in pixels, asked by GetMetersPerPixel; the
// viewport width is used while none is installed (null) or when it answers
// a negative width (no window).
void SetClientWidthSource(int (*source)());
// How a camera becomes a render target's current camera; installed by the
// render target's class (null: nothing happens).
void SetRenderTargetCameraSetter(void (*setter)(Node* renderTarget, Camera* camera));

// Deletes the gizmo's shared device objects (the class's clean-up).
void DeleteCameraGizmo();

// Registers class Camera (after RenderObject, which it registers first).
void RegisterCameraClass();
