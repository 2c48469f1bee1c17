/*
 * Draws a Mesh resource with an optional texture and per-vertex light-map colours. The setters
 * swap resources and clear render cache bits. UpdateRenderState rebuilds the device mesh for
 * whichever bits are clear, and Render submits it, plus a wireframe copy made on demand. Picking
 * tests the mesh's bounding sphere in world space before testing triangles in local space,
 * skipping triangles of hidden sub-meshes. Light-map colours live in a device buffer and an
 * optional float copy, both read, initialised, baked and written through the light map services.
 */
#include "render/Model.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/Color.h"
#include "core/FileSystem.h"
#include "core/IdRegistry.h"
#include "core/Log.h"
#include "core/math/Intersection.h"
#include "render/Mesh.h"
#include "render/device/DeviceIndexBuffer.h"
#include "render/device/DeviceMesh.h"
#include "render/device/DeviceVertexBuffer.h"
#include "render/device/RenderDevice.h"
#include "resources/Texture.h"
#include "scene/NamedEvents.h"
#include "scene/RayQuery.h"

ClassType* Model::ClassRecord = nullptr;

namespace {

// Sub-mesh numbers are the low five bits of a triangle's flag: one bit each in
// the 32-bit mask.
constexpr int kSubmeshNumberMask = 31;

// Draws the wireframe copy white, in front of the surface.
constexpr uint32 kWireframeMeshFlags = MESH_FLAG_WIREFRAME | MESH_FLAG_ZBIAS;
constexpr uint32 kWireframeColour = 0xFFFFFFFF;

// Gives "" without a resource, and the raw path when there is no file system.
const char* ResourceFileName(ResourceRef* resource) {
  if (!resource) return "";
  FileSystem* fileSystem = ResourceRef::GetFileSystem();
  return fileSystem ? fileSystem->StripBasePath(resource->GetPath()) : resource->GetPath();
}

}  // namespace

Model::Model() = default;

Model::~Model() {
  // The model owns both device meshes and the colour buffer, and releases one reference on each
  // resource.
  delete deviceMesh_;
  delete wireframeMesh_;
  delete vertexColourBuffer_;
  ReleaseResource(mesh_);
  ReleaseResource(texture_);
}

ClassType* Model::GetClass() const { return ClassRecord; }

const char* Model::FillImplicitName(FixedString& buffer) {
  buffer.Assign(mesh_ ? mesh_->GetShortName() : "");
  return buffer.text;
}

ResourceRef* Model::GetMainResource() { return mesh_; }

void Model::UpdateVersion(int versionStep) {
  // Read before the base update, which may change renderflags, so that step 40 can restore the
  // model's own choice.
  const uint32 castShadows = renderflags & RENDER_CASTSHADOWS;
  RenderObject::UpdateVersion(versionStep);
  if (versionStep == 38) SetBrightness(lightbias_ + 1.0f);
  // Files of this step already stored the model's own shadow choice.
  if (versionStep == 40) SetRenderFlagBits(RENDER_CASTSHADOWS, castShadows != 0);
}

// --- properties --------------------------------------------------------------------

const char* Model::GetMeshName() const { return ResourceFileName(mesh_); }
const char* Model::GetTextureName() const { return ResourceFileName(texture_); }

void Model::ReplaceMesh(Mesh* mesh) {
  // The device mesh and its copy must not name the buffers of a mesh that may
  // go with its last reference; the next UpdateRenderState fills them again.
  if (deviceMesh_) {
    deviceMesh_->SetVertexBuffer(nullptr, 0);
    deviceMesh_->SetIndexBuffer(nullptr);
    // Clearing state bit 1 makes Render draw nothing until the device mesh is prepared again.
    deviceMesh_->SetStateBits(1, 0);
  }
  DropWireframe();
  ReleaseResource(mesh_);
  mesh_ = mesh;
  ClearCaches(RENDER_CACHE_OBB | RENDER_CACHE_AABB | RENDER_CACHE_STATE | RENDER_CACHE_VERTICES);
  // A new mesh gets its own vertex-count warning.
  lightMapCountLogged_ = false;
}

void Model::SetMesh(const char* name) {
  // A null or empty name leaves the model without a mesh.
  ReplaceMesh((name && *name) ? GetMeshResource(name, "") : nullptr);
  SendEvent("propertychange", this, true);
}

void Model::SetTexture(const char* name) {
  ReleaseResource(texture_);
  texture_ = (name && *name) ? FindOrLoadTexture(name, "") : nullptr;
  ClearCaches(RENDER_CACHE_STATE);
}

void Model::SetSubmeshFlags(int value) {
  submeshflags_ = value;
  ClearCaches(RENDER_CACHE_STATE);
}

// --- drawing -----------------------------------------------------------------------

void Model::DropWireframe() {
  delete wireframeMesh_;
  wireframeMesh_ = nullptr;
}

