/*
 * Implements the sprite node, whose setters only clear render cache bits so that the work happens
 * in UpdateRenderState. RefreshDeviceMesh asks StaleBits what is out of date, runs BuildGeometry
 * for the vertices, then refreshes the device state and the world matrix, and finally marks all
 * three bits clean. BuildGeometry sizes the buffers through CreateBuffers and writes the indices
 * only when the index buffer was just created. It writes the four vertices either as whole structs
 * or, with a normal or when the whole-struct write fails, element by element. builtMatrixMode_
 * links the last build to a matrix mode, so a changed mode forces a full rebuild. Picking tests a
 * pixel rectangle in SCREEN mode and a local-plane hit in the other modes, and then the texture's
 * click mask in both.
 */
#include "render/Sprite.h"

#include <cmath>
#include <span>

#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/math/PowerOfTwo.h"
#include "render/DebugBatch.h"
#include "render/DebugDraw.h"
#include "render/RenderPass.h"
#include "render/SpriteRun.h"
#include "render/device/DeviceIndexBuffer.h"
#include "render/device/DeviceMesh.h"
#include "render/device/DeviceTexture.h"
#include "render/device/DeviceVertexBuffer.h"
#include "render/device/RenderDevice.h"
#include "render/device/VertexFormat.h"
#include "resources/Texture.h"
#include "scene/NamedEvents.h"
#include "scene/RayQuery.h"

ClassType* Sprite::ClassRecord = nullptr;

namespace {

constexpr uint32 kSpriteIndexMode = uint32(INDEX_FLAG_SYSTEM_MEMORY) | uint32(INDEX_TRIANGLE_LIST);
// Device mesh state bit: the vertices are already in screen space.
constexpr uint32 kSpriteScreenSpaceState = 0x20;
// Below this the ray runs along the sprite's plane.
constexpr float kParallelLimit = 0.0001f;
constexpr int kHitPoints = 9;
// The centre comes first, then eight points around the edge, each scaled by half the size in
// GetHitPoint: with size (4, 2), index 2 gives (2, -1, 0).
constexpr float kHitX[kHitPoints] = {0, 0, 1, 1, 1, 0, -1, -1, -1};
constexpr float kHitY[kHitPoints] = {0, -1, -1, 0, 1, 1, 1, 0, -1};

// u or v on an axis whose texture wraps: the mask is asked at the fractional part.
float WrapIf(bool wraps, float value) { return wraps ? value - std::floor(value) : value; }

// Whole vertices of the two sprite layouts without a normal (screen: VERTEX_POSRHW,
// else VERTEX_POS; then the colour and one UV set), written four at a time: a
// sprite moved every frame rewrites them all, and one checked range costs less
// than sixteen checked element writes. The words are those the element writers
// store (z 0, the screen layout's fourth position word 1).
struct SpriteScreenVertex {
  float x, y, z, rhw;
  uint32 diffuse;
  float u, v;
};
struct SpritePlaneVertex {
  float x, y, z;
  uint32 diffuse;
  float u, v;
};
// The whole-struct writes depend on these sizes matching the packed vertex layouts: 4 floats, a
// colour and 2 UVs make 28 bytes, and 3 floats, a colour and 2 UVs make 24.
static_assert(sizeof(SpriteScreenVertex) == 28 && sizeof(SpritePlaneVertex) == 24);

template <typename Vertex>
bool WriteSpriteQuad(DeviceVertexBuffer& buffer, const float2 corners[4], uint32 colour, const float2 uvs[4]) {
  // If the buffer cannot hand out four vertices of this layout, the function returns false and
  // BuildGeometry falls back to the element writers.
  const std::span<Vertex> quad = buffer.WritableVertices<Vertex>(0, 4);
  if (quad.size() != 4) return false;
  for (int i = 0; i < 4; ++i) {
    Vertex& vertex = quad[size_t(i)];
    vertex.x = corners[i].x;
    vertex.y = corners[i].y;
    vertex.z = 0.0f;
    // Only the screen layout has rhw.
    if constexpr (requires { vertex.rhw; }) vertex.rhw = 1.0f;
    vertex.diffuse = colour;
    vertex.u = uvs[i].x;
    vertex.v = uvs[i].y;
  }
  return true;
}

}  // namespace

