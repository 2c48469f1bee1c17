#pragma once
// The renderer's answers to the scene's rendering seam: projections from the
// Camera, boxes, visibility, flags and line tests from the RenderObject, and
// the screen conversions through the current camera. Debug drawing keeps the
// seam's null answers until the debug batches exist. Main thread only.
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
};

// Installs the renderer's services (one instance for the process).
void InstallRendererServices();
