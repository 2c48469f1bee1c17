#include "editor/MockupMesh.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>

#include "core/IdRegistry.h"
#include "core/Log.h"
#include "editor/ConvexCollision.h"
#include "editor/MeshEditing.h"
#include "editor/MockupEditing.h"
#include "editor/MockupUndo.h"
#include "editor/MockupView.h"
#include "editor/ResourceFileChooser.h"
#include "render/Mesh.h"
#include "render/device/DeviceIndexBuffer.h"
#include "render/device/DeviceVertexBuffer.h"
#include "scene/NamedEvents.h"
#include "scene/RayQuery.h"

ClassType* MockupMesh::ClassRecord = nullptr;

namespace {

constexpr float kDegreesToRadians = 3.14159265358979f / 180.0f;
constexpr uint32 kBoxCaches = RENDER_CACHE_OBB | RENDER_CACHE_AABB;
constexpr uint32 kCommitCaches = kBoxCaches | RENDER_CACHE_STATE | RENDER_CACHE_VERTICES;

// A bent face: some triangle turns this far from the first one...
constexpr float kBentCosine = 0.9f;
// ...and every triangle that turns at all turns round one axis, leaning at
// most this much along it.
constexpr float kTurnedCosine = 0.99f;
constexpr float kAxisLean = 0.01f;

float3 NormalisedOrSelf(const float3& v) {
  const float length = v.Length();
  return length > 0.0f ? v / length : v;
}

// An edge is smooth when its faces turn no more than the limit allows
// (cosine at least cosLimit), so coplanar triangles share their corners even
// at a limit of 0 degrees; a fold flat back onto itself never is.
bool IsSmoothEdge(float cosine, float cosLimit) { return cosine >= cosLimit && cosine > -1.0f; }

// The edge cosine above which faces of the display mesh join: exactly the
// smooth edges, whose corners SplitHardEdges shares.
float JoinCosine(float cosLimit) { return std::max(std::nextafter(cosLimit, -2.0f), -1.0f); }

// Union-find over the new vertex numbers of SplitHardEdges.
int Root(std::vector<int>& parent, int v) {
  while (parent[size_t(v)] != v) {
    parent[size_t(v)] = parent[size_t(parent[size_t(v)])];
    v = parent[size_t(v)];
  }
  return v;
}

int CornerOf(const int3& triangle, int corner) {
  return corner == 0 ? triangle.x : corner == 1 ? triangle.y : triangle.z;
}

}  // namespace

// --- free operations -----------------------------------------------------------------

