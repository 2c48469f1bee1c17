#include "editor/MockupEditing.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "core/Log.h"
#include "editor/ConvexPieces.h"
#include "editor/MeshEditing.h"
#include "editor/MockupMesh.h"
#include "render/Camera.h"
#include "render/Mesh.h"
#include "render/device/DeviceIndexBuffer.h"
#include "render/device/VertexFormat.h"

namespace {

MockupEditState g_state;
bool (*g_restoringQuery)() = nullptr;

// An inset corner never moves more than this many times its border's speed,
// however sharp the corner.
constexpr float kMaxInsetStretch = 4.0f;

int CornerVertex(const int3& triangle, int corner) {
  return corner == 0 ? triangle.x : corner == 1 ? triangle.y : triangle.z;
}

int3 WithCorner(int3 triangle, int corner, int v) {
  (corner == 0 ? triangle.x : corner == 1 ? triangle.y : triangle.z) = v;
  return triangle;
}

void SetCorner(Mesh& mesh, int t, int corner, int v) {
  const int3 c = WithCorner(mesh.GetTriangle(t), corner, v);
  mesh.SetTriangle(t, c.x, c.y, c.z);
}

void AppendTriangle(Mesh& mesh, int t, const int3& c) {
  mesh.SetTriangle(t, c.x, c.y, c.z);
  mesh.SetTriangleFlag(t, 0);
}

// The corner of triangle c that holds v; -1 when none does.
int CornerIndexOf(const int3& c, int v) { return c.x == v ? 0 : c.y == v ? 1 : c.z == v ? 2 : -1; }

// Resizes the edit mesh by the extra vertices and triangles, keeping what it
// held (new vertices at the origin, new triangles on vertex 0).
bool GrowEditMesh(Mesh& edit, int extraVertices, int extraTriangles) {
  Mesh* aside = new Mesh("", "");
  CopyMesh(*aside, edit, false);
  const bool grown =
      edit.Init(edit.GetVertexCount() + extraVertices, edit.GetTriangleCount() + extraTriangles, VERTEX_POS | VERTEX_NORMAL);
  if (grown) CopyMeshContent(edit, *aside);
  aside->Release();
  return grown;
}

void Finish(MockupMesh& node) {
  node.RefreshMesh();
  node.CommitEdit();
}

// The edge record between the two selected vertices, or -1 (not two selected, no such edge).
int SelectedEdge(MockupMesh& node) {
  const std::vector<int>& selection = node.GetSelection();
  if (!node.GetEditMesh() || selection.size() != 2 || selection[0] < 0 || selection[1] < 0) return -1;
  return node.GetEditEdges().FindEdge(uint32_t(selection[0]), uint32_t(selection[1]), true);
}

void RecordStartPoints(MockupMesh& node) {
  const Mesh& edit = *node.GetEditMesh();
  g_state.startPoints.clear();
  for (int v : node.GetSelection()) g_state.startPoints.push_back(edit.GetVertexPoint(v));
}

// The selected region of Extrude and Inset (empty: nothing to do); the
// metres per pixel of its drag are taken with it.
std::vector<int> RegionForDrag(MockupMesh& node, Camera* camera) {
  if (!node.GetEditMesh()) return {};
  std::vector<int> region = CollectSelectedTriangles(node);
  if (!region.empty()) node.SetMetresPerPixel(MetresPerPixelAt(camera, node));
  return region;
}

// Shared by Extrude and Inset: the border of the region gets a new copy; the
// region and the selection move onto it.
bool DoubleBorder(MockupMesh& node, const char* label, const std::vector<int>& region,
                  const std::vector<MockupBorderEdge>& border) {
  Mesh* edit = node.GetEditMesh();
  node.BeginUndoStep(label);

  const int oldVertices = edit->GetVertexCount();
  const int oldTriangles = edit->GetTriangleCount();
  // One copy per border vertex: a simple closed border has as many as edges.
  std::vector<int>& map = node.GetVertexMap();
  map.resize(size_t(oldVertices));
  for (int v = 0; v < oldVertices; ++v) map[size_t(v)] = v;
  std::vector<std::pair<int, float3>> copies;
  for (const MockupBorderEdge& e : border)
    for (int v : {e.from, e.to})
      if (map[size_t(v)] == v) {
        map[size_t(v)] = oldVertices + int(copies.size());
        copies.emplace_back(v, edit->GetVertexPoint(v));
      }
  if (!GrowEditMesh(*edit, int(copies.size()), 2 * int(border.size()))) return false;
  for (size_t i = 0; i < copies.size(); ++i) edit->SetVertexPoint(oldVertices + int(i), copies[i].second);

  // Side walls: border edge a->b with copies a', b' gives (a, b, b') and
  // (a, b', a'), so each edge is walked once each way.
  int t = oldTriangles;
  for (const MockupBorderEdge& e : border) {
    const int a = e.from, b = e.to, a2 = map[size_t(a)], b2 = map[size_t(b)];
    AppendTriangle(*edit, t++, int3(a, b, b2));
    AppendTriangle(*edit, t++, int3(a, b2, a2));
  }
  for (int r : region) {
    const int3 c = edit->GetTriangle(r);
    edit->SetTriangle(r, map[size_t(c.x)], map[size_t(c.y)], map[size_t(c.z)]);
  }
  for (int& v : node.GetSelection())
    if (v >= 0 && v < oldVertices) v = map[size_t(v)];
  return true;
}

// Scale and move: one undo step, then the drag's start (nothing without a selection).
bool BeginSelectionDrag(MockupMesh& node, const char* label, int mode, int2 mouse) {
  if (!node.GetEditMesh() || node.GetSelection().empty()) return false;
  node.BeginUndoStep(label);
  g_state.dragMode = mode;
  g_state.mouseStart = mouse;
  SelectionCentroid(node, g_state.centre);
  RecordStartPoints(node);
  return true;
}

void BeginRegionDrag(MockupMesh& node, int mode, int2 mouse) {
  g_state.dragMode = mode;
  g_state.selectionState = 0;
  g_state.mouseStart = mouse;
  RecordStartPoints(node);
}

}  // namespace

