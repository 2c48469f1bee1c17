#pragma once
// Editing a mock-up in the editor view: the class-wide hover state (what lies
// under the mouse), the cached vertex visibility, the screen-distance tests
// and the drag updates that MockupMesh::UpdateEditing drives each frame from
// the keyboard and mouse devices. MockupMesh::Render draws the markers and
// the hovered element from the same state.
//
// Vertex visibility is one ray test per vertex against the edit mesh, from
// the camera's position in the node's frame. It is recomputed only when that
// position or the edit mesh has changed, so a still camera over an unchanged
// mesh costs no ray tests at all.
//
// A drag belongs to the mouse owner "MockupMesh". It ends (weld, commit,
// capture released) as soon as the left button is no longer held for that
// owner, when editing moves to another node, or when the edited node goes:
// a drag never outlives its button or its node. Main thread only.
#include <cstdint>
#include <vector>

#include "core/math/Vector.h"

class Camera;
class Mesh;
class MockupMesh;

// What the mouse is over.
enum MockupHoverKind : int {
  MOCKUP_HOVER_NONE = 0,
  MOCKUP_HOVER_CENTRE = 1,
  MOCKUP_HOVER_VERTEX = 2,
  MOCKUP_HOVER_EDGE = 3,
  MOCKUP_HOVER_TRIANGLE = 4,
  MOCKUP_HOVER_FACE = 5,
};

// The mouse owner every mock-up drag captures the left button for.
inline constexpr const char* kMockupMouseOwner = "MockupMesh";
// Marker half-size and pick radius, in pixels.
inline constexpr float kMockupMarkerHalfSize = 4.0f;
inline constexpr float kMockupPickRadius = 4.0f;
// The smallest factor a scale drag gives: a drag past the centre never
// collapses the selection or turns it inside out.
inline constexpr float kMockupMinScaleFactor = 0.01f;

// Marker and highlight colours (0xAARRGGBB).
inline constexpr uint32_t kMockupMarkerPlain = 0xFFFFFFFF;
inline constexpr uint32_t kMockupMarkerSelected = 0xFFFF0000;
inline constexpr uint32_t kMockupMarkerHovered = 0xFFFFC000;
inline constexpr uint32_t kMockupMarkerSelectedHovered = 0xFFFFFF00;
inline constexpr uint32_t kMockupEdgeConvex = 0xFFFFC000;
inline constexpr uint32_t kMockupEdgePlain = 0xFFFF0000;
inline constexpr uint32_t kMockupTriangleFlagged = 0x8000C0FF;
inline constexpr uint32_t kMockupTrianglePlain = 0x80FFC000;

struct MockupHoverState {
  int kind = MOCKUP_HOVER_NONE;  // HoverKind
  int index = -1;
  float3 point;
  // Set during a frame while M, S, E or I is held with a usable selection.
  bool transformKey = false;
  // One entry per edit-mesh vertex: visible from the camera.
  std::vector<bool> visible;
  // What the visibility was computed for.
  const MockupMesh* visibilityNode = nullptr;
  float3 visibilityCamera;
  uint64_t visibilityMeshHash = 0;
  bool visibilityValid = false;
  // Ray tests the visibility has made since the last reset (a measure of its cost).
  uint64_t visibilityRayTests = 0;
};

MockupHoverState& GetMockupHoverState();
// Back to the start; the visibility is computed afresh next time.
void ResetMockupHoverState();

// Euclidean pixel distance from the screen point to the global mouse (a
// large value without a mouse).
float ScreenDistanceToMouse(const float2& point);
// ScreenDistanceToMouse below the pick radius.
bool IsNearMouse(const float2& point);

// The move drag's two plane axes in the node's frame: the camera's right
// direction takes the unit axis of its largest component (with its sign); its
// up direction the axis of its largest component among the other two.
void MockupPlaneAxes(const float3& localRight, const float3& localUp, float3& horizontal, float3& vertical);
// x rounded to the grid g (unchanged when g is 0).
float SnapToGrid(float x, float g);
// One step of the running drag for the mouse position: every selected vertex
// set from its start point, then the mesh refreshed and committed.
void UpdateMockupDrag(MockupMesh& node, int2 mouse);
// Ends the running drag on the node: the edit mesh welded at "welddist" (the
// count logged when any vertices went, then refreshed and committed), the
// selection state takes the drag mode, the mode is cleared and the mouse
// capture released. Null node: only the state and capture are cleared.
void EndMockupDrag(MockupMesh* node);
// Whether v names a vertex of the mesh.
bool MockupHasVertex(const Mesh& mesh, int v);
// The answer a line test gives on the node being edited while something is
// hovered, so that a click on it goes to this node before any other: 0.00001
// for the centre marker, 0.0002 for a vertex, and the distance from the
// camera to the hover point for an edge, triangle or face. False otherwise.
bool MockupHoverDistance(const MockupMesh& node, float& distance);