const char* SpriteResourceName(ResourceRef* resource) {
  if (!resource) return "";
  FileSystem* fileSystem = ResourceRef::GetFileSystem();
  // Without a file system the path is returned as stored.
  return fileSystem ? fileSystem->StripBasePath(resource->GetPath()) : resource->GetPath();
}

Sprite::Sprite() {
  rendertype = RT_NONSOLID;
  renderflags = RENDER_GEOMETRY | RENDER_FOG | RENDER_BILINEAR | RENDER_CLICKABLE;
}

// The device mesh is deleted before the buffers it was given.
Sprite::~Sprite() {
  delete deviceMesh_;
  ReleaseResource(texture_);
  delete vertexBuffer_;
  delete indexBuffer_;
}

ClassType* Sprite::GetClass() const { return ClassRecord; }

const char* Sprite::FillImplicitName(FixedString& buffer) {
  buffer.Assign(texture_ ? texture_->GetShortName() : "");
  return buffer.text;
}

ResourceRef* Sprite::GetMainResource() { return texture_; }

int Sprite::GetPropertyEditMode(Property* property) {
  // Every matrix mode but CAMERA_SHEAR.
  if (property && Pivot::ClassRecord && property == Pivot::ClassRecord->FindProperty("matrixmode")) return 255;
  return Pivot::GetPropertyEditMode(property);
}

void Sprite::UpdateVersion(int versionStep) {
  RenderObject::UpdateVersion(versionStep);
  // The conversion needs the device texture. Without it, or at any other step, the stored UVs are
  // kept unchanged.
  if (versionStep != 27 || !texture_ || !texture_->GetDeviceTexture()) return;
  // Files of this step stored UVs against the power-of-two allocation.
  const int2 part = texture_->GetSize();
  if (part.x <= 0 || part.y <= 0) return;  // nothing to convert against: the UVs stay
  const float2 scale(float(part.x) / float(NextPowerOfTwo(uint32(part.x))),
                     float(part.y) / float(NextPowerOfTwo(uint32(part.y))));
  minuv_ = float2(minuv_.x / scale.x, minuv_.y / scale.y);
  maxuv_ = float2(maxuv_.x / scale.x, maxuv_.y / scale.y);
  ClearCaches(RENDER_CACHE_VERTICES);
}

// --- properties --------------------------------------------------------------------

const char* Sprite::GetTextureName() const { return SpriteResourceName(texture_); }

void Sprite::AdoptTexture(Texture* texture) {
  if (texture == texture_) {
    ReleaseResource(texture);
    return;
  }
  // The sprite's old reference is released first. The caller's reference then passes to the
  // sprite.
  ReleaseResource(texture_);
  texture_ = texture;
  SendEvent("propertychange", this, true);
  ClearCaches(RENDER_CACHE_STATE | RENDER_CACHE_VERTICES);
}

void Sprite::SetTextureName(const char* name) {
  // An empty name clears the texture, as the editor's emptied field means.
  AdoptTexture((name && *name) ? FindOrLoadTexture(name, "") : nullptr);
}

void Sprite::SetSize(float2 value) {
  // Nothing is cleared when the value is unchanged. Size drives both boxes as well as the
  // vertices.
  if (value.x == size_.x && value.y == size_.y) return;
  size_ = value;
  ClearCaches(RENDER_CACHE_OBB | RENDER_CACHE_AABB | RENDER_CACHE_VERTICES);
}

void Sprite::SetMinUV(float2 value) {
  // UVs affect only the vertices, never the boxes.
  if (value.x == minuv_.x && value.y == minuv_.y) return;
  minuv_ = value;
  ClearCaches(RENDER_CACHE_VERTICES);
}