MockupEditState& GetMockupEditState() { return g_state; }

void ResetMockupEditState() { g_state = MockupEditState(); }

void SetSnapshotRestoringQuery(bool (*query)()) { g_restoringQuery = query; }

bool IsRestoringSceneSnapshot() { return g_restoringQuery && g_restoringQuery(); }

float MetresPerPixelAt(Camera* camera, MockupMesh& node) {
  if (!camera) return 0.0f;
  const float depth = (node.GetWorldPos() - camera->GetWorldPos()).Dot(camera->GetWorldZAxis());
  return camera->GetMetersPerPixel(depth);
}

// --- selection ---------------------------------------------------------------------

void SelectVertex(MockupMesh& node, int v) {
  if (IsVertexSelected(node, v)) return;
  g_state.selectionState = 1;
  std::vector<int>& selection = node.GetSelection();
  selection.push_back(v);
  const Mesh* edit = node.GetEditMesh();
  if (selection.size() == 1 && edit && v >= 0 && v < edit->GetVertexCount())
    MockupMesh::vertexPos = edit->GetVertexPoint(v);
}

void ToggleVertex(MockupMesh& node, int v) {
  if (IsVertexSelected(node, v))
    DeselectVertex(node, v);
  else
    SelectVertex(node, v);
}

void DeselectVertex(MockupMesh& node, int v) {
  std::vector<int>& selection = node.GetSelection();
  auto found = std::find(selection.begin(), selection.end(), v);
  if (found != selection.end()) selection.erase(found);
}

void ClearSelection(MockupMesh& node) { node.GetSelection().clear(); }

bool IsVertexSelected(const MockupMesh& node, int v) {
  const std::vector<int>& selection = const_cast<MockupMesh&>(node).GetSelection();
  return std::find(selection.begin(), selection.end(), v) != selection.end();
}

bool SelectionCentroid(MockupMesh& node, float3& centre) {
  const Mesh* edit = node.GetEditMesh();
  const std::vector<int>& selection = node.GetSelection();
  if (!edit || selection.empty()) return false;
  float3 sum;
  for (int v : selection) sum = sum + edit->GetVertexPoint(v);
  centre = sum / float(selection.size());
  if (centre.x == 0.0f && centre.y == 0.0f && centre.z == 0.0f) centre = float3(0.0f, 0.0f, -0.1f);
  return true;
}

