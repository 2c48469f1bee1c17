// Construction, Init, the element accessors with their reports, Update and the
// placeholder. The whole-mesh algorithms are in Mesh_geometry.cpp, the script
// class in Mesh_script.cpp, the files in MeshTextFile.cpp.
#include "render/Mesh.h"

#include <cstdint>

#include "core/Log.h"
#include "core/ValidityCheck.h"
#include "render/MeshTextFile.h"
#include "render/device/DeviceIndexBuffer.h"
#include "render/device/DeviceVertexBuffer.h"
#include "render/device/RenderDevice.h"
#include "resources/ResourceLookup.h"

ClassType* Mesh::ClassRecord = nullptr;

namespace {

// The four once-a-process reports of the triangle-record accessors. A file
// with thousands of bad lines would otherwise show thousands of boxes.
bool g_getTriangleReported = false;
bool g_getTriangleNormalReported = false;
bool g_getTriangleFlagReported = false;
bool g_setTriangleFlagReported = false;

void ReportTriangleOnce(bool& reported, int t) {
  if (!reported) reported = !ValidityCheck(false, "Invalid triangle entry %d", t);
}

}  // namespace

void ResetMeshReportLatches() {
  g_getTriangleReported = g_getTriangleNormalReported = false;
  g_getTriangleFlagReported = g_setTriangleFlagReported = false;
}

Mesh::Mesh(const char* name, const char* options) : ResourceRef(name, options) {
  if (name && *name) LoadMesh(*this, GetPath());
}

Mesh::~Mesh() {
  delete vertexBuffer_;
  delete indexBuffer_;
}

ClassType* Mesh::GetClass() const { return ClassRecord ? ClassRecord : ResourceRef::GetClass(); }

void Mesh::Load() { LoadMesh(*this, GetPath()); }

bool Mesh::SaveAs(const char* fileName) { return SaveMeshText(*this, fileName); }

uint32_t Mesh::GetMemoryUsage() {
  uint32_t vertexBytes = vertexBuffer_ ? vertexBuffer_->GetByteSize() : 0;
  return vertexBytes + 4u * uint32_t(GetIndexCount());
}

int Mesh::GetVertexCount() const { return vertexBuffer_ ? vertexBuffer_->GetCount() : 0; }

int Mesh::GetIndexCount() const { return indexBuffer_ ? indexBuffer_->GetCount() : 0; }

bool Mesh::MakeBuffers() {
  RenderDevice* device = GetRenderDevice();
  if (!vertexBuffer_ && device) vertexBuffer_ = device->CreateVertexBuffer();
  if (!indexBuffer_ && device) indexBuffer_ = device->CreateIndexBuffer();
  if (vertexBuffer_ && indexBuffer_) return true;
  LogPrintf("Mesh::Init: no render device makes the buffers of '%s'", GetPath());
  return false;
}

bool Mesh::Init(int vertexCount, int triangleCount, uint32_t format) {
  if (format == 0 && vertexBuffer_) format = vertexBuffer_->GetFormat();
  // Matrices in the vertices are the sprite runs' own, never a mesh's.
  format &= ~uint32_t(VERTEX_WORLDVIEW);
  // Both buffers are sized in bytes by 32-bit words: refuse what they cannot hold
  // before anything is thrown away.
  const VertexLayout layout = MakeVertexLayout(format);
  const uint64_t vertexBytes = uint64_t(vertexCount) * uint64_t(layout.stride) * 4u;
  const uint64_t indexBytes = uint64_t(triangleCount) * 12u;
  if (vertexCount < 0 || triangleCount < 0 || vertexBytes > UINT32_MAX || indexBytes > UINT32_MAX ||
      uint64_t(triangleCount) * 3u > uint64_t(INT32_MAX)) {
    LogPrintf("Mesh::Init: %d vertices of format 0x%X and %d triangles cannot be held", vertexCount, format,
              triangleCount);
    return false;
  }
  weightCount_ = ((format & VERTEX_WEIGHT1) ? 1 : 0) + ((format & VERTEX_WEIGHT2) ? 2 : 0);
  flags_ = 0;
  // A buffer the device will not size is logged by the buffer; the mesh is then
  // as empty as the buffers left it, and the caller hears false.
  bool made = MakeBuffers();
  if (vertexBuffer_) {
    if (layout.stride > 0) {
      made = vertexBuffer_->Create(vertexCount, format, 0) && made;
    } else {
      // A format of no elements holds no vertices: a fresh, empty buffer.
      delete vertexBuffer_;
      vertexBuffer_ = GetRenderDevice() ? GetRenderDevice()->CreateVertexBuffer() : nullptr;
    }
  }
  if (indexBuffer_)
    made = indexBuffer_->Create(3 * triangleCount, uint32_t(INDEX_TRIANGLE_LIST) | INDEX_FLAG_SYSTEM_MEMORY) && made;
  triangles_.resize(size_t(triangleCount));
  flags_ = MESH_CHANGED;
  return made;
}

