/*
 * Tracks what the mouse is over while a mock-up is edited and applies mouse drags to the selected
 * vertices of the edit mesh. The shared hover state and the edit state from GetMockupEditState
 * hold everything between frames. UpdateMockupDrag rebuilds each selected point from its start
 * point on every call, so a drag never accumulates rounding. EndMockupDrag clears the mode and
 * releases the capture, then welds and reselects.
 */
#include "editor/MockupView.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/Log.h"
#include "devices/MouseDevice.h"
#include "editor/MeshEditing.h"
#include "editor/MockupEditing.h"
#include "editor/MockupMesh.h"
#include "render/Mesh.h"
#include "scene/Pivot.h"
#include "scene/RenderServices.h"

namespace {

// One hover state for every mock-up node, reached through GetMockupHoverState.
MockupHoverState g_hover;

// Index of the largest absolute component, skipping one axis (-1 skips none).
int LargestAxis(const float3& v, int skip) {
  // Ties keep the lower index because only a strictly larger value replaces the best; for example
  // (0.2, -0.9, 0.9) gives 1.
  int best = -1;
  float bestValue = -1.0f;
  for (int i = 0; i < 3; ++i) {
    if (i == skip) continue;
    const float value = std::fabs(v[i]);
    if (value > bestValue) {
      bestValue = value;
      best = i;
    }
  }
  return best;
}

float3 UnitAxis(const float3& v, int axis) {
  float3 result;
  // Only the chosen component is written, and a zero component counts as positive.
  result[axis] = v[axis] < 0.0f ? -1.0f : 1.0f;
  return result;
}

// The selected vertices' new points, then the mesh refreshed and committed.
void MoveSelection(MockupMesh& node, const MockupEditState& state, float3 (*place)(const MockupEditState&, size_t,
                                                                                   float), float amount) {
  Mesh* edit = node.GetEditMesh();
  if (!edit) return;
  const std::vector<int>& selection = node.GetSelection();
  // Selected vertices beyond the recorded start points are left alone, and so are indices that no
  // longer name a vertex.
  const size_t count = std::min(selection.size(), state.startPoints.size());
  for (size_t i = 0; i < count; ++i) {
    if (!MockupHasVertex(*edit, selection[i])) continue;
    edit->SetVertexPoint(selection[i], place(state, i, amount));
  }
  node.RefreshMesh();
  node.CommitEdit();
}

// After a weld renumbered the vertices, each selected point picks the first
// vertex now within the weld distance of it; duplicates go.
void ReselectAfterWeld(MockupMesh& node, const std::vector<float3>& points, float distance) {
  // The caller has already checked that the edit mesh exists.
  Mesh& edit = *node.GetEditMesh();
  std::vector<int>& selection = node.GetSelection();
  selection.clear();
  for (const float3& point : points) {
    for (int v = 0; v < edit.GetVertexCount(); ++v) {
      if ((edit.GetVertexPoint(v) - point).Length() <= distance) {
        if (std::find(selection.begin(), selection.end(), v) == selection.end()) selection.push_back(v);
        break;
      }
    }
  }
}

}  // namespace

MockupHoverState& GetMockupHoverState() { return g_hover; }

void ResetMockupHoverState() {
  // The ray-test counter survives the reset; everything else returns to its defaults, and the
  // visibility is marked invalid.
  const uint64_t rayTests = g_hover.visibilityRayTests;
  g_hover = MockupHoverState{};
  g_hover.visibilityRayTests = rayTests;
}

float ScreenDistanceToMouse(const float2& point) {
  // The largest finite float, so IsNearMouse is false without a mouse.
  if (!GlobalMouse) return 3.4028235e38f;
  const int2 mouse = GlobalMouse->GetPosition();
  const float dx = point.x - float(mouse.x);
  const float dy = point.y - float(mouse.y);
  return std::sqrt(dx * dx + dy * dy);
}

bool IsNearMouse(const float2& point) { return ScreenDistanceToMouse(point) < kMockupPickRadius; }

void MockupPlaneAxes(const float3& localRight, const float3& localUp, float3& horizontal, float3& vertical) {
  // For example, right (0.9, 0.1, -0.4) gives horizontal (1, 0, 0), and up (0.8, 0.5, 0.1) skips x
  // and gives (0, 1, 0); the two axes never coincide.
  const int first = LargestAxis(localRight, -1);
  horizontal = UnitAxis(localRight, first);
  vertical = UnitAxis(localUp, LargestAxis(localUp, first));
}

// Rounds half up: 0.37 on a 0.25 grid gives floor(1.98) * 0.25 = 0.25, and -0.37 gives
// floor(-0.98) * 0.25 = -0.25.
float SnapToGrid(float x, float g) { return g != 0.0f ? std::floor(x / g + 0.5f) * g : x; }

