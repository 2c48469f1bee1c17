/*
 * Builds the device geometry of the editor's mock-up box and cylinder and answers their drawing
 * and picking queries. Setters and change listeners only clear render-cache bits and set the dirty
 * word. IsReady and UpdateRenderState then call BuildVertices, which writes positions, normals,
 * the tiled texture uv and the light-map uv into buffers made by CreateDeviceObjects.
 * UpdateRenderState also pushes layers, shader, flags and the world matrix into the meshes. The
 * box keeps one mesh and draws as many quads as it has faces; the cylinder keeps a hull part and a
 * caps part, each with its own mesh.
 */
#include "editor/MockupPrimitives.h"

#include <bit>
#include <cmath>

#include "core/Color.h"
#include "core/IdRegistry.h"
#include "core/math/Angles.h"
#include "render/EffectShader.h"
#include "render/Sprite.h"
#include "render/device/DeviceIndexBuffer.h"
#include "render/device/DeviceMesh.h"
#include "render/device/DeviceTexture.h"
#include "render/device/DeviceVertexBuffer.h"
#include "render/device/RenderDevice.h"
#include "render/device/VertexFormat.h"
#include "resources/Texture.h"
#include "scene/NamedEvents.h"
#include "scene/RayQuery.h"

ClassType* MockupBox::ClassRecord = nullptr;
ClassType* MockupCylinder::ClassRecord = nullptr;

