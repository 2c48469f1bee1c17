#pragma once
// Geometric helpers of the narrow phase: closest points of segments and
// lines, line against cylinder and plane, and the contacts of a cylinder's
// end caps against a plane or against another cap. They keep no state and
// compute in whatever frame their arguments are given in (world for the
// feature colliders, mirrored for the pair tests). The contact writers
// append through the ContactBuffer and return how many records it took.
//
// Degenerate input gives no answer rather than a division by zero: a line of
// zero direction meets no cylinder, a parameter that says "no hit" (-1 from
// RayDiscCylinderSide) never becomes a contact.
#include "collision/narrowphase/ContactGeom.h"
#include "collision/narrowphase/SupportFeature.h"
#include "core/math/Vector.h"

// The parameter LinePlaneParameter returns for a line parallel to the plane.
inline constexpr float LINE_PLANE_PARALLEL = 3.4028235e38f;

// v divided by its length; a zero vector stays zero.
float3 UnitOrZero(const float3& v);
// Some unit vector perpendicular to the unit vector n.
float3 AnyPerpendicular(const float3& n);

// The closest points of segments a1-a2 and b1-b2 by Voronoi regions: the
// vertex-vertex cases, then edge-vertex, then edge-edge. Parallel segments
// always end in a vertex case (the edge-edge division is reached only with a
// positive determinant).
void ClosestSegmentPoints(const float3& a1, const float3& a2, const float3& b1, const float3& b2, float3& cpA,
                          float3& cpB);

// Parameters of the closest points of lines pa + alpha ua and pb + beta ub
// (unit directions); both 0 when the lines are nearly parallel.
void LineClosestApproach(const float3& pa, const float3& ua, const float3& pb, const float3& ub, float& alpha,
                         float& beta);

// Line p + t d against the infinite cylinder of radius r around the line
// through c along the unit n. Returns 0 (a miss, a line nearly parallel to
// the axis, |n . d| >= 0.999 |d|, or a zero direction), 1 (tangent: t[0]) or 2 (t[0] < t[1]).
int IntersectLineCylinder(const float3& c, const float3& n, float r, const float3& p, const float3& d, float t[2]);

// t with n . (p + t dir) = d; LINE_PLANE_PARALLEL when n . dir is exactly 0.
float LinePlaneParameter(const float3& n, float d, const float3& p, const float3& dir);

// Contacts of the end caps (centres c -/+ h u, radius r) of a cylinder of
// unit axis u with the plane n . x = d, all with the normal n: up to four per
// cap, each cap tried only when it can face the plane. Returns the count.
int CylinderCapPlaneContacts(const float3& c, const float3& u, float r, float length, float h, const float3& n,
                             float d, ContactBuffer& out);

// At most one contact of the rim of cap A against the face of cap B, with
// B's normal; for caps that are not parallel (|nA . nB| <= 0.999).
int CapRimContact(const DiscFeature& capA, const DiscFeature& capB, ContactBuffer& out);
