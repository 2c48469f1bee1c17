#include "render/DebugBatch.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/Log.h"
#include "core/math/Matrix4.h"
#include "render/DefaultFont.h"
#include "render/FontNew.h"
#include "render/device/DeviceIndexBuffer.h"
#include "render/device/DeviceMesh.h"
#include "render/device/DeviceVertexBuffer.h"
#include "render/device/RenderDevice.h"

namespace {

// State bits of a batch mesh: configured (as every prepared mesh), and
// keeping the device's world matrix so that 3D positions take the frame the
// caller set.
constexpr uint32 kMeshStatePrepared = 0x1;
constexpr uint32 kBatchMeshStateBits = kMeshStatePrepared | MESH_STATE_KEEP_DEVICE_WORLD;

// Batch indices live in system memory (32-bit words) and are uploaded up to
// their count when drawn, so a flush of one line uploads two indices, not the
// whole buffer; the array also outlives a device reset with its quad indices.
constexpr uint32 kDebugIndexStorage = INDEX_FLAG_SYSTEM_MEMORY;

constexpr int kVerticesPerQuad = 4;
constexpr int kIndicesPerQuad = 6;

}  // namespace

DebugBatch::DebugBatch() = default;

DebugBatch::~DebugBatch() { Release(); }

bool DebugBatch::Create(int vertexCapacity, int indexCapacity, uint32 formatWord, uint32 indexMode) {
  if (!mesh_) {
    RenderDevice* device = GetRenderDevice();
    if (!device) {
      LogPrintf("DebugBatch::Create: no render device");
      return false;
    }
    vertices_.reset(device->CreateVertexBuffer());
    indices_.reset(device->CreateIndexBuffer());
    mesh_.reset(device->CreateMesh());
    if (!vertices_ || !indices_ || !mesh_) {
      LogPrintf("DebugBatch::Create: the render device made no buffers");
      Release();
      return false;
    }
  }
  formatWord_ = formatWord;
  indexMode_ = indexMode;
  quadIndices_ = 0;
  if (!vertices_->Create(vertexCapacity, formatWord & 0xFFFF, formatWord & 0xFFFF0000) ||
      !indices_->Create(indexCapacity, indexMode | kDebugIndexStorage)) {
    LogPrintf("DebugBatch::Create: buffers for %d vertices and %d indices could not be made", vertexCapacity,
              indexCapacity);
    Release();
    return false;
  }
  const VertexLayout& layout = vertices_->GetLayout();
  if (layout.position != 0 || layout.diffuse == kNoVertexElement) {
    LogPrintf("DebugBatch::Create: format 0x%X has no position and colour", formatWord & 0xFFFF);
    Release();
    return false;
  }
  stride_ = layout.stride;
  diffuse_ = layout.diffuse;
  rhw_ = (vertices_->GetFormat() & (VERTEX_POS | VERTEX_POSRHW)) == VERTEX_POSRHW;

  mesh_->SetWorldMatrix(Matrix4());
  mesh_->SetVertexBuffer(vertices_.get(), 0);
  mesh_->SetIndexBuffer(indices_.get());
  mesh_->SetRenderFlags(kDebugFlushFlags);
  mesh_->SetLayerCount(1);
  mesh_->SetLayer(0, nullptr, 0);
  mesh_->SetStateBits(kBatchMeshStateBits, kBatchMeshStateBits);
  if (!Bind()) {
    LogPrintf("DebugBatch::Create: the buffers' memory could not be had");
    Release();
    return false;
  }
  return true;
}