namespace {

// Lower bound on the tile size, so the divisions size / tile below stay finite; a tile of 0 or
// less becomes 0.01.
constexpr float kMinTileSize = 0.01f;
// Cleared together whenever the uv or the mesh state must be rebuilt; the placement cache is left
// alone.
constexpr uint32 kTextureCaches = RENDER_CACHE_STATE | RENDER_CACHE_VERTICES;
constexpr uint32 kStaticIndices = uint32(INDEX_TRIANGLE_LIST);
// The light-map uv stays (0, 0) until the primitives carry light maps.
constexpr int kLightMapUvSet = 1;

// Box faces: the corners of each face (corner bit 0 = +x, bit 1 = +y, bit 2 = +z).
constexpr int kFaceCorners[6][4] = {{6, 2, 0, 4}, {3, 7, 5, 1}, {0, 1, 5, 4},
                                    {6, 7, 3, 2}, {2, 3, 1, 0}, {7, 6, 4, 5}};
// The face's two texture axes: (z, y) for X faces, (x, z) for Y, (x, y) for Z.
constexpr int kFaceAxes[3][2] = {{2, 1}, {0, 2}, {0, 1}};
// Quarter turns of the corner uv table per face in TILE_DIAG.
constexpr int kDiagonalTurns[6] = {2, 1, 0, 1, 1, 2};
// Corner uv in drawing order; reading it at (k + turn) & 3 turns it a quarter per step, so with
// turn 1 corner 0 gets (1, 0).
constexpr float kCornerUV[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

// The second uv of a point (a, b) of a light-map rectangle, from its first to
// its last texel centre; (0, 0) without a light map. Texture coordinates span
// the texture as the device allocated it (sides rounded up to powers of two).
float2 LightMapUV(const Texture* lightmap, const LightMapRect& rect, float a, float b) {
  const DeviceTexture* device = lightmap ? lightmap->GetDeviceTexture() : nullptr;
  // Without a light map, or before its device texture exists, every vertex gets (0, 0).
  if (!device) return float2(0.0f, 0.0f);
  const int2 size = device->GetAllocatedSize();
  const int2 offset = lightmap->GetOffset();
  return float2(LightMapCoordinate(rect.x, offset.x, rect.w, size.x, a),
                LightMapCoordinate(rect.y, offset.y, rect.h, size.y, b));
}

float Component(const float3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

float ClampedTile(float value) { return value > kMinTileSize ? value : kMinTileSize; }

// Null when there is no render device or it makes no mesh; the buffers stay owned by the caller,
// which deletes them itself.
DeviceMesh* MakeMesh(DeviceVertexBuffer* vertices, DeviceIndexBuffer* indices, ObjectId owner) {
  RenderDevice* device = GetRenderDevice();
  DeviceMesh* mesh = device ? device->CreateMesh() : nullptr;
  if (!mesh) return nullptr;
  mesh->SetVertexBuffer(vertices, 0);
  mesh->SetIndexBuffer(indices);
  mesh->SetUserWord2(uint32(owner));
  return mesh;
}

// The state both primitives give their meshes: one layer for the texture,
// one for the light map when there is one, one untextured layer carrying a
// colour that is not white; the colour word as the factor and the
// brightness as the material colour.
void SetMeshState(RenderObject& node, DeviceMesh* mesh, Texture* texture, Texture* lightmap, uint32 colour,
                  EffectShader* shader, uint32 blendmode, bool stretched) {
  // E.g. a light map and a tint give 3 layers (texture, light map, untextured); a tint alone gives
  // 2 (texture, untextured); white without a light map gives 1.
  int layers = 1 + (lightmap ? 1 : 0) + (colour != 0xFFFFFFFF ? 1 : 0);
  mesh->SetLayerCount(layers);
  mesh->SetLayer(0, texture ? texture->GetDeviceTexture() : nullptr, int(blendmode));
  if (lightmap) mesh->SetLayer(1, lightmap->GetDeviceTexture(), 0);
  // The untextured layer is always the last one: 2 with a light map, 1 without.
  if (colour != 0xFFFFFFFF) mesh->SetLayer(layers - 1, nullptr, 0);
  mesh->SetTextureFactor(colour);
  mesh->SetShader(shader ? shader->GetDeviceShader() : nullptr);
  const float b = node.GetBrightness();
  mesh->SetShaderVector(b, b, b, b);
  mesh->SetRenderFlags(node.GetDeviceRenderFlags());
  mesh->SetRenderFlagBits(kMockupStretchMeshBits, stretched ? kMockupStretchMeshBits : 0u);
  mesh->SetStencilMode(uint32(node.GetStencilMode()));
  mesh->SetStateBits(1, 1);
}

// True when the id no longer resolves to an object, so the caches are dropped then as well, or
// when it is one of the given textures; null entries never match.
bool IsResourceOf(Word* block, std::initializer_list<Texture*> textures) {
  IdObject* changed = FindObjectById(ObjectId(uint32(block[1])));
  if (!changed) return true;
  for (Texture* texture : textures)
    if (texture && changed == static_cast<IdObject*>(texture)) return true;
  return false;
}

// The old texture is released before loading, so setting the same name again loads it again; a
// null or empty name leaves no texture.
Texture* LoadTexture(Texture* old, const char* name) {
  ReleaseResource(old);
  return (name && *name) ? FindOrLoadTexture(name, "") : nullptr;
}

// A query for drawn geometry alone (the light bake's rays); the volume's own
// line test answers collision queries only.
bool IsGeometryOnlyQuery(const RayQuery& query) {
  return (query.flags & COLINFO_GEOMETRY) && !(query.flags & COLINFO_COLLISION);
}

// The volume's line test, run for a geometry query as well: a mock-up is a
// drawn surface, so the bake's rays are shadowed by it and take its colour.
// Such a query then counts only the parts that are drawn, as a picking
// query with COLINFO_VISIBLE_FEATURE_ONLY does.
template <class Test>
bool VolumeLineTest(RayQuery& query, Test test) {
  if (!IsGeometryOnlyQuery(query)) return test();
  // Clearing the flag afterwards gives back the caller's flags, since a geometry-only query never
  // had it set.
  query.flags |= COLINFO_COLLISION;
  const bool hit = test();
  query.flags &= ~uint32(COLINFO_COLLISION);
  return hit;
}

// E.g. the 0.2 and 0.4 biases give 1.6; the -0.8 bias alone gives 0.2.
float Brightness(bool bias02, bool bias04, bool biasMinus08) {
  return 1.0f + (bias02 ? 0.2f : 0.0f) + (bias04 ? 0.4f : 0.0f) - (biasMinus08 ? 0.8f : 0.0f);
}

}  // namespace

// --- MockupBox -----------------------------------------------------------------------

MockupBox::MockupBox() {
  opacity = 1.0f;
  color = 0xFFFFFFFF;
  rendertype = RT_SOLID;
  renderflags = kMockupRenderFlags;
  // Without a render device this fails quietly; UpdateRenderState and BuildVertices call
  // CreateDeviceObjects again.
  CreateDeviceObjects();
}

bool MockupBox::CreateDeviceObjects() {
  if (deviceMesh_) return true;
  // A node made before the render device gets its objects once there is one.
  if (!EnsureDeviceBuffers(vertexBuffer_, indexBuffer_)) return false;
  // 24 vertices and 36 indices are six quads, the most a box draws. The quad indices are written
  // once here, and BuildVertices only sets how many of them are drawn.
  vertexBuffer_->Create(24, kMockupVertexFormat, 0);
  indexBuffer_->Create(36, kStaticIndices);
  indexBuffer_->FillQuads(0, 6, 0, false);
  deviceMesh_ = MakeMesh(vertexBuffer_, indexBuffer_, GetId());
  return deviceMesh_ != nullptr;
}

MockupBox::~MockupBox() {
  ReleaseResource(texture_);
  ReleaseResource(lightmap_);
  delete deviceMesh_;
  delete vertexBuffer_;
  delete indexBuffer_;
}

ClassType* MockupBox::GetClass() const { return ClassRecord; }

const char* MockupBox::FillImplicitName(FixedString& buffer) {
  buffer.Assign(texture_ ? texture_->GetShortName() : "");
  return buffer.text;
}

void MockupBox::UpdateVersion(int versionStep) {
  // Saved before the base update, so step 40 puts back whatever the base class did to the
  // cast-shadows bit.
  const uint32 castShadows = renderflags & RENDER_CASTSHADOWS;
  CollisionBox::UpdateVersion(versionStep);
  switch (versionStep) {
    case 5:
      // Doubles the stored tile through the setter, which also clamps it and marks the vertices
      // dirty; e.g. 0.5 becomes 1.0.
      SetTileSize(tilesize_ * 2.0f);
      break;
    case 38:
      // Folds the bias bits 64, 128 and 256 into the brightness, then clears bits 6 to 15, keeping
      // the six face bits and the count above them; e.g. bits 64 and 256 give 1 + 0.2 - 0.8 = 0.4.
      brightness = Brightness(faceflags_ & 64, faceflags_ & 128, faceflags_ & 256);
      faceflags_ &= ~0xFFC0u;
      break;
    case 40:
      renderflags = (renderflags & ~RENDER_CASTSHADOWS) | castShadows;
      break;
    default:
      break;
  }
}

bool MockupBox::IsVisible() { return (faceflags_ & 63) != 0 && opacity > 0.0f; }

bool MockupBox::ShapeLineIntersect(const float3& start, const float3& direction, RayQuery& query) {
  // Read before the test, so the flags are the ones the caller set.
  const bool geometry = IsGeometryOnlyQuery(query);
  if (!VolumeLineTest(query, [&] { return CollisionBox::ShapeLineIntersect(start, direction, query); }))
    return false;
  // A collision query without COLINFO_VISIBLE_FEATURE_ONLY takes every hit of the volume.
  if (!geometry && !(query.flags & COLINFO_VISIBLE_FEATURE_ONLY)) return true;
  const uint32 part = query.candidate.part;
  // A start inside the box is a hit whatever faces are drawn; otherwise the part word is the face
  // 0..5 and its face bit decides.
  if (part & BOX_HIT_INSIDE) return true;
  return part < 6 && (faceflags_ & (1u << part)) != 0;
}

int MockupBox::Render() {
  if ((renderflags & RENDER_GEOMETRY) && deviceMesh_) SubmitMesh(deviceMesh_);
  return 0;
}

bool MockupBox::IsReady() {
  // BuildVertices clears the bit first, so it stays cleared even when the build stops early for
  // want of device objects.
  if (dirty_ & MOCKUP_DIRTY_VERTICES) {
    BuildVertices();
    dirty_ &= ~MOCKUP_DIRTY_VERTICES;
  }
  return true;
}

void MockupBox::UpdateRenderState() {
  // Nothing is set up until the device objects exist; no cache bits are set, so the next call
  // tries again.
  if (!CreateDeviceObjects()) return;
  if (!(renderflags & RENDER_CACHE_VERTICES)) BuildVertices();
  if (!(renderflags & RENDER_CACHE_STATE)) {
    // Bound again because BuildVertices recreates the vertex buffer with 4 vertices per face.
    deviceMesh_->SetVertexBuffer(vertexBuffer_, 0);
    SetMeshState(*this, deviceMesh_, texture_, lightmap_, GetColorARGB(), shader, blendmode,
                 texturemode_ == MOCKUP_TEX_STRETCH);
  }
  if (!(renderflags & RENDER_CACHE_PLACEMENT)) deviceMesh_->SetWorldMatrix(*GetWorldMatrix());
  SetCacheBits(RENDER_CACHE_DRAW_BITS);
}

float3 MockupBox::FaceCorner(int face, int k) const {
  const float3 h = GetHalfSize();
  // E.g. face 0 (-X) uses corners 6, 2, 0, 4; none has bit 0 set, so all four lie at x = -h.x.
  const int c = kFaceCorners[face][k & 3];
  return float3((c & 1) ? h.x : -h.x, (c & 2) ? h.y : -h.y, (c & 4) ? h.z : -h.z);
}

int MockupBox::LightMapTurn(int face) const {
  // The rectangle lies turned when its proportions differ from the face's.
  const LightMapRect& rect = lightmapRects_[face];
  const float3 full = GetSize();
  const int axis = face / 2;
  // E.g. face 0 uses axes (z, y); on a box 1 x 2 x 4 it is not tall (4 < 2 fails). A 10 x 40
  // rectangle is tall, so the turn is 1.
  const bool faceTall = Component(full, kFaceAxes[axis][0]) < Component(full, kFaceAxes[axis][1]);
  return (rect.w < rect.h) == faceTall ? 0 : 1;
}

void MockupBox::BuildVertices() {
  // The face matrices invert the second uv set written here.
  dirty_ = (dirty_ & ~MOCKUP_DIRTY_VERTICES) | MOCKUP_DIRTY_FACE_MATRICES;
  if (!CreateDeviceObjects()) return;
  // Only the six face bits count; e.g. faceflags 0x3 draws faces 0 and 1: 8 vertices and 12
  // indices.
  const int faces = std::popcount(faceflags_ & 63u);
  if (!vertexBuffer_->Create(faces * 4, kMockupVertexFormat, 0)) return;
  const float3 h = GetHalfSize();
  const float3 full = GetSize();
  const float tile = ClampedTile(tilesize_);
  int v = 0;
  for (int f = 0; f < 6; ++f) {
    if (!(faceflags_ & (1u << f))) continue;
    const int axis = f / 2;
    // Odd faces are the + side; e.g. face 3 is axis 1 with sign +1, so the normal is (0, 1, 0).
    const float sign = (f & 1) ? 1.0f : -1.0f;
    const float3 normal(axis == 0 ? sign : 0.0f, axis == 1 ? sign : 0.0f, axis == 2 ? sign : 0.0f);
    // Only TILE_DIAG turns the texture per face; the other modes keep the corner order.
    const int turn = texturemode_ == MOCKUP_TEX_TILE_DIAG ? kDiagonalTurns[f] : 0;
    float su = 1.0f, sv = 1.0f;
    // Every mode but STRETCH, CENTRE included, tiles here: a face 4 wide and 2 high with tile 0.5
    // gets su = 8, sv = 4. STRETCH spans the face once. An odd diagonal turn swaps su and sv so
    // the counts follow the turned axes.
    if (texturemode_ != MOCKUP_TEX_STRETCH) {
      su = Component(full, kFaceAxes[axis][0]) / tile;
      sv = Component(full, kFaceAxes[axis][1]) / tile;
      if (turn & 1) std::swap(su, sv);
    }
    const LightMapRect& rect = lightmapRects_[f];
    const int lightTurn = LightMapTurn(f);
    for (int k = 0; k < 4; ++k, ++v) {
      const int c = kFaceCorners[f][k];
      vertexBuffer_->SetPosition(v, (c & 1) ? h.x : -h.x, (c & 2) ? h.y : -h.y, (c & 4) ? h.z : -h.z);
      vertexBuffer_->SetNormal(v, normal.x, normal.y, normal.z);
      const float* uv = kCornerUV[(k + turn) & 3];
      vertexBuffer_->SetUV(v, 0, uv[0] * su, uv[1] * sv);
      // The light-map uv turns by LightMapTurn instead, so a rectangle laid out sideways still
      // covers the whole face.
      const float* corner = kCornerUV[(k + lightTurn) & 3];
      const float2 light = LightMapUV(lightmap_, rect, corner[0], corner[1]);
      vertexBuffer_->SetUV(v, kLightMapUvSet, light.x, light.y);
    }
  }
  // Set here as well, since the mesh-state pass in UpdateRenderState is skipped while the state
  // cache holds.
  if (deviceMesh_)
    deviceMesh_->SetRenderFlagBits(kMockupStretchMeshBits,
                                   texturemode_ == MOCKUP_TEX_STRETCH ? kMockupStretchMeshBits : 0u);
  // Faces are packed into consecutive groups of four vertices, matching the fixed quads, so
  // drawing the first faces * 6 indices draws exactly the kept faces.
  indexBuffer_->SetCount(faces * 6);
}

const char* MockupBox::GetTextureName() const { return SpriteResourceName(texture_); }

void MockupBox::SetTexture(const char* name) {
  texture_ = LoadTexture(texture_, name);
  // The box's uv does not depend on the texture, so only the mesh-state cache is cleared.
  renderflags &= ~RENDER_CACHE_STATE;
  SendEvent("propertychange", this, true);
}

void MockupBox::SetTextureMode(int32 value) {
  renderflags &= ~kTextureCaches;
  texturemode_ = value;
  dirty_ |= MOCKUP_DIRTY_VERTICES;
}

void MockupBox::SetTileSize(float value) {
  renderflags &= ~kTextureCaches;
  tilesize_ = ClampedTile(value);
  dirty_ |= MOCKUP_DIRTY_FACE_MATRICES | MOCKUP_DIRTY_VERTICES;
}

void MockupBox::SetFaceFlags(uint32 value) {
  faceflags_ = value;
  dirty_ |= MOCKUP_DIRTY_FACE_MATRICES;
  renderflags &= ~kTextureCaches;
  // Keeps the low 16 bits and stores the count of the six face bits above them; e.g. 0x0F becomes
  // 0x4000F, as kMockupAllFaces is 0x3F with count 6.
  faceflags_ = (faceflags_ & 0xFFFF) | (uint32(std::popcount(value & 63u)) << 16);
  dirty_ |= MOCKUP_DIRTY_VERTICES;
}

void MockupBox::OnSizeChanged(Entity*, const void*, const void*) {
  renderflags &= ~kTextureCaches;
  dirty_ |= MOCKUP_DIRTY_VERTICES;
}

void MockupBox::OnResourceChanged(Word* block) {
  if (IsResourceOf(block, {texture_, lightmap_})) renderflags &= ~kTextureCaches;
}

// The device's vertex memory was lost, so the vertices are written again.
void MockupBox::OnRestoreVideoMemory(Word*) { BuildVertices(); }

// --- MockupCylinder -----------------------------------------------------------------

namespace {

// With 32 segments: 66 hull vertices (the seam column doubled), 192 hull indices, 64 cap vertices,
// 30 fan triangles per cap and 180 cap indices.
constexpr int kHullVertices = 2 * (kMockupCylinderSegments + 1);
constexpr int kHullIndices = 6 * kMockupCylinderSegments;
constexpr int kCapVertices = 2 * kMockupCylinderSegments;
constexpr int kCapFanTriangles = kMockupCylinderSegments - 2;
constexpr int kCapIndices = 2 * 3 * kCapFanTriangles;

// Vertex 2k is the upper end of column k and 2k + 1 the lower end; each segment is two triangles,
// at index slots 2k and 2k + 1, reaching into column k + 1.
void WriteHullIndices(DeviceIndexBuffer* indices) {
  for (uint32 k = 0; k < uint32(kMockupCylinderSegments); ++k) {
    const uint32 top = 2 * k;
    indices->SetTriangle(int(2 * k), top, top + 3, top + 1);
    indices->SetTriangle(int(2 * k + 1), top, top + 2, top + 3);
  }
}

// Both rims run the same way round the axis, so the lower cap's fan is wound
// the other way to face outwards (down) like the upper one faces up.
void WriteCapIndices(DeviceIndexBuffer* indices) {
  int t = 0;
  // Fans from rim vertex 0 of the upper cap (vertices 0..31) and from vertex 32 of the lower one
  // (32..63); 30 triangles each cover a 32-gon.
  for (uint32 j = 1; j <= uint32(kCapFanTriangles); ++j) indices->SetTriangle(t++, 0, j + 1, j);
  const uint32 base = kMockupCylinderSegments;
  for (uint32 j = 1; j <= uint32(kCapFanTriangles); ++j) indices->SetTriangle(t++, base, base + j, base + j + 1);
}

float AspectOf(Texture* texture) {
  if (!texture) return 1.0f;
  const int2 size = texture->GetSize();
  // A texture of height 0 counts as square; e.g. 256 x 128 gives an aspect of 2.
  return size.y > 0 ? float(size.x) / float(size.y) : 1.0f;
}

}  // namespace

MockupCylinder::MockupCylinder() {
  opacity = 1.0f;
  color = 0xFFFFFFFF;
  rendertype = RT_SOLID;
  renderflags = kMockupRenderFlags;
  CreateDeviceObjects();
}

bool MockupCylinder::CreateDeviceObjects() {
  for (Part& part : parts_) {
    if (part.mesh) continue;
    if (!EnsureDeviceBuffers(part.vertices, part.indices)) return false;
    // Both parts start at the hull's sizes; BuildVertices recreates the caps' buffers at their own
    // sizes.
    part.vertices->Create(kHullVertices, kMockupVertexFormat, 0);
    part.indices->Create(kHullIndices, kStaticIndices);
    part.mesh = MakeMesh(part.vertices, part.indices, GetId());
    // A part made earlier keeps its objects; the next call skips it and carries on from the part
    // that failed.
    if (!part.mesh) return false;
  }
  return true;
}

MockupCylinder::~MockupCylinder() {
  ReleaseResource(hulltexture_);
  ReleaseResource(captexture_);
  ReleaseResource(lightmap_);
  for (Part& part : parts_) {
    delete part.mesh;
    delete part.vertices;
    delete part.indices;
  }
}

ClassType* MockupCylinder::GetClass() const { return ClassRecord; }

const char* MockupCylinder::FillImplicitName(FixedString& buffer) {
  // The hull texture names the cylinder when both are set; with neither, the name is empty.
  Texture* named = hulltexture_ ? hulltexture_ : captexture_;
  buffer.Assign(named ? named->GetShortName() : "");
  return buffer.text;
}

void MockupCylinder::UpdateVersion(int versionStep) {
  const uint32 castShadows = renderflags & RENDER_CASTSHADOWS;
  CollisionCylinder::UpdateVersion(versionStep);
  switch (versionStep) {
    case 38:
      // Only two biases exist here; e.g. MOCKUP_LIGHTBIAS_04 alone gives 1.4.
      brightness = Brightness(mockupflags_ & MOCKUP_LIGHTBIAS_02, mockupflags_ & MOCKUP_LIGHTBIAS_04, false);
      mockupflags_ &= ~uint32(MOCKUP_LIGHTBIAS_02 | MOCKUP_LIGHTBIAS_04);
      break;
    case 40:
      renderflags = (renderflags & ~RENDER_CASTSHADOWS) | castShadows;
      break;
    default:
      break;
  }
}

bool MockupCylinder::IsVisible() { return (hulltexture_ || captexture_) && opacity > 0.0f; }

bool MockupCylinder::ShapeLineIntersect(const float3& start, const float3& direction, RayQuery& query) {
  const bool geometry = IsGeometryOnlyQuery(query);
  if (!VolumeLineTest(query, [&] { return CollisionCylinder::ShapeLineIntersect(start, direction, query); }))
    return false;
  if (!geometry && !(query.flags & COLINFO_VISIBLE_FEATURE_ONLY)) return true;
  // Every part other than the side counts as a cap.
  return query.candidate.part != CYLINDER_HIT_SIDE ? captexture_ != nullptr : hulltexture_ != nullptr;
}

int MockupCylinder::Render() {
  if (!(renderflags & RENDER_GEOMETRY)) return 0;
  // A part is drawn only with its own texture, though both meshes are kept up to date.
  if (hulltexture_ && parts_[0].mesh) SubmitMesh(parts_[0].mesh);
  if (captexture_ && parts_[1].mesh) SubmitMesh(parts_[1].mesh);
  return 0;
}

bool MockupCylinder::IsReady() {
  if (dirty_ & MOCKUP_DIRTY_VERTICES) {
    BuildVertices();
    dirty_ &= ~MOCKUP_DIRTY_VERTICES;
  }
  return true;
}

void MockupCylinder::UpdateRenderState() {
  if (!CreateDeviceObjects()) return;
  if (!(renderflags & RENDER_CACHE_VERTICES)) BuildVertices();
  const uint32 colour = GetColorARGB();
  for (int i = 0; i < 2; ++i) {
    Part& part = parts_[i];
    if (!part.mesh) continue;
    if (!(renderflags & RENDER_CACHE_STATE)) {
      part.mesh->SetVertexBuffer(part.vertices, 0);
      // Each part has its own stretch bit, which chooses the clamped-address mesh bits for that
      // mesh.
      const bool stretched = mockupflags_ & (i == 0 ? MOCKUP_STRETCH_HULL : MOCKUP_STRETCH_CAP);
      SetMeshState(*this, part.mesh, i == 0 ? hulltexture_ : captexture_, lightmap_, colour, shader, blendmode,
                   stretched);
    }
    if (!(renderflags & RENDER_CACHE_PLACEMENT)) part.mesh->SetWorldMatrix(*GetWorldMatrix());
  }
  SetCacheBits(RENDER_CACHE_DRAW_BITS);
}

void MockupCylinder::BuildVertices() {
  // The face matrices invert the second uv set written here.
  dirty_ = (dirty_ & ~MOCKUP_DIRTY_VERTICES) | MOCKUP_DIRTY_FACE_MATRICES;
  Part& hull = parts_[0];
  Part& caps = parts_[1];
  if (!CreateDeviceObjects()) return;
  // Recreated on every build, since CreateDeviceObjects sized the caps like the hull; any failure
  // leaves the build unfinished.
  if (!hull.vertices->Create(kHullVertices, kMockupVertexFormat, 0) || !hull.indices->Create(kHullIndices, kStaticIndices) ||
      !caps.vertices->Create(kCapVertices, kMockupVertexFormat, 0) || !caps.indices->Create(kCapIndices, kStaticIndices))
    return;
  WriteHullIndices(hull.indices);
  WriteCapIndices(caps.indices);

  const float r = GetRadius(), halfLength = GetLength() * 0.5f;
  const float tile = ClampedTile(tilesize_);
  // E.g. radius 1, length 2 and tile 0.5 give su = 2π / 0.5 ≈ 12.57 around and sv = 4 along the
  // axis.
  float su = kTwoPi * r / tile, sv = GetLength() / tile;
  if (mockupflags_ & MOCKUP_STRETCH_HULL) su = sv = 1.0f;
  // Unless stretched or MOCKUP_SQUARE_TEXUV is set, the texture's aspect stretches v; e.g. 256 x
  // 128 turns sv = 4 into 8.
  if (!(mockupflags_ & (MOCKUP_STRETCH_HULL | MOCKUP_SQUARE_TEXUV)) && hulltexture_) sv *= AspectOf(hulltexture_);
  // The caps tile their diameter: radius 1 with tile 0.5 gives cu = cv = 4.
  float cu = 2.0f * r / tile, cv = cu;
  if (mockupflags_ & MOCKUP_STRETCH_CAP) cu = cv = 1.0f;
  if (!(mockupflags_ & (MOCKUP_STRETCH_CAP | MOCKUP_SQUARE_TEXUV)) && captexture_) cv *= AspectOf(captexture_);

  // k runs to the segment count inclusive, so the last column repeats the first at u = su instead
  // of wrapping back to 0.
  for (int k = 0; k <= kMockupCylinderSegments; ++k) {
    const float t = float(k) / float(kMockupCylinderSegments);
    const float a = kTwoPi * t;
    const float c = std::cos(a), s = std::sin(a);
    for (int end = 0; end < 2; ++end) {
      const int v = 2 * k + end;
      // End 0 is the upper rim (+halfLength), end 1 the lower one.
      hull.vertices->SetPosition(v, r * c, r * s, end == 0 ? halfLength : -halfLength);
      hull.vertices->SetNormal(v, c, s, 0.0f);
      hull.vertices->SetUV(v, 0, t * su, end == 0 ? 0.0f : sv);
      const float2 light = LightMapUV(lightmap_, lightmapRects_[0], t, end == 0 ? 0.0f : 1.0f);
      hull.vertices->SetUV(v, kLightMapUvSet, light.x, light.y);
    }
    // The caps need no seam, so the repeated column is left out of them.
    if (k == kMockupCylinderSegments) continue;
    for (int cap = 0; cap < 2; ++cap) {
      // Cap 0, the upper one, uses vertices 0..31 and light-map rectangle 1; cap 1, the lower one,
      // uses 32..63 and rectangle 2.
      const int v = cap * kMockupCylinderSegments + k;
      caps.vertices->SetPosition(v, r * c, r * s, cap == 0 ? halfLength : -halfLength);
      caps.vertices->SetNormal(v, 0.0f, 0.0f, cap == 0 ? 1.0f : -1.0f);
      // The disc maps onto the unit square around (0.5, 0.5); e.g. with cu = 4 the rim point at
      // angle 0 gets u = 4, v = 2.
      caps.vertices->SetUV(v, 0, (0.5f + 0.5f * c) * cu, (0.5f + 0.5f * s) * cv);
      const float2 light = LightMapUV(lightmap_, lightmapRects_[1 + cap], 0.5f + 0.5f * c, 0.5f + 0.5f * s);
      caps.vertices->SetUV(v, kLightMapUvSet, light.x, light.y);
    }
  }
}


const char* MockupCylinder::GetHullTextureName() const { return SpriteResourceName(hulltexture_); }
const char* MockupCylinder::GetCapTextureName() const { return SpriteResourceName(captexture_); }

void MockupCylinder::SetTextureOf(Texture*& slot, const char* name) {
  slot = LoadTexture(slot, name);
  // The texture's aspect scales the uv of its part: the vertices go stale too.
  renderflags &= ~kTextureCaches;
  dirty_ |= MOCKUP_DIRTY_VERTICES;
  SendEvent("propertychange", this, true);
}

void MockupCylinder::SetHullTexture(const char* name) { SetTextureOf(hulltexture_, name); }
void MockupCylinder::SetCapTexture(const char* name) { SetTextureOf(captexture_, name); }

void MockupCylinder::SetMockupFlags(uint32 value) {
  // Stretch, square-uv and bias bits feed both the uv and the mesh state, so both caches are
  // cleared.
  renderflags &= ~kTextureCaches;
  mockupflags_ = value;
}

void MockupCylinder::SetTileSize(float value) {
  renderflags &= ~kTextureCaches;
  tilesize_ = ClampedTile(value);
  dirty_ |= MOCKUP_DIRTY_FACE_MATRICES | MOCKUP_DIRTY_VERTICES;
}

void MockupCylinder::OnShapeChanged(Entity*, const void*, const void*) {
  // Radius and length change only positions and tiling, so the mesh-state cache is kept.
  renderflags &= ~RENDER_CACHE_VERTICES;
  dirty_ |= MOCKUP_DIRTY_VERTICES;
}

void MockupCylinder::OnResourceChanged(Word* block) {
  // The light map counts here too, as its device texture is a layer of both meshes.
  if (IsResourceOf(block, {hulltexture_, captexture_, lightmap_})) renderflags &= ~kTextureCaches;
}

void MockupCylinder::OnRestoreVideoMemory(Word*) { BuildVertices(); }