void Sprite::SetMaxUV(float2 value) {
  if (value.x == maxuv_.x && value.y == maxuv_.y) return;
  maxuv_ = value;
  ClearCaches(RENDER_CACHE_VERTICES);
}

void Sprite::ResetXYRatio() {
  DeviceTexture* device = texture_ ? texture_->GetDeviceTexture() : nullptr;
  if (!device) return;
  // Uses the device texture's full size, not the atlas part's size.
  const int2 extent = device->GetSize();
  if (extent.x <= 0) {
    LogPrintf("Sprite %s: ResetXYRatio: the texture has no width; the size stays", GetDisplayName().c_str());
    return;
  }
  // The width is kept and the height is rescaled: size.x 2 with a 256×128 texture gives size.y 1.
  size_.y = size_.x * float(extent.y) / float(extent.x);
  ClearCaches(RENDER_CACHE_VERTICES | RENDER_CACHE_OBB | RENDER_CACHE_AABB);
}

Texture* Sprite::GetTextureObj() {
  // Makes sure the texture has an id before script receives it.
  if (texture_) texture_->EnsureId();
  return texture_;
}

void Sprite::SetTextureObj(Texture* texture) {
  if (texture == texture_) return;
  // AdoptTexture takes over one reference, so one is added here. The same texture returns earlier,
  // so it never gets an extra reference.
  if (texture) texture->AddRef();
  AdoptTexture(texture);
}

// Clears only the vertex bit. A matrix-mode change also reaches the state and placement through
// StaleBits' comparison with builtMatrixMode_.
void Sprite::OnLookChanged(Entity*, const void*, const void*) { ClearCaches(RENDER_CACHE_VERTICES); }

// --- geometry ----------------------------------------------------------------------

SpriteUVRect Sprite::GetEffectiveUVRect() const {
  DeviceTexture* device = texture_ ? texture_->GetDeviceTexture() : nullptr;
  // Without a device texture the raw minuv/maxuv are returned.
  if (!device) return {minuv_, maxuv_};
  const float2 texel = device->GetUVScale();
  const int2 offset = texture_->GetOffset();
  const int2 part = texture_->GetSize();
  // Example: texel size 1/512, part offset (128, 0) and size 64×64 map minuv 0 and maxuv 1 to u
  // 0.25 and u 0.375.
  const float2 origin(float(offset.x) * texel.x, float(offset.y) * texel.y);
  const float2 extent(float(part.x) * texel.x, float(part.y) * texel.y);
  return {float2(origin.x + minuv_.x * extent.x, origin.y + minuv_.y * extent.y),
          float2(origin.x + maxuv_.x * extent.x, origin.y + maxuv_.y * extent.y)};
}

SpriteScreenPlacement Sprite::GetScreenPlacement() {
  SpriteScreenPlacement placement;
  const Matrix4& world = *GetWorldMatrix();
  // The place is the matrix's translation row.
  placement.at = float2(world(3, 0), world(3, 1));
  const float a = world(0, 0), b = world(0, 1);
  // A first row along +x has no in-plane turn (the turn would be by cosine 1 and
  // sine 0, the same sums): the world orientation need not be worked out.
  if (b == 0.0f && a > 0.0f) return placement;
  // Normalising removes the scale: a first row of (0, 2) gives c 0 and s 1, a quarter turn.
  const float length = std::sqrt(a * a + b * b);
  // A first row without an in-plane part gives no angle: the point is not turned.
  if (length > 0.0f) {
    placement.turned = true;
    placement.c = a / length;
    placement.s = b / length;
  }
  return placement;
}