int SplitHardEdges(Mesh& mesh, float cosLimit) {
  if (!mesh.ValidateTriangles()) {
    LogPrintf("SplitHardEdges: a triangle names a vertex outside the mesh; not split");
    return -1;
  }
  const int triangleCount = mesh.GetTriangleCount();
  mesh.UpdateFaceNormals();
  // The index goes stale when points move; the edges pair corners through it.
  mesh.BuildPositionIndex();
  mesh.BuildEdges();
  const MeshEdgeList& edges = mesh.GetEdgeList();

  std::vector<int> slot(size_t(triangleCount) * 3, -1);  // corner -> new vertex number
  std::vector<int> parent;
  auto fresh = [&parent] {
    parent.push_back(int(parent.size()));
    return parent.back();
  };
  auto ensure = [&](int corner) {
    if (slot[size_t(corner)] < 0) slot[size_t(corner)] = fresh();
  };
  auto join = [&](int a, int b) {
    int& sa = slot[size_t(a)];
    int& sb = slot[size_t(b)];
    if (sa < 0 && sb < 0) {
      sa = sb = fresh();
    } else if (sa < 0) {
      sa = Root(parent, sb);
    } else if (sb < 0) {
      sb = Root(parent, sa);
    } else {
      const int ra = Root(parent, sa), rb = Root(parent, sb);
      if (ra != rb) parent[size_t(ra)] = rb;
    }
  };
  for (int i = 0; i < edges.GetEdgeCount(); ++i) {
    const MeshEdge& edge = edges.GetEdge(i);
    const int t0 = int(edge.triangle0) * 3;
    if (!edge.HasSecondTriangle() || !IsSmoothEdge(edge.cosine, cosLimit)) {
      ensure(t0 + edge.corner0From);
      ensure(t0 + edge.corner0To);
      if (edge.HasSecondTriangle()) {
        ensure(int(edge.triangle1) * 3 + edge.corner1From);
        ensure(int(edge.triangle1) * 3 + edge.corner1To);
      }
      continue;
    }
    const int t1 = int(edge.triangle1) * 3;
    join(t0 + edge.corner0From, t1 + edge.corner1From);
    join(t0 + edge.corner0To, t1 + edge.corner1To);
  }

  // A corner no record reached (its triangle lost both its edges there to a
  // third triangle) stands alone.
  for (size_t corner = 0; corner < slot.size(); ++corner) ensure(int(corner));
  // One vertex per root, numbered in corner order, at the corner's old point.
  std::vector<int> number(parent.size(), -1);
  std::vector<float3> points;
  std::vector<int> corners(slot.size());
  std::vector<int> flags(static_cast<size_t>(triangleCount));
  for (int t = 0; t < triangleCount; ++t) {
    const int3 triangle = mesh.GetTriangle(t);
    flags[size_t(t)] = mesh.GetTriangleFlag(t);
    for (int c = 0; c < 3; ++c) {
      const int corner = t * 3 + c;
      const int root = Root(parent, slot[size_t(corner)]);
      if (number[size_t(root)] < 0) {
        number[size_t(root)] = int(points.size());
        points.push_back(mesh.GetVertexPoint(CornerOf(triangle, c)));
      }
      corners[size_t(corner)] = number[size_t(root)];
    }
  }
  const uint32_t format = mesh.GetVertexBuffer() ? mesh.GetVertexBuffer()->GetFormat() : VERTEX_POS | VERTEX_NORMAL;
  if (!mesh.Init(int(points.size()), triangleCount, format | VERTEX_UV1)) return -1;
  for (size_t i = 0; i < points.size(); ++i) mesh.SetVertexPoint(int(i), points[i]);
  for (int t = 0; t < triangleCount; ++t) {
    const size_t k = size_t(t) * 3;
    mesh.SetTriangle(t, corners[k], corners[k + 1], corners[k + 2]);
    // The flags are the sub-mesh numbers: a split keeps them.
    mesh.SetTriangleFlag(t, flags[size_t(t)]);
  }
  mesh.Update();
  return int(points.size());
}

void MapFaceTexture(float tileSize, Mesh& mesh, const MeshFaceList& faces) {
  // A zero (or broken) tile would write infinities and NaN into the mesh.
  const float tile = tileSize >= kMockupMinTileSize ? tileSize : kMockupMinTileSize;
  const int triangleCount = mesh.GetTriangleCount();
  const int vertexCount = mesh.GetVertexCount();
  if (!mesh.ValidateTriangles()) return;
  std::vector<std::vector<int>> trianglesOf(size_t(faces.GetFaceCount()));
  {
    IndexReadLock lock(mesh.GetIndexBuffer());
    for (int t = 0; t < triangleCount; ++t) {
      const int3 c = mesh.GetTriangle(t);
      const int f = faces.FindFaceOfTriangle(uint32_t(c.x), uint32_t(c.y), uint32_t(c.z));
      if (f >= 0) trianglesOf[size_t(f)].push_back(t);
    }
  }
  auto inMesh = [vertexCount](uint32_t v) { return v < uint32_t(vertexCount); };
  for (int f = 0; f < faces.GetFaceCount(); ++f) {
    const std::vector<uint32_t>& outline = faces.GetFace(f).outline;
    const std::vector<int>& triangles = trianglesOf[size_t(f)];
    if (outline.size() < 3 || triangles.empty()) continue;
    bool valid = true;
    for (uint32_t v : outline) valid = valid && inMesh(v);
    if (!valid) continue;

    float3 normal;
    for (int t : triangles) normal = normal + mesh.GetTriangleNormal(t);
    normal = NormalisedOrSelf(normal);
    const float3 origin = mesh.GetVertexPoint(int(outline[0]));
    const float3 u = NormalisedOrSelf(mesh.GetVertexPoint(int(outline[1])) - origin);

    // Bent round one axis?
    const float3 first = mesh.GetTriangleNormal(triangles[0]);
    float3 axis;
    bool haveAxis = false, turns = false, oneAxis = true;
    for (int t : triangles) {
      const float3 n = mesh.GetTriangleNormal(t);
      const float cosine = first.Dot(n);
      if (cosine < kBentCosine) turns = true;
      if (!(cosine < kTurnedCosine)) continue;
      if (!haveAxis) {
        axis = first.Cross(n);
        // Opposite normals name no axis: such a face is not bent round one.
        if (!(axis.Length() > 0.0f)) {
          oneAxis = false;
          break;
        }
        axis = axis / axis.Length();
        haveAxis = true;
      }
      if (std::fabs(n.Dot(axis)) > kAxisLean) oneAxis = false;
    }

    if (turns && oneAxis && haveAxis) {
      // Unrolled: v runs along the axis, u turns with the surface along the
      // outline, so each step keeps its true length.
      const float3 v = axis;
      float2 uv(0.0f, 0.0f);
      mesh.SetVertexUV(int(outline[0]), uv);
      for (size_t i = 1; i < outline.size(); ++i) {
        const float3 previous = mesh.GetVertexPoint(int(outline[i - 1]));
        const float3 step = mesh.GetVertexPoint(int(outline[i])) - previous;
        const float3 mean = NormalisedOrSelf(mesh.GetVertexNormal(int(outline[i - 1])) +
                                             mesh.GetVertexNormal(int(outline[i])));
        const float3 along = NormalisedOrSelf(v.Cross(mean));
        uv = float2(uv.x + step.Dot(along) / tile, uv.y + step.Dot(v) / tile);
        mesh.SetVertexUV(int(outline[i]), uv);
      }
      continue;
    }
    // Flat (or bent every way): one plane frame; every corner of the face's
    // triangles is projected, so vertices inside the outline get theirs too.
    const float3 v = NormalisedOrSelf(normal.Cross(u));
    for (int t : triangles) {
      const int3 c = mesh.GetTriangle(t);
      for (int k = 0; k < 3; ++k) {
        const int vertex = CornerOf(c, k);
        const float3 offset = mesh.GetVertexPoint(vertex) - origin;
        mesh.SetVertexUV(vertex, float2(offset.Dot(u) / tile, offset.Dot(v) / tile));
      }
    }
  }
}