std::vector<int> CollectSelectedTriangles(MockupMesh& node) {
  std::vector<int> triangles;
  const Mesh* edit = node.GetEditMesh();
  if (!edit || node.GetSelection().size() < 3) return triangles;
  float3 first;
  for (int t = 0; t < edit->GetTriangleCount(); ++t) {
    const int3 c = edit->GetTriangle(t);
    if (!IsVertexSelected(node, c.x) || !IsVertexSelected(node, c.y) || !IsVertexSelected(node, c.z)) continue;
    const float3 normal = edit->GetTriangleNormal(t);
    if (triangles.empty())
      first = normal;
    else if (normal.Dot(first) < 0.0f)
      continue;
    triangles.push_back(t);
  }
  return triangles;
}

std::vector<MockupBorderEdge> CollectBoundaryEdges(const Mesh& mesh, const std::vector<int>& triangles) {
  std::map<std::pair<int, int>, int> uses;  // undirected edge -> how many of the triangles hold it
  auto key = [](int a, int b) { return std::make_pair(std::min(a, b), std::max(a, b)); };
  for (int t : triangles) {
    const int3 c = mesh.GetTriangle(t);
    for (int k = 0; k < 3; ++k) ++uses[key(CornerVertex(c, k), CornerVertex(c, (k + 1) % 3))];
  }
  std::vector<MockupBorderEdge> border;
  for (int t : triangles) {
    const int3 c = mesh.GetTriangle(t);
    for (int k = 0; k < 3; ++k) {
      const int a = CornerVertex(c, k), b = CornerVertex(c, (k + 1) % 3);
      if (uses[key(a, b)] == 1) border.push_back({a, b, t});
    }
  }
  return border;
}

void ChainBoundaryEdges(std::vector<MockupBorderEdge>& edges) {
  std::vector<MockupBorderEdge> chained;
  std::vector<bool> used(edges.size(), false);
  chained.reserve(edges.size());
  for (size_t start = 0; start < edges.size(); ++start) {
    if (used[start]) continue;
    used[start] = true;
    chained.push_back(edges[start]);
    // Follow the loop: the next unused edge that starts where this one ends.
    for (;;) {
      size_t next = edges.size();
      for (size_t i = 0; i < edges.size() && next == edges.size(); ++i)
        if (!used[i] && edges[i].from == chained.back().to) next = i;
      if (next == edges.size()) break;
      used[next] = true;
      chained.push_back(edges[next]);
    }
  }
  edges = std::move(chained);
}

// --- operations -------------------------------------------------------------------

bool ScaleVertices(MockupMesh& node, int2 mouse) {
  return BeginSelectionDrag(node, "MockupMesh scale vertices", MOCKUP_DRAG_SCALE, mouse);
}

bool MoveVertices(MockupMesh& node, int2 mouse, Camera* camera) {
  if (!BeginSelectionDrag(node, "MockupMesh move vertices", MOCKUP_DRAG_PLANE, mouse)) return false;
  g_state.planeAxes[0] = camera ? camera->GetWorldAxis(0) : float3();
  g_state.planeAxes[1] = camera ? camera->GetWorldAxis(1) : float3();
  node.SetMetresPerPixel(MetresPerPixelAt(camera, node));
  return true;
}

bool FlipDiagonal(MockupMesh& node) {
  const int e = SelectedEdge(node);
  if (e < 0) return false;
  const MeshEdge edge = node.GetEditEdges().GetEdge(e);
  if (!edge.HasSecondTriangle()) return false;
  Mesh& edit = *node.GetEditMesh();
  const int t0 = int(edge.triangle0), t1 = int(edge.triangle1);
  const int3 c0 = edit.GetTriangle(t0), c1 = edit.GetTriangle(t1);
  const int o0 = CornerVertex(c0, 3 - edge.corner0From - edge.corner0To);
  const int o1 = CornerVertex(c1, 3 - edge.corner1From - edge.corner1To);
  // Opposite corners already joined (or one vertex): turning would double that
  // edge and leave the mesh non-manifold.
  if (o0 == o1 || node.GetEditEdges().FindEdge(uint32_t(o0), uint32_t(o1), true) >= 0) return false;
  node.BeginUndoStep("MockupMesh flip diagonal");
  g_state.selectionState = 0;
  SetCorner(edit, t0, edge.corner0To, o1);
  SetCorner(edit, t1, edge.corner1From, o0);
  node.GetSelection() = {o0, o1};
  Finish(node);
  return true;
}