void Sprite::GetScreenCorners(float2 corners[4], bool grow) {
  const float hx = size_.x * 0.5f + (grow ? 0.5f : 0.0f);
  const float hy = size_.y * 0.5f + (grow ? 0.5f : 0.0f);
  // One placement for all four: a moved sprite works out its turn once.
  const SpriteScreenPlacement placement = GetScreenPlacement();
  // Screen corner 0 is (-hx, hy) while the plane layout's corner 0 is (-hx, -hy). In both layouts
  // the first vertex takes UV (min.x, max.y).
  corners[0] = placement.Apply(-hx, hy);
  corners[1] = placement.Apply(hx, hy);
  corners[2] = placement.Apply(hx, -hy);
  corners[3] = placement.Apply(-hx, -hy);
}

bool Sprite::EnsureBuffers() { return EnsureDeviceBuffers(vertexBuffer_, indexBuffer_); }

bool Sprite::CreateBuffers(int vertices, uint32 format, int indices, bool* newIndices) {
  *newIndices = false;
  if (!EnsureBuffers()) return false;
  // A rebuild of the same layout only rewrites the vertices: the indices stay,
  // so the device has nothing of them to upload again.
  if (vertexBuffer_->GetCount() != vertices || vertexBuffer_->GetFormat() != format)
    if (!vertexBuffer_->Create(vertices, format, VERTEX_USAGE_SHARED_STREAM)) return false;
  if (indexBuffer_->GetCount() != indices) {
    if (!indexBuffer_->Create(indices, kSpriteIndexMode)) return false;
    *newIndices = true;
  }
  return true;
}

uint32 Sprite::VertexFormat(uint32 base, bool preTransformed) const {
  uint32 format = base | ((renderflags & RENDER_LIGHTING) ? uint32(VERTEX_NORMAL) : 0u);
  // VERTEX_POS becomes VERTEX_POSRHW.
  return preTransformed ? format ^ uint32(VERTEX_POS | VERTEX_POSRHW) : format;
}

void Sprite::SetClampBits(uint32 uBit, uint32 vBit, float2 maxUV) {
  // Both clamp bits are masked. An axis is clamped only while its max UV is at most 1, and UVs
  // past 1 wrap, as picking assumes.
  vertexBuffer_->SetUsageBits(uBit | vBit, (maxUV.x <= 1.0f ? uBit : 0u) | (maxUV.y <= 1.0f ? vBit : 0u));
}

void Sprite::BuildGeometry() {
  const bool screen = GetMatrixMode() == MATRIX_SCREEN;
  const uint32 format = VertexFormat(kSpriteVertexFormat, screen);
  const SpriteUVRect uv = GetEffectiveUVRect();
  const float2 cornerUV[4] = {float2(uv.min.x, uv.max.y), float2(uv.max.x, uv.max.y), float2(uv.max.x, uv.min.y),
                              float2(uv.min.x, uv.min.y)};
  const uint32 colour = GetColorARGB();
  bool newIndices = false;
  // Without buffers nothing is written and the old vertices stay.
  if (!CreateBuffers(4, format, 6, &newIndices)) return;

  const float hx = size_.x * 0.5f, hy = size_.y * 0.5f;
  float2 corners[4];
  if (screen) GetScreenCorners(corners, false);
  const float2 local[4] = {float2(-hx, -hy), float2(hx, -hy), float2(hx, hy), float2(-hx, hy)};
  const float2* points = screen ? corners : local;
  SetClampBits(VERTEX_USAGE_CLAMP_U0, VERTEX_USAGE_CLAMP_V0, uv.max);
  // The index buffer is filled only when it was just created. A rebuild with the same layout keeps
  // its indices.
  if (newIndices) indexBuffer_->FillQuads(0, 1, 0, true);
  if (!(format & VERTEX_NORMAL)) {
    const bool written = screen ? WriteSpriteQuad<SpriteScreenVertex>(*vertexBuffer_, points, colour, cornerUV)
                                : WriteSpriteQuad<SpritePlaneVertex>(*vertexBuffer_, points, colour, cornerUV);
    // The fast path covers every vertex, so the element writers are skipped.
    if (written) return;
  }
  // The plane layout's picture faces -z; the screen layout's normal points along +z.
  const float normalZ = screen ? 1.0f : -1.0f;
  for (int i = 0; i < 4; ++i) {
    const float2 p = points[i];
    vertexBuffer_->SetPosition(i, p.x, p.y, 0.0f);
    if (format & VERTEX_NORMAL) vertexBuffer_->SetNormal(i, 0.0f, 0.0f, normalZ);
    vertexBuffer_->SetDiffuse(i, 0, colour);
    vertexBuffer_->SetUV(i, 0, cornerUV[i].x, cornerUV[i].y);
  }
}

