/*
 * Keeps the pair-test table as a fixed array indexed by the two shape type ids and fills it
 * through RegisterCollider. CollideVolumes dispatches through it and falls back to the generic
 * convex path for empty cells.
 */
#include "collision/narrowphase/ShapePairTable.h"

#include <cmath>

#include "collision/shapes/CollisionVolume.h"
#include "collision/narrowphase/ConvexPath.h"
#include "core/Log.h"

namespace {

PairTestCell g_cells[SHAPE_TYPE_COUNT][SHAPE_TYPE_COUNT];

bool IsShapeType(int type) { return type >= 0 && type < SHAPE_TYPE_COUNT; }

}  // namespace

void ClearShapePairTable() {
  for (auto& row : g_cells)
    for (PairTestCell& cell : row) cell = {};
}

void RegisterCollider(int a, int b, PairTest test) {
  if (!IsShapeType(a) || !IsShapeType(b)) {
    LogPrintf("RegisterCollider: no shape type pair (%d, %d)", a, b);
    return;
  }
  // A filled cell is never overwritten, so the first registration of each ordered pair stays.
  if (!g_cells[a][b].test) g_cells[a][b] = {test, false};
  if (a != b && !g_cells[b][a].test) g_cells[b][a] = {test, true};
}

PairTestCell LookupCollider(int a, int b) {
  if (!IsShapeType(a) || !IsShapeType(b)) return {};
  return g_cells[a][b];
}

int CollideVolumes(CollisionVolume* a, CollisionVolume* b, int n, ContactBuffer& out) {
  if (!a || !b || a == b) return 0;
  // Both are checked, so that each logs its own line.
  bool finite = a->CheckFinite();
  if (!b->CheckFinite() || !finite) return 0;
  PairTestCell cell = LookupCollider(a->GetType(), b->GetType());
  if (!cell.test) return CollideConvexVolumes(a, b, out);
  // The buffer's count, not the test's answer, says what was written.
  int first = out.Count();
  if (!cell.swapped) {
    cell.test(a, b, n, out);
  } else {
    cell.test(b, a, n, out);
    // The test ran with b first and wrote normals from b towards a; negating the records from
    // first turns them to run from a towards b.
    out.NegateNormalsFrom(first);
  }
  return out.Count() - first;
}

int WriteLogicalContact(CollisionVolume* a, CollisionVolume* b, ContactBuffer& out) {
  float3 centreA = a->GetBoundCenter();
  float3 centreB = b->GetBoundCenter();
  float3 normal = centreB - centreA;
  float length = normal.Length();
  // Coincident centres, and a centre line too long for a float, have no direction.
  bool hasDirection = length > 0.0f && std::isfinite(length);
  normal = hasDirection ? normal / length : float3(1.0f, 0.0f, 0.0f);
  // Halving each centre before adding keeps the sum from overflowing. Centres (0,0,0) and (2,0,0)
  // give normal (1,0,0) and a record at (-1,0,0).
  float3 midpoint = centreA * 0.5f + centreB * 0.5f;
  return WriteContact(out, -midpoint, normal, 0.0f);
}