DeviceVertexBuffer* Model::AttachableLightMap() {
  if (!vcc_ || !vertexColourBuffer_ || vertexColourBuffer_->GetCount() == 0) return nullptr;
  const int vertices = mesh_ ? mesh_->GetVertexCount() : 0;
  // The counts must match exactly. For example, 100 colours on a 120-vertex mesh attach nothing
  // and log once.
  if (vertexColourBuffer_->GetCount() == vertices) return vertexColourBuffer_;
  // The device would read colours past the buffer's end for the extra vertices.
  if (!lightMapCountLogged_)
    LogPrintf("Model %s: the light map holds %d colours for %d vertices of '%s'; it is not drawn",
              GetDisplayName().c_str(), vertexColourBuffer_->GetCount(), vertices, GetMeshName());
  // The latch is cleared again by ReplaceMesh and SetVcc.
  lightMapCountLogged_ = true;
  return nullptr;
}

void Model::UpdateRenderState() {
  if (!mesh_) {
    if (deviceMesh_) deviceMesh_->SetStateBits(1, 0);
    return;
  }
  if (!deviceMesh_) {
    RenderDevice* device = GetRenderDevice();
    deviceMesh_ = device ? device->CreateMesh() : nullptr;
    // Without a device nothing is made, and the next call tries again because deviceMesh_ stays
    // null.
    if (!deviceMesh_) return;
    deviceMesh_->SetUserWord2(GetId());
  }
  // A clear RENDER_CACHE_STATE bit means the state is stale. The setters and the light map calls
  // clear it.
  if (!(renderflags & RENDER_CACHE_STATE)) {
    PrepareDeviceMesh(deviceMesh_, mesh_->GetVertexBuffer(), mesh_->GetIndexBuffer(),
                      texture_ ? texture_->GetDeviceTexture() : nullptr, uint32(submeshflags_));
    // The main mesh never draws as wireframe; that is left to the copy.
    deviceMesh_->SetRenderFlagBits(MESH_FLAG_WIREFRAME, 0);
    // Slot 1 receives the light map, or null when it cannot be attached.
    deviceMesh_->SetVertexBuffer(AttachableLightMap(), 1);
    // The copy named the old state and buffers: it is made again when next drawn.
    DropWireframe();
  }
  if (!(renderflags & RENDER_CACHE_PLACEMENT)) {
    const Matrix4& world = *GetWorldMatrix();
    deviceMesh_->SetWorldMatrix(world);
    if (wireframeMesh_) wireframeMesh_->SetWorldMatrix(world);
  }
  SetCacheBits(RENDER_CACHE_DRAW_BITS);
}

void Model::DrawWireframe() {
  if (!wireframeMesh_) {
    RenderDevice* device = GetRenderDevice();
    wireframeMesh_ = device ? device->CreateMesh() : nullptr;
    if (!wireframeMesh_) return;
    // The copy takes the device mesh as it is now, so any later state change must drop it.
    wireframeMesh_->CopyFrom(*deviceMesh_);
    wireframeMesh_->SetUserWord2(GetId());
    wireframeMesh_->SetRenderFlagBits(kWireframeMeshFlags, kWireframeMeshFlags);
    wireframeMesh_->SetLayerCount(1);
    // A single untextured layer, coloured by the texture factor.
    wireframeMesh_->SetLayer(0, nullptr, 0);
    wireframeMesh_->SetTextureFactor(kWireframeColour);
  }
  SubmitMesh(wireframeMesh_);
}

int Model::Render() {
  if (!deviceMesh_ || !deviceMesh_->TestStateBits(1)) return 0;
  if (renderflags & RENDER_GEOMETRY) SubmitMesh(deviceMesh_);
  if (renderflags & RENDER_WIREFRAME) DrawWireframe();
  return 0;
}

// --- boxes -------------------------------------------------------------------------

void Model::ComputeOBB() {
  if (mesh_) obb = mesh_->GetBox();
}

// Transforms the centre and rebuilds the extent along each world axis as the sum of the absolute
// half-extents times the matrix column. For example, with a uniform scale of 2, half-extents
// (1,2,3) give an extent of (2,4,6).
void Model::ComputeAABB() {
  if (!mesh_) return;
  const AABB& box = mesh_->GetBox();
  const float3 half = (box.max - box.min) * 0.5f;
  const float3 centre = box.min + half;
  const Matrix4& world = *GetWorldMatrix();
  const float3 worldCentre = world.TransformPoint(centre);
  float3 extent;
  for (int j = 0; j < 3; ++j) {
    float sum = std::fabs(half.x * world(0, j)) + std::fabs(half.y * world(1, j)) + std::fabs(half.z * world(2, j));
    extent[j] = sum;
  }
  aabb = AABB{worldCentre - extent, worldCentre + extent};
}

