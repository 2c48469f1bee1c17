#pragma once
// Free editing operations on a Mesh for the mock-up modelling node and its
// undo snapshots: copying a mesh, deleting a triangle, collapsing a vertex
// onto its nearest neighbour, welding coincident vertices, dropping unused
// vertices and angle-weighted vertex normals.
//
// They work through the mesh's accessors, so every edit marks the mesh
// changed and its edge and face lists stale; none of them calls Mesh::Update
// (face normals are read as they were last computed). Mesh::Init throws the
// content away, so an operation that resizes a mesh first reads what it
// keeps (every word of each kept vertex, the triangles and their flags), then
// sizes the mesh, then writes it back: a vertex keeps its colours and extra
// texture sets too. Triangles keep their order and flags throughout. A mesh
// with a triangle that names a vertex outside it (a damaged file) cannot be
// renumbered: the operations that resize refuse it (reported, logged) and
// leave it as it is.
//
// Costs: WeldVertices compares every vertex with the earlier ones
// (quadratic); the others are linear. Meant for editor-sized meshes, run on
// edits, never per frame. Main thread only.
class Mesh;

// For each vertex the two meshes share: point and normal; the uv as well when
// the destination has VERTEX_UV1 ((0, 0) when the source has none). Then the
// triangles and flags the two share. Nothing is resized.
void CopyMeshContent(Mesh& destination, const Mesh& source);
// Sizes destination like source, in the destination's vertex format (the
// source's while the destination has no vertex buffer) with VERTEX_UV1 set or
// cleared by withUV, and copies the content. Copying a mesh onto itself does
// nothing.
void CopyMesh(Mesh& destination, const Mesh& source, bool withUV);
// Removes triangle t; the later triangles move down one place with their
// flags. An index outside the mesh is logged and changes nothing.
void DeleteMeshTriangle(Mesh& mesh, int t);
// Removes vertex v and moves its triangles' corner onto the nearest other
// corner of the first of them that holds it (the first of equal distances
// wins). A triangle that would then name the target twice is dropped, as is
// one that still holds v without a target (no other corner at a finite
// distance) or that holds v at more than one corner. Later vertices move down
// one place, corners with them. A bad v is logged and changes nothing.
void CollapseVertexToNearest(Mesh& mesh, int v);
// Merges every vertex into the first earlier surviving vertex within distance
// (inclusive); triangles left with two equal corners are dropped. Returns the
// number of vertices removed (0: the mesh is untouched).
int WeldVertices(Mesh& mesh, float distance);
// Drops every vertex that no triangle uses; nothing when all are used.
void RemoveUnusedVertices(Mesh& mesh);
// Sets each vertex normal to the normalised sum of the stored face normals of
// the triangles that use that vertex index, each weighted by the triangle's
// angle at the vertex; (0, 0, 0) where nothing contributes. Returns the
// vertex count.
int ComputeVertexNormals(Mesh& mesh);