bool SplitEdge(MockupMesh& node) {
  const int e = SelectedEdge(node);
  if (e < 0) return false;
  const MeshEdge edge = node.GetEditEdges().GetEdge(e);
  Mesh& edit = *node.GetEditMesh();
  node.BeginUndoStep("MockupMesh split edge");
  g_state.selectionState = 0;
  const int oldVertices = edit.GetVertexCount();
  const int oldTriangles = edit.GetTriangleCount();
  const int sides = edge.HasSecondTriangle() ? 2 : 1;
  const int3 c0 = edit.GetTriangle(int(edge.triangle0));
  const float3 a = edit.GetVertexPoint(CornerVertex(c0, edge.corner0From));
  const float3 b = edit.GetVertexPoint(CornerVertex(c0, edge.corner0To));
  if (!GrowEditMesh(edit, 1, sides)) return false;
  const int middle = oldVertices;
  edit.SetVertexPoint(middle, a + (b - a) * 0.5f);
  // Each triangle keeps the half at the edge's start and gives the half at
  // its end to a new triangle; both sides cut the same way, so the halves pair.
  struct Side {
    int triangle, cornerFrom, cornerTo;
  };
  const Side list[2] = {{int(edge.triangle0), edge.corner0From, edge.corner0To},
                        {int(edge.triangle1), edge.corner1From, edge.corner1To}};
  for (int s = 0; s < sides; ++s) {
    const int3 old = edit.GetTriangle(list[s].triangle);
    SetCorner(edit, list[s].triangle, list[s].cornerTo, middle);
    AppendTriangle(edit, oldTriangles + s, WithCorner(old, list[s].cornerFrom, middle));
  }
  node.GetSelection() = {middle};
  Finish(node);
  return true;
}

bool SplitQuad(MockupMesh& node, bool longSides) {
  Mesh* editMesh = node.GetEditMesh();
  if (!editMesh || node.GetSelection().size() != 4) return false;
  const std::vector<int> region = CollectSelectedTriangles(node);
  if (region.size() != 2) return false;
  Mesh& edit = *editMesh;
  const int t0 = region[0], t1 = region[1];
  const int3 c0 = edit.GetTriangle(t0), c1 = edit.GetTriangle(t1);
  // The edge t0 walks s->t that t1 walks back; p0 and p1 the far corners.
  int s = -1, t = -1, p0 = -1, p1 = -1;
  for (int k = 0; k < 3 && s < 0; ++k) {
    const int a = CornerVertex(c0, k), b = CornerVertex(c0, (k + 1) % 3);
    const int ka = CornerIndexOf(c1, a), kb = CornerIndexOf(c1, b);
    if (ka >= 0 && kb >= 0 && (kb + 1) % 3 == ka) {
      s = a;
      t = b;
      p0 = CornerVertex(c0, (k + 2) % 3);
      p1 = CornerVertex(c1, 3 - ka - kb);
    }
  }
  if (s < 0 || p0 == p1) return false;
  // The outline in the triangles' winding, from t0's far corner.
  const int q[4] = {p0, s, p1, t};
  auto side = [&](int i) { return (edit.GetVertexPoint(q[(i + 1) % 4]) - edit.GetVertexPoint(q[i])).Length(); };
  const int longer = side(0) < side(1) ? 1 : 0;
  const int first = longSides ? longer : 1 - longer;
  // The triangle beyond each cut side, found before anything changes.
  const MeshEdgeList& edges = node.GetEditEdges();
  int beyond[2] = {-1, -1};
  for (int h = 0; h < 2; ++h) {
    const int i = first + 2 * h;
    const int e = edges.FindEdge(uint32_t(q[i]), uint32_t(q[(i + 1) % 4]), true);
    if (e < 0) return false;
    const MeshEdge& edge = edges.GetEdge(e);
    for (uint32_t other : {edge.triangle0, edge.triangle1})
      if (other != ~0u && int(other) != t0 && int(other) != t1) beyond[h] = int(other);
  }
  node.BeginUndoStep("MockupMesh split quad");
  g_state.selectionState = 0;
  const int oldVertices = edit.GetVertexCount();
  const int oldTriangles = edit.GetTriangleCount();
  const int extra = 2 + (beyond[0] >= 0) + (beyond[1] >= 0);
  if (!GrowEditMesh(edit, 2, extra)) return false;
  const int m[2] = {oldVertices, oldVertices + 1};
  for (int h = 0; h < 2; ++h) {
    const int i = first + 2 * h;
    edit.SetVertexPoint(m[h], (edit.GetVertexPoint(q[i]) + edit.GetVertexPoint(q[(i + 1) % 4])) * 0.5f);
  }
  const int a = q[first], b = q[(first + 1) % 4], c = q[(first + 2) % 4], d = q[(first + 3) % 4];
  // The halves m0 b c m1 and m1 d a m0, each as two triangles.
  const int3 halves[4] = {{m[0], b, c}, {m[0], c, m[1]}, {m[1], d, a}, {m[1], a, m[0]}};
  const int flag0 = edit.GetTriangleFlag(t0), flag1 = edit.GetTriangleFlag(t1);
  edit.SetTriangle(t0, halves[0].x, halves[0].y, halves[0].z);
  edit.SetTriangle(t1, halves[2].x, halves[2].y, halves[2].z);
  int next = oldTriangles;
  AppendTriangle(edit, next, halves[1]);
  edit.SetTriangleFlag(next++, flag0);
  AppendTriangle(edit, next, halves[3]);
  edit.SetTriangleFlag(next++, flag1);
  // Each cut side's far triangle walks it back: it is split at the middle.
  const int ends[2][2] = {{a, b}, {c, d}};
  for (int h = 0; h < 2; ++h) {
    if (beyond[h] < 0) continue;
    const int3 old = edit.GetTriangle(beyond[h]);
    const int kFrom = CornerIndexOf(old, ends[h][0]), kTo = CornerIndexOf(old, ends[h][1]);
    SetCorner(edit, beyond[h], kFrom, m[h]);
    AppendTriangle(edit, next++, WithCorner(old, kTo, m[h]));
  }
  Finish(node);
  return true;
}