// --- picking -----------------------------------------------------------------------

bool Model::SubmeshVisible(int triangle) const {
  // The low five bits choose a bit of submeshflags_. For example, flag 37 is sub-mesh 5, tested by
  // bit 5.
  const int submesh = mesh_->GetTriangleFlag(triangle) & kSubmeshNumberMask;
  return (uint32(submeshflags_) >> submesh) & 1u;
}

float Model::IntersectVisible(const float3& origin, const float3& direction, float3* normal, int* triangle) {
  // -1 has every bit set, so every sub-mesh is visible and the mesh's own query is used.
  if (submeshflags_ == -1) return mesh_->IntersectRay(origin, direction, normal, triangle);
  float best = FLT_MAX;
  IndexReadLock lock(mesh_->GetIndexBuffer());
  // Only triangles that have a record are tested.
  const int count = std::min(mesh_->GetTriangleCount(), mesh_->GetTriangleRecordCount());
  for (int t = 0; t < count; ++t) {
    if (!SubmeshVisible(t)) continue;
    const int3 corners = mesh_->GetTriangle(t);
    bool front = false;
    float d = SegmentTriangleIntersect(origin, direction, mesh_->GetVertexPoint(corners.x),
                                       mesh_->GetVertexPoint(corners.y), mesh_->GetVertexPoint(corners.z), &front);
    if (d >= 0.0f && d < best) {
      best = d;
      *normal = mesh_->GetTriangleNormal(t);
      *triangle = front ? t : int(uint32(t) | kModelHitBackFace);
    }
  }
  return best;
}

bool Model::LineIntersect(const float3& start, const float3& direction, RayQuery& query) {
  if (!mesh_ || !(query.flags & COLINFO_GEOMETRY)) return false;
  // The sphere is computed on first use.
  if (!(mesh_->GetFlags() & MESH_BOUNDING_SPHERE)) mesh_->UpdateBoundingSphere();

  // The bounding sphere first: most rays miss most models.
  const float scale = GetWorldScale();
  const float radius = mesh_->GetSphereRadius() * scale;
  const float3 toCentre = LocalToWorld(mesh_->GetSphereCentre()) - start;
  const float lengthSquared = direction.LengthSquared();
  // A zero-length or NaN direction rejects the ray.
  if (!(lengthSquared > 0.0f)) return false;
  // along is the ray parameter of the point closest to the centre.
  const float along = toCentre.Dot(direction) / lengthSquared;
  // Rejects a sphere lying wholly behind the start.
  if (along * std::sqrt(lengthSquared) < -radius) return false;
  // Rejects when the line passes farther than the radius from the centre.
  if ((toCentre - direction * along).LengthSquared() > radius * radius) return false;

  // In local space the ray's parameter counts scale squared world units.
  float3 normal;
  int triangle = 0;
  float t = IntersectVisible(WorldToLocal(start), WorldDirToLocal(direction), &normal, &triangle);
  if (t == FLT_MAX) return false;
  uint32 word = uint32(triangle);
  // A back face hit on a single-sided model whose start lies within the radius counts as a hit
  // from inside, at distance 0.
  if ((word & kModelHitBackFace) && !(renderflags & RENDER_DOUBLESIDED) && radius > toCentre.Length()) {
    word |= kModelHitFromInside;
    t = 0.0f;
  }
  // Dividing by scale removes the scaling that LocalDirToWorld applies.
  if ((query.flags & COLINFO_GET_NORMAL) && scale != 0.0f) query.candidate.normal = LocalDirToWorld(normal) / scale;
  query.candidate.part = word;
  // For example, scale 2 and a local t of 3 give a distance of 12.
  query.candidate.distance = t * scale * scale;
  return true;
}

// --- colours -----------------------------------------------------------------------

uint32 Model::GetColorAtPoint(Word, Word, Word, Word) {
  // The texture's average colour stands in for the texel at the point.
  return texture_ ? ModulateARGB(color, texture_->GetAverageColor()) : color;
}

float4 Model::GetColorAtPointF(Word a, Word b, Word c, Word d) {
  return ColorAtSurfacePoint(float3(WordToFloat(a), WordToFloat(b), WordToFloat(c)), uint32(d));
}