// --- the node --------------------------------------------------------------------

MockupMesh::MockupMesh() { renderflags |= RENDER_WIREFRAME; }

MockupMesh::~MockupMesh() {
  // The node being edited is held weakly: its snapshots go with it.
  if (editingNode == this) {
    // A drag on this node ends with it: its mouse capture must not outlive it.
    if (GetMockupEditState().dragMode != MOCKUP_DRAG_NONE) EndMockupDrag(nullptr);
    editingNode = nullptr;
    GetMockupUndoStack().Clear();
  }
  ReleaseResource(editMesh_);
}

ClassType* MockupMesh::GetClass() const { return ClassRecord; }

bool MockupMesh::IsVisible() {
  if (!GetMesh() || opacity == 0.0f) return false;
  return (renderflags & (RENDER_GEOMETRY | RENDER_WIREFRAME)) != 0;
}

bool MockupMesh::LineIntersect(const float3& start, const float3& direction, RayQuery& query) {
  if (!GetMesh() || !(query.flags & COLINFO_GEOMETRY)) return false;
  float hovered = 0.0f;
  if (MockupHoverDistance(*this, hovered)) {
    query.candidate.distance = hovered;
    return true;
  }
  return Model::LineIntersect(start, direction, query);
}

bool MockupMesh::IsReady() { return GetMesh() != nullptr; }

float MockupMesh::EdgeCosine() const { return std::cos(edgeangle_ * kDegreesToRadians); }

void MockupMesh::PrepareDisplayLists() {
  Mesh* display = GetMesh();
  if (!display) return;
  if (!(display->GetFlags() & MESH_EDGES_BUILT)) {
    display->BuildPositionIndex();
    display->BuildEdges();
  }
  if (!(display->GetFlags() & MESH_FACES_BUILT)) display->BuildFaces(JoinCosine(EdgeCosine()));
}

void MockupMesh::SetMesh(const char* name) {
  const bool named = name && *name;
  ReplaceMesh(named ? GetMeshResource(name, "") : nullptr);
  if (named) {
    if (IsBeingEdited() && GetMesh()) {
      PrepareDisplayLists();
      if (!editMesh_) editMesh_ = new Mesh("", "");
      BuildEditMesh();
      RefreshMesh();
    }
    renderflags &= ~kBoxCaches;
    modified_ = false;
  }
  SendEvent("propertychange", this, true);
}