bool CutAlongEdgeLoop(MockupMesh& node) {
  const int e = SelectedEdge(node);
  if (e < 0) return false;
  Mesh& edit = *node.GetEditMesh();
  MeshEdgeList& edges = node.GetEditEdges();
  int loop[kConvexPieceCapacity];
  const int length = FindCutLoop(edit, edges, e, loop, kConvexPieceCapacity);
  if (length == 0) {
    LogPrintf("Failed to find edge cut loop");
    return false;
  }
  Mesh* first = new Mesh("", "");
  Mesh* second = new Mesh("", "");
  CutMeshAlongLoop(edit, edges, loop, length, 0, *first, *second);
  // A loop that leaves the kept side without a triangle would wipe the mesh.
  const bool kept = second->GetTriangleCount() > 0;
  if (kept) {
    node.BeginUndoStep("MockupMesh cut along edgeloop");
    g_state.selectionState = 0;
    // The edit mesh keeps the side of its first triangle; the other goes. The
    // kept side is renumbered, so the old selection names nothing there.
    CopyMesh(edit, *second, false);
    ClearSelection(node);
  } else {
    LogPrintf("Cut along edge loop: nothing would be left on the kept side; mesh unchanged");
  }
  first->Release();
  second->Release();
  if (kept) Finish(node);
  return kept;
}

bool Extrude(MockupMesh& node, int2 mouse, Camera* camera) {
  const std::vector<int> region = RegionForDrag(node, camera);
  if (region.empty()) return false;
  Mesh& edit = *node.GetEditMesh();
  g_state.dragAxis = edit.GetTriangleNormal(region[0]);
  if (!DoubleBorder(node, "MockupMesh extrusion", region, CollectBoundaryEdges(edit, region))) return false;
  BeginRegionDrag(node, MOCKUP_DRAG_AXIS, mouse);
  Finish(node);
  return true;
}

