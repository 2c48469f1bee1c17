#include "collision/SupportFeature.h"

#include <vector>

#include "core/Log.h"

namespace {

FeatureColliderCell g_cells[FEATURE_KIND_COUNT][FEATURE_KIND_COUNT];
std::vector<FeatureRingBase*> g_rings;

bool IsKind(int kind) { return kind >= 0 && kind < FEATURE_KIND_COUNT; }

}  // namespace

void RegisterFeatureRing(FeatureRingBase* ring) {
  if (ring) g_rings.push_back(ring);
}

void ResetFeatureRings() {
  for (FeatureRingBase* ring : g_rings) ring->Reset();
  g_rings.clear();
}

void ClearFeatureColliders() {
  for (auto& row : g_cells)
    for (FeatureColliderCell& cell : row) cell = {};
}

void InitFeatureColliders() {
  ClearFeatureColliders();
  // The colliders of the feature kinds register here in their fixed order
  // (disc-point, disc-segment, segment-point, segment-segment, polygon-point,
  // polygon-segment, polygon-disc, polygon-polygon) as they are built.
}

void RegisterFeatureCollider(int a, int b, FeatureCollider collider) {
  if (!IsKind(a) || !IsKind(b)) {
    LogPrintf("RegisterFeatureCollider: no feature kind pair (%d, %d)", a, b);
    return;
  }
  g_cells[a][b] = {collider, false};
  if (a != b) g_cells[b][a] = {collider, true};
}

FeatureColliderCell LookupFeatureCollider(const SupportFeature& a, const SupportFeature& b) {
  if (!IsKind(a.kind) || !IsKind(b.kind)) return {};
  return g_cells[a.kind][b.kind];
}

int CollideFeatures(const SupportFeature& a, const SupportFeature& b, const float3& axis, ContactBuffer& out) {
  FeatureColliderCell cell = LookupFeatureCollider(a, b);
  if (!cell.collider) return 0;
  // The buffer's count, not the collider's answer, says what was written.
  int first = out.Count();
  if (!cell.swapped) {
    cell.collider(a, b, axis, out);
  } else {
    cell.collider(b, a, -axis, out);
    out.NegateNormalsFrom(first);
  }
  return out.Count() - first;
}