void MockupMesh::OnMockupResourceChanged(Word* block) {
  // Model's own subscription clears the drawing caches of every model, this
  // one included.
  IdObject* changed = FindObjectById(ObjectId(block[1]));
  if (changed && changed == static_cast<IdObject*>(GetMesh())) PrepareDisplayLists();
}

void MockupMesh::BeginEditing() {
  Mesh* display = GetMesh();
  if (!display) return;
  // A drag still running on the node edited so far ends on it first.
  if (GetMockupEditState().dragMode != MOCKUP_DRAG_NONE) EndMockupDrag(editingNode);
  if (!editMesh_) editMesh_ = new Mesh("", "");
  PrepareDisplayLists();
  BuildEditMesh();
  RefreshMesh();
  GetMockupUndoStack().Clear();
  undocount_ = 0;
  editingNode = this;
  fullStackLogged_ = false;
  selection_.clear();
}

void MockupMesh::BuildEditMesh() {
  Mesh* display = GetMesh();
  if (!display || !editMesh_) return;
  if (!display->ValidateTriangles()) {
    LogPrintf("MockupMesh %s: a triangle of the mesh names a vertex outside it; nothing to edit",
              GetDisplayName().c_str());
    editMesh_->Init(0, 0, VERTEX_POS | VERTEX_NORMAL);
    return;
  }
  display->BuildPositionIndex();
  const std::vector<uint32_t>& shared = display->GetPositionIndex();
  const int vertexCount = display->GetVertexCount();
  const int triangleCount = display->GetTriangleCount();
  std::vector<int> compact(size_t(vertexCount), -1);
  int next = 0;
  for (int i = 0; i < vertexCount; ++i)
    if (shared[size_t(i)] == uint32_t(i)) compact[size_t(i)] = next++;
  editMesh_->Init(next, triangleCount, VERTEX_POS | VERTEX_NORMAL);
  for (int t = 0; t < triangleCount; ++t) {
    const int3 corners = display->GetTriangle(t);
    int mapped[3];
    for (int k = 0; k < 3; ++k) {
      const int original = CornerOf(corners, k);
      mapped[k] = compact[shared[size_t(original)]];
      editMesh_->SetVertexPoint(mapped[k], display->GetVertexPoint(original));
    }
    editMesh_->SetTriangle(t, mapped[0], mapped[1], mapped[2]);
    editMesh_->SetTriangleFlag(t, display->GetTriangleFlag(t));
  }
}

void MockupMesh::RefreshMesh() {
  if (!editMesh_) return;
  editMesh_->BuildPositionIndex();
  editMesh_->UpdateFaceNormals();
  editMesh_->UpdateBoundingSphere();
  {
    IndexReadLock lock(editMesh_->GetIndexBuffer());
    edgeList_.Build(*editMesh_);
    faceList_.Build(*editMesh_, edgeList_, kMockupFaceCosine);
  }
  ComputeVertexNormals(*editMesh_);
}

void MockupMesh::CommitEdit() {
  Mesh* display = GetMesh();
  if (!display || !editMesh_) return;
  const float cosLimit = EdgeCosine();
  CopyMesh(*display, *editMesh_, true);
  WeldVertices(*display, kMockupCommitWeld);
  display->Update();
  SplitHardEdges(*display, cosLimit);
  RemoveUnusedVertices(*display);
  display->Update();
  ComputeVertexNormals(*display);
  // The mapping reads the display mesh's own faces: build them for this content.
  display->BuildPositionIndex();
  display->BuildEdges();
  display->BuildFaces(JoinCosine(cosLimit));
  MapFaceTexture(tilesize_, *display, display->GetFaceList());
  display->UpdateBoundingBox();
  renderflags &= ~kCommitCaches;
  modified_ = true;
}

void MockupMesh::BeginUndoStep(const char* label) {
  (void)label;  // the editor's undo announces the property change, not the operation
  // Another node's edits must not land on the stack of the one being edited.
  if (!editMesh_ || !IsBeingEdited()) return;
  UndoStack& stack = GetMockupUndoStack();
  if (stack.IsFull()) {
    if (!fullStackLogged_)
      LogPrintf("MockupMesh %s: %d undo steps taken; further edits cannot be undone", GetDisplayName().c_str(),
                kUndoSlots);
    fullStackLogged_ = true;
    return;
  }
  stack.PushUndoSnapshot(*editMesh_);
  EventArgs args;
  args.Push(GetId()).Push(PointerToWord("undocount change"));
  SendEvent("addundolabel", &args, true);
  ++undocount_;
}