bool Mesh::ReportBadVertex(int i) { return ValidityCheck(false, "Invalid vertex entry %d", i); }

void Mesh::SetVertexPoint(int i, const float3& point) {
  if (!CheckVertex(i)) return;
  vertexBuffer_->SetPosition(i, point.x, point.y, point.z);
  MarkEdit();
}

float3 Mesh::GetVertexPoint(int i) const { return CheckVertex(i) ? vertexBuffer_->GetPosition(i) : float3(0, 0, 0); }

void Mesh::SetVertexNormal(int i, const float3& normal) {
  if (!CheckVertex(i)) return;
  vertexBuffer_->SetNormal(i, normal.x, normal.y, normal.z);
  MarkEdit();
}

float3 Mesh::GetVertexNormal(int i) const { return CheckVertex(i) ? vertexBuffer_->GetNormal(i) : float3(0, 0, 0); }

void Mesh::SetVertexUV(int i, const float2& uv) {
  if (!CheckVertex(i)) return;
  vertexBuffer_->SetUV(i, 0, uv.x, uv.y);
  MarkEdit();
}

float2 Mesh::GetVertexUV(int i) const { return CheckVertex(i) ? vertexBuffer_->GetUV(i, 0) : float2(0, 0); }

void Mesh::SetVertexColor(int i, uint32_t argb) {
  if (!CheckVertex(i)) return;
  vertexBuffer_->SetDiffuse(i, 0, argb);
  MarkEdit();
}

void Mesh::SetTriangle(int t, int a, int b, int c) {
  if (!ValidityCheck(unsigned(t) < unsigned(GetTriangleCount()), "Invalid triangle entry %d", t)) return;
  if (!ValidityCheck(HasVertex(a) && HasVertex(b) && HasVertex(c), "Invalid triangle index %d=(%d,%d,%d)", t, a, b, c))
    return;
  indexBuffer_->SetTriangle(t, uint32_t(a), uint32_t(b), uint32_t(c));
  MarkEdit();
}

int3 Mesh::GetTriangle(int t) const {
  if (unsigned(t) < unsigned(GetTriangleCount())) return indexBuffer_->GetTriangle(t);
  ReportTriangleOnce(g_getTriangleReported, t);
  return int3(0, 0, 0);
}

float3 Mesh::GetTriangleNormal(int t) const {
  if (HasTriangleRecord(t)) return triangles_[size_t(t)].normal;
  ReportTriangleOnce(g_getTriangleNormalReported, t);
  return float3(0, 0, 0);
}

int Mesh::GetTriangleFlag(int t) const {
  if (HasTriangleRecord(t)) return triangles_[size_t(t)].flags;
  ReportTriangleOnce(g_getTriangleFlagReported, t);
  return 0;
}

void Mesh::SetTriangleFlag(int t, int flags) {
  if (HasTriangleRecord(t))
    triangles_[size_t(t)].flags = flags;
  else
    ReportTriangleOnce(g_setTriangleFlagReported, t);
}

void Mesh::Update() {
  if (!(flags_ & MESH_CHANGED)) return;
  UpdateFaceNormals();
  UpdateBoundingSphere();
  UpdateBoundingBox();
  SendResourceChanged();
  flags_ &= ~uint32_t(MESH_CHANGED);
}

void Mesh::ScriptUpdateMesh() {
  if (ValidateTriangles()) Update();
}

void Mesh::CreateDefaultContent() {
  if (!Init(4, 4, VERTEX_POS | VERTEX_DIFFUSE) || !vertexBuffer_ || GetVertexCount() < 4) return;
  const float3 corners[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int i = 0; i < 4; ++i) {
    SetVertexPoint(i, corners[i]);
    SetVertexColor(i, (i % 2) ? 0xFFFF00FFu : 0xFFFFFF00u);
  }
  const int3 faces[4] = {{3, 2, 1}, {0, 1, 2}, {0, 2, 3}, {0, 3, 1}};
  for (int t = 0; t < 4; ++t) SetTriangle(t, faces[t].x, faces[t].y, faces[t].z);
  vertexBuffer_->SetUsageBits(kMeshUsageUInsideUnit | kMeshUsageVInsideUnit,
                              kMeshUsageUInsideUnit | kMeshUsageVInsideUnit);
  MarkEdit();
  Update();
}

Mesh* GetMeshResource(const char* name, const char* options) { return GetResource<Mesh>(name, options); }
