// The whole-mesh algorithms: triangle validation, face normals, bounds, the
// shared-position index, the ray query, the convexity test, grouping by flag
// and the edge and face lists. They read through the accessors, so a bad index
// inside a triangle is reported and its point read as zero.
#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/ValidityCheck.h"
#include "core/math/Intersection.h"
#include "render/Mesh.h"
#include "render/device/DeviceIndexBuffer.h"
#include "render/device/DeviceVertexBuffer.h"

namespace {

// Locks a mesh's index buffer for reading (or writing) for one scope.
class IndexLock {
 public:
  IndexLock(DeviceIndexBuffer* buffer, int mode) : buffer_(buffer) {
    if (buffer_) buffer_->SetLockMode(mode);
  }
  ~IndexLock() {
    if (buffer_) buffer_->SetLockMode(INDEX_UNLOCKED);
  }
  IndexLock(const IndexLock&) = delete;
  IndexLock& operator=(const IndexLock&) = delete;

 private:
  DeviceIndexBuffer* buffer_;
};

// The bits a position hashes by: -0 folds onto 0 so that equal positions hash
// alike.
uint32_t PositionBits(float value) { return std::bit_cast<uint32_t>(value == 0.0f ? 0.0f : value); }

uint64_t HashPosition(const float3& p) {
  uint64_t h = PositionBits(p.x) * 0x9E3779B97F4A7C15ull;
  h ^= (h >> 29) + PositionBits(p.y) * 0xC2B2AE3D27D4EB4Full;
  h ^= (h >> 31) + PositionBits(p.z) * 0x165667B19E3779F9ull;
  return h ^ (h >> 32);
}

}  // namespace

bool Mesh::ValidateTriangles() {
  if (triangles_.empty()) return true;
  const int vertexCount = GetVertexCount();
  // The edge and face builders check inside their callers' locks.
  IndexReadLock lock(indexBuffer_);
  for (int t = 0; t < GetTriangleCount(); ++t) {
    int3 triangle = GetTriangle(t);
    for (int x : {triangle.x, triangle.y, triangle.z}) {
      if (!ValidityCheck(x >= 0 && x < vertexCount, "Invalid triangle index: %d=%d", t, x)) return false;
    }
  }
  return true;
}

void Mesh::UpdateFaceNormals() {
  IndexLock lock(indexBuffer_, INDEX_LOCK_READ);
  const int count = std::min(GetTriangleCount(), GetTriangleRecordCount());
  for (int t = 0; t < count; ++t) {
    int3 triangle = GetTriangle(t);
    float3 a = GetVertexPoint(triangle.x);
    float3 b = GetVertexPoint(triangle.y);
    float3 c = GetVertexPoint(triangle.z);
    triangles_[size_t(t)].normal = (c - a).Cross(b - a).GetNormalized();
  }
  flags_ |= MESH_FACE_NORMALS;
}

void Mesh::UpdateBoundingSphere() {
  const int count = GetVertexCount();
  sphereCentre_ = float3(0, 0, 0);
  sphereRadius_ = 0.0f;
  if (count > 0) {
    float3 sum(0, 0, 0);
    for (int i = 0; i < count; ++i) sum += GetVertexPoint(i);
    sphereCentre_ = sum / float(count);
    float largest = 0.0f;
    for (int i = 0; i < count; ++i) largest = std::max(largest, (GetVertexPoint(i) - sphereCentre_).LengthSquared());
    sphereRadius_ = std::sqrt(largest);
  }
  flags_ |= MESH_BOUNDING_SPHERE;
}

void Mesh::UpdateBoundingBox() {
  box_.Set(FLT_MAX, FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX);
  const int count = GetVertexCount();
  for (int i = 0; i < count; ++i) box_.AddPoint(GetVertexPoint(i));
  flags_ |= MESH_BOUNDING_BOX;
}

// Open addressing over a power-of-two table of vertex numbers: each vertex looks
// its position up and either finds the first equal vertex or enters itself. NaN
// components compare unequal to everything, so such a vertex always enters
// itself, as a search by comparison would have it.
void Mesh::BuildPositionIndex() {
  positionIndex_.clear();
  distinctPositionCount_ = 0;
  const int count = GetVertexCount();
  positionIndex_.reserve(size_t(count));
  // Positions straight from the vertex words; a format without them reads all
  // positions as the origin, as the accessors would.
  const float* words = nullptr;
  size_t stride = 0;
  if (count > 0 && vertexBuffer_->GetLayout().position != kNoVertexElement) {
    words = vertexBuffer_->GetVertexRange().first + vertexBuffer_->GetLayout().position;
    stride = size_t(vertexBuffer_->GetStride());
  }
  auto position = [&](uint32_t i) {
    const float* p = words + size_t(i) * stride;
    return words ? float3(p[0], p[1], p[2]) : float3(0, 0, 0);
  };

  const size_t capacity = std::bit_ceil(size_t(count) + size_t(count) / 2 + 1);
  const size_t mask = capacity - 1;
  constexpr uint32_t kEmpty = UINT32_MAX;
  std::vector<uint32_t> slots(capacity, kEmpty);
  for (uint32_t i = 0; i < uint32_t(count); ++i) {
    const float3 p = position(i);
    size_t slot = size_t(HashPosition(p)) & mask;
    uint32_t first = i;
    while (slots[slot] != kEmpty) {
      if (position(slots[slot]) == p) {
        first = slots[slot];
        break;
      }
      slot = (slot + 1) & mask;
    }
    if (first == i) {
      slots[slot] = i;
      ++distinctPositionCount_;
    }
    positionIndex_.push_back(first);
  }
  flags_ |= MESH_POSITION_INDEX;
}