// --- drawing -----------------------------------------------------------------------

uint32 Sprite::StaleBits(bool viewSpaceIsScreen) {
  // A cleared cache bit means that part is stale.
  uint32 stale = ~renderflags & RENDER_CACHE_DRAW_BITS;
  // MATRIX_VIEWSPACE counts as pre-transformed only when the caller says view space is screen
  // space. UpdateRenderState passes false.
  const bool preTransformed = GetMatrixMode() == MATRIX_SCREEN || (viewSpaceIsScreen && GetMatrixMode() == MATRIX_VIEWSPACE);
  // Screen vertices carry the position.
  if (preTransformed && (stale & RENDER_CACHE_PLACEMENT)) stale |= RENDER_CACHE_VERTICES;
  // A matrix-mode change that no listener saw still needs the other layout.
  if (GetMatrixMode() != builtMatrixMode_) stale |= RENDER_CACHE_VERTICES | RENDER_CACHE_STATE | RENDER_CACHE_PLACEMENT;
  return stale;
}

bool Sprite::EnsureDeviceMesh(bool withUserWord) {
  // Buffers are attached only when the mesh is created. Later buffer re-creations reuse the same
  // buffer objects.
  if (deviceMesh_) return true;
  RenderDevice* device = GetRenderDevice();
  deviceMesh_ = device ? device->CreateMesh() : nullptr;
  if (!deviceMesh_) return false;
  deviceMesh_->SetVertexBuffer(vertexBuffer_, 0);
  deviceMesh_->SetIndexBuffer(indexBuffer_);
  if (withUserWord) deviceMesh_->SetUserWord2(GetId());
  return true;
}

void Sprite::UpdateRenderState() { RefreshDeviceMesh(false, true); }

void Sprite::SetTextureLayers() {
  deviceMesh_->SetLayerCount(1);
  deviceMesh_->SetLayer(0, texture_ ? texture_->GetDeviceTexture() : nullptr, int(blendmode));
}

void Sprite::RefreshDeviceMesh(bool viewSpaceIsScreen, bool withUserWord) {
  const uint32 stale = StaleBits(viewSpaceIsScreen);
  if (stale & RENDER_CACHE_VERTICES) {
    BuildGeometry();
    builtMatrixMode_ = GetMatrixMode();
  }
  // Returning here leaves the cache bits clear, so the next update tries again.
  if (!vertexBuffer_ || !EnsureDeviceMesh(withUserWord)) return;
  if (stale & RENDER_CACHE_STATE) {
    deviceMesh_->SetRenderFlags(GetDeviceRenderFlags());
    SetTextureLayers();
    deviceMesh_->SetStateBits(1, 1);
    deviceMesh_->SetStencilMode(SpriteStencilMode());
    // Only MATRIX_VIEWSPACE sets the screen-space state bit.
    deviceMesh_->SetStateBits(kSpriteScreenSpaceState, GetMatrixMode() == MATRIX_VIEWSPACE ? kSpriteScreenSpaceState : 0u);
  }
  if (stale & RENDER_CACHE_PLACEMENT)
    deviceMesh_->SetWorldMatrix(GetMatrixMode() == MATRIX_SCREEN ? Matrix4() : *GetWorldMatrix());
  // Run even when BuildGeometry could not create buffers on an earlier path, provided a mesh
  // exists.
  SetCacheBits(RENDER_CACHE_DRAW_BITS);
}