bool DebugBatch::Bind() {
  vertexWords_ = vertices_->GetVertexPointer(0);
  // System-memory indices: locking hands out the array itself.
  indexWords_ = indices_->SetLockMode(INDEX_LOCK_WRITE)
                    ? reinterpret_cast<uint32_t*>(indices_->GetIndexRange(0).pointer)
                    : nullptr;
  vertexCapacity_ = vertices_->GetCapacity();
  indexCapacity_ = indices_->GetCapacity();
  vertexEnd_ = vertices_->GetCount();
  indexEnd_ = indices_->GetCount();
  if (vertexWords_ && indexWords_) return true;
  vertexWords_ = nullptr;
  indexWords_ = nullptr;
  vertexCapacity_ = indexCapacity_ = vertexEnd_ = indexEnd_ = 0;
  return false;
}

void DebugBatch::Commit() {
  if (!mesh_) return;
  if (const int vertices = vertexEnd_ - vertices_->GetCount(); vertices > 0) vertices_->Reserve(vertices);
  if (const int indices = indexEnd_ - indices_->GetCount(); indices > 0) indices_->Reserve(indices);
}

DeviceVertexBuffer* DebugBatch::GetVertexBuffer() {
  Commit();
  return vertices_.get();
}

DeviceIndexBuffer* DebugBatch::GetIndexBuffer() {
  Commit();
  return indices_.get();
}

void DebugBatch::Release() {
  mesh_.reset();
  indices_.reset();
  vertices_.reset();
  formatWord_ = indexMode_ = 0;
  stride_ = diffuse_ = quadIndices_ = 0;
  rhw_ = false;
  vertexWords_ = nullptr;
  indexWords_ = nullptr;
  vertexCapacity_ = indexCapacity_ = vertexEnd_ = indexEnd_ = 0;
  droppedLogged_ = segmentsLogged_ = false;
}

void DebugBatch::Clear() {
  if (!mesh_) return;
  vertices_->Clear();
  indices_->Clear();
  vertexEnd_ = indexEnd_ = 0;
}

bool DebugBatch::Flush(uint32 deviceRenderFlags) {
  if (!mesh_ || vertexEnd_ == 0) return true;
  Commit();
  mesh_->SetRenderFlags(deviceRenderFlags);
  bool drawn = mesh_->Draw();
  Clear();
  return drawn;
}

bool DebugBatch::FillQuadIndices(int quads) {
  Commit();
  if (!mesh_ || quads < 0 || quads > indices_->GetCapacity() / kIndicesPerQuad) {
    LogPrintf("DebugBatch::FillQuadIndices: %d quads do not fit the batch", quads);
    return false;
  }
  if (!indices_->FillQuads(0, quads, 0, false)) return false;
  quadIndices_ = std::max(quadIndices_, quads);
  return true;
}

int DebugBatch::GetVertexCapacity() const { return vertices_ ? vertices_->GetCapacity() : 0; }
int DebugBatch::GetIndexCapacity() const { return indices_ ? indices_->GetCapacity() : 0; }

// --- room and growth --------------------------------------------------------------

void DebugBatch::LogDropped(const char* why) {
  if (droppedLogged_) return;
  droppedLogged_ = true;
  LogPrintf("DebugBatch: %s; primitives past %d vertices and %d indices are not drawn", why, kMaxVertices,
            kMaxIndices);
}

int DebugBatch::ClampSegments(int n, const char* call) {
  if (n >= kMinSegments && n <= kMaxSegments) return n;
  if (!segmentsLogged_) {
    segmentsLogged_ = true;
    LogPrintf("%s: %d segments asked for; drawn with %d to %d", call, n, kMinSegments, kMaxSegments);
  }
  return std::clamp(n, kMinSegments, kMaxSegments);
}