float4 Model::ColorAtSurfacePoint(const float3& worldPoint, uint32 triangleWord) {
  // The base colour is forced opaque.
  const float4 base = ARGBToColor(color | 0xFF000000u);
  const float4 tex = texture_ ? ARGBToColor(texture_->GetAverageColor()) : float4(1.0f, 1.0f, 1.0f, 1.0f);
  const float4 black(0.0f, 0.0f, 0.0f, 1.0f);
  float3 light(brightness, brightness, brightness);
  if (vertexColourBuffer_) {
    // The mask keeps only the triangle number, dropping the hit flags in the word.
    const int t = int(triangleWord & kModelTriangleMask);
    if (!mesh_ || t >= mesh_->GetTriangleCount()) return black;
    const int3 corners = mesh_->GetTriangle(t);
    const int index[3] = {corners.x, corners.y, corners.z};
    const float3 p = WorldToLocal(worldPoint);
    float3 v[3];
    for (int k = 0; k < 3; ++k) v[k] = mesh_->GetVertexPoint(index[k]);
    // This is twice the triangle's area. Each weight is a ratio of such areas, so the factor
    // cancels.
    const float area = (v[1] - v[0]).Cross(v[2] - v[0]).Length();
    if (area == 0.0f) return black;
    light = float3(0.0f, 0.0f, 0.0f);
    for (int k = 0; k < 3; ++k) {
      // The weight of a corner is the area of the triangle the point forms with the other two.
      const float weight = (v[(k + 1) % 3] - p).Cross(v[(k + 2) % 3] - p).Length() / area;
      float4 colour;
      // The float copy is used when it covers the vertex; the device buffer is read only when
      // there is no copy.
      if (size_t(index[k]) < vertexColours_.size())
        colour = vertexColours_[size_t(index[k])];
      else if (vertexColours_.empty())
        colour = ARGBToColor(vertexColourBuffer_->GetColor(index[k], 0));
      light = light + float3(colour.x, colour.y, colour.z) * weight;
    }
  }
  return float4(tex.x * light.x * base.x, tex.y * light.y * base.y, tex.z * light.z * base.z, tex.w * base.w);
}

// --- light maps ----------------------------------------------------------------------

std::string Model::LightMapPath() { return GetLightMapServices().GetLightMapPath(this, "dat"); }

void Model::DropLightMap() {
  delete vertexColourBuffer_;
  vertexColourBuffer_ = nullptr;
  vertexColours_.clear();
  DropWireframe();
}

void Model::SetVcc(int value) {
  // Setting the same value again reloads nothing.
  if (value == vcc_) return;
  vcc_ = value;
  if (value) {
    const std::string path = LightMapPath();
    const int count = mesh_ ? mesh_->GetVertexCount() : 0;
    // A failed read is only logged, and the flag stays set.
    if (!GetLightMapServices().ReadVertexColors(path.c_str(), vertexColourBuffer_, count))
      LogPrintf("Missing vertex color file or wrong number of vertices: %s", path.c_str());
    lightMapCountLogged_ = false;
  } else {
    DropLightMap();
  }
  ClearCaches(RENDER_CACHE_STATE | RENDER_CACHE_VERTICES);
}

void Model::CreateLightMap(Word* block) {
  // Sizes both stores to the mesh's vertex count before filling them.
  GetLightMapServices().ResizeVertexColors(vertexColours_, vertexColourBuffer_, mesh_ ? mesh_->GetVertexCount() : 0);
  InitLightMap(block);
}

void Model::InitLightMap(Word*) {
  if (!vertexColourBuffer_) return;
  // Brightness above 1 becomes the starting grey. For example, 1.5 gives 0.5, and anything at or
  // below 1 gives black.
  const float v = std::max(brightness - 1.0f, 0.0f);
  GetLightMapServices().InitVertexColors(vertexColours_, vertexColourBuffer_, v, v, v, 1.0f);
  ClearCaches(RENDER_CACHE_STATE | RENDER_CACHE_VERTICES);
}

void Model::UpdateLightMap(Word*) {
  if (!vertexColourBuffer_ || !deviceMesh_) return;
  // The float copy is made on demand, sized to the buffer.
  if (vertexColours_.empty()) vertexColours_.resize(size_t(vertexColourBuffer_->GetCount()));
  GetLightMapServices().BakeVertexLighting(this, vertexColours_, vertexColourBuffer_, deviceMesh_->GetVertexBuffer(0),
                                           deviceMesh_->GetIndexBuffer(), brightness);
  ClearCaches(RENDER_CACHE_STATE | RENDER_CACHE_VERTICES);
}

void Model::SaveLightMap(Word*) {
  if (!vertexColourBuffer_) return;
  const std::string path = LightMapPath();
  // vcc claims the file exists; a failed write must not make the next load expect it.
  if (GetLightMapServices().WriteVertexColors(path.c_str(), vertexColourBuffer_,
                                              vertexColours_.empty() ? nullptr : &vertexColours_))
    vcc_ = 1;
}

void Model::OnResourceChanged(Word* block) {
  // block[1] holds the id of the resource that changed.
  IdObject* changed = FindObjectById(ObjectId(block[1]));
  if (changed && (changed == static_cast<IdObject*>(mesh_) || changed == static_cast<IdObject*>(texture_)))
    ClearCaches(RENDER_CACHE_STATE | RENDER_CACHE_VERTICES);
}
