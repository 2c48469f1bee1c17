#pragma once
// Feature colliders of the collider table for point, segment and disc
// features (and polygon against disc), with the ray helpers on a disc's
// cylinder. Each takes feature A, feature B, the unit axis from A towards B
// and the buffer; it appends its contacts (world positions in the frame the
// features are given in, normals from A towards B) and returns how many the
// buffer took. Registered for one ordered kind pair; CollideFeatures serves
// the swapped cell. The polygon colliders are in PolygonColliders.h.
//
// The disc's cylinder is the infinite cylinder of the disc's radius around
// the line through its centre along its normal; the capped cylinder runs from
// the cap plane down by the cylinder's length.
#include "collision/narrowphase/ContactGeom.h"
#include "collision/narrowphase/SupportFeature.h"
#include "core/math/Vector.h"

// The most contacts CollidePolygonDisc writes for a polygon of vertexCount
// vertices: three per vertex plus four rim points.
constexpr int PolygonDiscContactBound(int vertexCount) { return 3 * vertexCount + 4; }

// p lies strictly within the disc's radius of its axis line.
bool InsideDiscRadius(const DiscFeature& disc, const float3& p);
// The parameter at which p + t dir first meets the cylinder surface going
// forward (the second root when the first is not positive); -1 when dir runs
// along the axis (|n . dir| >= 0.9999 |dir|), is zero, or the line misses.
float RayDiscCylinderSide(const DiscFeature& disc, const float3& p, const float3& dir);
// Where p + t dir leaves the capped cylinder for a p inside it: the cap plane
// or the side, whichever comes first (the cap plane for a ray along the
// axis); -1 for a ray leaving upward from above.
float RayDiscCylinderExit(const DiscFeature& disc, const float3& p, const float3& dir);

// Always one contact at B's point, normal n, depth below the cap plane (may
// be negative).
int CollideDiscPoint(const SupportFeature& a, const SupportFeature& b, const float3& axis, ContactBuffer& out);
// Always one contact at B's point, normal A's edge normal, depth behind the
// edge (may be negative).
int CollideSegmentPoint(const SupportFeature& a, const SupportFeature& b, const float3& axis, ContactBuffer& out);
// Where B crosses A's support plane (normal the axis), when it is behind it.
int CollideSegmentSegment(const SupportFeature& a, const SupportFeature& b, const float3& axis, ContactBuffer& out);
// Side case (axis away from the disc normal): the rim point deepest along
// the axis; cap case: the segment's end points, moved onto the cylinder when
// outside it, that are below the cap. 0 to 2 contacts.
int CollideDiscSegment(const SupportFeature& a, const SupportFeature& b, const float3& axis, ContactBuffer& out);
// Polygon vertices in the capped cylinder, polygon edges against the rim or
// the side, and the disc's rim points under the polygon.
// At most PolygonDiscContactBound(vertex count) contacts.
int CollidePolygonDisc(const SupportFeature& a, const SupportFeature& b, const float3& axis, ContactBuffer& out);