bool DebugBatch::GrowVertices(int needed) {
  int capacity = std::max(vertices_->GetCapacity(), 1);
  while (capacity < needed && capacity <= kMaxVertices / 2) capacity *= 2;
  if (capacity < needed) return false;
  const int count = vertices_->GetCount();
  std::vector<float> kept;
  if (count > 0) {
    const float* words = vertices_->GetVertexPointer(0);
    kept.assign(words, words + static_cast<size_t>(count) * static_cast<size_t>(stride_));
  }
  if (!vertices_->Create(capacity, formatWord_ & 0xFFFF, formatWord_ & 0xFFFF0000)) return false;
  // A buffer that starts empty counts no vertex after Create; one that does not
  // counts them all, so it is emptied before the kept vertices go back.
  vertices_->Clear();
  if (count > 0 && vertices_->Append(count, kept.data()) != 0) return false;
  // Text takes its indices from the quads written in advance: they must cover
  // every vertex the batch can now hold.
  if (quadIndices_ > 0) {
    const int quads = capacity / kVerticesPerQuad;
    if (quads > quadIndices_) {
      if (!GrowIndices(quads * kIndicesPerQuad)) return false;
      if (!FillQuadIndices(quads)) return false;
    }
  }
  return true;
}

bool DebugBatch::GrowIndices(int needed) {
  int capacity = std::max(indices_->GetCapacity(), 1);
  if (capacity >= needed) return true;
  while (capacity < needed && capacity <= kMaxIndices / 2) capacity *= 2;
  if (capacity < needed) return false;
  const int count = indices_->GetCount();
  std::vector<uint32_t> kept(static_cast<size_t>(std::max(count, quadIndices_ * kIndicesPerQuad)));
  if (!kept.empty() && indices_->SetLockMode(INDEX_LOCK_READ)) {
    std::memcpy(kept.data(), indices_->GetIndexRange(0).pointer, kept.size() * sizeof(uint32_t));
    indices_->SetLockMode(INDEX_UNLOCKED);
  }
  if (!indices_->Create(capacity, indexMode_ | kDebugIndexStorage)) return false;
  if (kept.empty()) return true;
  if (!indices_->SetLockMode(INDEX_LOCK_WRITE)) return false;
  std::memcpy(indices_->GetIndexRange(0).pointer, kept.data(), kept.size() * sizeof(uint32_t));
  indices_->SetLockMode(INDEX_UNLOCKED);
  indices_->SetCount(count);
  return true;
}

bool DebugBatch::MakeRoom(int vertices, int indices) {
  if (!mesh_) return false;
  const long vertexEnd = static_cast<long>(vertexEnd_) + vertices;
  const long indexEnd = static_cast<long>(indexEnd_) + indices;
  if (vertexEnd > kMaxVertices || indexEnd > kMaxIndices) {
    LogDropped("the batch is full");
    return false;
  }
  Commit();
  const bool failed = (vertexEnd > vertices_->GetCapacity() && !GrowVertices(static_cast<int>(vertexEnd))) ||
                     (indexEnd > indices_->GetCapacity() && !GrowIndices(static_cast<int>(indexEnd)));
  // The buffers may have been made again: take their memory afresh.
  if (!Bind() || failed) {
    LogDropped("the batch could not grow");
    return false;
  }
  return true;
}

// --- lines, triangles and 2D ------------------------------------------------------

void DebugBatch::AddLine(const float3& from, const float3& to, uint32 colour) {
  Room room;
  if (!Open(2, 2, colour, room)) return;
  room.Vertex(from);
  room.Vertex(to);
  room.Line(0, 1);
}

void DebugBatch::AddLine2D(float x0, float y0, float x1, float y1, uint32 colour) {
  Room room;
  if (!Open(2, 2, colour, room)) return;
  room.Vertex(x0, y0, 0.0f);
  room.Vertex(x1, y1, 0.0f);
  room.Line(0, 1);
}

void DebugBatch::AddTriangle(const float3& a, const float3& b, const float3& c, uint32 colour) {
  Room room;
  if (!Open(3, 3, colour, room)) return;
  room.Vertex(a);
  room.Vertex(b);
  room.Vertex(c);
  room.Triangle(0, 1, 2);
}

