// The bulk writers: one range check for a whole span, then a plain strided copy.
// Particles, text and sprites rewrite thousands of vertices a frame, where the
// per-vertex writers' checks cost more than the stores.
#include <cstring>

#include "core/Log.h"
#include "platform/gfx/GfxTypes.h"
#include "render/device/DeviceVertexBuffer.h"

// Checks a whole span once and returns the address of element word offset in vertex first, or logs
// and returns nullptr. Example: with a capacity of 16, first 10 and count 6 pass, because 6 is not
// more than 16 - 10. First 16 with count 0 also passes, as an empty span at the end. The buffer is
// marked changed even when count is 0.
float* DeviceVertexBuffer::BulkTarget(int first, size_t count, int offset, const char* call) {
  if (offset == kNoVertexElement) {
    LogPrintf("DeviceVertexBuffer::%s: format 0x%X has no such element", call, GetFormat());
    return nullptr;
  }
  // Checking first against the capacity before subtracting keeps capacity_ - first from going
  // negative, so its size_t cast cannot wrap. Example: capacity 16, first 12, count 5 fails
  // because 5 > 4, and the log names vertices 12 to 16.
  if (first < 0 || static_cast<size_t>(first) > static_cast<size_t>(capacity_) ||
      count > static_cast<size_t>(capacity_ - first)) {
    LogPrintf("DeviceVertexBuffer::%s: vertices %d to %lld lie outside the capacity of %d", call, first,
              static_cast<long long>(first) + static_cast<long long>(count) - 1, capacity_);
    return nullptr;
  }
  // Past an open fill's end, or while the array lags, the write goes to the array.
  if (static_cast<size_t>(first) + count > static_cast<size_t>(reach_)) BringArrayUpToDate();
  // The buffer is marked before the caller's stores land, so callers must not keep the pointer
  // past this call's write.
  MarkChanged();
  // The stride is counted in float words. Example: stride 8, first 10, offset 3 gives word 83.
  return words_ + static_cast<size_t>(first) * static_cast<size_t>(layout_.stride) + static_cast<size_t>(offset);
}

// words is the element's size in 4-byte words. The source is packed tightly, one element after
// another, while the target steps a whole vertex stride. If BulkTarget refuses, nothing is
// written.
template <size_t words>
bool DeviceVertexBuffer::WriteStrided(int first, size_t count, int offset, const void* values, const char* call) {
  float* target = BulkTarget(first, count, offset, call);
  if (!target) return false;
  // Word copies, so colour bits travel as they are (no float conversion, no aliasing).
  const auto* source = static_cast<const unsigned char*>(values);
  size_t stride = static_cast<size_t>(layout_.stride);
  // Example: for a 3-word element with stride 8, the source moves 12 bytes per vertex and the
  // target moves 8 words.
  for (size_t k = 0; k < count; ++k, target += stride, source += 4 * words) std::memcpy(target, source, 4 * words);
  return true;
}

bool DeviceVertexBuffer::WritePositions(int first, std::span<const float3> positions) {
  static_assert(sizeof(float3) == 3 * sizeof(float));
  if (!WriteStrided<3>(first, positions.size(), layout_.position, positions.data(), "WritePositions")) return false;
  // A pretransformed position (POSRHW without POS) gets 1.0f in word 3 of each written vertex. The
  // range was already checked by WriteStrided.
  if ((GetFormat() & (VERTEX_POS | VERTEX_POSRHW)) == VERTEX_POSRHW) {
    float* w = words_ + static_cast<size_t>(first) * static_cast<size_t>(layout_.stride) + 3;
    for (size_t k = 0; k < positions.size(); ++k, w += layout_.stride) *w = 1.0f;
  }
  return true;
}

bool DeviceVertexBuffer::WriteNormals(int first, std::span<const float3> normals) {
  return WriteStrided<3>(first, normals.size(), layout_.normal, normals.data(), "WriteNormals");
}

bool DeviceVertexBuffer::WriteDiffuse(int first, std::span<const uint32_t> colours) {
  return WriteStrided<1>(first, colours.size(), layout_.diffuse, colours.data(),
                         "WriteDiffuse");
}

