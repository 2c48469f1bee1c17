/*
 * Builds and draws a stencil shadow volume for a parent MockupBox, extruded along the negative of
 * the node's world Y axis. Each box corner is stored twice, with a near and a far weight, and
 * BuildIndices joins the copies into side quads, plus optional caps, for up to three box faces
 * picked from that axis; the list is cached by world orientation, and SetNumFaces and
 * BuildVertices reset that cache. UpdateRenderState creates the device mesh and binds buffers and
 * shader. Render then needs a parent box and a usable shader, rebuilds the vertices when the box
 * size changes, and sets the extrusion and light registers. ComputeAABB stretches the box's bounds
 * along the same direction.
 */
#include "editor/MockupShadow.h"

#include <cmath>

#include "core/ClassType.h"
#include "core/FloatProperty.h"
#include "core/ScalarProperty.h"
#include "core/ScriptFunction.h"
#include "editor/MockupPrimitives.h"
#include "render/EffectShader.h"
#include "render/device/DeviceIndexBuffer.h"
#include "render/device/DeviceMesh.h"
#include "render/device/DeviceShader.h"
#include "render/device/DeviceVertexBuffer.h"
#include "render/device/RenderDevice.h"
#include "scene/NamedEvents.h"

ClassType* MockupShadow::ClassRecord = nullptr;

