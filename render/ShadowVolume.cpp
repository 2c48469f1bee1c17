/*
 * Builds and draws stencil shadow volumes for a mesh lit by one directional light. When a mesh is
 * set, BuildShadowBuffers doubles its vertices into a vertex buffer and copies the triangle
 * normals, corners and edges. Each Render then calls BuildVolume, which writes into a dynamic
 * index buffer: side quads along silhouette and open edges, and near and far caps when caps are
 * on. The last result is reused while the light direction in the node's frame is unchanged.
 * UpdateRenderState wires the buffers, the world matrix and the shared shadow program into a
 * device mesh. The shared program and its usability flag are file-wide and are rechecked by
 * BeginShadowList whenever the render device changes.
 */
#include "render/ShadowVolume.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/ClassType.h"
#include "core/IdRegistry.h"
#include "core/FloatProperty.h"
#include "core/Log.h"
#include "core/ResourceProperty.h"
#include "core/ScriptFunction.h"
#include "core/VectorProperty.h"
#include "render/EffectShader.h"
#include "render/Mesh.h"
#include "render/Sprite.h"
#include "render/device/DeviceIndexBuffer.h"
#include "render/device/DeviceMesh.h"
#include "render/device/DeviceShader.h"
#include "render/device/DeviceVertexBuffer.h"
#include "render/device/RenderDevice.h"
#include "scene/NamedEvents.h"

ClassType* ShadowVolume::ClassRecord = nullptr;

namespace {

constexpr const char* kShadowShaderName = "res://ShadowVolumeDirectional.vsh";
constexpr uint32 kShadowVertexFormat = uint32(VERTEX_POS) | uint32(VERTEX_FLOAT1);
constexpr uint32 kShadowIndexFlags = uint32(INDEX_FLAG_DYNAMIC) | uint32(INDEX_TRIANGLE_LIST);
// Registers of the shared program: (1, extrusion, 0, 0) and the light direction.
constexpr int kExtrusionRegister = 8;
constexpr int kLightRegister = 9;

EffectShader* g_shader = nullptr;
bool g_usable = false;
RenderDevice* g_checkedDevice = nullptr;

// Begin hook of the shadow-volume render list. It rechecks support when the device differs from
// the one last checked, and skips the list when volumes are unusable. Otherwise it applies depth
// bias -1 for the list, which EndShadowList sets back to 0.
bool BeginShadowList() {
  RenderDevice* device = GetRenderDevice();
  if (device != g_checkedDevice) LoadShadowShader();
  if (!g_usable || !device) return false;
  device->SetDepthBias(-1);
  return true;
}

void EndShadowList() {
  if (RenderDevice* device = GetRenderDevice()) device->SetDepthBias(0);
}

// The index buffer came back empty after a device reset: the next Render
// writes the volume again.
bool RestoreShadowIndices(DeviceIndexBuffer* buffer, void* user) {
  // Forgetting the light key makes the next BuildVolume rewrite the indices even when the light is
  // unchanged. A buffer that is no longer this node's is ignored.
  auto* node = static_cast<ShadowVolume*>(user);
  if (node && node->GetIndexBuffer() == buffer) node->ForgetLightKey();
  return true;
}

}  // namespace

bool ShadowVolumesUsable() { return g_usable; }

EffectShader* GetShadowVolumeShader() { return g_shader; }

void LoadShadowShader() {
  RenderDevice* device = GetRenderDevice();
  g_checkedDevice = device;
  // Volumes need vertex shader 1.0 support and at least 4 stencil bits. Without them, the shared
  // program is released.
  g_usable = device && device->SupportsVertexShader(1, 0) && device->GetStencilBits() >= 4;
  if (!g_usable) {
    ReleaseShadowShader();
    return;
  }
  // The program is loaded once and kept across later checks.
  if (!g_shader) g_shader = GetEffectShaderResource(kShadowShaderName, "");
}

void ReleaseShadowShader() {
  ReleaseResource(g_shader);
  g_shader = nullptr;
}

