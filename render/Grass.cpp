/*
 * Builds a field of randomly placed, leaning, coloured quads into a vertex and an index buffer and
 * keeps a device mesh in step with them. Each setter stores its value and clears the vertex and
 * box cache bits through Changed. UpdateRenderState works out which draw bits are stale, rebuilds
 * the geometry with BuildGeometry when the vertices are stale, creates the mesh on first use,
 * pushes state and placement, and then marks every draw bit cached. Render only submits a mesh
 * that UpdateRenderState has already made, so UpdateRenderState must run first. ComputeAABB bounds
 * the whole field in world space without reading the buffers.
 */
#include "render/Grass.h"

#include <algorithm>
#include <cmath>

#include "core/ClassType.h"
#include "core/FloatProperty.h"
#include "core/Log.h"
#include "core/Random.h"
#include "core/ScalarProperty.h"
#include "core/VectorProperty.h"
#include "render/device/DeviceIndexBuffer.h"
#include "render/device/DeviceMesh.h"
#include "render/device/DeviceVertexBuffer.h"
#include "render/device/RenderDevice.h"
#include "render/device/VertexFormat.h"

ClassType* Grass::ClassRecord = nullptr;

namespace {

constexpr uint32 kGrassIndexMode = uint32(INDEX_FLAG_SYSTEM_MEMORY) | uint32(INDEX_TRIANGLE_LIST);
// Device mesh state bit: the vertices are already in screen space.
constexpr uint32 kMeshStateScreenSpace = 0x20;
// A blade's corners before sizing and leaning: root at (0, 0), tip at y = 1.
constexpr float kCornerX[4] = {-0.5f, -0.5f, 0.5f, 0.5f};
constexpr float kCornerY[4] = {0.0f, 1.0f, 1.0f, 0.0f};

// One channel of a blade's colour: the base moved by the variance, kept in
// 0.01..255 and truncated.
uint32 VaryChannel(float base, float variance, RandomSequence& random) {
  // Each call consumes one draw from the sequence. For example, with base 200 and variance 51, the
  // channel lands in 149..251, while base 240 plus 51 clamps to 255. The lower bound of 0.01
  // truncates to 0.
  return uint32(std::clamp(base + random.Range(-variance, variance), 0.01f, 255.0f));
}

}  // namespace

Grass::Grass() = default;

Grass::~Grass() {
  // The mesh is deleted first, while the buffers it was given still exist.
  delete deviceMesh_;
  delete vertexBuffer_;
  delete indexBuffer_;
}

ClassType* Grass::GetClass() const { return ClassRecord; }

// --- properties --------------------------------------------------------------------

void Grass::SetRootBox(float3 value) {
  rootbox_ = value;
  // Clearing the vertex and box bits makes the next UpdateRenderState rebuild the blades and the
  // next box pass recompute the bounds.
  Changed();
}

void Grass::SetCount(int value) {
  // The cap is applied before the sizes are derived, so the largest buffers are 4,000,000 vertices
  // and 6,000,000 indices.
  if (value > kGrassMaxCount) {
    LogPrintf("Grass %s: %d blades asked for; clamped to %d", GetDisplayName().c_str(), value, kGrassMaxCount);
    value = kGrassMaxCount;
  }
  // Negative requests become 0; for example, -5 stores 0 and 2,000,000 is logged and stores
  // 1,000,000.
  count_ = std::max(value, 0);
  Changed();
}

void Grass::SetSeed(int value) {
  seed_ = value;
  Changed();
}

void Grass::SetAngularVariance(float value) {
  angularvariance_ = value;
  Changed();
}

void Grass::SetSize(float2 value) {
  size_ = value;
  Changed();
}

void Grass::SetSizeVariance(float value) {
  sizevariance_ = value;
  Changed();
}

void Grass::SetColorVariance(float value) {
  colorvariance_ = value;
  Changed();
}

// --- geometry ----------------------------------------------------------------------

uint32 Grass::VertexFormat() const {
  // Normals are included only while lighting is on, and UpdateRenderState compares this format
  // with the built buffer's format to notice a lighting toggle.
  return uint32(VERTEX_POS | VERTEX_DIFFUSE) | ((renderflags & RENDER_LIGHTING) ? uint32(VERTEX_NORMAL) : 0u);
}

bool Grass::EnsureBuffers() { return EnsureDeviceBuffers(vertexBuffer_, indexBuffer_); }

