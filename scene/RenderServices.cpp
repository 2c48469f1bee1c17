#include "scene/RenderServices.h"

#include "scene/Pivot.h"

Pivot* CurrentCamera = nullptr;

namespace {

RenderServices g_nullServices;
RenderServices* g_installed = &g_nullServices;

}  // namespace

Matrix4 RenderServices::GetProjectionMatrix(Pivot*) { return Matrix4(); }

AABB RenderServices::GetRenderObjectAABB(Pivot* renderObject) {
  float3 position = renderObject->GetWorldPos();
  return AABB{position, position};
}

float2 RenderServices::WorldToScreen(const float3&) { return {}; }

void RenderServices::SetWorldTransform(const Matrix4&) {}

void RenderServices::DrawDebugLine(const float3&, const float3&, uint32) {}

void RenderServices::DrawDebugDiamond(const float3&, float, uint32) {}

void RenderServices::DrawDebugFilledRect2D(float, float, float, float, uint32) {}

void RenderServices::DrawDebugText(float, float, const char*, uint32) {}

void RenderServices::DrawAnnotationCircle(const float3&, float, uint32) {}

void RenderServices::AddAnnotationPoint(const float3&, uint32, float) {}

void RenderServices::AddAnnotationLine(const float3&, const float3&, uint32, float) {}
void RenderServices::AddAnnotationString(float, float, const char*, uint32, float) {}

void RenderServices::DrawAnnotationWireBox(const float3&, const float3&, const quaternion&, uint32) {}

bool RenderServices::LineIntersect(Node*, const float3&, const float3&, RayQuery&) { return false; }

bool RenderServices::IsVisible(Node*) { return true; }

uint32 RenderServices::GetRenderFlags(Node*) { return 0; }

int RenderServices::GetRenderType(Node*) { return 0; }

float RenderServices::GetFarDistance(Pivot*) { return 1000.0f; }

float3 RenderServices::ScreenToWorld(float, float, float distance) {
  if (!CurrentCamera) return {};
  return CurrentCamera->GetWorldPos() + CurrentCamera->GetWorldAxis(2) * distance;
}

float3 RenderServices::ProjectAlsoBehind(Pivot*, const float3& cameraSpacePoint) {
  return float3(0.0f, 0.0f, cameraSpacePoint.z);
}

float3 RenderServices::Unproject(Pivot*, float, float) { return float3(0.0f, 0.0f, 1.0f); }

float RenderServices::GetOpacity(Node*) { return 1.0f; }

bool RenderServices::SetShaderVector(ResourceRef*, const float4&) { return false; }

RenderServices& GetRenderServices() { return *g_installed; }

void SetRenderServices(RenderServices* services) { g_installed = services ? services : &g_nullServices; }

void ResetRenderServices() {
  CurrentCamera = nullptr;
  SetRenderServices(nullptr);
}
