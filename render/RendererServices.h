#pragma once
// The renderer's answers to the scene's rendering seam: projections from the
// Camera, boxes, visibility, flags and line tests from the RenderObject, and
// the screen conversions through the current camera, and the debug drawing
// through the global debug batches (DebugDraw.h: nothing is drawn before
// InitDebugDraw). Main thread only.
#include "scene/RenderServices.h"

class RendererServices : public RenderServices {
 public:
  Matrix4 GetProjectionMatrix(Pivot* camera) override;
  AABB GetRenderObjectAABB(Pivot* renderObject) override;
  float2 WorldToScreen(const float3& point) override;
  bool LineIntersect(Node* renderObject, const float3& start, const float3& direction, RayQuery& query) override;
  bool IsVisible(Node* renderObject) override;
  uint32 GetRenderFlags(Node* renderObject) override;
  int GetRenderType(Node* renderObject) override;
  float GetFarDistance(Pivot* camera) override;
  float3 ScreenToWorld(float x, float y, float distance) override;
  float3 ProjectAlsoBehind(Pivot* camera, const float3& cameraSpacePoint) override;
  float3 Unproject(Pivot* camera, float x, float y) override;
  float GetOpacity(Node* renderObject) override;
  void SetWorldTransform(const Matrix4& matrix) override;
  void DrawDebugLine(const float3& from, const float3& to, uint32 colour) override;
  void DrawDebugDiamond(const float3& point, float size, uint32 colour) override;
  void DrawDebugFilledRect2D(float x0, float y0, float x1, float y1, uint32 colour) override;
  void DrawDebugText(float x, float y, const char* text, uint32 colour) override;
  // Into the current Annotations node; nothing without one.
  void DrawAnnotationCircle(const float3& centre, float radius, uint32 colour) override;
  void AddAnnotationPoint(const float3& point, uint32 colour, float seconds) override;
  void AddAnnotationLine(const float3& from, const float3& to, uint32 colour, float seconds) override;
  void AddAnnotationString(float x, float y, const char* text, uint32 colour, float seconds) override;
  void DrawAnnotationWireBox(const float3& centre, const float3& size, const quaternion& orientation,
                             uint32 colour) override;
};

// Installs the renderer's services (one instance for the process).
void InstallRendererServices();
