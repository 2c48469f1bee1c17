/*
 * Implements the scene's RenderServices interface for the renderer. Each query first casts its
 * Pivot or Node argument to a Camera or RenderObject and answers from that object. When the cast
 * fails, it either defers to the RenderServices base implementation (projection, box, far
 * distance, screen conversions) or returns a neutral value. Drawing calls are forwarded unchanged
 * to the global debug drawing functions or to the current Annotations node.
 * InstallRendererServices registers one static instance through SetRenderServices.
 */
#include "render/RendererServices.h"

#include "render/Annotations.h"
#include "render/Camera.h"
#include "render/DebugDraw.h"
#include "render/RenderObject.h"

namespace {

Camera* AsCamera(Pivot* pivot) { return dynamic_cast<Camera*>(pivot); }

}  // namespace

Matrix4 RendererServices::GetProjectionMatrix(Pivot* camera) {
  Camera* asCamera = AsCamera(camera);
  return asCamera ? asCamera->GetProjectionMatrix() : RenderServices::GetProjectionMatrix(camera);
}

AABB RendererServices::GetRenderObjectAABB(Pivot* renderObject) {
  RenderObject* object = AsRenderObject(renderObject);
  return object ? object->GetAABB() : RenderServices::GetRenderObjectAABB(renderObject);
}

float2 RendererServices::WorldToScreen(const float3& point) { return ::WorldToScreen(point); }

// A node that is not a RenderObject never reports a hit, and query is not passed on.
bool RendererServices::LineIntersect(Node* renderObject, const float3& start, const float3& direction,
                                     RayQuery& query) {
  RenderObject* object = AsRenderObject(renderObject);
  return object && object->LineIntersect(start, direction, query);
}

// Non-render nodes get neutral values: visible here, flags 0 and type 0 below, opacity 1.
bool RendererServices::IsVisible(Node* renderObject) {
  RenderObject* object = AsRenderObject(renderObject);
  return object ? object->IsVisible() : true;
}

uint32 RendererServices::GetRenderFlags(Node* renderObject) {
  RenderObject* object = AsRenderObject(renderObject);
  return object ? object->GetRenderFlags() : 0;
}

int RendererServices::GetRenderType(Node* renderObject) {
  RenderObject* object = AsRenderObject(renderObject);
  return object ? static_cast<int>(object->GetRenderType()) : 0;
}

float RendererServices::GetFarDistance(Pivot* camera) {
  Camera* asCamera = AsCamera(camera);
  return asCamera ? asCamera->GetFarClip() : RenderServices::GetFarDistance(camera);
}

float3 RendererServices::ScreenToWorld(float x, float y, float distance) {
  // Screen conversions go through the current camera, so they are served here only when that
  // camera is a Camera. Otherwise the base implementation answers.
  if (!AsCamera(CurrentCamera)) return RenderServices::ScreenToWorld(x, y, distance);
  return ::ScreenToWorld(float2(x, y), distance);
}

float3 RendererServices::ProjectAlsoBehind(Pivot* camera, const float3& cameraSpacePoint) {
  Camera* asCamera = AsCamera(camera);
  if (!asCamera) return RenderServices::ProjectAlsoBehind(camera, cameraSpacePoint);
  // The projected pixel becomes x and y, and the camera-space depth is passed through unchanged as
  // z.
  float2 pixel = asCamera->ProjectAlsoBehind(cameraSpacePoint);
  return float3(pixel.x, pixel.y, cameraSpacePoint.z);
}

float3 RendererServices::Unproject(Pivot* camera, float x, float y) {
  Camera* asCamera = AsCamera(camera);
  if (!asCamera) return RenderServices::Unproject(camera, x, y);
  float3 point = asCamera->Unproject(float2(x, y));
  // The seam answers on the plane at depth 1.
  if (point.z == 0.0f) return RenderServices::Unproject(camera, x, y);
  return point * (1.0f / point.z);
}

float RendererServices::GetOpacity(Node* renderObject) {
  RenderObject* object = AsRenderObject(renderObject);
  return object ? object->GetOpacity() : 1.0f;
}

void RendererServices::SetWorldTransform(const Matrix4& matrix) { ::SetWorldTransform(matrix); }

void RendererServices::DrawDebugLine(const float3& from, const float3& to, uint32 colour) {
  ::DrawDebugLine(from, to, colour);
}

void RendererServices::DrawDebugDiamond(const float3& point, float size, uint32 colour) {
  ::DrawDebugDiamond(point.x, point.y, point.z, size, colour);
}

void RendererServices::DrawDebugFilledRect2D(float x0, float y0, float x1, float y1, uint32 colour) {
  ::DrawDebugFilledRect2D(x0, y0, x1, y1, colour);
}

void RendererServices::DrawDebugText(float x, float y, const char* text, uint32 colour) {
  ::DrawDebugText(x, y, text, colour);
}

void RendererServices::DrawAnnotationCircle(const float3& centre, float radius, uint32 colour) {
  if (Annotations* annotations = Annotations::GetCurrent())
    annotations->DrawCircle(centre.x, centre.y, centre.z, radius, colour);
}

void RendererServices::AddAnnotationPoint(const float3& point, uint32 colour, float seconds) {
  if (Annotations* annotations = Annotations::GetCurrent())
    annotations->AddPoint(point.x, point.y, point.z, colour, seconds);
}

void RendererServices::AddAnnotationLine(const float3& from, const float3& to, uint32 colour, float seconds) {
  if (Annotations* annotations = Annotations::GetCurrent())
    annotations->AddLine(from.x, from.y, from.z, to.x, to.y, to.z, colour, seconds);
}

void RendererServices::AddAnnotationString(float x, float y, const char* text, uint32 colour, float seconds) {
  if (Annotations* annotations = Annotations::GetCurrent()) annotations->AddString(x, y, text, colour, seconds);
}

void RendererServices::DrawAnnotationWireBox(const float3& centre, const float3& size, const quaternion& orientation,
                                             uint32 colour) {
  if (Annotations* annotations = Annotations::GetCurrent()) annotations->DrawWireBox(centre, size, orientation, colour);
}

// The function-local static lives until the process exits, so the pointer handed to
// SetRenderServices stays valid. Calling this again installs the same instance.
void InstallRendererServices() {
  static RendererServices services;
  SetRenderServices(&services);
}