// --- the node ----------------------------------------------------------------------

ShadowVolume::ShadowVolume() {
  rendertype = RT_SHADOWVOLUME;
  renderflags = RENDER_GEOMETRY;
}

ShadowVolume::~ShadowVolume() {
  delete deviceMesh_;
  delete vertexBuffer_;
  delete indexBuffer_;
  ReleaseResource(mesh_);
}

ClassType* ShadowVolume::GetClass() const { return ClassRecord; }

const char* ShadowVolume::FillImplicitName(FixedString& buffer) {
  buffer.Assign(mesh_ ? mesh_->GetShortName() : "");
  return buffer.text;
}

ResourceRef* ShadowVolume::GetMainResource() { return mesh_; }

const char* ShadowVolume::GetMeshName() const { return SpriteResourceName(mesh_); }

void ShadowVolume::SetMesh(const char* name) {
  // The device mesh must not draw buffers sized for the mesh that goes.
  if (deviceMesh_) deviceMesh_->SetStateBits(1, 0);
  ReleaseResource(mesh_);
  mesh_ = nullptr;
  // Zero counts make BuildVolume and Render draw nothing until the buffers are rebuilt. When
  // g_usable is false, UpdateRenderState builds them later.
  vertexCount_ = triangleCount_ = 0;
  keyValid_ = false;
  if (name && *name) {
    mesh_ = GetMeshResource(name, "_shadow");
    if (mesh_ && g_usable) BuildShadowBuffers();
  }
  // The cached state, vertices and boxes all depend on the mesh, so each one is recomputed.
  renderflags &= ~(RENDER_CACHE_STATE | RENDER_CACHE_VERTICES | RENDER_CACHE_OBB | RENDER_CACHE_AABB);
  SendEvent("propertychange", this, true);
}

void ShadowVolume::SetExtrusion(float value) {
  extrusion_ = value;
  renderflags &= ~RENDER_CACHE_AABB;
}

// No key reset is needed here, since BuildVolume compares the light it derives against lightKey_
// itself. The AABB grows along the light, so its cache is dropped.
void ShadowVolume::SetLightDir(float3 value) {
  lightdir_ = value;
  renderflags &= ~RENDER_CACHE_AABB;
}

void ShadowVolume::SetCaps(bool on) {
  caps_ = on;
  // Caps change the index list without changing the light, so the key is invalidated to force a
  // rebuild.
  keyValid_ = false;
}

void ShadowVolume::OnResourceChanged(Word* block) {
  // block[1] carries the id of the changed resource; an id with no registered object is ignored.
  IdObject* changed = FindObjectById(ObjectId(block[1]));
  if (!changed) return;
  if (mesh_ && changed == static_cast<IdObject*>(mesh_)) {
    BuildShadowBuffers();
    renderflags &= ~(RENDER_CACHE_STATE | RENDER_CACHE_OBB | RENDER_CACHE_AABB);
  } else if (g_shader && changed == static_cast<IdObject*>(g_shader)) {
    renderflags &= ~(RENDER_CACHE_STATE | RENDER_CACHE_VERTICES);
  }
}