int Sprite::Render() {
  SpriteRun* run = CurrentRenderPass().spriteRun;
  // If the pass's sprite run refuses the mesh, or there is no run, the mesh is submitted on its
  // own.
  if (deviceMesh_ && !(run && run->Add(*deviceMesh_, GetId()))) SubmitMesh(deviceMesh_);
  if (!(renderflags & RENDER_GIZMO) && !HasFlag(NODE_SELECTED)) return 0;
  // The outline goes over the sprite.
  if (run) run->Flush();
  // The outline is drawn with the sprite's colour at full alpha.
  const uint32 colour = color | 0xFF000000u;
  if (GetMatrixMode() == MATRIX_SCREEN) {
    DebugBatch* batch = GetDebugLineBatch2D();
    if (!batch) return 0;
    float2 c[4];
    GetScreenCorners(c, true);
    batch->AddQuadOutline2D(c[0].x, c[0].y, c[1].x, c[1].y, c[2].x, c[2].y, c[3].x, c[3].y, colour);
    FlushDebugLines2D();
  } else {
    DebugBatch* batch = GetDebugLineBatch();
    if (!batch) return 0;
    const float hx = size_.x * 0.5f, hy = size_.y * 0.5f;
    SetWorldTransform(*GetWorldMatrix());
    batch->AddQuadOutline(float3(-hx, -hy, 0), float3(hx, -hy, 0), float3(hx, hy, 0), float3(-hx, hy, 0), colour);
    FlushDebugLines();
  }
  // Always 0.
  return 0;
}

bool Sprite::IsOpaque() {
  // Only normal and opaque blending can be opaque. The sprite also needs full opacity and a loaded
  // texture without the translucent flag.
  if (blendmode != BLEND_NORMAL && blendmode != BLEND_OPAQUE) return false;
  if (opacity != 1.0f || !texture_ || !texture_->GetDeviceTexture()) return false;
  return !(texture_->GetFlags() & TEXTURE_TRANSLUCENT);
}

uint32 Sprite::SpriteStencilMode() const {
  return (rendertype == RT_STENCIL || (renderflags & RENDER_STENCILREAD)) ? 3u : 0u;
}

bool Sprite::IsReady() { return texture_ && texture_->GetDeviceTexture(); }

// --- boxes and points --------------------------------------------------------------

float3 Sprite::GetHitPoint(int index) {
  // An index out of range gives the origin.
  if (index < 0 || index >= kHitPoints) return float3();
  return float3(size_.x * 0.5f * kHitX[index], size_.y * 0.5f * kHitY[index], 0.0f);
}

void Sprite::ComputeOBB() {
  const float hx = size_.x * 0.5f, hy = size_.y * 0.5f;
  // The box is flat: zero depth in z.
  obb = AABB{float3(-hx, -hy, -0.0f), float3(hx, hy, 0.0f)};
}

void Sprite::ComputeAABB() {
  const float hx = size_.x * 0.5f, hy = size_.y * 0.5f;
  const Matrix4& m = *GetWorldMatrix();
  const float3 t(m(3, 0), m(3, 1), m(3, 2));
  float3 e;
  // Each world axis gets the sum of both half-edges' reach. A quarter turn about z with hx 2 and
  // hy 1 gives e = (1, 2, 0).
  for (int j = 0; j < 3; ++j) e[j] = std::fabs(hx * m(0, j)) + std::fabs(hy * m(1, j));
  aabb = AABB{t - e, t + e};
}

// --- picking -----------------------------------------------------------------------

