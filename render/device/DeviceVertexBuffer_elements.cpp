// The per-vertex readers (the writers are inline in the header). Their index comes from mesh files and
// callers' arithmetic, so it is checked against the capacity: a bad one is logged,
// writes nothing and reads zero. An element the format lacks has no words of its
// own (its offset would land on another element's), so it is neither written nor
// read.
#include "core/Log.h"
#include "render/device/DeviceVertexBuffer.h"

long DeviceVertexBuffer::OutsideWord(int i, int offset, const char* call) const {
  if (offset != kNoVertexElement)
    LogPrintf("DeviceVertexBuffer::%s: vertex %d lies outside the capacity of %d", call, i, capacity_);
  return -1;
}

long DeviceVertexBuffer::WritableWordPastReach(int i, int offset, const char* call) {
  if (offset != kNoVertexElement && static_cast<unsigned>(i) < static_cast<unsigned>(capacity_) && !ArrayIsCurrent()) {
    CatchUpArray();
    return static_cast<long>(i) * layout_.stride + offset;
  }
  return OutsideWord(i, offset, call);
}

float3 DeviceVertexBuffer::GetPosition(int i) const {
  BringArrayUpToDate();
  long word = WordOf(i, layout_.position, "GetPosition");
  if (word < 0) return float3(0, 0, 0);
  return float3(Read(word), Read(word + 1), Read(word + 2));
}

float3 DeviceVertexBuffer::GetNormal(int i) const {
  BringArrayUpToDate();
  long word = WordOf(i, layout_.normal, "GetNormal");
  if (word < 0) return float3(0, 0, 0);
  return float3(Read(word), Read(word + 1), Read(word + 2));
}

float2 DeviceVertexBuffer::GetUV(int i, int set) const {
  BringArrayUpToDate();
  if (set < 0 || set >= layout_.uvSets) return float2(0, 0);
  long word = WordOf(i, layout_.uv, "GetUV");
  if (word < 0) return float2(0, 0);
  word += 2 * set;
  return float2(Read(word), Read(word + 1));
}

uint32_t DeviceVertexBuffer::GetColor(int i, int k) const {
  BringArrayUpToDate();
  int offset = k == 0 ? layout_.diffuse : k == 1 ? layout_.specular : kNoVertexElement;
  long word = WordOf(i, offset, "GetColor");
  return word < 0 ? 0 : std::bit_cast<uint32_t>(Read(word));
}
