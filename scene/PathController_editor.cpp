// PathController's editor support: drawing the path, its boxes, and picking a
// path pivot by its screen position.
#include "core/math/Matrix4.h"
#include "scene/RenderServices.h"
#include "scene/PathController.h"
#include "scene/PathPivot.h"

void PathController::DrawPath() {
  RenderServices& render = GetRenderServices();
  render.SetWorldTransform(Matrix4());
  uint32 colour = HasPathFlag(PATH_LOOKAT_ONLY) ? kLookAtPathColour : kPathColour;
  PathPivot* first = FirstPathPivot();
  for (PathPivot* pivot = first; pivot;) {
    PathPivot* next = NextPathPivot(pivot, false);
    if (next)
      render.DrawDebugLine(pivot->GetWorldPos(), next->GetWorldPos(), colour);
    else if (HasPathFlag(PATH_CONNECT_ENDS) && pivot != first)
      render.DrawDebugLine(pivot->GetWorldPos(), first->GetWorldPos(), colour);
    pivot = next;
  }
  render.DrawDebugDiamond(position, kMarkerSize, kMarkerColour);
}

AABB PathController::GetLocalPathBox() {
  AABB box;
  PathPivot* pivot = FirstPathPivot();
  if (pivot) box.min = box.max = pivot->GetPos();
  for (; pivot; pivot = NextPathPivot(pivot, false)) box.AddPoint(pivot->GetPos());
  return box;
}

AABB PathController::GetWorldPathBox() {
  AABB box;
  PathPivot* pivot = FirstPathPivot();
  box.min = box.max = pivot ? pivot->GetWorldPos() : GetWorldPos();
  for (; pivot; pivot = NextPathPivot(pivot, false)) box.AddPoint(pivot->GetWorldPos());
  return box;
}

bool PathController::PickPathPivot(const float2& screenPoint, const float3& rayStart, PathPivotPick& pick) {
  RenderServices& render = GetRenderServices();
  PathPivot* nearest = nullptr;
  float nearestPixels = 0.0f;
  for (PathPivot* pivot = FirstPathPivot(); pivot; pivot = NextPathPivot(pivot, false)) {
    float pixels = (render.WorldToScreen(pivot->GetWorldPos()) - screenPoint).Length();
    if (pixels <= kPickRadiusPixels && (!nearest || pixels < nearestPixels)) {
      nearest = pivot;
      nearestPixels = pixels;
    }
  }
  if (!nearest) return false;
  pick.pivot = nearest;
  pick.distance = (nearest->GetWorldPos() - rayStart).Length();
  pick.zAxis = nearest->GetWorldZAxis();
  return true;
}