void Grass::BuildGeometry() {
  // If the buffers cannot be had, nothing is built and the old content stays.
  if (!EnsureBuffers()) return;
  const uint32 format = VertexFormat();
  // Each blade takes four vertices and six indices (two triangles), so the default count of 10
  // gives 40 vertices and 60 indices.
  if (!vertexBuffer_->Create(count_ * 4, format, 0) || !indexBuffer_->Create(count_ * 6, kGrassIndexMode)) return;

  const float clampedOpacity = std::clamp(opacity, 0.0f, 1.0f);  // NaN stays NaN and gives alpha 0
  // For example, opacity 0.5 gives uint32(127.5) = 127, that is alpha 0x7F in the top byte; the
  // low 24 bits carry the RGB of color.
  const uint32 alpha = (clampedOpacity > 0.0f ? uint32(clampedOpacity * 255.0f) : 0u) << 24;
  const float baseR = float((color >> 16) & 0xFF), baseG = float((color >> 8) & 0xFF), baseB = float(color & 0xFF);
  const uint32 baseColour = alpha | (color & 0xFFFFFF);
  // The colour variance is a fraction of the full channel range, so 0.1 allows up to ±25.5 per
  // channel.
  const float variance = colorvariance_ * 255.0f;

  // A fresh sequence per build makes the field depend only on the properties. Because the three
  // colour draws happen only when the variance is above 0, switching the colour variance on or off
  // moves the draws, and so the positions, of every blade after the first.
  RandomSequence random{uint32(seed_)};
  for (int i = 0; i < count_; ++i) {
    // Subtracting 0.5 centres the box on the origin; a zero extent on an axis puts every root at 0
    // on that axis.
    const float rootX = rootbox_.x * (random.Unit() - 0.5f);
    const float rootY = rootbox_.y * (random.Unit() - 0.5f);
    const float rootZ = rootbox_.z * (random.Unit() - 0.5f);
    // For example, size variance 0.2 gives a scale in 0.8..1.2, so the default 0.1 × 1 blade is
    // between 0.08 × 0.8 and 0.12 × 1.2.
    const float scale = random.Range(1.0f - sizevariance_, 1.0f + sizevariance_);
    const float w = size_.x * scale, h = size_.y * scale;
    const float angle = random.Range(-angularvariance_, angularvariance_);
    uint32 colour = baseColour;
    if (variance > 0.0f) {
      const uint32 r = VaryChannel(baseR, variance, random);
      const uint32 g = VaryChannel(baseG, variance, random);
      const uint32 b = VaryChannel(baseB, variance, random);
      colour = alpha | r << 16 | g << 8 | b;
    }
    // The corners are rotated about the root, which sits at corner y = 0. With angle π/2 (c = 0, s
    // = 1), the tip corner (-0.05, 1) of a default blade lands at (-1, -0.05) from the root.
    const float c = std::cos(angle), s = std::sin(angle);
    for (int k = 0; k < 4; ++k) {
      const int v = 4 * i + k;
      // The corners are listed in order round the quad: bottom-left, top-left, top-right,
      // bottom-right.
      const float px = kCornerX[k] * w, py = kCornerY[k] * h;
      vertexBuffer_->SetPosition(v, rootX + c * px - s * py, rootY + s * px + c * py, rootZ);
      if (format & VERTEX_NORMAL) vertexBuffer_->SetNormal(v, 0.0f, 0.0f, -1.0f);
      vertexBuffer_->SetDiffuse(v, 0, colour);
    }
  }
  indexBuffer_->FillQuads(0, count_, 0, true);
}

// --- drawing -----------------------------------------------------------------------

void Grass::UpdateRenderState() {
  // Every draw bit not currently set in renderflags starts out stale.
  uint32 stale = ~renderflags & RENDER_CACHE_DRAW_BITS;
  // Screen vertices would carry the position.
  if (GetMatrixMode() == MATRIX_SCREEN && (stale & RENDER_CACHE_PLACEMENT)) stale |= RENDER_CACHE_VERTICES;
  // A change of matrix mode since the last build makes vertices, state and placement all stale.
  if (GetMatrixMode() != builtMatrixMode_) stale |= RENDER_CACHE_DRAW_BITS;
  // Lighting switched on or off since the last build needs the vertices with or without normals.
  if (vertexBuffer_ && vertexBuffer_->GetFormat() != VertexFormat()) stale |= RENDER_CACHE_VERTICES;
  if (stale & RENDER_CACHE_VERTICES) {
    BuildGeometry();
    // The mode is recorded only when a rebuild was attempted, so a later mode change is still
    // seen.
    builtMatrixMode_ = GetMatrixMode();
  }
  // A build that could not get its buffers leaves nothing to draw.
  if (!vertexBuffer_ || !indexBuffer_) return;
  if (!deviceMesh_) {
    RenderDevice* device = GetRenderDevice();
    deviceMesh_ = device ? device->CreateMesh() : nullptr;
    // Without a device or mesh, this returns before the cache bits are set, so the next call tries
    // again.
    if (!deviceMesh_) return;
    deviceMesh_->SetVertexBuffer(vertexBuffer_, 0);
    deviceMesh_->SetIndexBuffer(indexBuffer_);
    deviceMesh_->SetUserWord2(GetId());
    // A new mesh has none of this node's state or placement yet.
    stale |= RENDER_CACHE_STATE | RENDER_CACHE_PLACEMENT;
  }
  if (stale & RENDER_CACHE_STATE) {
    deviceMesh_->SetRenderFlags(GetDeviceRenderFlags());
    deviceMesh_->SetLayerCount(1);
    deviceMesh_->SetLayer(0, nullptr, int(blendmode));
    deviceMesh_->SetStateBits(1, 1);
    deviceMesh_->SetStencilMode((rendertype == RT_STENCIL || (renderflags & RENDER_STENCILREAD)) ? 3u : 0u);
    deviceMesh_->SetStateBits(kMeshStateScreenSpace, GetMatrixMode() == MATRIX_VIEWSPACE ? kMeshStateScreenSpace : 0u);
  }
  if (stale & RENDER_CACHE_PLACEMENT)
    deviceMesh_->SetWorldMatrix(GetMatrixMode() == MATRIX_SCREEN ? Matrix4() : *GetWorldMatrix());
  // With every draw bit set, the next call does nothing unless a setter, a flag change, a mode
  // change or a lighting change makes something stale again.
  SetCacheBits(RENDER_CACHE_DRAW_BITS);
}