void DebugBatch::AddTriangle2D(float x0, float y0, float x1, float y1, float x2, float y2, uint32 colour) {
  Room room;
  if (!Open(3, 3, colour, room)) return;
  room.Vertex(x0, y0, 0.0f);
  room.Vertex(x1, y1, 0.0f);
  room.Vertex(x2, y2, 0.0f);
  room.Triangle(0, 1, 2);
}

void DebugBatch::AddQuadOutline(const float3& p0, const float3& p1, const float3& p2, const float3& p3,
                                uint32 colour) {
  Room room;
  if (!Open(8, 8, colour, room)) return;
  const float3* corners[4] = {&p0, &p1, &p2, &p3};
  for (int k = 0; k < 4; ++k) {
    room.Vertex(*corners[k]);
    room.Vertex(*corners[(k + 1) % 4]);
    room.Line(2 * k, 2 * k + 1);
  }
}

void DebugBatch::AddQuadOutline2D(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3,
                                  uint32 colour) {
  AddQuadOutline(float3(x0, y0, 0.0f), float3(x1, y1, 0.0f), float3(x2, y2, 0.0f), float3(x3, y3, 0.0f), colour);
}

void DebugBatch::AddRect2D(float x0, float y0, float x1, float y1, uint32 colour) {
  AddQuadOutline2D(x0, y0, x1, y0, x1, y1, x0, y1, colour);
}

void DebugBatch::AddFilledRect2D(float x0, float y0, float x1, float y1, uint32 colour) {
  Room room;
  if (!Open(6, 6, colour, room)) return;
  // Corners in either order give the same rectangle: the triangles must run
  // counter-clockwise on screen (y down) to survive the device's clockwise
  // culling, which the corners' own order from the top left would not.
  const float left = std::min(x0, x1), right = std::max(x0, x1);
  const float top = std::min(y0, y1), bottom = std::max(y0, y1);
  room.Vertex(left, top, 0.0f);
  room.Vertex(right, top, 0.0f);
  room.Vertex(right, bottom, 0.0f);
  room.Vertex(left, top, 0.0f);
  room.Vertex(right, bottom, 0.0f);
  room.Vertex(left, bottom, 0.0f);
  room.Triangle(0, 2, 1);
  room.Triangle(3, 5, 4);
}

void DebugBatch::AddCross2D(const float2& point, float halfSize, uint32 colour) {
  Room room;
  if (!Open(4, 4, colour, room)) return;
  const float s = halfSize;
  room.Vertex(point.x - s, point.y - s, 0.0f);
  room.Vertex(point.x + s, point.y + s, 0.0f);
  room.Vertex(point.x + s, point.y - s, 0.0f);
  room.Vertex(point.x - s, point.y + s, 0.0f);
  room.Line(0, 1);
  room.Line(2, 3);
}

void DebugBatch::AddText(float x, float y, const char* text, uint32 colour) {
  FontNew* font = GetDefaultFont();
  if (!mesh_ || !font || !font->GetPage() || !text) return;
  const size_t length = std::strlen(text);
  if (length == 0) return;
  if (length > static_cast<size_t>(kMaxVertices / kVerticesPerQuad) ||
      !MakeRoom(static_cast<int>(length) * kVerticesPerQuad, 0)) {
    LogDropped("a text does not fit");
    return;
  }
  if (mesh_->GetLayerTexture(0) == nullptr) mesh_->SetLayer(0, font->GetPage(), 0);
  // The font writes through the vertex buffer itself; MakeRoom brought its
  // count up to date.
  font->EmitTextQuads(text, length, x, y, 0.0f, colour, 0.0f, vertices_.get());
  vertexEnd_ = vertices_->GetCount();
  const int indices = vertexEnd_ * kIndicesPerQuad / kVerticesPerQuad;
  // The quad indices written in advance must reach the new count.
  if (indices > quadIndices_ * kIndicesPerQuad && !FillQuadIndices(vertexEnd_ / kVerticesPerQuad)) return;
  indices_->SetCount(indices);
  indexEnd_ = indices;
}