float Mesh::IntersectRay(const float3& origin, const float3& direction, float3* outNormal, int* outTriangle) {
  float best = FLT_MAX;
  IndexLock lock(indexBuffer_, INDEX_LOCK_READ);
  const int count = GetTriangleCount();
  for (int t = 0; t < count; ++t) {
    int3 triangle = GetTriangle(t);
    bool back = false;
    float d = SegmentTriangleIntersect(origin, direction, GetVertexPoint(triangle.x), GetVertexPoint(triangle.y),
                                       GetVertexPoint(triangle.z), &back);
    if (d >= 0.0f && d < best) {
      best = d;
      if (outNormal) *outNormal = GetTriangleNormal(t);
      if (outTriangle) *outTriangle = back ? t | kMeshHitBackFace : t;
    }
  }
  return best;
}

bool Mesh::IsConvex() {
  IndexLock lock(indexBuffer_, INDEX_LOCK_READ);
  const int vertexCount = GetVertexCount();
  const int count = std::min(GetTriangleCount(), GetTriangleRecordCount());
  for (int t = 0; t < count; ++t) {
    const MeshTriangleInfo& record = triangles_[size_t(t)];
    if (record.flags != 0) continue;
    float3 corner = GetVertexPoint(GetTriangle(t).x);
    for (int v = 0; v < vertexCount; ++v) {
      if ((GetVertexPoint(v) - corner).Dot(record.normal) > 0.0001f) return false;
    }
  }
  return true;
}

// Every triangle is kept: those whose flag lies outside the groups join the last
// group after its own triangles, and a group without triangles starts where the
// next one does, so the table always covers the index buffer from 0 to its end.
void Mesh::GroupTrianglesByFlag() {
  if (!indexBuffer_) return;
  struct Entry {
    int3 indices;
    MeshTriangleInfo record;
  };
  std::vector<Entry> entries;
  uint32_t largest = 0;
  {
    IndexLock lock(indexBuffer_, INDEX_LOCK_READ);
    const int count = GetTriangleCount();
    entries.reserve(size_t(count));
    for (int t = 0; t < count; ++t) {
      Entry entry{indexBuffer_->GetTriangle(t), HasTriangleRecord(t) ? triangles_[size_t(t)] : MeshTriangleInfo{}};
      largest = std::max(largest, uint32_t(entry.record.flags));
      entries.push_back(entry);
    }
  }
  const int groupCount = int(std::min<uint32_t>(largest, kMeshMaxGroups - 1)) + 1;
  // Flags outside the groups sort after the last group's own triangles.
  auto sortKey = [](const Entry& entry) { return std::min<uint32_t>(uint32_t(entry.record.flags), kMeshMaxGroups); };
  auto groupOf = [&](const Entry& entry) { return int(std::min<uint32_t>(sortKey(entry), uint32_t(groupCount - 1))); };
  std::stable_sort(entries.begin(), entries.end(),
                   [&](const Entry& a, const Entry& b) { return sortKey(a) < sortKey(b); });

  IndexLock lock(indexBuffer_, INDEX_LOCK_WRITE);
  indexBuffer_->SetGroupCount(groupCount);
  int group = 0;
  for (size_t t = 0; t < entries.size(); ++t) {
    const Entry& entry = entries[t];
    while (group <= groupOf(entry)) indexBuffer_->SetGroupStart(group++, 3 * int(t));
    indexBuffer_->SetTriangle(int(t), uint32_t(entry.indices.x), uint32_t(entry.indices.y), uint32_t(entry.indices.z));
    if (HasTriangleRecord(int(t))) triangles_[t] = entry.record;
  }
  while (group <= groupCount) indexBuffer_->SetGroupStart(group++, 3 * int(entries.size()));
  MarkEdit();
}

void Mesh::BuildEdges() {
  {
    IndexLock lock(indexBuffer_, INDEX_LOCK_READ);
    edgeList_.Build(*this);
  }
  flags_ = edgeList_.IsClosed() ? flags_ | MESH_EDGES_CLOSED : flags_ & ~uint32_t(MESH_EDGES_CLOSED);
  flags_ |= MESH_EDGES_BUILT;
}

void Mesh::BuildFaces(float cosineLimit) {
  if (!(flags_ & MESH_EDGES_BUILT)) BuildEdges();
  {
    IndexLock lock(indexBuffer_, INDEX_LOCK_READ);
    faceList_.Build(*this, edgeList_, cosineLimit);
    faceList_.SimplifyOutlines();
  }
  flags_ |= MESH_FACES_BUILT;
}