int Grass::Render() {
  // An empty field has nothing to draw.
  if (deviceMesh_ && count_ > 0) SubmitMesh(deviceMesh_);
  // The result is 0 whether or not anything was submitted.
  return 0;
}

void Grass::ComputeAABB() {
  // A blade reaches from its root at most as far as its farthest corner at the
  // largest size, whichever way it leans; it stays in its root's z plane.
  const float largest = 1.0f + std::fabs(sizevariance_);
  // For example, size (0.1, 1) with size variance 0.2 gives largest 1.2 and hypot(0.05, 1) ≈
  // 1.00125, so the reach is about 1.2015.
  const float reach = largest * std::hypot(0.5f * size_.x, size_.y);
  const float3 half(0.5f * std::fabs(rootbox_.x) + reach, 0.5f * std::fabs(rootbox_.y) + reach,
                    0.5f * std::fabs(rootbox_.z));
  const Matrix4& world = *GetWorldMatrix();
  // Bits 0, 1 and 2 of the corner index pick the sign on x, y and z. Transforming all eight
  // corners keeps the world box enclosing the field when the node is rotated.
  for (int corner = 0; corner < 8; ++corner) {
    const float3 local((corner & 1) ? half.x : -half.x, (corner & 2) ? half.y : -half.y,
                       (corner & 4) ? half.z : -half.z);
    const float3 p = world.TransformPoint(local);
    // The first transformed corner seeds the box, and the others widen it.
    if (corner == 0)
      aabb = AABB{p, p};
    else
      aabb.AddPoint(p);
  }
}

// --- registration ------------------------------------------------------------------

void RegisterGrassClass() {
  // Registering twice returns at once. The parent class is registered first so that its record
  // exists for SetParent.
  if (Grass::ClassRecord) return;
  RegisterRenderObjectClass();
  auto* type = new ClassType("Grass", [] { return static_cast<Entity*>(new Grass); }, &Grass::ClassRecord);
  Grass::ClassRecord = type;
  type->SetParent(RenderObject::ClassRecord);
  type->SetCategory("Gfx");

  using G = Grass;
  // These defaults match the member initialisers in the header, so a new node and a reset property
  // agree.
  type->AddProperty("rootbox", new Vector3fProperty, Getter<&G::GetRootBox>, Setter<&G::SetRootBox>)
      ->SetDefault(float3(0.0f, 0.0f, 0.0f));
  type->AddProperty("count", new IntProperty, Getter<&G::GetCount>, Setter<&G::SetCount>)->SetDefault(10);
  type->AddProperty("seed", new IntProperty, Getter<&G::GetSeed>, Setter<&G::SetSeed>)->SetDefault(0);
  type->AddProperty("angularvariance", new FloatProperty, Getter<&G::GetAngularVariance>,
                    Setter<&G::SetAngularVariance>)
      ->SetDefault(0.0f);
  type->AddProperty("size", new Vector2fProperty, Getter<&G::GetSize>, Setter<&G::SetSize>)
      ->SetDefault(float2(0.1f, 1.0f));
  type->AddProperty("sizevariance", new FloatProperty, Getter<&G::GetSizeVariance>, Setter<&G::SetSizeVariance>)
      ->SetDefault(0.0f);
  type->AddProperty("colorvariance", new FloatProperty, Getter<&G::GetColorVariance>, Setter<&G::SetColorVariance>)
      ->SetDefault(0.0f);
}
