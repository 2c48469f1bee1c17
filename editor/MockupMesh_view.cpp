// MockupMesh in the editor view: the per-frame editing handler, the vertex
// visibility and the drawing of markers and the hovered element.
#include <algorithm>
#include <cmath>

#include "devices/KeyCodes.h"
#include "devices/KeyboardDevice.h"
#include "devices/MouseDevice.h"
#include "editor/MockupEditing.h"
#include "editor/MockupMesh.h"
#include "editor/MockupView.h"
#include "render/Camera.h"
#include "render/DebugDraw.h"
#include "render/Mesh.h"
#include "render/RenderPass.h"
#include "render/device/DeviceMesh.h"
#include "scene/RenderServices.h"

namespace {

// The overlay list the markers are drawn in.
constexpr int kOverlayList = 17;
// Points of the hovered element are pushed out this much so that they stay
// in front of the surface they lie on.
constexpr float kHighlightScale = 1.001f;
// A visible vertex's nearest hit lies beyond this share of the way to it.
constexpr float kVisibleHit = 0.99f;

// Null when the current camera is not a Camera; callers then treat the view as having nothing to
// edit in.
Camera* CurrentViewCamera() { return dynamic_cast<Camera*>(CurrentCamera); }

// Cheap fingerprint of the edit mesh: points, triangles and counts.
uint64_t MeshFingerprint(const Mesh& mesh) {
  // Only what visibility depends on goes into the hash: the vertex and triangle counts, the points
  // and the triangle indices. Normals and flags are left out, so changing them does not force new
  // ray tests. Each byte is mixed in by xor and then multiply.
  uint64_t hash = 1469598103934665603ull;
  auto mix = [&hash](const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
  };
  const int vertices = mesh.GetVertexCount();
  const int triangles = mesh.GetTriangleCount();
  mix(&vertices, sizeof vertices);
  mix(&triangles, sizeof triangles);
  for (int v = 0; v < vertices; ++v) {
    const float3 p = mesh.GetVertexPoint(v);
    mix(&p, sizeof p);
  }
  for (int t = 0; t < triangles; ++t) {
    const int3 tri = mesh.GetTriangle(t);
    mix(&tri, sizeof tri);
  }
  return hash;
}

float2 ToScreen(Camera& camera, MockupMesh& node, const float3& local) {
  // A local point goes to the node's world space, then into the camera's frame, then to the
  // screen. It is used both for markers and for pick distances.
  return camera.Project(camera.WorldToLocal(node.LocalToWorld(local)));
}

// Distance from p to the segment a-b in the plane; t gets the clamped parameter.
float SegmentDistance(const float2& p, const float2& a, const float2& b, float& t) {
  // t is where p projects onto a→b, as a share of the segment's length. For a=(0,0), b=(10,0) and
  // p=(15,3), t is 1.5, clamped to 1, giving a distance of √(25+9)≈5.83. A zero-length segment
  // takes t=0, so the distance is measured to a.
  const float2 ab{b.x - a.x, b.y - a.y};
  const float lengthSquared = ab.x * ab.x + ab.y * ab.y;
  t = lengthSquared > 0.0f ? ((p.x - a.x) * ab.x + (p.y - a.y) * ab.y) / lengthSquared : 0.0f;
  t = std::clamp(t, 0.0f, 1.0f);
  const float dx = a.x + ab.x * t - p.x;
  const float dy = a.y + ab.y * t - p.y;
  return std::sqrt(dx * dx + dy * dy);
}

// The ray's parameter on the triangle (both sides), or a negative value.
float RayTriangle(const float3& origin, const float3& direction, const float3& a, const float3& b, const float3& c) {
  // u and v are the hit's barycentric coordinates, and a det near 0 means the ray runs parallel to
  // the plane. The sign of det is not checked, so hits are found from either side.
  const float3 e1 = b - a;
  const float3 e2 = c - a;
  const float3 p = direction.Cross(e2);
  const float det = e1.Dot(p);
  if (std::fabs(det) < 1e-12f) return -1.0f;
  const float inverse = 1.0f / det;
  const float3 s = origin - a;
  const float u = s.Dot(p) * inverse;
  if (u < 0.0f || u > 1.0f) return -1.0f;
  const float3 q = s.Cross(e1);
  const float v = direction.Dot(q) * inverse;
  if (v < 0.0f || u + v > 1.0f) return -1.0f;
  // This is negative when the triangle lies behind origin; callers reject negative values.
  return e2.Dot(q) * inverse;
}

// A null device reads as not pressed, so the editing keys do nothing without a keyboard.
bool KeyPressed(KeyboardDevice* keyboard, int key) { return keyboard && keyboard->IsKeyPressed(key); }
bool KeyDown(KeyboardDevice* keyboard, int key) { return keyboard && keyboard->IsKeyDown(key); }
bool LeftPressed() { return GlobalMouse && GlobalMouse->IsButtonPressed(0, ""); }

}  // namespace

