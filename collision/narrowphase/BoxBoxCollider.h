#pragma once
// The box-box pair test: a separating-axis test over the fifteen axes of two
// oriented boxes (three face axes each, nine edge cross products) that writes
// one contact for an edge-edge touch, the corners of the incident face when
// it lies wholly over the reference face, or up to 8 points of the incident
// face clipped against the reference face. A box's "face" mask biases the
// choice of normal towards the axes it names; the nearly-best edge axis wins
// over a face axis only when it is clearly shallower (by 5%).
//
// The caller's buffer must have room for 8 records: the requested count is
// not read (an overlap query, limit 0, gets the full set too).
#include "collision/narrowphase/ContactGeom.h"
#include "core/Types.h"
#include "core/math/Vector.h"

class CollisionVolume;

// One box as the test sees it: centre (in the frame the contacts are wanted
// in), unit axes, half extents and the face mask (BoxFaceMask bits, 0 all).
struct OrientedBox {
  float3 centre;
  float3 axes[3];
  float half[3] = {0.0f, 0.0f, 0.0f};
  int32 face = 0;
};

// The test on two boxes; the normals written point from box 1 towards box 2
// (minus the test's axis, as every pair test writes them) and positions are
// in the frame of the centres. Returns the records written (0 to 8).
int CollideOrientedBoxes(const OrientedBox& box1, const OrientedBox& box2, ContactBuffer& out);

// A CollisionBox as the pair tests take it: centre negated (the mirrored
// frame of the narrow phase), world axes, half sizes, face mask.
OrientedBox MirroredOrientedBox(CollisionVolume* box);

// The (box, box) cell of the shape-pair table: the centres enter negated
// (the mirrored frame of the narrow phase).
int CollideBoxBox(CollisionVolume* box1, CollisionVolume* box2, int n, ContactBuffer& out);

// Clips the convex quad p (four 2D points, x y pairs) against the rectangle
// |x| < h[0], |y| < h[1], one side at a time, and writes the polygon left to
// ret (up to 8 points; the clipping stops once 8 are written). Returns the
// point count.
int ClipQuadToRectangle(const float h[2], const float p[8], float ret[16]);