bool Sprite::LineIntersect(const float3& start, const float3& direction, RayQuery& query) {
  // Stencil sprites are never picked.
  if (rendertype == RT_STENCIL) return false;
  const float hx = size_.x * 0.5f, hy = size_.y * 0.5f;
  const bool masked = texture_ && texture_->GetDeviceTexture();

  if (GetMatrixMode() == MATRIX_SCREEN) {
    if (!(query.flags & COLINFO_2D)) return false;
    // A sprite without width or height covers no pixel.
    if (!(hx > 0.0f) || !(hy > 0.0f)) return false;
    // The query point is truncated to its pixel before the test.
    const float px = float(int(query.screenPoint.x)), py = float(int(query.screenPoint.y));
    const float3 c = GetWorldPos();
    // The pixel is tested against the box centred on the world position.
    if (px < c.x - hx || px > c.x + hx || py < c.y - hy || py > c.y + hy) return false;
    if (masked) {
      // u and v come from the raw minuv/maxuv. The pixel at the centre lands halfway between them,
      // and WrapIf's choice uses the effective rectangle.
      const float u = minuv_.x + (maxuv_.x - minuv_.x) * ((px - c.x) / hx * 0.5f + 0.5f);
      const float v = minuv_.y + (maxuv_.y - minuv_.y) * ((py - c.y) / hy * 0.5f + 0.5f);
      const SpriteUVRect uv = GetEffectiveUVRect();
      if (!texture_->TestClickMask(WrapIf(uv.max.x > 1.0f, u), WrapIf(uv.max.y > 1.0f, v))) return false;
    }
    if (query.flags & COLINFO_GET_NORMAL) query.candidate.normal = float3(0.0f, 0.0f, 1.0f);
    // Screen hits take the render type factor as their distance, not a ray length.
    query.candidate.distance = GetRenderTypeFactor();
    return true;
  }

  if (!(query.flags & COLINFO_GEOMETRY)) return false;
  LocalPlaneHit hit;
  if (!CutLocalPlane(*this, start, direction, (renderflags & RENDER_DOUBLESIDED) != 0, hit)) return false;
  const float3 p = hit.point;
  // The bounds are checked before the size. A sprite with zero width still fails on the next line.
  if (p.x < -hx || p.x > hx || p.y < -hy || p.y > hy) return false;
  // A rectangle without width or height has no area to meet.
  if (!(hx > 0.0f) || !(hy > 0.0f)) return false;
  if (masked) {
    const SpriteUVRect uv = GetEffectiveUVRect();
    const float u = uv.min.x + (uv.max.x - uv.min.x) * (p.x / hx * 0.5f + 0.5f);
    // v is flipped: the local top edge (p.y = hy) reads uv.min.y, matching BuildGeometry's
    // corners.
    const float v = uv.min.y + (uv.max.y - uv.min.y) * (0.5f - p.y / hy * 0.5f);
    if (!texture_->TestClickMask(WrapIf(uv.max.x > 1.0f, u), WrapIf(uv.max.y > 1.0f, v))) return false;
  }
  query.candidate.distance = hit.distance;
  if (query.flags & COLINFO_GET_NORMAL) query.candidate.normal = LocalPlaneNormal(*this, hit.front);
  return true;
}

bool CutLocalPlane(Pivot& node, const float3& start, const float3& direction, bool doubleSided, LocalPlaneHit& hit) {
  const float s = node.GetWorldScale();
  // A node scaled to nothing has no plane to meet.
  if (s == 0.0f || !std::isfinite(s)) return false;
  // Per the header, dividing by the squared scale keeps t in the units of the world line.
  const float3 d = node.WorldDirToLocal(direction) / (s * s);
  if (std::fabs(d.z) < kParallelLimit) return false;
  // A line that arrives from +z (d.z < 0) meets the back of the plane, which counts only when
  // doubleSided.
  if (d.z < 0.0f && !doubleSided) return false;
  const float3 o = node.WorldToLocal(start);
  // Example: o.z -2 and d.z 0.5 give t 4, where the line reaches z 0.
  const float t = o.z / -d.z;
  // A plane behind the line's start is not hit.
  if (t < 0.0f) return false;
  hit.point = o + d * t;
  hit.distance = t;
  hit.front = d.z >= 0.0f;
  return true;
}

float3 LocalPlaneNormal(Pivot& node, bool front) {
  const float3 z = node.GetWorldZAxis();
  // A front hit returns -z, pointing back towards the line's start.
  return front ? float3(-z.x, -z.y, -z.z) : z;
}