void ShadowVolume::BuildShadowBuffers() {
  // Counts are cleared first, so every early return below leaves a node that draws nothing.
  vertexCount_ = triangleCount_ = 0;
  keyValid_ = false;
  if (!mesh_) return;
  const int vertices = mesh_->GetVertexCount();
  const int triangles = mesh_->GetTriangleCount();
  if (vertices <= 0) return;
  // Edges are built on the mesh on demand, once.
  if (!(mesh_->GetFlags() & MESH_EDGES_BUILT)) mesh_->BuildEdges();
  if (!EnsureDeviceBuffers(vertexBuffer_, indexBuffer_)) return;
  const int edges = mesh_->GetEdgeList().GetEdgeCount();
  // Every edge may give a side quad (an open one always does) and every
  // triangle may give a cap at both ends.
  const long capacity = 6L * edges + 6L * triangles;
  // Example: 12 triangles with 18 edges give 6 * 18 + 6 * 12 = 180 indices, and at least 3 are
  // requested. A capacity above half the int range, or any failed Create, leaves the node without
  // a volume.
  if (capacity > 0x7FFFFFFFL / 2 || !vertexBuffer_->Create(2 * vertices, kShadowVertexFormat, 0) ||
      !indexBuffer_->Create(int(std::max(capacity, 3L)), kShadowIndexFlags)) {
    LogPrintf("ShadowVolume %s: no buffers for %d vertices and %d triangles", GetDisplayName().c_str(), vertices,
              triangles);
    return;
  }
  // Ties the index buffer's restore to this node so that the indices are written again after a
  // device reset.
  indexBuffer_->SetRestoreCallback(&RestoreShadowIndices, this);
  const int w = vertexBuffer_->GetLayout().float1;
  // Mesh vertex i becomes vertices 2i and 2i + 1 at the same position. When the layout has a
  // float1 element, it is 0 on the even copy and 1 on the odd copy.
  for (int i = 0; i < vertices; ++i) {
    const float3 p = mesh_->GetVertexPoint(i);
    vertexBuffer_->SetPosition(2 * i, p.x, p.y, p.z);
    vertexBuffer_->SetPosition(2 * i + 1, p.x, p.y, p.z);
    if (w == kNoVertexElement) continue;
    vertexBuffer_->GetVertexPointer(2 * i)[w] = 0.0f;
    vertexBuffer_->GetVertexPointer(2 * i + 1)[w] = 1.0f;
  }
  indexBuffer_->SetCount(0);

  normals_.resize(size_t(triangles));
  corners_.resize(3 * size_t(triangles));
  facing_.resize(size_t(triangles));
  {
    // The mesh's index buffer is held for reading while the triangles are copied; the lock ends at
    // the closing brace.
    IndexReadLock meshIndices(mesh_->GetIndexBuffer());
    for (int k = 0; k < triangles; ++k) {
      normals_[size_t(k)] = mesh_->GetTriangleNormal(k);
      const int3 v = mesh_->GetTriangle(k);
      corners_[3 * size_t(k)] = uint32(v.x);
      corners_[3 * size_t(k) + 1] = uint32(v.y);
      corners_[3 * size_t(k) + 2] = uint32(v.z);
    }
  }
  const MeshEdgeList& list = mesh_->GetEdgeList();
  edges_.resize(size_t(edges));
  for (int e = 0; e < edges; ++e) {
    const MeshEdge& edge = list.GetEdge(e);
    // triangleB is -1 for an edge with only one triangle, which marks the edge as open.
    edges_[size_t(e)] = Edge{edge.from, edge.to, int32_t(edge.triangle0),
                             edge.HasSecondTriangle() ? int32_t(edge.triangle1) : -1};
  }
  // vertexCount_ is set only after every step succeeded, and it is the value BuildVolume and
  // UpdateRenderState test.
  vertexCount_ = vertices;
}

