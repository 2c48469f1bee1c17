// PathController's editor support as a render object: drawing the path, its
// boxes, and picking a path pivot by its screen position.
#include "core/math/Matrix4.h"
#include "render/PathController.h"
#include "scene/PathPivot.h"
#include "scene/RayQuery.h"
#include "scene/RenderServices.h"

// Render draws the path only while the RENDER_GIZMO flag is set, and it returns 0 either way.
int PathController::Render() {
  if (renderflags & RENDER_GIZMO) DrawPath();
  return 0;
}

void PathController::DrawPath() {
  RenderServices& render = GetRenderServices();
  // Pivot world positions are passed straight to the line calls, so the world transform is set
  // from a default Matrix4 first.
  render.SetWorldTransform(Matrix4());
  uint32 colour = HasPathFlag(PATH_LOOKAT_ONLY) ? kLookAtPathColour : kPathColour;
  PathPivot* first = FirstPathPivot();
  // Each pivot is joined to the next one. The last pivot is joined back to the first only with
  // PATH_CONNECT_ENDS, and only when it is not the first itself. For example, pivots A, B, C give
  // A-B, B-C, and then C-A with the flag; a single pivot draws no line.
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

void PathController::ComputeOBB() {
  obb = AABB{};
  PathPivot* pivot = FirstPathPivot();
  // The first pivot seeds min and max, and it is added again by the loop, which leaves the box
  // unchanged. With no pivots, obb stays a default AABB. Local positions are used here, unlike
  // ComputeAABB.
  if (pivot) obb.min = obb.max = pivot->GetPos();
  for (; pivot; pivot = NextPathPivot(pivot, false)) obb.AddPoint(pivot->GetPos());
}

void PathController::ComputeAABB() {
  PathPivot* pivot = FirstPathPivot();
  // With no pivots, the box collapses onto the controller's own world position.
  aabb.min = aabb.max = pivot ? pivot->GetWorldPos() : GetWorldPos();
  for (; pivot; pivot = NextPathPivot(pivot, false)) aabb.AddPoint(pivot->GetWorldPos());
}

PathPivot* PathController::NearestPathPivotOnScreen(const float2& screenPoint) {
  RenderServices& render = GetRenderServices();
  PathPivot* nearest = nullptr;
  float nearestPixels = 0.0f;
  for (PathPivot* pivot = FirstPathPivot(); pivot; pivot = NextPathPivot(pivot, false)) {
    float pixels = (render.WorldToScreen(pivot->GetWorldPos()) - screenPoint).Length();
    // Only pivots within kPickRadiusPixels of the point count. The strict < keeps the earlier
    // pivot on a tie. The result is null when none is in range.
    if (pixels <= kPickRadiusPixels && (!nearest || pixels < nearestPixels)) {
      nearest = pivot;
      nearestPixels = pixels;
    }
  }
  return nearest;
}

// The ray direction is ignored. Only cursor queries pick, by screen distance. The reported
// distance runs from the ray start to the pivot, and a requested normal gets the pivot's world Z
// axis.
bool PathController::LineIntersect(const float3& start, const float3&, RayQuery& query) {
  if (!(query.flags & COLINFO_CURSOR)) return false;
  PathPivot* picked = NearestPathPivotOnScreen(query.screenPoint);
  if (!picked) return false;
  query.candidate.picked = picked;
  query.candidate.distance = (picked->GetWorldPos() - start).Length();
  if (query.flags & COLINFO_GET_NORMAL) query.candidate.point = picked->GetWorldZAxis();
  return true;
}
