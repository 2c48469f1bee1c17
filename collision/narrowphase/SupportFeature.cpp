/*
 * Keeps the process-wide 5 x 5 collider table and the list of registered feature rings, together
 * with the functions that fill, clear, read and run them. InitFeatureColliders clears the table
 * before registering, so a second call gives the same table. CollideFeatures dispatches on the
 * kinds of the two records.
 */
#include "collision/narrowphase/SupportFeature.h"

#include <vector>

#include "collision/narrowphase/FeatureColliders.h"
#include "collision/narrowphase/PolygonColliders.h"
#include "core/Log.h"

namespace {

FeatureColliderCell g_colliderCells[FEATURE_KIND_COUNT][FEATURE_KIND_COUNT];
std::vector<FeatureRingBase*> g_rings;

bool IsKind(int kind) { return kind >= 0 && kind < FEATURE_KIND_COUNT; }

}  // namespace

void UpdatePolygonWinding(PolygonFeature& polygon) {
  if (!polygon.vertices || polygon.count < 3) {
    polygon.reversed = false;
    return;
  }
  float3 a = polygon.vertices[1] - polygon.vertices[0];
  float3 b = polygon.vertices[2] - polygon.vertices[0];
  // b . (a x normal) equals -normal . (a x b), so the flag is set when v0, v1, v2 turn positively
  // about the normal.
  polygon.reversed = b.Dot(a.Cross(polygon.normal)) < 0.0f;
}

void RegisterFeatureRing(FeatureRingBase* ring) {
  if (ring) g_rings.push_back(ring);
}

void ResetFeatureRings() {
  for (FeatureRingBase* ring : g_rings) ring->Reset();
  // After the clear, a ring must be registered again before a later reset reaches it.
  g_rings.clear();
}

void ClearFeatureColliders() {
  for (auto& row : g_colliderCells)
    for (FeatureColliderCell& cell : row) cell = {};
}

void InitFeatureColliders() {
  ClearFeatureColliders();
  RegisterFeatureCollider(FEATURE_DISC, FEATURE_POINT, CollideDiscPoint);
  RegisterFeatureCollider(FEATURE_DISC, FEATURE_SEGMENT, CollideDiscSegment);
  RegisterFeatureCollider(FEATURE_SEGMENT, FEATURE_POINT, CollideSegmentPoint);
  RegisterFeatureCollider(FEATURE_SEGMENT, FEATURE_SEGMENT, CollideSegmentSegment);
  RegisterFeatureCollider(FEATURE_POLYGON, FEATURE_POINT, PolygonPointCollider);
  RegisterFeatureCollider(FEATURE_POLYGON, FEATURE_SEGMENT, PolygonSegmentCollider);
  RegisterFeatureCollider(FEATURE_POLYGON, FEATURE_DISC, CollidePolygonDisc);
  RegisterFeatureCollider(FEATURE_POLYGON, FEATURE_POLYGON, PolygonPolygonCollider);
}

void RegisterFeatureCollider(int a, int b, FeatureCollider collider) {
  if (!IsKind(a) || !IsKind(b)) {
    LogPrintf("RegisterFeatureCollider: no feature kind pair (%d, %d)", a, b);
    return;
  }
  g_colliderCells[a][b] = {collider, false};
  // A same-kind pair keeps only its unswapped entry, so segment-segment and polygon-polygon always
  // run in argument order.
  if (a != b) g_colliderCells[b][a] = {collider, true};
}

FeatureColliderCell LookupFeatureCollider(const SupportFeature& a, const SupportFeature& b) {
  if (!IsKind(a.kind) || !IsKind(b.kind)) return {};
  return g_colliderCells[a.kind][b.kind];
}

int CollideFeatures(const SupportFeature& a, const SupportFeature& b, const float3& axis, ContactBuffer& out) {
  FeatureColliderCell cell = LookupFeatureCollider(a, b);
  if (!cell.collider) return 0;
  // The buffer's count, not the collider's answer, says what was written.
  int first = out.Count();
  if (!cell.swapped) {
    cell.collider(a, b, axis, out);
  } else {
    // The collider sees b first, with the axis turned towards a. Only the normals appended from
    // first on are negated, so earlier contacts in the buffer stay untouched.
    cell.collider(b, a, -axis, out);
    out.NegateNormalsFrom(first);
  }
  return out.Count() - first;
}
