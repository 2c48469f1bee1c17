#pragma once
// Splitting a mesh into convex pieces for collision: the mesh is cut again and
// again along closed loops of edges that run through a concave edge, until no
// piece has a concave edge left that starts a loop.
//
// FindCutLoop grows a loop from a start edge one edge at a time, always taking
// the edge that turns most sharply away from the faces it leaves while staying
// near the plane of the start (the plane through the loop's first three points
// once there are three); CutMeshAlongLoop separates the triangles into the two
// sides of the loop and, with the cap option, closes each side with a fan of
// triangles of flag 1 over the loop (edges between two flagged triangles count
// as convex, so later cuts never start on a cap).
//
// Both searches are linear scans over the edge and triangle lists per step:
// editor work run on a user's command, not per frame. Loops and piece arrays
// have a capacity; a loop that would pass it counts as not found, and the
// split stops (logged once) when its array is full. Main thread only.
class Mesh;
class MeshEdgeList;

// What the mock-up gives its loops and its piece array.
constexpr int kConvexPieceCapacity = 32;

// The loop through the start edge as edge indices (entry 0 the start edge),
// closing on the start edge's from vertex; its length, or 0 when none closes
// within capacity entries. Advances the list's pass counter and writes the
// mark and flags bit 0 (the direction an edge was entered in) of the edges it
// considers. The piece's face normals must be current.
int FindCutLoop(Mesh& piece, MeshEdgeList& edges, int startEdge, int* loop, int capacity);

// Fills first and second with the two sides of the loop: the triangles not
// reachable from triangle 0 without crossing the loop, and those that are.
// Each side gets the vertices it uses (renumbered in order of first use) in
// the piece's vertex format, its triangles with their flags, and with
// capOption set a closing fan of flag-1 triangles. A cap triangle that would
// need a loop point this side does not use is left out. A loop naming an
// edge outside the list cuts nothing (logged; both outputs empty).
void CutMeshAlongLoop(Mesh& piece, MeshEdgeList& edges, const int* loop, int length, int capOption, Mesh& first,
                      Mesh& second);

// Fills pieces[0 ..] with new, unregistered meshes owned by the caller (the
// input's vertex format with VERTEX_UV1) and returns their number, at most
// capacity. A cut that leaves one side without a triangle does not count as
// a loop. A piece that keeps a concave edge no loop runs through is logged.
int SplitIntoConvexPieces(Mesh& mesh, Mesh** pieces, int capacity, int capOption);
