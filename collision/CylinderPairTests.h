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
// needs room for 8 (plane), 1 (sphere) or 4 (cylinder-cylinder) records.
#include "collision/ContactGeom.h"
#include "core/math/Vector.h"

// A cylinder as the tests see it: mirrored centre, unit axis, radius, half
// length (half of the full length).
struct CylinderShape {
  float3 centre;
  float3 axis;
  float radius = 0.0f;
  float halfLength = 0.0f;
};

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
// or the facing caps' contacts (up to 4 for parallel axes).
int CollideCylinderShapes(const CylinderShape& a, const CylinderShape& b, ContactBuffer& out);