bool Inset(MockupMesh& node, int2 mouse, Camera* camera) {
  const std::vector<int> region = RegionForDrag(node, camera);
  if (region.empty()) return false;
  Mesh* edit = node.GetEditMesh();
  const float3 normal = edit->GetTriangleNormal(region[0]);
  std::vector<MockupBorderEdge> border = CollectBoundaryEdges(*edit, region);
  ChainBoundaryEdges(border);
  // Inward normals of the border edges, read before the border is doubled.
  std::map<int, std::vector<float3>> inwardOf;  // border vertex -> its edges' inward normals
  for (const MockupBorderEdge& e : border) {
    const float3 a = edit->GetVertexPoint(e.from), b = edit->GetVertexPoint(e.to);
    float3 inward = normal.Cross(b - a).GetNormalized();
    // Whatever the winding convention, inward is the side of the edge's own triangle.
    const int3 c = edit->GetTriangle(e.triangle);
    const int opposite = c.x + c.y + c.z - e.from - e.to;
    if (inward.Dot(edit->GetVertexPoint(opposite) - a) < 0.0f) inward = inward * -1.0f;
    inwardOf[e.from].push_back(inward);
    inwardOf[e.to].push_back(inward);
  }
  if (!DoubleBorder(node, "MockupMesh inset", region, border)) return false;
  // Each border vertex moves along the bisector of its two edges' inward
  // normals, stretched so that straight borders move in parallel.
  const std::vector<int>& map = node.GetVertexMap();
  std::map<int, float3> directionOf;  // new border vertex -> its direction
  for (const auto& [old, normals] : inwardOf) {
    float3 sum;
    for (const float3& n : normals) sum = sum + n;
    const float length = sum.Length();
    if (!(length > 1e-6f)) continue;  // a border folded back on itself: no inward side
    const float3 bisector = sum / length;
    const float cosine = bisector.Dot(normals[0]);
    const float stretch = cosine > 1.0f / kMaxInsetStretch ? 1.0f / cosine : kMaxInsetStretch;
    directionOf[map[size_t(old)]] = bisector * stretch;
  }
  g_state.directions.clear();
  for (int v : node.GetSelection()) {
    auto found = directionOf.find(v);
    g_state.directions.push_back(found != directionOf.end() ? found->second : float3());
  }
  BeginRegionDrag(node, MOCKUP_DRAG_DIRECTIONS, mouse);
  Finish(node);
  return true;
}

bool ToggleTriangleFlags(MockupMesh& node) {
  const std::vector<int> triangles = CollectSelectedTriangles(node);
  if (triangles.empty()) return false;
  Mesh& edit = *node.GetEditMesh();
  for (int t : triangles) edit.SetTriangleFlag(t, edit.GetTriangleFlag(t) == 0 ? 1 : 0);
  {
    IndexReadLock lock(edit.GetIndexBuffer());
    node.GetEditFaces().Build(edit, node.GetEditEdges(), kMockupFaceCosine);
  }
  node.CommitEdit();
  return true;
}

bool DeleteSelection(MockupMesh& node) {
  Mesh* edit = node.GetEditMesh();
  std::vector<int>& selection = node.GetSelection();
  if (!edit) return false;
  if (selection.size() == 1) {
    const int v = selection[0];
    if (v < 0 || v >= edit->GetVertexCount()) return false;
    const int before = edit->GetVertexCount();
    CollapseVertexToNearest(*edit, v);
    if (edit->GetVertexCount() == before) return false;  // refused (logged there)
    // The collapse moves every later vertex down one place: the selection follows.
    std::vector<int> renumbered;
    for (int s : selection)
      if (s != v) renumbered.push_back(s > v ? s - 1 : s);
    selection = std::move(renumbered);
  } else if (selection.size() >= 3) {
    const std::vector<int> triangles = CollectSelectedTriangles(node);
    for (auto t = triangles.rbegin(); t != triangles.rend(); ++t) DeleteMeshTriangle(*edit, *t);
  } else {
    return false;
  }
  const int count = edit->GetVertexCount();
  std::erase_if(selection, [count](int v) { return v < 0 || v >= count; });
  Finish(node);
  return true;
}

void ApplyVertexPos(MockupMesh& node, float3 value) {
  const float3 current = MockupMesh::vertexPos;
  if (value.x == current.x && value.y == current.y && value.z == current.z) return;
  if (IsRestoringSceneSnapshot()) return;
  Mesh* edit = node.GetEditMesh();
  const std::vector<int>& selection = node.GetSelection();
  if (node.IsBeingEdited() && edit) {
    auto inMesh = [edit](int v) { return v >= 0 && v < edit->GetVertexCount(); };
    if (g_state.selectionState == 1 && selection.size() == 1 && inMesh(selection[0])) {
      node.BeginUndoStep("move vertex");
      edit->SetVertexPoint(selection[0], value);
      Finish(node);
    } else if (g_state.selectionState == MOCKUP_DRAG_PLANE &&
               g_state.startPoints.size() == selection.size()) {
      node.BeginUndoStep("move vertices");
      for (size_t i = 0; i < selection.size(); ++i)
        if (inMesh(selection[i])) edit->SetVertexPoint(selection[i], g_state.startPoints[i] + value);
      Finish(node);
    }
  }
  MockupMesh::vertexPos = value;
}
