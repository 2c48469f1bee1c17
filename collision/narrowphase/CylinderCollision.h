#pragma once
// Pair tests of a cylinder (first volume) against a plane, a sphere and
// another cylinder, on plain geometry so that the cylinder class can enter
// them in the shape-pair table: its cells (cylinder, plane), (cylinder,
// sphere) and (cylinder, cylinder) read the volumes, mirror the centres
// (positions negated, axes as they are) and call these.
//
// Every position here, the contacts' included, is in that mirrored frame,
// and every written normal is the world direction from the cylinder (A)
// towards the other volume (B). The requested count is not read: a buffer
// needs room for 8 (plane), 1 (sphere), 16 (box: the polygon-disc collider
// on a box face) or 4 (cylinder-cylinder) records.
#include "collision/narrowphase/BoxBoxCollider.h"
#include "collision/narrowphase/ContactGeom.h"
#include "core/math/Vector.h"

// A cylinder as the tests see it: mirrored centre, unit axis, radius, half
// length (half of the full length).
struct CylinderShape {
  float3 centre;
  float3 axis;
  float radius = 0.0f;
  float halfLength = 0.0f;
};

// How deep a point lies within a cylinder (its nearer way out through a cap or
// the side), the point given as its offset g from the centre.
float DepthInCylinder(const float3& g, const float3& axis, float radius, float halfLength);

// Against the plane worldNormal . x = offset: the end caps' contacts with
// the plane (up to 4 per cap), normal -worldNormal.
int CollideCylinderPlaneShapes(const CylinderShape& cylinder, const float3& worldNormal, float offset,
                               ContactBuffer& out);

// Against the sphere of mirrored centre and radius: at most one contact.
// A centre on the axis inside the cylinder, where the way out across the
// side has no direction, takes a fixed perpendicular of the axis (axis x
// world Y, or axis x world Z when |axis.y| > 0.9) with the side's depth.
int CollideCylinderSphereShapes(const CylinderShape& cylinder, const float3& sphereCentre, float sphereRadius,
                                ContactBuffer& out);

// Cylinder A against cylinder B: one contact across the sides or a rim,
// or the facing caps' contacts (up to 4 for parallel axes). proved (when
// given) tells whether the contact across the sides is shown to be the
// pair's least penetration: the side line of one, where it crosses the
// other's axis seen along the normal, lies within the other as deep as the
// two overlap across both.
int CollideCylinderShapes(const CylinderShape& a, const CylinderShape& b, ContactBuffer& out, bool* proved = nullptr);

// Against an oriented box (mirrored centre; its face mask keeps the normal to
// the axes it names): the separating axes are the box's faces, the cylinder's
// axis and the directions across both; the contact is the box face as a plane
// (the cylinder within the face), the cylinder's side line against a box face
// or edge (the cylinder along a box axis), a box edge against the side, or a
// box face against the facing cap. At most 16 records. proved (when given)
// tells whether the answer is shown to be the pair's least penetration: a
// box edge crossing the side within both (an unmasked box), its crossing
// point inside the cylinder as deep as the two overlap across both, so that
// no shorter translation parts them.
int CollideCylinderBoxShapes(const CylinderShape& cylinder, const OrientedBox& box, ContactBuffer& out,
                             bool* proved = nullptr);

// The box routines of that test, in box axes: the box's extent along a
// direction; the four corners of the face on axis f (its positive side when
// the flag is set); and a box edge P0-P1 against the cylinder (centre C, unit
// axis a, radius r, half length h): the edge's ends, cut to the slab of the
// caps, that lie within the radius, with the normal from the end towards
// the axis (0 to 2 records).
float BoxProjectedRadius(const float half[3], const float3& direction);
int BoxFaceCorners(float3 corners[4], const float half[3], int f, bool positive);
int BoxEdgeCylinderContacts(float3 P0, float3 P1, const float3& C, const float3& a, float r, float h,
                            ContactBuffer& out);