// Both arguments are ignored; each update runs one frame of editing.
void MockupMesh::Update(float /*timeStep*/, int /*mode*/) { UpdateEditing(); }

void MockupMesh::UpdateVertexVisibility() {
  MockupHoverState& hover = GetMockupHoverState();
  Camera* camera = CurrentViewCamera();
  if (!editMesh_ || !camera) return;
  // The eye is taken in node-local space, so a move of either the camera or the node invalidates
  // the cache. It also lets the rays test the edit mesh without transforming it.
  const float3 eye = WorldToLocal(camera->GetWorldPos());
  const uint64_t fingerprint = MeshFingerprint(*editMesh_);
  const int count = editMesh_->GetVertexCount();
  // The cache is reused only for the same node, the same mesh hash, exactly the same eye and a
  // list of the right size. The comparison is exact, so any camera motion at all recomputes.
  if (hover.visibilityValid && hover.visibilityNode == this && hover.visibilityMeshHash == fingerprint &&
      hover.visibilityCamera.x == eye.x && hover.visibilityCamera.y == eye.y && hover.visibilityCamera.z == eye.z &&
      int(hover.visible.size()) == count)
    return;
  hover.visible.assign(size_t(count), false);
  for (int v = 0; v < count; ++v) {
    const float3 direction = editMesh_->GetVertexPoint(v) - eye;
    ++hover.visibilityRayTests;
    // The direction spans the whole way from the eye to the vertex, so the hit is measured as a
    // share of that way. A hit at 0.5 lies halfway and hides the vertex, while one at 0.995 is
    // taken as the vertex's own surface.
    hover.visible[size_t(v)] = editMesh_->IntersectRay(eye, direction, nullptr, nullptr) > kVisibleHit;
  }
  // The key is stored only after every flag has been written.
  hover.visibilityNode = this;
  hover.visibilityCamera = eye;
  hover.visibilityMeshHash = fingerprint;
  hover.visibilityValid = true;
}

