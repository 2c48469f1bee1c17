// The per-vertex writers and readers. Their index comes from mesh files and
// callers' arithmetic, so it is checked against the capacity: a bad one is logged,
// writes nothing and reads zero. An element the format lacks has no words of its
// own (its offset would land on another element's), so it is neither written nor
// read.
#include "core/Log.h"
#include "render/device/DeviceVertexBuffer.h"

long DeviceVertexBuffer::WordOf(int i, int offset, const char* call) const {
  if (offset == kNoVertexElement) return -1;
  if (i < 0 || i >= capacity_) {
    LogPrintf("DeviceVertexBuffer::%s: vertex %d lies outside the capacity of %d", call, i, capacity_);
    return -1;
  }
  return static_cast<long>(i) * layout_.stride + offset;
}

void DeviceVertexBuffer::SetPosition(int i, float x, float y, float z) {
  long word = WordOf(i, layout_.position, "SetPosition");
  if (word < 0) return;
  Write(word, x);
  Write(word + 1, y);
  Write(word + 2, z);
  if ((GetFormat() & (VERTEX_POS | VERTEX_POSRHW)) == VERTEX_POSRHW) Write(word + 3, 1.0f);
  MarkChanged();
}

void DeviceVertexBuffer::SetNormal(int i, float x, float y, float z) {
  long word = WordOf(i, layout_.normal, "SetNormal");
  if (word < 0) return;
  Write(word, x);
  Write(word + 1, y);
  Write(word + 2, z);
  MarkChanged();
}

void DeviceVertexBuffer::SetUV(int i, int set, float u, float v) {
  if (set < 0 || set >= layout_.uvSets) return;
  long word = WordOf(i, layout_.uv, "SetUV");
  if (word < 0) return;
  word += 2 * set;
  Write(word, u);
  Write(word + 1, v);
  MarkChanged();
}

void DeviceVertexBuffer::SetDiffuse(int i, int /*ignored*/, uint32_t argb) {
  long word = WordOf(i, layout_.diffuse, "SetDiffuse");
  if (word < 0) return;
  vertices_[static_cast<size_t>(word)] = argb;
  MarkChanged();
}

float3 DeviceVertexBuffer::GetPosition(int i) const {
  long word = WordOf(i, layout_.position, "GetPosition");
  if (word < 0) return float3(0, 0, 0);
  return float3(Read(word), Read(word + 1), Read(word + 2));
}

float3 DeviceVertexBuffer::GetNormal(int i) const {
  long word = WordOf(i, layout_.normal, "GetNormal");
  if (word < 0) return float3(0, 0, 0);
  return float3(Read(word), Read(word + 1), Read(word + 2));
}

float2 DeviceVertexBuffer::GetUV(int i, int set) const {
  if (set < 0 || set >= layout_.uvSets) return float2(0, 0);
  long word = WordOf(i, layout_.uv, "GetUV");
  if (word < 0) return float2(0, 0);
  word += 2 * set;
  return float2(Read(word), Read(word + 1));
}

uint32_t DeviceVertexBuffer::GetColor(int i, int k) const {
  int offset = k == 0 ? layout_.diffuse : k == 1 ? layout_.specular : kNoVertexElement;
  long word = WordOf(i, offset, "GetColor");
  return word < 0 ? 0 : vertices_[static_cast<size_t>(word)];
}
