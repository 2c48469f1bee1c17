#pragma once
// The convex hull of a mesh's vertices for convex collision shapes.
//
// The hull is built incrementally in a fixed, documented order so that its
// output is reproducible to the bit: the point list holds the input indices
// in the order they joined the hull (the three start points, then every later
// point that changed the hull; a point that later points enclose stays in the
// list unused), and the faces come in the order they were made, survivors
// only. A point is tested against a face (a, b, c) with the unnormalised
// normal n = (C - A) x (B - A) and s = (p - A) . n, without tolerance:
//  - while every point so far lies in the start plane ("flat start") a face
//    with s == 0 is visible when an even number of n's components are below
//    0; when a component is 0, when its first non-zero component is positive
//    (so that of two opposite faces exactly one is taken);
//  - afterwards a point sees the faces with s > 0 and, once it sees one of
//    them, also those with s == 0; a point that sees none is dropped.
// Visible faces give their directed edges to a horizon list in face order
// (an edge whose reverse is already there removes it instead); each horizon
// edge (a, b) then makes the face (a, b, new point).
//
// Cost: after the flat start each pending point keeps one face it lies
// strictly in front of; its visible faces are found from there over the face
// neighbours, so a point costs about the size of the region it changes. The
// flat start itself, and any input whose rounding breaks the neighbour
// structure, walk the whole face list for every point instead; both ways
// give the same lists.
//
// Start: vertices 0, 1 and 2, or, when they span no plane, vertex 0, the
// first vertex apart from it and the first later vertex off their line,
// followed by the skipped ones in index order. Input on one line, fewer than
// three points or a point that is not finite give no hull.
//
// ComputeConvexHull keeps its working buffers from one call to the next: main
// thread only, not re-entrant.
#include <vector>

#include "core/math/Vector.h"

class Mesh;

struct ConvexHullLists {
  std::vector<int> points;  // input indices, in the order they joined the hull
  std::vector<int3> faces;  // positions in points; (C - A) x (B - A) points outwards
};

// The order in which the hull takes the points: the start triple first.
// False when fewer than three points are given or they all lie on one line.
bool ConvexHullOrder(const float3* points, int count, std::vector<int>& order);

// False (nothing logged) when ConvexHullOrder refuses the points.
bool ComputeConvexHull(const float3* points, int count, ConvexHullLists& hull);

// A new, unregistered mesh of the hull, owned by the caller: vertex i copies
// point, normal and uv of the input vertex hull.points[i]; the faces in list
// order, with triangle flags 0. Null (logged) for fewer than 3 vertices, for
// vertices on one line and for a vertex that is not a finite point.
Mesh* BuildConvexHull(Mesh& mesh);
