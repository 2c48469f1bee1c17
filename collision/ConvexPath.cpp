#include "collision/ConvexPath.h"

#include <cfloat>
#include <cmath>

#include "collision/CollisionSpace.h"
#include "collision/CollisionVolume.h"
#include "collision/PhysicsSeam.h"
#include "collision/Gjk.h"
#include "collision/ShapePairTable.h"
#include "collision/SupportFeature.h"

namespace {

constexpr float kEdge = 0.7071f;
constexpr float kCorner = 0.57735f;

constexpr float3 kSearchDirections[CONVEX_SEARCH_DIRECTION_COUNT] = {
    {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1},
    {-kEdge, -kEdge, 0}, {-kEdge, 0, -kEdge}, {0, -kEdge, -kEdge},
    {-kEdge, kEdge, 0}, {-kEdge, 0, kEdge}, {0, -kEdge, kEdge},
    {kEdge, -kEdge, 0}, {kEdge, 0, -kEdge}, {0, kEdge, -kEdge},
    {kEdge, kEdge, 0}, {kEdge, 0, kEdge}, {0, kEdge, kEdge},
    {-kCorner, -kCorner, -kCorner}, {-kCorner, -kCorner, kCorner},
    {-kCorner, kCorner, -kCorner}, {-kCorner, kCorner, kCorner},
    {kCorner, -kCorner, -kCorner}, {kCorner, -kCorner, kCorner},
    {kCorner, kCorner, -kCorner}, {kCorner, kCorner, kCorner},
};

// The best candidate so far of the full search.
struct AxisSearch {
  CollisionVolume* a;
  CollisionVolume* b;
  float3 best;
  float depth = FLT_MAX;

  // A candidate replaces the best only when strictly shallower, so the first
  // of equal candidates wins.
  void Try(const float3& d) {
    float overlap = ConvexOverlap(a, b, d);
    if (overlap < depth) {
      depth = overlap;
      best = d;
    }
  }
};

// The refinement step: GjkPenetrationAxis from the axis, normalised.
float3 RefineAxis(CollisionVolume* a, CollisionVolume* b, const float3& axis) {
  return GjkPenetrationAxis(a, b, axis).GetNormalized();
}

// Full search, then one refinement; false when the search found the volumes
// apart along a candidate or found no axis.
bool SearchAndRefine(CollisionVolume* a, CollisionVolume* b, float3& axis) {
  float depth;
  if (!SearchConvexAxis(a, b, axis, depth) || depth < 0.0f) return false;
  axis = RefineAxis(a, b, axis);
  return axis != float3();
}

}  // namespace

const float3* GetConvexSearchDirections() { return kSearchDirections; }

float ConvexOverlap(CollisionVolume* a, CollisionVolume* b, const float3& d) {
  return a->GetSupportDistance(d) + b->GetSupportDistance(-d);
}

bool SearchConvexAxis(CollisionVolume* a, CollisionVolume* b, float3& axis, float& depth) {
  AxisSearch search{a, b, {}};
  // GJK leaves its vector at any length, down to almost zero; a short one
  // would show a tiny overlap only because overlaps scale with the length.
  float3 current = axis.GetNormalized();
  if (current != float3()) search.Try(current);
  for (const float3& d : kSearchDirections) search.Try(d);
  for (int face = 0, count = a->GetNumFaces(); face < count; ++face) search.Try(a->GetFaceNormal(face));
  for (int face = 0, count = b->GetNumFaces(); face < count; ++face) search.Try(-b->GetFaceNormal(face));
  // No finite candidate: there is no direction to ask the features along.
  if (search.best == float3()) return false;
  axis = search.best;
  depth = search.depth;
  return true;
}

bool FindConvexAxis(CollisionVolume* a, CollisionVolume* b, float3& axis, bool warm) {
  if (!warm) return SearchAndRefine(a, b, axis);
  axis = RefineAxis(a, b, axis);
  float3 p = a->GetSupportPoint(axis);
  float3 q = b->GetSupportPoint(-axis);
  if ((p - q).Dot(axis) <= CONVEX_WARM_DEPTH_LIMIT && axis != float3()) return true;
  return SearchAndRefine(a, b, axis);
}

namespace {

// The record of (a, b) in a's space, oriented: the cached axis runs from the
// record's first volume, so it is negated when a is the second.
float3 OrientToRecord(const CachedPair& record, CollisionVolume* a, const float3& axis) {
  return record.first == a ? axis : -axis;
}

// Stores the axis of (a, b) in a's space, stamped with the physics step.
void StoreAxis(CollisionVolume* a, CollisionVolume* b, const float3& axis) {
  CollisionSpace* space = a->GetSpace();
  if (!space) return;
  CachedPair* record = space->FindOrAddPair(a, b);
  if (!record) return;
  record->axis = OrientToRecord(*record, a, axis);
  record->stepStamp = GetPhysicsServices().GetStepNumber();
}

}  // namespace

int CollideConvexVolumes(CollisionVolume* a, CollisionVolume* b, ContactBuffer& out) {
  // Warm from the axis cached for the pair in a's space; else cold, from the
  // centre line.
  float3 axis;
  bool warm = false;
  if (CollisionSpace* space = a->GetSpace()) {
    if (CachedPair* record = space->FindPair(a, b); record && record->axis != float3()) {
      axis = OrientToRecord(*record, a, record->axis);
      warm = true;
    }
  }
  if (!warm) axis = (b->GetBoundCenter() - a->GetBoundCenter()).GetNormalized();
  int result = GjkIntersect(a, b, axis);
  if (result < 0) return 0;
  if (result == GJK_SEPARATED) {
    if (axis.Dot(axis) > CONVEX_CACHE_MIN_LENGTH_SQ) StoreAxis(a, b, axis);
    return 0;
  }
  if (a->HasCollFlags(COLL_LOGICAL) || b->HasCollFlags(COLL_LOGICAL)) return WriteLogicalContact(a, b, out);
  if (!FindConvexAxis(a, b, axis, warm)) return 0;
  StoreAxis(a, b, axis);
  const SupportFeature* featureA = a->GetSupportFeature(axis);
  const SupportFeature* featureB = b->GetSupportFeature(-axis);
  if (!featureA || !featureB) return 0;
  int first = out.Count();
  CollideFeatures(*featureA, *featureB, axis, out);
  out.NegatePositionsFrom(first);
  return out.Count() - first;
}
