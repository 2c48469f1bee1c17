#pragma once
// Ray, sphere, triangle and 2D segment tests shared by picking, collision and
// the mesh line queries. Ray tests return the parameter t of the hit along
// origin + t direction (a distance when the direction has unit length), or
// kNoHit (the largest float) on a miss.
#include <cfloat>
#include <type_traits>

#include "core/Types.h"
#include "core/math/Vector.h"

constexpr float kNoHit = FLT_MAX;

// The result record of a line query: two words of the caller's (cleared) and
// the hit distance.
struct LineHit {
  Word words[2] = {0, 0};
  float distance = 0.0f;

  // Ready for a new query: the distance becomes -1e24 (nothing hit yet).
  void Reset() { distance = -1e24f; }
};

// One-sided: only a triangle whose winding gives det = (b - a) . (d x (c - a))
// below 0 is hit; det >= 0 (the other side, or the ray in the triangle's
// plane) is a miss. The parameter is not checked against 0.
float RayTriangleIntersect(const float3& origin, const float3& direction, const float3& a,
                           const float3& b, const float3& c);

// Two-sided form for segments (origin + t direction, t in [0, 1] being the
// caller's check): det within +-1e-5 is a miss. front (when not null) is set
// to det > 0 on a hit.
float SegmentTriangleIntersect(const float3& origin, const float3& direction, const float3& a,
                               const float3& b, const float3& c, bool* front = nullptr);

// 0 with the normal (origin - centre) normalised when the origin lies inside
// or on the sphere; otherwise the nearer root t (negative when the sphere is
// behind the origin) and the normal at o + t d. A zero direction from outside
// misses. The normal is written only on a hit.
float RaySphereIntersect(const float3& origin, const float3& direction, const float3& centre,
                         float radius, float3* normal = nullptr);

// The segments p + s dp and q + t dq (s, t in [0, 1]). False for parallel
// segments; otherwise s and t of the crossing of the two lines are written and
// the result says whether both lie in [0, 1].
bool IntersectLines2D(const float2& p, const float2& dp, const float2& q, const float2& dq, float& s,
                      float& t);

static_assert(std::is_standard_layout_v<LineHit>);