void MockupMesh::SetUndoCount(int value) {
  if (value == undocount_ || !IsBeingEdited() || !editMesh_) return;
  UndoStack& stack = GetMockupUndoStack();
  if (value < undocount_)
    stack.StepUndoBack(*editMesh_);
  else
    stack.StepUndoForward(*editMesh_);
  RefreshMesh();
  CommitEdit();
  undocount_ = value;
}

void MockupMesh::SetEdgeAngle(float value) {
  if (value == edgeangle_) return;
  edgeangle_ = value;
  if (IsBeingEdited()) CommitEdit();
}

void MockupMesh::SetTileSize(float value) {
  if (value == tilesize_) return;
  tilesize_ = value;
  if (IsBeingEdited()) CommitEdit();
}

void MockupMesh::SetVertexPos(float3 value) { ApplyVertexPos(*this, value); }

void MockupMesh::CreateRect() {
  BeginUndoStep("MockupMesh create rect");
  if (!editMesh_) editMesh_ = new Mesh("", "");
  if (!editMesh_->Init(4, 4, VERTEX_POS | VERTEX_NORMAL)) return;
  const float3 points[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
  for (int i = 0; i < 4; ++i) editMesh_->SetVertexPoint(i, points[i]);
  // The front pair, then the back pair.
  editMesh_->SetTriangle(0, 0, 1, 2);
  editMesh_->SetTriangle(1, 0, 2, 3);
  editMesh_->SetTriangle(2, 1, 0, 3);
  editMesh_->SetTriangle(3, 1, 3, 2);
  selection_.clear();
  GetMockupEditState().selectionState = 0;
  if (!GetMesh()) ReplaceMesh(new Mesh("", ""));
  RefreshMesh();
  CommitEdit();
}

bool MockupMesh::SaveMeshFile(const char* name) {
  Mesh* display = GetMesh();
  if (!display) return false;
  std::string target = name ? name : "";
  if (target.empty()) target = ChooseEditorResourceFile("mesh", false);
  if (target.empty()) return false;

  const float cosLimit = EdgeCosine();
  RemoveUnusedVertices(*display);
  display->Update();
  SplitHardEdges(*display, cosLimit);
  ComputeVertexNormals(*display);
  RemoveUnusedVertices(*display);
  display->BuildPositionIndex();
  display->BuildEdges();
  display->BuildFaces(JoinCosine(cosLimit));
  MapFaceTexture(tilesize_, *display, display->GetFaceList());

  // Written first: a failed write leaves the mesh where it was, still modified.
  if (!display->SaveAs(target.c_str())) {
    LogPrintf("MockupMesh %s: the mesh could not be saved to '%s'", GetDisplayName().c_str(), target.c_str());
    return false;
  }
  renderflags &= ~RENDER_CACHE_STATE;
  modified_ = false;
  if (display->GetRefCount() > 1) {
    // The other holders stay on the old file; this node takes the new one.
    SetMesh(target.c_str());
  } else {
    display->Rename(target.c_str(), "", false);
  }
  return true;
}

int MockupMesh::BuildConvexCollision(bool pieces) {
  if (!GetEditMesh()) BuildEditMesh();
  Mesh* display = GetMesh();
  ConvexCollisionSource source;
  source.node = this;
  source.displayMesh = display;
  source.editMesh = GetEditMesh();
  // The piece files are named after the mesh file, so an unnamed mesh is
  // saved (and named) first, like one with unsaved changes.
  const std::string path = display ? GetMeshName() : "";
  source.modified = IsModified() || path.empty();
  source.save = [this, path]() -> Mesh* { return SaveMeshFile(path.c_str()) ? GetMesh() : nullptr; };
  return ::BuildConvexCollision(source, pieces);
}

void MockupMesh::ScriptSaveMesh(Word*) {
  const std::string path = GetMesh() ? GetMeshName() : "";
  SaveMeshFile(path.c_str());
}

void MockupMesh::ScriptSaveMeshAs(Word*) { SaveMeshFile(""); }

void MockupMesh::ScriptRect(Word*) { CreateRect(); }