bool DeviceVertexBuffer::WriteSpecular(int first, std::span<const uint32_t> colours) {
  return WriteStrided<1>(first, colours.size(), layout_.specular, colours.data(),
                         "WriteSpecular");
}

bool DeviceVertexBuffer::WriteUVs(int first, int set, std::span<const float2> uvs) {
  static_assert(sizeof(float2) == 2 * sizeof(float));
  // The unsigned cast rejects a negative set and a set at or past uvSets in one compare, because
  // -1 becomes a huge value.
  if (static_cast<unsigned>(set) >= static_cast<unsigned>(layout_.uvSets)) {
    LogPrintf("DeviceVertexBuffer::WriteUVs: format 0x%X has no UV set %d", GetFormat(), set);
    return false;
  }
  // UV sets sit one after another, two words each, so set 1 starts at layout_.uv + 2.
  return WriteStrided<2>(first, uvs.size(), layout_.uv + 2 * set, uvs.data(), "WriteUVs");
}

// Whole vertices are copied in one memcpy, since the caller's vertices must already be packed at
// this layout's stride in bytes. With count 0, nothing is copied, so vertices may then be null.
bool DeviceVertexBuffer::WriteVertexBytes(int first, size_t count, size_t vertexBytes, const void* vertices) {
  size_t stride = static_cast<size_t>(layout_.stride) * 4;
  if (vertexBytes != stride) {
    LogPrintf("DeviceVertexBuffer::WriteVertices: vertices of %zu bytes given to a layout of %zu", vertexBytes, stride);
    return false;
  }
  float* target = BulkTarget(first, count, 0, "WriteVertices");
  if (!target) return false;
  if (count > 0) std::memcpy(target, vertices, count * stride);
  return true;
}

void* DeviceVertexBuffer::WritableVertexBytes(int first, int count, size_t vertexBytes) {
  size_t stride = static_cast<size_t>(layout_.stride) * 4;
  if (vertexBytes != stride) {
    LogPrintf("DeviceVertexBuffer::WritableVertices: vertices of %zu bytes asked of a layout of %zu", vertexBytes,
              stride);
    return nullptr;
  }
  // A negative count is refused here, before its size_t cast would turn it into a huge span.
  if (count < 0) {
    LogPrintf("DeviceVertexBuffer::WritableVertices: %d vertices asked for", count);
    return nullptr;
  }
  return BulkTarget(first, static_cast<size_t>(count), 0, "WritableVertices");
}

// Appends n vertices after count_ and returns the index of the first one, or -1. Each vertex takes
// stride - 12 words from the source, followed by the same 12 world-view words. Example: with
// stride 20, 8 source words are copied, then the 12 matrix words.
int DeviceVertexBuffer::AppendWithWorldView(int n, const float* vertices, const Matrix4& world, const Matrix4& view) {
  constexpr int kMatrixWords = 12;
  if (layout_.worldView == kNoVertexElement || n <= 0 || n > capacity_ - count_ || !vertices) return -1;
  platform::GfxMatrix a, b;
  std::memcpy(a.m, world.m, sizeof a.m);
  std::memcpy(b.m, view.m, sizeof b.m);
  // world is passed first and view second.
  const platform::GfxMatrix worldView = platform::GfxMatrixProduct(a, b);
  // Column j of the row-major matrix in element j (its fourth column is 0, 0, 0, 1).
  float columns[kMatrixWords];
  // Example: columns[4..7] holds m[0][1], m[1][1], m[2][1], m[3][1].
  for (int j = 0; j < 3; ++j)
    for (int k = 0; k < 4; ++k) columns[4 * j + k] = worldView.m[k][j];
  const int first = count_;
  float* target = BulkTarget(first, static_cast<size_t>(n), 0, "AppendWithWorldView");
  if (!target) return -1;
  const size_t stride = static_cast<size_t>(layout_.stride);
  const size_t words = stride - kMatrixWords;
  for (int i = 0; i < n; ++i, target += stride, vertices += words) {
    std::memcpy(target, vertices, words * 4);
    std::memcpy(target + words, columns, sizeof columns);
  }
  // count_ grows only after every vertex is copied, so a refused BulkTarget leaves the count
  // unchanged.
  count_ += n;
  return first;
}