void MockupMesh::UpdateEditing() {
  MockupEditState& state = GetMockupEditState();
  MockupHoverState& hover = GetMockupHoverState();
  // A drag never outlives its button: lost, released unseen or taken by
  // another owner, it ends here before anything else.
  if (state.dragMode != MOCKUP_DRAG_NONE && IsBeingEdited() &&
      (!GlobalMouse || !GlobalMouse->IsButtonDown(0, kMockupMouseOwner) || !HasFlag(NODE_SELECTED))) {
    EndMockupDrag(this);
  }
  Camera* camera = CurrentViewCamera();
  // Without a camera, a display mesh or selection, the node neither edits nor begins editing; any
  // drag has already ended above.
  if (!GetMesh() || !camera || !HasFlag(NODE_SELECTED)) return;

  hover.transformKey = false;
  if (!IsBeingEdited()) {
    BeginEditing();  // ends a drag still running on the node edited so far
    // If BeginEditing did not make this the node being edited, nothing below may touch the shared
    // editing state.
    if (!IsBeingEdited()) return;
  }
  UpdateVertexVisibility();
  // n is the selection size before this frame's key actions, and the counts that gate the actions
  // below keep using it even after one of them changes the selection.
  const int n = int(selection_.size());
  KeyboardDevice* keyboard = GlobalKeyboard;
  const int2 mouse = GlobalMouse ? GlobalMouse->GetPosition() : int2();
  // hover.kind still holds the previous frame's result, because hover is recomputed further down.
  // A drag therefore starts when the centre was hovered then and the button is pressed now.
  const bool startDrag = hover.kind == MOCKUP_HOVER_CENTRE && LeftPressed();

  // This runs only for a held key, with at least minimum vertices selected and no drag running. It
  // marks the centre marker as shown, and on startDrag it captures button 0 for the mock-up owner
  // before calling begin. A begin that fails releases the capture.
  auto transformKey = [&](int key, int minimum, auto begin) {
    if (!KeyDown(keyboard, key) || n < minimum || state.dragMode != MOCKUP_DRAG_NONE) return;
    hover.transformKey = true;
    if (!startDrag) return;
    GlobalMouse->CaptureButton(0, kMockupMouseOwner);
    if (!begin()) GlobalMouse->ReleaseButton(0);
  };

  // With Ctrl down only Ctrl+A (select all) runs, and every plain-key action is skipped.
  if (keyboard && keyboard->IsCtrlDown()) {
    if (KeyPressed(keyboard, KEY_A) && editMesh_) {
      ClearSelection(*this);
      for (int v = 0; v < editMesh_->GetVertexCount(); ++v) SelectVertex(*this, v);
      state.selectionState = 1;
      vertexPos = float3();
    }
  } else {
    transformKey(KEY_M, 1, [&] {
      if (!MoveVertices(*this, mouse, camera)) return false;
      // After a move starts, the drag plane is set from camera axes 0 and 1, turned into
      // node-local directions.
      MockupPlaneAxes(WorldDirToLocal(camera->GetWorldAxis(0)), WorldDirToLocal(camera->GetWorldAxis(1)),
                      state.planeAxes[0], state.planeAxes[1]);
      return true;
    });
    transformKey(KEY_S, 1, [&] { return ScaleVertices(*this, mouse); });
    if (KeyPressed(keyboard, KEY_A)) {
      // With two vertices selected, A splits their edge; with four it splits the quad, and Shift
      // passes false. Visibility is recomputed afterwards because a split can add vertices.
      if (n == 2) SplitEdge(*this);
      if (n == 4) SplitQuad(*this, !keyboard->IsShiftDown());
      UpdateVertexVisibility();
    }
    if (KeyPressed(keyboard, KEY_T)) ToggleTriangleFlags(*this);
    if (KeyPressed(keyboard, KEY_F)) FlipDiagonal(*this);
    if (KeyPressed(keyboard, KEY_C)) CutAlongEdgeLoop(*this);
    // O builds convex pieces and H builds a single hull.
    if (KeyPressed(keyboard, KEY_O)) BuildConvexCollision(true);
    if (KeyPressed(keyboard, KEY_H)) BuildConvexCollision(false);
    if (KeyPressed(keyboard, KEY_D) && n > 0) DeleteSelection(*this);
    // Extrude and inset need at least three selected vertices.
    transformKey(KEY_E, 3, [&] { return Extrude(*this, mouse, camera); });
    transformKey(KEY_I, 3, [&] { return Inset(*this, mouse, camera); });
  }

  // The running drag follows the mouse until the button goes.
  if (state.dragMode != MOCKUP_DRAG_NONE) {
    // While button 0 stays down for the mock-up owner, the drag follows the mouse and hover and
    // clicks are skipped. Once the button is up, the drag ends this frame.
    if (GlobalMouse && GlobalMouse->IsButtonDown(0, kMockupMouseOwner)) {
      UpdateMockupDrag(*this, mouse);
      return;
    }
    EndMockupDrag(this);
    return;
  }
  if (!GlobalMouse || !editMesh_) return;
  const bool pressed = GlobalMouse->IsButtonPressed(0, "");
  // A left button held since an earlier frame, or button 2 held down, stops hover and clicks, so
  // the selection does not change during them.
  if ((GlobalMouse->IsButtonDown(0, "") && !pressed) || GlobalMouse->IsButtonDown(2, "")) return;

  // Hover: the first kind that finds something wins.
  hover.kind = MOCKUP_HOVER_NONE;
  hover.index = -1;
  UpdateVertexVisibility();
  const float2 mousePoint{float(mouse.x), float(mouse.y)};
  float3 centre;
  // The centre is only hovered while a transform key is held. Because it is tested first, it wins
  // over any vertex beneath it.
  if (hover.transformKey && SelectionCentroid(*this, centre)) {
    const float3 world = LocalToWorld(centre);
    if (IsNearMouse(camera->Project(camera->WorldToLocal(world)))) {
      hover.kind = MOCKUP_HOVER_CENTRE;
      hover.point = world;
    }
  }
  const int mode = selectionmode_;
  if (hover.kind == MOCKUP_HOVER_NONE && (mode == MOCKUP_SELECT_MULTI || mode == MOCKUP_SELECT_VERTEX)) {
    // Only a distance under kMockupPickRadius + 1 can win, and among those the nearest visible
    // vertex is taken.
    float best = kMockupPickRadius + 1.0f;
    for (int v = 0; v < editMesh_->GetVertexCount(); ++v) {
      // Hidden vertices are skipped, and so are any beyond the visibility list.
      if (v >= int(hover.visible.size()) || !hover.visible[size_t(v)]) continue;
      const float distance = ScreenDistanceToMouse(ToScreen(*camera, *this, editMesh_->GetVertexPoint(v)));
      if (distance < best) {
        best = distance;
        hover.kind = MOCKUP_HOVER_VERTEX;
        hover.index = v;
        hover.point = LocalToWorld(editMesh_->GetVertexPoint(v));
      }
    }
  }
  if (hover.kind == MOCKUP_HOVER_NONE && (mode == MOCKUP_SELECT_MULTI || mode == MOCKUP_SELECT_EDGE)) {
    // An edge is kept only when at least one adjoining triangle's normal has a negative dot with
    // view, the camera's z axis in node space.
    const float3 view = WorldDirToLocal(camera->GetWorldZAxis());
    float best = kMockupPickRadius + 1.0f;
    for (int e = 0; e < edgeList_.GetEdgeCount(); ++e) {
      const MeshEdge& edge = edgeList_.GetEdge(e);
      const int a = int(edge.from), b = int(edge.to);
      if (!MockupHasVertex(*editMesh_, a) || !MockupHasVertex(*editMesh_, b)) continue;
      if (a >= int(hover.visible.size()) || b >= int(hover.visible.size()) || !hover.visible[size_t(a)] ||
          !hover.visible[size_t(b)])
        continue;
      bool facing = editMesh_->GetTriangleNormal(int(edge.triangle0)).Dot(view) < 0.0f;
      if (!facing && edge.HasSecondTriangle())
        facing = editMesh_->GetTriangleNormal(int(edge.triangle1)).Dot(view) < 0.0f;
      if (!facing) continue;
      const float3 pa = editMesh_->GetVertexPoint(a), pb = editMesh_->GetVertexPoint(b);
      float t = 0.0f;
      const float distance =
          SegmentDistance(mousePoint, ToScreen(*camera, *this, pa), ToScreen(*camera, *this, pb), t);
      if (distance < best) {
        best = distance;
        hover.kind = MOCKUP_HOVER_EDGE;
        hover.index = e;
        hover.point = LocalToWorld(pa + (pb - pa) * t);
      }
    }
  }
  if (hover.kind == MOCKUP_HOVER_NONE &&
      (mode == MOCKUP_SELECT_MULTI || mode == MOCKUP_SELECT_TRIANGLE || mode == MOCKUP_SELECT_FACE)) {
    // The ray and the triangles are both in world space, so hit distances are in world units and
    // hover.point lies on the surface.
    float3 direction = camera->LocalDirToWorld(camera->Unproject(mousePoint));
    direction.Normalize();
    const float3 origin = camera->GetWorldPos();
    const Matrix4& world = *GetWorldMatrix();
    // nearest starts above any real distance, so the first hit is always taken.
    float nearest = 3.4028235e38f;
    int hit = -1;
    for (int t = 0; t < editMesh_->GetTriangleCount(); ++t) {
      const int3 tri = editMesh_->GetTriangle(t);
      if (!MockupHasVertex(*editMesh_, tri.x) || !MockupHasVertex(*editMesh_, tri.y) || !MockupHasVertex(*editMesh_, tri.z)) continue;
      const float distance = RayTriangle(origin, direction, world.TransformPoint(editMesh_->GetVertexPoint(tri.x)),
                                         world.TransformPoint(editMesh_->GetVertexPoint(tri.y)),
                                         world.TransformPoint(editMesh_->GetVertexPoint(tri.z)));
      // The nearest non-negative hit wins.
      if (distance >= 0.0f && distance < nearest) {
        nearest = distance;
        hit = t;
      }
    }
    if (hit >= 0) {
      hover.point = origin + direction * nearest;
      // Only TRIANGLE mode hovers triangles. MULTI and FACE map the hit triangle to its face in
      // the node's face list, and a triangle in no face leaves the hover empty.
      if (mode == MOCKUP_SELECT_TRIANGLE) {
        hover.kind = MOCKUP_HOVER_TRIANGLE;
        hover.index = hit;
      } else {
        const int3 tri = editMesh_->GetTriangle(hit);
        const int face = faceList_.FindFaceOfTriangle(uint32_t(tri.x), uint32_t(tri.y), uint32_t(tri.z));
        if (face >= 0) {
          hover.kind = MOCKUP_HOVER_FACE;
          hover.index = face;
        }
      }
    }
  }

  // Click: change the selection by what is under the mouse.
  if (!pressed || hover.kind == MOCKUP_HOVER_CENTRE) return;
  // Without Ctrl a click replaces the selection, and a click on empty space clears it; with Ctrl
  // it adds.
  if (!keyboard || !keyboard->IsCtrlDown()) ClearSelection(*this);
  switch (hover.kind) {
    case MOCKUP_HOVER_VERTEX:
      // A vertex click toggles, so Ctrl+click removes a vertex that is already selected; edges,
      // triangles and faces only add.
      ToggleVertex(*this, hover.index);
      break;
    case MOCKUP_HOVER_EDGE: {
      const MeshEdge& edge = edgeList_.GetEdge(hover.index);
      SelectVertex(*this, int(edge.from));
      SelectVertex(*this, int(edge.to));
      break;
    }
    case MOCKUP_HOVER_TRIANGLE: {
      const int3 tri = editMesh_->GetTriangle(hover.index);
      SelectVertex(*this, tri.x);
      SelectVertex(*this, tri.y);
      SelectVertex(*this, tri.z);
      break;
    }
    case MOCKUP_HOVER_FACE:
      // A face selects every vertex of its outline.
      for (uint32_t v : faceList_.GetFace(hover.index).outline) SelectVertex(*this, int(v));
      break;
    default:
      break;
  }
}