void UpdateMockupDrag(MockupMesh& node, int2 mouse) {
  MockupEditState& state = GetMockupEditState();
  const float dx = float(mouse.x - state.mouseStart.x);
  const float dy = float(mouse.y - state.mouseStart.y);
  const float grid = MockupMesh::snapGrid;
  const float metres = node.GetMetresPerPixel();
  switch (state.dragMode) {
    case MOCKUP_DRAG_PLANE: {
      // The larger movement picks the axis; a tie counts as horizontal.
      const bool horizontal = std::fabs(dx) >= std::fabs(dy);
      const float3 axis = horizontal ? state.planeAxes[0] : state.planeAxes[1];
      // dy is negated, so a decrease in mouse y gives a positive distance along the vertical axis.
      const float distance = SnapToGrid((horizontal ? dx : -dy) * metres, grid);
      // The lambda captures nothing so it can be passed as a function pointer, so the axis must
      // reach it through the state before the move.
      state.dragAxis = axis;
      MoveSelection(
          node, state, [](const MockupEditState& s, size_t i, float d) { return s.startPoints[i] + s.dragAxis * d; },
          distance);
      MockupMesh::vertexPos = axis * distance;
      break;
    }
    case MOCKUP_DRAG_SCALE: {
      // Never 0 or below: the selection neither collapses nor turns inside out.
      const float factor = std::max(SnapToGrid(1.0f - dy * 0.01f + dx * 0.01f, grid), kMockupMinScaleFactor);
      MoveSelection(
          node, state, [](const MockupEditState& s, size_t i, float f) { return s.startPoints[i] * f; }, factor);
      MockupMesh::vertexPos = float3(factor, factor, factor);
      break;
    }
    case MOCKUP_DRAG_AXIS: {
      const float distance = SnapToGrid(dx * metres, grid);
      MoveSelection(
          node, state, [](const MockupEditState& s, size_t i, float d) { return s.startPoints[i] + s.dragAxis * d; },
          distance);
      MockupMesh::vertexPos = state.dragAxis * distance;
      break;
    }
    case MOCKUP_DRAG_DIRECTIONS: {
      const float distance = SnapToGrid(dx * metres, grid);
      MoveSelection(
          node, state,
          [](const MockupEditState& s, size_t i, float d) {
            // A vertex without a recorded direction stays at its start point.
            const float3 direction = i < s.directions.size() ? s.directions[i] : float3();
            return s.startPoints[i] + direction * d;
          },
          distance);
      MockupMesh::vertexPos = float3(0.0f, 0.0f, distance);
      break;
    }
    default:
      break;
  }
}

void EndMockupDrag(MockupMesh* node) {
  MockupEditState& state = GetMockupEditState();
  const int mode = state.dragMode;
  // The mode is cleared and the capture released before the early return, so a call without a
  // running drag still frees a capture held by this owner.
  state.dragMode = MOCKUP_DRAG_NONE;
  if (GlobalMouse && GlobalMouse->IsButtonCaptured(0) && GlobalMouse->GetButtonOwner(0) &&
      std::strcmp(GlobalMouse->GetButtonOwner(0), kMockupMouseOwner) == 0) {
    GlobalMouse->ReleaseButton(0);
  }
  if (mode == MOCKUP_DRAG_NONE) return;
  if (node && node->GetEditMesh()) {
    Mesh& edit = *node->GetEditMesh();
    // Points are read before welding because the weld renumbers vertices.
    std::vector<float3> selected;
    for (int v : node->GetSelection())
      if (MockupHasVertex(edit, v)) selected.push_back(edit.GetVertexPoint(v));
    const float distance = MockupMesh::weldDistance;
    const int welded = WeldVertices(edit, distance);
    if (welded > 0) {
      LogPrintf("%d vertices welded", welded);
      ReselectAfterWeld(*node, selected, distance);
      node->RefreshMesh();
      node->CommitEdit();
    }
  }
  state.selectionState = mode;
}

// The unsigned cast turns a negative v into a huge value, so one comparison rejects both negative
// and too-large indices.
bool MockupHasVertex(const Mesh& mesh, int v) { return unsigned(v) < unsigned(mesh.GetVertexCount()); }

bool MockupHoverDistance(const MockupMesh& node, float& distance) {
  if (!node.IsBeingEdited() || g_hover.kind == MOCKUP_HOVER_NONE) return false;
  switch (g_hover.kind) {
    case MOCKUP_HOVER_CENTRE:
      // These tiny fixed distances rank before any real hit; edge, triangle, face and any other
      // kind use the camera distance below.
      distance = 0.00001f;
      return true;
    case MOCKUP_HOVER_VERTEX:
      distance = 0.0002f;
      return true;
    default:
      if (!CurrentCamera) return false;
      distance = (g_hover.point - CurrentCamera->GetWorldPos()).Length();
      return true;
  }
}
