// GfxDeviceBase: draws. A draw reaches the backend only when everything it reads lies
// inside the bound buffers: the vertex range in every stream the vertex format reads,
// the index range in the index buffer, and the index values in the vertex streams.
#include <algorithm>
#include <bit>

#include "platform/gfx/GfxDeviceBase.h"
#include "platform/gfx/GfxMessages.h"
#include "platform/gfx/GfxStateInfo.h"

namespace platform {

GfxResult GfxDeviceBase::CheckDraw(const char* call, const GfxDrawCall& draw) {
  if (!inScene_) return Refuse(call, "drawing outside a scene");
  if (static_cast<uint32_t>(draw.type) > static_cast<uint32_t>(GfxPrimitive::LineStrip))
    return Refuse(call, "unknown primitive kind");
  // The streams the vertex format reads; the bytes a vertex spans in each come from
  // the format as each stream is checked.
  const GfxVertexDeclaration* declaration = state_.declaration.Get();
  uint32_t streamMask = 1;
  if (declaration) streamMask = declaration->StreamMask();
  else if (!state_.fvf) return Refuse(call, "no vertex declaration or format is set");
  auto extentOf = [&](uint32_t stream) {
    return declaration ? declaration->StreamExtent(stream) : GfxFvfStride(state_.fvf);
  };
  if (!draw.indexed && !(streamMask & 1)) return Refuse(call, "the vertex format reads no stream 0");
  uint32_t count = GfxPrimitiveVertexCount(draw.type, draw.primitiveCount);
  int64_t firstVertex = int64_t(draw.baseVertex) + draw.minIndex;
  int64_t vertexEnd = draw.indexed ? firstVertex + draw.vertexCount : count;
  if (draw.indexed && firstVertex < 0) return Refuse(call, "the vertex range starts before vertex 0");

  // Vertices each stream can serve from its offset.
  int64_t available = INT64_MAX;
  for (uint32_t streams = streamMask & ((1u << GfxMaxStreams) - 1); streams; streams &= streams - 1) {
    const uint32_t stream = uint32_t(std::countr_zero(streams));
    if (!draw.indexed && stream == 0) {
      if (draw.stride < extentOf(0)) return Refuse(call, "stride %u is shorter than a vertex", draw.stride);
      continue;
    }
    const GfxStreamBinding& binding = state_.streams[stream];
    if (!binding.buffer) return Refuse(call, "stream %u is read but no buffer is bound", stream);
    int64_t room = int64_t(binding.buffer->GetLength()) - binding.offset - extentOf(stream);
    int64_t vertices = room < 0 ? 0 : binding.stride ? room / binding.stride + 1 : INT64_MAX;
    if (vertexEnd > vertices)
      return Refuse(call, "vertices up to %lld reach past the %lld in stream %u", static_cast<long long>(vertexEnd),
                    static_cast<long long>(vertices), stream);
    available = std::min(available, vertices);
  }
  if (!draw.indexed) return GfxResult::Ok;

  GfxIndexBuffer* indices = state_.indices.Get();
  if (!indices) return Refuse(call, "no index buffer is bound");
  if (uint64_t(draw.startIndex) + count > indices->IndexCount())
    return Refuse(call, "indices %u to %u reach past the %u in the buffer", draw.startIndex,
                  draw.startIndex + count, indices->IndexCount());
  // The largest index of the whole buffer settles most draws; a scan settles the rest.
  if (int64_t(indices->LargestIndex()) + draw.baseVertex >= available) {
    int64_t largest = int64_t(indices->LargestIndexIn(draw.startIndex, count)) + draw.baseVertex;
    if (largest >= available)
      return Refuse(call, "index value %lld reaches past the %lld vertices bound", static_cast<long long>(largest),
                    static_cast<long long>(available));
  }
  return GfxResult::Ok;
}

void GfxDeviceBase::RebuildVertexInput() {
  const GfxVertexDeclaration* declaration = state_.declaration.Get();
  vertexInput_ = GfxVertexInput();
  vertexInput_.layout = declaration ? uint64_t(declaration->LayoutId()) << 32 : state_.fvf;
  // Stream 0 always: a backend keeps its vertex arrays with stream 0's buffer.
  vertexInputStreams_ = (1u | (declaration ? declaration->StreamMask() : 0u)) & ((1u << GfxMaxStreams) - 1);
  for (uint32_t streams = vertexInputStreams_; streams; streams &= streams - 1)
    WriteVertexInputStream(uint32_t(std::countr_zero(streams)));
}

GfxPassedDraw GfxDeviceBase::PassedDrawOf(const GfxDrawCall& draw) const {
  GfxPassedDraw passed;
  passed.input = vertexInput_;
  passed.type = draw.type;
  passed.baseVertex = draw.baseVertex;
  passed.minIndex = draw.minIndex;
  passed.vertexCount = draw.vertexCount;
  passed.startIndex = draw.startIndex;
  passed.primitiveCount = draw.primitiveCount;
  return passed;
}

// The check's verdict depends on nothing but what a passed draw keeps, the
// lengths of the buffers it names (which never change), the index values (a
// write forgets the record) and an open scene: the same draw from the same
// bindings passes again without the check. Every stream the check read is in the
// vertex input, bound (a read stream without a buffer fails the check).
// Inline in its one caller: every draw asks, and the call cost as much as a compare.
[[gnu::always_inline]] inline bool GfxDeviceBase::PassedBefore(const GfxDrawCall& draw) const {
  const GfxIndexBuffer* indices = state_.indices.Get();
  if (!inScene_ || !indices) return false;
  const GfxPassedDraw& passed = indices->PassedDraw();
  return passed.type == draw.type && passed.baseVertex == draw.baseVertex && passed.minIndex == draw.minIndex &&
         passed.vertexCount == draw.vertexCount && passed.startIndex == draw.startIndex &&
         passed.primitiveCount == draw.primitiveCount && passed.input == vertexInput_;
}

GfxResult GfxDeviceBase::DrawIndexedPrimitive(GfxPrimitive type, int32_t baseVertex, uint32_t minIndex,
                                              uint32_t vertexCount, uint32_t startIndex, uint32_t primitiveCount) {
  if (IsTracing())
    Trace("DrawIndexedPrimitive(%s, %d, %u, %u, %u, %u)", GfxName(type), baseVertex, minIndex, vertexCount, startIndex,
          primitiveCount);
  GfxDrawCall draw{type, true, baseVertex, minIndex, vertexCount, startIndex, primitiveCount, nullptr, 0};
  if (primitiveCount == 0) return GfxResult::Ok;
  if (!PassedBefore(draw)) {
    GfxResult checked = CheckDraw("DrawIndexedPrimitive", draw);
    if (!Succeeded(checked)) return checked;
    state_.indices.Get()->SetPassedDraw(PassedDrawOf(draw));
  }
  GfxResult result = InjectedResult("DrawIndexedPrimitive");
  if (!Succeeded(result) || loss_ != Loss::None) return result;
  return OnDraw(draw);
}

GfxResult GfxDeviceBase::DrawPrimitiveUP(GfxPrimitive type, uint32_t primitiveCount, const void* vertices,
                                         uint32_t stride) {
  Trace("DrawPrimitiveUP(%s, %u, %u)", GfxName(type), primitiveCount, stride);
  if (!vertices) return Refuse("DrawPrimitiveUP", "no vertices");
  GfxDrawCall draw{type, false, 0, 0, GfxPrimitiveVertexCount(type, primitiveCount), 0, primitiveCount, vertices,
                   stride};
  GfxResult result = GfxResult::Ok;
  if (primitiveCount > 0) {
    result = CheckDraw("DrawPrimitiveUP", draw);
    if (Succeeded(result)) result = InjectedResult("DrawPrimitiveUP");
    if (Succeeded(result) && loss_ == Loss::None) result = OnDraw(draw);
  }
  // As on the imitated device, stream 0 is left unbound after drawing from memory.
  ApplyStream(0, nullptr, 0, 0);
  return result;
}

}  // namespace platform