int MockupMesh::Render() {
  Camera* camera = CurrentViewCamera();
  MockupHoverState& hover = GetMockupHoverState();
  // Markers and highlights need a camera, selection, an edit mesh and this node being the one
  // edited.
  const bool editing = camera && HasFlag(NODE_SELECTED) && editMesh_ && IsBeingEdited();
  // Render runs once for the model's own list and again for the overlay list it returns. This
  // branch draws only the 2D markers.
  if (CurrentRenderPass().currentList == kOverlayList) {
    if (!editing) return 0;
    // A list shorter than the mesh is rebuilt first, so the indexing into visible below stays in
    // range.
    if (int(hover.visible.size()) < editMesh_->GetVertexCount()) UpdateVertexVisibility();
    DebugBatch* lines = GetDebugLineBatch2D();
    if (!lines) return 0;
    const float h = kMockupMarkerHalfSize;
    for (int v = 0; v < editMesh_->GetVertexCount(); ++v) {
      if (!hover.visible[size_t(v)]) continue;
      const float2 p = ToScreen(*camera, *this, editMesh_->GetVertexPoint(v));
      const bool selected = IsVertexSelected(*this, v);
      const bool hovered = hover.kind == MOCKUP_HOVER_VERTEX && hover.index == v;
      // Selected-and-hovered has its own colour; otherwise selected outranks hovered.
      const uint32 colour = selected && hovered ? kMockupMarkerSelectedHovered
                            : selected          ? kMockupMarkerSelected
                            : hovered           ? kMockupMarkerHovered
                                                : kMockupMarkerPlain;
      lines->AddRect2D(p.x - h, p.y - h, p.x + h, p.y + h, colour);
    }
    float3 centre;
    // The selection centre is drawn as a square with a cross, and only while a transform key is
    // held.
    if (hover.transformKey && SelectionCentroid(*this, centre)) {
      const float2 p = ToScreen(*camera, *this, centre);
      const uint32 colour = hover.kind == MOCKUP_HOVER_CENTRE ? kMockupMarkerHovered : kMockupMarkerPlain;
      lines->AddRect2D(p.x - h, p.y - h, p.x + h, p.y + h, colour);
      lines->AddCross2D(p, h, colour);
    }
    FlushDebugLines2D();
    return 0;
  }

  // The model is drawn first, so the highlights land over it.
  Model::Render();
  if (!editing) return 0;
  // The highlight points are in node-local space, so the node's world matrix is set for them.
  SetWorldTransform(*GetWorldMatrix());
  // Scaling about the node origin moves each point outward: a point 2 units from the origin moves
  // 0.002 units.
  auto point = [this](int v) { return editMesh_->GetVertexPoint(v) * kHighlightScale; };
  auto triangleColour = [](int flags) { return flags ? kMockupTriangleFlagged : kMockupTrianglePlain; };
  // The index checks keep out hover indices from before an edit shrank the lists.
  if (hover.kind == MOCKUP_HOVER_EDGE && hover.index < edgeList_.GetEdgeCount()) {
    const MeshEdge& edge = edgeList_.GetEdge(hover.index);
    DebugBatch* lines = GetDebugLineBatch();
    if (lines && MockupHasVertex(*editMesh_, int(edge.from)) && MockupHasVertex(*editMesh_, int(edge.to))) {
      lines->AddLine(point(int(edge.from)), point(int(edge.to)),
                     (edge.flags & EDGE_CONVEX) ? kMockupEdgeConvex : kMockupEdgePlain);
      // The line lies on the rim of faces that slope away in depth; the 1.001
      // scale alone leaves a rasteriser's line pixels level with the faces
      // (hidden on the OpenGL backend), so it is drawn depth-biased as well,
      // as a model's wireframe is.
      FlushDebugLinesWith(kDebugFlushFlags | MESH_FLAG_ZBIAS);
    }
  } else if (hover.kind == MOCKUP_HOVER_TRIANGLE && hover.index < editMesh_->GetTriangleCount()) {
    if (DebugBatch* triangles = GetDebugTriangleBatch()) {
      const int3 tri = editMesh_->GetTriangle(hover.index);
      triangles->AddTriangle(point(tri.x), point(tri.y), point(tri.z),
                             triangleColour(editMesh_->GetTriangleFlag(hover.index)));
      FlushDebugTriangles();
    }
  } else if (hover.kind == MOCKUP_HOVER_FACE && hover.index < faceList_.GetFaceCount()) {
    DebugBatch* triangles = GetDebugTriangleBatch();
    const MeshPolygon& face = faceList_.GetFace(hover.index);
    if (triangles && face.outline.size() >= 3) {
      const uint32 colour = triangleColour(int(face.flags));
      // The face is drawn as a fan from its first outline vertex. An outline of n points gives n−2
      // triangles; for 4 points these are (0,1,2) and (0,2,3).
      for (size_t i = 1; i + 1 < face.outline.size(); ++i)
        triangles->AddTriangle(point(int(face.outline[0])), point(int(face.outline[i])),
                               point(int(face.outline[i + 1])), colour);
      FlushDebugTriangles();
    }
  }
  // The markers follow in the overlay list.
  return kOverlayList;
}
