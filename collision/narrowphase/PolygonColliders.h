#pragma once
// Feature colliders whose first feature is a polygon (a box face, a mesh
// polygon): against a point, a segment and another polygon, and the polygon
// helpers they share with the polygon-disc collider.
//
// A polygon's prism is bounded by its side planes, one per edge: edge i runs
// from v[i-1] (v[n-1] for i = 0) to v[i], its side normal N x (v[i] - v[i-1])
// points out of the polygon (negated for a reversed winding), and a point
// with s . p - offset <= 0 is inside it. The face plane is {N, N . v[0]};
// the prism runs below the face. Polygons of any vertex count are taken: the
// side-plane scratch tables grow to the largest polygon met. The scratch is
// process-wide and overwritten by every call (main thread only).
#include <vector>

#include "collision/narrowphase/ContactGeom.h"
#include "collision/narrowphase/SupportFeature.h"
#include "core/math/Vector.h"

// A plane n . x = offset, n not necessarily unit (side planes are not).
struct PolygonPlane {
  float3 normal;
  float offset = 0.0f;
};

// The most contacts each polygon collider writes.
constexpr int PolygonSegmentContactBound(int vertexCount) { return 2 + vertexCount; }
constexpr int PolygonPolygonContactBound(int countA, int countB) { return countA + countB + 2 * countA * countB; }

// The depth of p below the face, when it lies inside every side plane and
// not above the face; -1 otherwise.
float PointPrismDepth(const float3& p, const PolygonPlane* sides, int count, const PolygonPlane& face);
// Where segment a-b crosses side plane i strictly between its ends, below the
// face and strictly inside side planes i - 1 and i + 1: a contact with the
// face normal. Returns the count appended (at most count).
int ClipSegmentToPrism(ContactBuffer& out, const float3& a, const float3& b, const PolygonPlane* sides, int count,
                       const PolygonPlane& face);
// p lies inside every edge of the polygon (on an edge counts as inside); a
// polygon without vertices holds every point.
bool IsPointInPolygon(const PolygonFeature& polygon, const float3& p);

// One contact at the point with the face normal, whatever the depth's sign.
int PolygonPointCollider(const SupportFeature& a, const SupportFeature& b, const float3& axis, ContactBuffer& out);
// The segment's end points inside the prism, then its crossings of the side
// planes. At most PolygonSegmentContactBound(n) contacts.
int PolygonSegmentCollider(const SupportFeature& a, const SupportFeature& b, const float3& axis, ContactBuffer& out);
// Each polygon's vertices inside the other's prism, then A's edges clipped to
// B's prism (when B's face is the better contact plane) and B's edges clipped
// to A's. At most PolygonPolygonContactBound(nA, nB) contacts.
int PolygonPolygonCollider(const SupportFeature& a, const SupportFeature& b, const float3& axis, ContactBuffer& out);
