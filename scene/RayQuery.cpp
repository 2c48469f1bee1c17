#include "scene/RayQuery.h"

#include <algorithm>
#include <cfloat>

#include "scene/Node.h"
#include "scene/Pivot.h"
#include "scene/RenderServices.h"
#include "scene/SceneGlobals.h"

RayQuery::RayQuery() { Reset(maxDistance_); }

void RayQuery::Init(float maxDistance, uint32 queryFlags, uint32 collTestValue, uint32 collMask) {
  flags = queryFlags;
  testValue = collTestValue;
  mask = collMask;
  Reset(maxDistance);
}

void RayQuery::Reset(float maxDistance) {
  maxDistance_ = maxDistance;
  best = RayHit();
  best.distance = maxDistance;
  count = 0;
}

bool RayQuery::AcceptCandidate() {
  if (!(candidate.distance < best.distance)) return false;
  best = candidate;
  return true;
}

bool RayQuery::TestSubtree(Node* node, const float3& origin, const float3& direction) {
  for (Node* current = node; current;) {
    // A node that is switched off hides its whole subtree.
    if (!current->IsEnabled()) {
      current = current->GetNextInSubtree(node, false);
      continue;
    }
    if (current->HasFlag(NODE_IS_RENDEROBJECT)) TestRenderObject(current, origin, direction);
    current = current->GetNextInSubtree(node, true);
  }
  return HasBest();
}

void RayQuery::TestRenderObject(Node* node, const float3& origin, const float3& direction) {
  RenderServices& render = GetRenderServices();
  // A drawable skipped here still has its children tested.
  if ((flags & COLINFO_VISIBLE_ONLY) && !render.IsVisible(node)) return;
  uint32 renderFlags = render.GetRenderFlags(node);
  if ((flags & COLINFO_CLICKABLE_ONLY) && !(renderFlags & RENDER_CLICKABLE)) return;

  candidate = RayHit();
  candidate.tested = node;
  candidate.picked = node;
  if (!render.LineIntersect(node, origin, direction, *this) || candidate.distance == 0.0f) return;

  float distance = candidate.distance;
  if ((renderFlags & RENDER_ZBIAS) && distance > ZBias) distance -= ZBias;
  if (render.GetRenderType(node) == RENDERTYPE_BACKDROP) {
    // Behind everything: past the camera's far distance, or, in a trace
    // without camera, at the query's own limit, which any real hit beats.
    distance = CurrentCamera ? render.GetFarDistance(CurrentCamera) + distance * 0.01f : maxDistance_;
  }
  candidate.distance = distance;

  if ((flags & COLINFO_GET_ALL_HITS) && count < MaxRecords)
    records[count++] = {candidate.tested, candidate.picked, distance, candidate.part};
  // At equal distance the later one in the walk wins.
  if (distance <= best.distance) best = candidate;
}

bool PickNode(RayQuery& query, float x, float y) {
  if (!CurrentCamera) return false;
  float3 start = CurrentCamera->GetWorldPos();
  float3 direction = (GetRenderServices().ScreenToWorld(x, y, 1.0f) - start).GetNormalized();

  query.Init(FLT_MAX, PICK_QUERY_FLAGS, 0, 0);
  query.screenPoint = {x, y};
  if (!SceneRoot || !query.TestSubtree(SceneRoot, start, direction)) return false;

  std::stable_sort(query.records, query.records + query.count,
                   [](const RayHitRecord& a, const RayHitRecord& b) { return a.distance < b.distance; });
  for (int i = 0; i < query.count; ++i) {
    if (query.records[i].part == RayQuery::NoPart) continue;
    query.resultPoint = start + direction * query.records[i].distance;
    break;
  }
  return true;
}