int ShadowVolume::BuildVolume() {
  if (vertexCount_ == 0 || !mesh_ || !indexBuffer_) return 0;
  // The light in the node's frame: the world orientation turned back.
  quaternion orient = GetWorldOrient();
  // For a unit quaternion, the conjugate undoes the node's rotation. Negating lightdir makes L
  // point towards the light, so a triangle whose normal has a non-negative dot product with L
  // counts as lit.
  const quaternion back(-orient.x, -orient.y, -orient.z, orient.w);
  const float3 L = back.Rotate(-lightdir_);
  // The comparison is exact: any change of light or orientation triggers a rebuild, while an
  // unchanged one returns the last triangle count.
  if (keyValid_ && L.x == lightKey_.x && L.y == lightKey_.y && L.z == lightKey_.z) return triangleCount_;
  lightKey_ = L;
  keyValid_ = true;
  ++buildCount_;

  // On a failed lock, the key is cleared so the next call tries again, and nothing is drawn.
  if (!indexBuffer_->SetLockMode(INDEX_LOCK_WRITE)) {
    triangleCount_ = 0;
    keyValid_ = false;
    return 0;
  }
  IndexRange out = indexBuffer_->GetIndexRange(0);
  int t = 0;
  const size_t triangles = normals_.size();
  for (size_t k = 0; k < triangles; ++k) facing_[k] = normals_[k].Dot(L) >= 0.0f;
  for (const Edge& edge : edges_) {
    uint32 a = edge.a, b = edge.b;
    // An open edge always makes a side; a closed one where a lit face meets an
    // unlit one, turned so that the side faces out of the volume.
    bool swap = true;
    if (edge.triangleB >= 0) {
      const bool litA = facing_[size_t(edge.triangleA)], litB = facing_[size_t(edge.triangleB)];
      if (litA == litB) continue;
      swap = litA;
    }
    // Example: an open edge with a = 3, b = 5 is swapped to a = 5, b = 3. It gives triangles (10,
    // 7, 6) and (10, 11, 7), which join the even and odd copies of both ends.
    if (swap) std::swap(a, b);
    out.WriteTriangle(2 * a, 2 * b + 1, 2 * b);
    out.WriteTriangle(2 * a, 2 * a + 1, 2 * b + 1);
    t += 2;
  }
  if (caps_) {
    for (size_t k = 0; k < triangles; ++k) {
      // Caps come from unlit triangles. The near cap uses the even copies in mesh winding, and the
      // far cap uses the odd copies with the winding reversed.
      if (facing_[k]) continue;
      const uint32 i0 = corners_[3 * k], i1 = corners_[3 * k + 1], i2 = corners_[3 * k + 2];
      out.WriteTriangle(2 * i0, 2 * i1, 2 * i2);
      out.WriteTriangle(2 * i0 + 1, 2 * i2 + 1, 2 * i1 + 1);
      t += 2;
    }
  }
  indexBuffer_->SetLockMode(INDEX_UNLOCKED);
  // Three indices are counted for each triangle written.
  indexBuffer_->SetCount(3 * t);
  triangleCount_ = t;
  return t;
}

int ShadowVolume::Render() {
  if (!g_shader || !mesh_ || !deviceMesh_) return 0;
  const int t = BuildVolume();
  DeviceShader* program = g_shader->GetDeviceShader();
  // Nothing is submitted without triangles or a device program.
  if (t <= 0 || !program) return 0;
  // Register 8 gets (1, extrusion, 0, 0) and register 9 gets lightdir as set. This differs from
  // the node-frame L used to choose the edges.
  program->SetRegisterVector(kExtrusionRegister, float4(1.0f, extrusion_, 0.0f, 0.0f));
  program->SetRegisterVector(kLightRegister, float4(lightdir_.x, lightdir_.y, lightdir_.z, 0.0f));
  SubmitMesh(deviceMesh_);
  return 0;
}

void ShadowVolume::UpdateRenderState() {
  // Registered before the device existed, or the mesh set then: the buffers
  // come with the first draw.
  if (mesh_ && vertexCount_ == 0 && g_usable) BuildShadowBuffers();
  if (!deviceMesh_) {
    RenderDevice* device = GetRenderDevice();
    // The device mesh is created once and tagged with the node id, then reconfigured on every
    // state update.
    deviceMesh_ = device ? device->CreateMesh() : nullptr;
    if (!deviceMesh_) return;
    deviceMesh_->SetUserWord2(GetId());
  }
  deviceMesh_->SetRenderFlags(GetDeviceRenderFlags());
  deviceMesh_->SetStencilMode(uint32(GetStencilMode()));
  deviceMesh_->SetVertexBuffer(vertexBuffer_, 0);
  deviceMesh_->SetIndexBuffer(indexBuffer_);
  deviceMesh_->SetWorldMatrix(*GetWorldMatrix());
  deviceMesh_->SetLayerCount(1);
  deviceMesh_->SetLayer(0, nullptr, 0);
  // State bit 1 is set here; SetMesh clears it before the buffers it points at change.
  deviceMesh_->SetStateBits(1, 1);
  deviceMesh_->SetShader(g_shader ? g_shader->GetDeviceShader() : nullptr);
}

