#pragma once
// The editing operations of a mock-up's edit mesh (editor/MockupMesh.h): the
// vertex selection, the class-wide drag state the editor view reads while the
// mouse moves, and the topology operations (flip, splits, extrusion, inset,
// triangle flags, delete) and vertex moves.
//
// The selection is the node's sequence of edit-mesh vertex indices, kept in
// the order the vertices were picked. An operation whose condition fails does
// nothing and takes no undo step. Every operation that changes the mesh takes
// one undo step first (BeginUndoStep) and ends with RefreshMesh and
// CommitEdit; toggling triangle flags and delete take none. Edges between
// selected vertices are looked up in the node's own edge list, which
// RefreshMesh keeps in step with the edit mesh.
//
// Operations that begin a drag (scale, move, extrude, inset) only record its
// start here; the editor view moves the vertices as the mouse goes. Main
// thread only.
#include <vector>

#include "core/math/Vector.h"

class Camera;
class Mesh;
class MockupMesh;

// The editing state's drag modes.
enum DragMode : int {
  MOCKUP_DRAG_NONE = 0,
  MOCKUP_DRAG_PLANE = 2,       // move in the view plane
  MOCKUP_DRAG_SCALE = 3,       // scale about the selection's centre
  MOCKUP_DRAG_AXIS = 4,        // move along the extrusion axis
  MOCKUP_DRAG_DIRECTIONS = 5,  // each vertex along its own direction
};

// Class-wide editing state (one for all mock-ups).
struct MockupEditState {
  // 1 after vertices were picked, 0 after a topology operation, the drag mode
  // that ended after a drag.
  int selectionState = 0;
  int dragMode = MOCKUP_DRAG_NONE;
  int2 mouseStart;
  // The point of each selected vertex when the drag began, in selection order.
  std::vector<float3> startPoints;
  float3 dragAxis;
  float3 planeAxes[2];
  // Per selected vertex, its direction of a MOCKUP_DRAG_DIRECTIONS drag.
  std::vector<float3> directions;
  float3 centre;
};

MockupEditState& GetMockupEditState();
// Back to the start (between runs and tests).
void ResetMockupEditState();

// Whether the editor is restoring a scene snapshot (its own undo): moves from
// the property panel are then ignored, the restored property carries them.
// The editor installs the query; without one the answer is false.
void SetSnapshotRestoringQuery(bool (*query)());
bool IsRestoringSceneSnapshot();

// A directed edge of a triangle set's border, as its triangle walks it.
struct MockupBorderEdge {
  int from = 0;
  int to = 0;
  int triangle = 0;
};

// --- selection ---------------------------------------------------------------------
// Appends an unselected v (selection state 1); a single selected vertex puts
// its point into the class-wide "vertexpos" (without moving anything).
void SelectVertex(MockupMesh& node, int v);
// Deselects a selected v, otherwise selects it.
void ToggleVertex(MockupMesh& node, int v);
// Removes the first occurrence of v.
void DeselectVertex(MockupMesh& node, int v);
void ClearSelection(MockupMesh& node);
bool IsVertexSelected(const MockupMesh& node, int v);
// The mean point of the selected vertices (false with none, or without an
// edit mesh). A mean exactly at the origin becomes (0, 0, -0.1), so that a
// scale about it has a direction.
bool SelectionCentroid(MockupMesh& node, float3& centre);
// With at least three selected vertices, the triangles in index order whose
// corners are all selected and which face the same side as the first one
// (face normals' dot product at least 0).
std::vector<int> CollectSelectedTriangles(MockupMesh& node);
// The directed edges that belong to exactly one of the triangles.
std::vector<MockupBorderEdge> CollectBoundaryEdges(const Mesh& mesh, const std::vector<int>& triangles);
// Orders the edges so that each starts where the one before it ended; a
// border of several loops comes loop after loop.
void ChainBoundaryEdges(std::vector<MockupBorderEdge>& edges);

// --- operations -------------------------------------------------------------------
// Begin a scale (about the selection's centre) or a move in the view plane;
// the camera gives the plane axes and the metres per pixel (none: zero axes
// and scale). False (nothing) without a selection.
bool ScaleVertices(MockupMesh& node, int2 mouse);
bool MoveVertices(MockupMesh& node, int2 mouse, Camera* camera);
// Turns the edge between the two selected vertices to join the two corners
// opposite it; needs an edge with two triangles whose opposite corners are
// not joined already. The selection becomes the two opposite corners.
bool FlipDiagonal(MockupMesh& node);
// Cuts the quad of the two selected triangles (four selected vertices)
// through the middles of two opposite sides: longer (true) halves its long
// way, false the other pair. The triangle beyond each cut side is split too.
bool SplitQuad(MockupMesh& node, bool longSides);
// A new vertex at the middle of the edge between the two selected vertices;
// each triangle of the edge becomes two. The selection becomes the new vertex.
bool SplitEdge(MockupMesh& node);
// Cuts the mesh along the loop of edges through the edge between the two
// selected vertices and keeps the side of its first triangle. No loop: logs
// "Failed to find edge cut loop" and changes nothing.
bool CutAlongEdgeLoop(MockupMesh& node);
// Doubles the border of the selected triangles, joins the copies by side
// walls, moves the region and the selection onto the new copy and begins a
// drag along the first triangle's normal. The camera gives the metres per
// pixel (none: 0).
bool Extrude(MockupMesh& node, int2 mouse, Camera* camera);
// As Extrude, then each selected vertex gets its inward direction in the
// region's surface (zero inside the region) for a MOCKUP_DRAG_DIRECTIONS drag.
bool Inset(MockupMesh& node, int2 mouse, Camera* camera);
// Flips each selected triangle's flag between 0 and 1 (no undo step).
bool ToggleTriangleFlags(MockupMesh& node);
// One selected vertex: collapsed onto its nearest neighbour; three or more:
// the selected triangles removed. No undo step. The selection follows the
// renumbering of a collapse and never names a vertex past the mesh.
bool DeleteSelection(MockupMesh& node);
// The setter of "vertexpos" on a node (see MockupMesh::SetVertexPos).
void ApplyVertexPos(MockupMesh& node, float3 value);

// World metres one pixel of the camera covers at the node's depth; 0 without a camera.
float MetresPerPixelAt(Camera* camera, MockupMesh& node);