namespace {

constexpr uint32 kShadowIndexFlags = uint32(INDEX_TRIANGLE_LIST);
// Registers of the shared program: (1, extrusion, 0, 0) and the light direction.
constexpr int kExtrusionRegister = 8;
constexpr int kLightRegister = 9;
// With fewer stencil bits than this, or no 1.0 vertex shaders, PrepareShader reports the shader
// unusable.
constexpr int kMinStencilBits = 4;
// Box face corners, +X, +Y, +Z, then -X, -Y, -Z (corner bit 0 = +x, 1 = +y, 2 = +z).
constexpr uint32 kShadowFaceCorners[6][4] = {{5, 1, 3, 7}, {6, 7, 3, 2}, {4, 5, 7, 6},
                                             {4, 6, 2, 0}, {4, 0, 1, 5}, {0, 2, 3, 1}};
// Assigned to cachedOrient_ so the next BuildIndices compares unequal and rebuilds the index list.
const quaternion kNoOrientation(0.0f, 0.0f, 0.0f, 0.0f);

// Any axis other than 0 or 1 reads z.
float AxisComponent(const float3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

}  // namespace

MockupShadow::MockupShadow() {
  rendertype = RT_SHADOWVOLUME;
  // The buffers are requested at once; BuildVertices asks again in case this failed.
  EnsureDeviceBuffers(vertexBuffer_, indexBuffer_);
}

MockupShadow::~MockupShadow() {
  // The mesh, which was given both buffers, is deleted before them.
  delete deviceMesh_;
  delete indexBuffer_;
  delete vertexBuffer_;
}

ClassType* MockupShadow::GetClass() const { return ClassRecord; }

MockupBox* MockupShadow::GetParentBox() const {
  Node* parent = GetParent();
  // Null without a parent, before MockupBox is registered, or when the parent is another class.
  return parent && MockupBox::ClassRecord && parent->GetClass()->IsA(MockupBox::ClassRecord)
             ? static_cast<MockupBox*>(parent)
             : nullptr;
}

void MockupShadow::SetNumFaces(int value) {
  numfaces_ = value;
  // The cached list was built for the old count.
  cachedOrient_ = kNoOrientation;
}

void MockupShadow::SetExtrusion(float value) {
  // ComputeAABB stretches the bounds by the extrusion, so the cached box is dropped.
  renderflags &= ~RENDER_CACHE_AABB;
  extrusion_ = value;
}

bool MockupShadow::PrepareShader() {
  RenderDevice* device = GetRenderDevice();
  // Rechecked on every call against the current device; the shader resource is fetched once and
  // kept until ReleaseShader.
  shaderUsable = device && device->SupportsVertexShader(1, 0) && device->GetStencilBits() >= kMinStencilBits;
  if (shaderUsable && !shadowShader) shadowShader = GetEffectShaderResource(kMockupShadowShaderName, "vsh");
  return shaderUsable && shadowShader && shadowShader->GetDeviceShader();
}

void MockupShadow::ReleaseShader() {
  ReleaseResource(shadowShader);
  shadowShader = nullptr;
  shaderUsable = false;
}

void MockupShadow::BuildVertices() {
  // Any failure to get or size the buffers returns before the cache or the cached size is touched.
  if (!EnsureDeviceBuffers(vertexBuffer_, indexBuffer_)) return;
  if (!vertexBuffer_->Create(kMockupShadowVertices, kMockupShadowVertexFormat, 0) ||
      !indexBuffer_->Create(kMockupShadowIndices, kShadowIndexFlags))
    return;
  // The index buffer was made anew: its list is written again.
  cachedOrient_ = kNoOrientation;
  MockupBox* box = GetParentBox();
  if (!box) return;
  const float3 h = box->GetHalfSize();
  // Recorded so Render can tell when the parent box has been resized.
  cachedSize_ = box->GetSize();
  const int weight = vertexBuffer_->GetLayout().float1;
  // Corner c takes its signs from bits 0, 1 and 2: c = 5 is (+x, -y, +z). Vertex 2c holds the near
  // weight and 2c + 1 the far weight.
  for (int c = 0; c < 8; ++c) {
    const float x = (c & 1) ? h.x : -h.x, y = (c & 2) ? h.y : -h.y, z = (c & 4) ? h.z : -h.z;
    vertexBuffer_->SetPosition(2 * c, x, y, z);
    vertexBuffer_->GetVertexPointer(2 * c)[weight] = kMockupShadowNearWeight;
    vertexBuffer_->SetPosition(2 * c + 1, x, y, z);
    vertexBuffer_->GetVertexPointer(2 * c + 1)[weight] = kMockupShadowFarWeight;
  }
}

int MockupShadow::BuildIndices() {
  const quaternion q = GetWorldOrient();
  // An unchanged world orientation returns the stored count without writing the index buffer.
  if (q == cachedOrient_) return trianglePairs_;
  cachedOrient_ = q;
  ++indexBuilds_;
  trianglePairs_ = 0;
  if (!indexBuffer_) return 0;
  const float3 d = GetWorldAxis(1);
  int axes[3] = {0, 1, 2};
  // With fewer than three faces, the axes are ordered by how strongly the direction lies along
  // them. For d = (0.2, -0.9, 0.4): a = 1, the axes become 1, 2, 0, and two faces would be the Y
  // and Z ones.
  if (numfaces_ < 3) {
    int a = 0;
    for (int k = 1; k < 3; ++k)
      if (std::fabs(AxisComponent(d, k)) > std::fabs(AxisComponent(d, a))) a = k;
    axes[0] = a;
    axes[1] = (a + 1) % 3;
    axes[2] = (a + 2) % 3;
    if (std::fabs(AxisComponent(d, axes[2])) > std::fabs(AxisComponent(d, axes[1]))) std::swap(axes[1], axes[2]);
  }
  // A count below 1 draws nothing (no face: no cap corners either).
  const int faces = numfaces_ < 1 ? 0 : numfaces_ > 3 ? 3 : numfaces_;
  int triangle = 0;
  for (int i = 0; i < faces; ++i) {
    const int k = axes[i];
    // A positive component picks the negative face row (k + 3), a negative or zero one the
    // positive row: d = (0, 1, 0) with k = 1 uses row 4, corners 4, 0, 1, 5.
    const uint32* c = kShadowFaceCorners[AxisComponent(d, k) > 0.0f ? k + 3 : k];
    for (int e = 0; e < 4; ++e) {
      const uint32 a = c[e], b = c[(e + 1) & 3];
      // Each edge a-b becomes a quad between its near and far copies: a = 5, b = 1 gives triangles
      // (10, 2, 3) and (10, 3, 11).
      indexBuffer_->SetTriangle(triangle++, 2 * a, 2 * b, 2 * b + 1);
      indexBuffer_->SetTriangle(triangle++, 2 * a, 2 * b + 1, 2 * a + 1);
      ++trianglePairs_;
    }
    if (capped_) {
      // The near cap and the far cap use opposite windings; their four triangles count as two
      // pairs.
      indexBuffer_->SetTriangle(triangle++, 2 * c[0], 2 * c[2], 2 * c[1]);
      indexBuffer_->SetTriangle(triangle++, 2 * c[0], 2 * c[3], 2 * c[2]);
      indexBuffer_->SetTriangle(triangle++, 2 * c[0] + 1, 2 * c[1] + 1, 2 * c[2] + 1);
      indexBuffer_->SetTriangle(triangle++, 2 * c[0] + 1, 2 * c[2] + 1, 2 * c[3] + 1);
      trianglePairs_ += 2;
    }
  }
  // Six indices per pair of triangles; three capped faces give 18 pairs and 108 indices.
  indexBuffer_->SetCount(6 * trianglePairs_);
  return trianglePairs_;
}

int MockupShadow::Render() {
  MockupBox* box = GetParentBox();
  if (!box || !PrepareShader()) return 0;
  // A resized box rebuilds the corner positions before drawing.
  if (box->GetSize() != cachedSize_) BuildVertices();
  // The mesh comes from UpdateRenderState; without it, or without any triangles, nothing is
  // submitted.
  if (BuildIndices() == 0 || !deviceMesh_) return 0;
  const float3 d = GetWorldAxis(1);
  DeviceShader* program = shadowShader->GetDeviceShader();
  // The program may have been loaded after the mesh state was made.
  if (deviceMesh_->GetShader() != program) deviceMesh_->SetShader(program);
  program->SetRegisterVector(kExtrusionRegister, float4(1.0f, extrusion_, 0.0f, 0.0f));
  // The light register holds the negated world Y axis with w = 0, the direction ComputeAABB
  // extends along.
  program->SetRegisterVector(kLightRegister, float4(-d.x, -d.y, -d.z, 0.0f));
  SubmitMesh(deviceMesh_);
  return 0;
}

void MockupShadow::UpdateRenderState() {
  if (!deviceMesh_) {
    RenderDevice* device = GetRenderDevice();
    deviceMesh_ = device ? device->CreateMesh() : nullptr;
    if (!deviceMesh_) return;
    // Created once; the node id is stored in its user word.
    deviceMesh_->SetUserWord2(uint32(GetId()));
  }
  if (!(renderflags & RENDER_CACHE_VERTICES)) BuildVertices();
  MockupBox* box = GetParentBox();
  if (!(renderflags & RENDER_CACHE_STATE)) {
    deviceMesh_->SetRenderFlags(0);
    deviceMesh_->SetStencilMode(uint32(GetStencilMode()));
    deviceMesh_->SetVertexBuffer(vertexBuffer_, 0);
    deviceMesh_->SetIndexBuffer(indexBuffer_);
    deviceMesh_->SetLayerCount(1);
    deviceMesh_->SetLayer(0, nullptr, 0);
    // With no usable shader the mesh is left without one until Render sets it.
    deviceMesh_->SetShader(PrepareShader() ? shadowShader->GetDeviceShader() : nullptr);
    deviceMesh_->SetStateBits(1, 1);
  }
  // The volume is drawn in the parent box's space.
  if (box && (renderflags & (RENDER_CACHE_STATE | RENDER_CACHE_PLACEMENT)) != (RENDER_CACHE_STATE | RENDER_CACHE_PLACEMENT))
    deviceMesh_->SetWorldMatrix(*box->GetWorldMatrix());
  SetCacheBits(RENDER_CACHE_DRAW_BITS);
}

void MockupShadow::ComputeAABB() {
  MockupBox* box = GetParentBox();
  if (!box) {
    RenderObject::ComputeAABB();
    return;
  }
  const AABB& parent = box->GetAABB();
  float3 light = -GetWorldAxis(1);
  // A zero-length axis leaves the shift zero and the bounds equal to the parent's.
  const float length = light.Length();
  if (length > 0.0f) light = light / length;
  const float3 shift = light * extrusion_;
  aabb = parent;
  // Both shifted corners are added: parent (-1, -1, -1)..(1, 1, 1), light (0, -1, 0) and extrusion
  // 2 extend the bounds down to y = -3.
  aabb.AddPoint(parent.min + shift);
  aabb.AddPoint(parent.max + shift);
}

// --- registration --------------------------------------------------------------------

void RegisterMockupShadowClass() {
  if (MockupShadow::ClassRecord) return;
  RegisterRenderObjectClass();
  auto* type = new ClassType("MockupShadow", [] { return static_cast<Entity*>(new MockupShadow); },
                             &MockupShadow::ClassRecord);
  MockupShadow::ClassRecord = type;
  type->SetParent(RenderObject::ClassRecord);
  type->SetCategory("Mockup");
  // ReleaseShader runs as the class cleanup hook, dropping the shader and its usable flag.
  type->SetCleanupHook(&MockupShadow::ReleaseShader);

  using S = MockupShadow;
  type->AddProperty("numfaces", new IntProperty, Getter<&S::GetNumFaces>, Setter<&S::SetNumFaces>)
      ->SetDefault(int{1});
  type->AddProperty("extrusion:0.0,10.0", new FloatProperty, Getter<&S::GetExtrusion>, Setter<&S::SetExtrusion>)
      ->SetDefault(0.0f);
  type->AddMethod("releasevideomemory(entity)", Native<&RenderObject::OnVideoMemoryEvent>, FUNCTION_HANDLER);
  // Both video-memory events use the base RenderObject handler.
  type->AddMethod("restorevideomemory(entity)", Native<&RenderObject::OnVideoMemoryEvent>, FUNCTION_HANDLER);
  SubscribeClassToEvent("releasevideomemory", type);
  SubscribeClassToEvent("restorevideomemory", type);
}