void ShadowVolume::ComputeOBB() { obb = mesh_ ? mesh_->GetBox() : AABB{}; }

void ShadowVolume::ComputeAABB() {
  if (!mesh_) {
    RenderObject::ComputeAABB();
    return;
  }
  const AABB& box = mesh_->GetBox();
  const Matrix4& world = *GetWorldMatrix();
  // Each bit of corner picks min or max on one axis: corner 5 (bits 1 and 4) is (max.x, min.y,
  // max.z).
  for (int corner = 0; corner < 8; ++corner) {
    const float3 local((corner & 1) ? box.max.x : box.min.x, (corner & 2) ? box.max.y : box.min.y,
                       (corner & 4) ? box.max.z : box.min.z);
    const float3 p = world.TransformPoint(local);
    if (corner == 0)
      aabb = AABB{p, p};
    else
      aabb.AddPoint(p);
  }
  // The volume reaches along the light as far as the extrusion.
  const float3 d = lightdir_ * extrusion_;
  const float reach[3] = {d.x, d.y, d.z};
  float* low[3] = {&aabb.min.x, &aabb.min.y, &aabb.min.z};
  float* high[3] = {&aabb.max.x, &aabb.max.y, &aabb.max.z};
  // Example: lightdir (0, -1, 0) with extrusion 1 lowers min.y by 1 and leaves the other sides
  // unchanged.
  for (int axis = 0; axis < 3; ++axis) {
    if (reach[axis] <= 0.0f)
      *low[axis] += reach[axis];
    else
      *high[axis] += reach[axis];
  }
}

// --- registration ------------------------------------------------------------------

void RegisterShadowVolumeClass() {
  if (ShadowVolume::ClassRecord) return;
  RegisterRenderObjectClass();
  auto* type = new ClassType("ShadowVolume", [] { return static_cast<Entity*>(new ShadowVolume); },
                             &ShadowVolume::ClassRecord);
  ShadowVolume::ClassRecord = type;
  type->SetParent(RenderObject::ClassRecord);
  type->SetCategory("Gfx");
  // The cleanup hook undoes what registration installed: the shared program, the usability state
  // and the render-list hooks.
  type->SetCleanupHook([] {
    ReleaseShadowShader();
    g_usable = false;
    g_checkedDevice = nullptr;
    SetRenderListHooks(RT_SHADOWVOLUME, nullptr, nullptr);
  });

  using S = ShadowVolume;
  type->AddProperty("mesh:mesh", new ResourceProperty, Getter<&S::GetMeshName>, Setter<&S::SetMesh>);
  type->AddProperty("extrusion:0.0,10.0", new FloatProperty, Getter<&S::GetExtrusion>, Setter<&S::SetExtrusion>)
      ->SetDefault(1.0f);
  type->AddProperty("lightdir", new Vector3fProperty, Getter<&S::GetLightDir>, Setter<&S::SetLightDir>)
      ->SetDefault(float3(0.0f, -1.0f, 0.0f));
  type->AddMethod("releasevideomemory(entity)", Native<&RenderObject::OnVideoMemoryEvent>, FUNCTION_HANDLER);
  type->AddMethod("restorevideomemory(entity)", Native<&RenderObject::OnVideoMemoryEvent>, FUNCTION_HANDLER);
  type->AddMethod("resourcechanged(entity)", Native<&S::OnResourceChanged>, FUNCTION_HANDLER);
  SubscribeClassToEvent("releasevideomemory", type);
  SubscribeClassToEvent("restorevideomemory", type);
  SubscribeClassToEvent("resourcechanged", type);

  // Shadow-volume lists are wrapped in BeginShadowList and EndShadowList. LoadShadowShader runs
  // now, and again from BeginShadowList whenever the device differs.
  SetRenderListHooks(RT_SHADOWVOLUME, &BeginShadowList, &EndShadowList);
  LoadShadowShader();
}
