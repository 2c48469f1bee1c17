#pragma once
// The GJK search on the Minkowski difference B - A of two convex volumes,
// known only through their support mapping (GetSupportPoint). It answers
// whether they overlap and, when they do, refines the axis along which the
// generic convex path collides their support features.
//
// The distance sub-algorithm is Johnson's in its cached-determinant form: the
// simplex has at most four points, subsets are bit masks, and the
// sub-determinants of every subset are kept in one table that each new point
// updates. When rounding leaves no subset valid (a nearly flat simplex very
// near the origin), a backup takes the nearest subset whose members all have
// positive determinants. Comparisons are exact float comparisons (the degeneracy test
// compares coordinates bit for bit), so the build must not contract or
// reassociate float operations.
//
// One process-wide simplex state serves every call: the operations are not
// reentrant and collision runs on the main thread only. Each call starts its
// simplex afresh; nothing carries over between calls except the statistics.
#include "core/math/Vector.h"

class CollisionVolume;

// Results of GjkIntersect and GjkIntersectOffset.
enum GjkResult : int {
  GJK_NO_SUBSET = -2,        // not even the backup found a subset (numerical failure)
  GJK_REPEATED_POINT = -1,   // a support point came again: converged without the origin
  GJK_SEPARATED = 0,         // v separates: every point of B - A projects positively on it
  GJK_INTERSECTING = 1,      // a tetrahedron holds the origin, or v fell below the zero threshold
  GJK_ITERATION_LIMIT = 2,   // the last allowed iteration was reached
};

// The most iterations of one GjkIntersect run and the most passes of one
// GjkPenetrationAxis run.
inline constexpr int GJK_MAX_ITERATIONS = 32;
// How far B is left inside A along a trial axis when the axis is refined.
inline constexpr float GJK_PENETRATION_MARGIN = 0.001f;

// v is the search vector: on entry any direction (a unit vector from A
// towards B, or a cached axis); on return the last closest point of the
// simplex, which separates the volumes when the result is GJK_SEPARATED.
int GjkIntersect(CollisionVolume* a, CollisionVolume* b, float3& v);
// The same search with B translated by offset.
int GjkIntersectOffset(CollisionVolume* a, CollisionVolume* b, const float3& offset, float3& v);
// Refines the axis of two intersecting volumes from v (the vector GjkIntersect
// left): each pass moves B along the unit axis until the two overlap by the
// margin only; when they then separate, the separating vector is the next
// trial axis. Returns a unit axis, or v unchanged when it is zero. held
// (when given) tells whether the returned axis is a trial that stayed
// overlapping by the margin (false when the passes ran out).
float3 GjkPenetrationAxis(CollisionVolume* a, CollisionVolume* b, float3 v, bool* held = nullptr);

// The points of B - A that the last run's simplex holds (a tetrahedron
// around the origin when it ended intersecting with four); returns how many.
int GjkLastSimplex(float3 points[4]);

// What the last runs took, for tests and benchmarks.
struct GjkStats {
  int iterations = 0;         // of the last GjkIntersect or GjkIntersectOffset run
  int mostIterations = 0;     // the largest single run since the last reset
  int passes = 0;             // of the last GjkPenetrationAxis run
};
const GjkStats& GetGjkStats();
void ResetGjkStats();
