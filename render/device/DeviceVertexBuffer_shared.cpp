// The shared streaming buffer: small buffers marked VERTEX_USAGE_SHARED_STREAM
// append their vertices to one write-only dynamic buffer of the default pool, each
// at a whole vertex of its own stride, and are drawn from there at their base vertex.
// Appends lock without overwrite (nothing a draw may still read is touched); when
// the end is reached the next upload discards the whole buffer and starts a new
// round from the start, so every buffer of an older round uploads again.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/Log.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxDeviceBase.h"
#include "platform/gfx/GfxShader.h"
#include "render/device/DeviceVertexBuffer.h"
#include "render/device/DirectX9Device.h"

using namespace platform;

namespace {

struct SharedStream {
  GfxVertexBuffer* buffer = nullptr;
  uint32_t used = 0;   // bytes appended in this round
  uint64_t round = 1;  // counts the starts from the beginning; 0 is never a round
};

SharedStream g_shared;

struct SharedDeclarationEntry {
  uint32_t format = 0;
  GfxVertexDeclaration* declaration = nullptr;  // one reference held here
};
std::vector<SharedDeclarationEntry> g_sharedDeclarations;

bool EnsureSharedStream(GfxDevice& gfx) {
  // A buffer of another device (or of one that went) is of no use to this one.
  if (g_shared.buffer && static_cast<GfxDevice*>(g_shared.buffer->GetDevice()) != &gfx) {
    g_shared.buffer->Release();
    g_shared.buffer = nullptr;
  }
  if (g_shared.buffer) return true;
  GfxResult result = gfx.CreateVertexBuffer(DeviceVertexBuffer::kSharedStreamBytes, GfxUsageDynamic | GfxUsageWriteOnly,
                                            0, GfxPool::Default, &g_shared.buffer);
  if (!Succeeded(result)) {
    LogPrintf("DeviceVertexBuffer: the device refused the shared streaming buffer");
    g_shared.buffer = nullptr;
    return false;
  }
  // A new buffer holds nothing of the old one's rounds.
  g_shared.used = 0;
  ++g_shared.round;
  return true;
}

}  // namespace


platform::GfxVertexBuffer* DeviceVertexBuffer::GetGfxBuffer() const {
  return SharesStream() ? g_shared.buffer : gfxBuffer_;
}

void DeviceVertexBuffer::ReleaseSharedStream() {
  if (g_shared.buffer) g_shared.buffer->Release();
  g_shared.buffer = nullptr;
  g_shared.used = 0;
  ++g_shared.round;
  for (SharedDeclarationEntry& entry : g_sharedDeclarations) entry.declaration->Release();
  g_sharedDeclarations.clear();
}

GfxVertexDeclaration* DeviceVertexBuffer::SharedDeclaration(GfxDevice& gfx, const VertexLayout& layout) {
  // Entries of another device (or of one that went) are dropped on the way.
  for (size_t i = 0; i < g_sharedDeclarations.size();) {
    SharedDeclarationEntry& entry = g_sharedDeclarations[i];
    if (static_cast<GfxDevice*>(entry.declaration->GetDevice()) != &gfx) {
      entry.declaration->Release();
      entry = g_sharedDeclarations.back();
      g_sharedDeclarations.pop_back();
      continue;
    }
    if (entry.format == layout.format) {
      entry.declaration->AddRef();
      return entry.declaration;
    }
    ++i;
  }
  GfxVertexDeclaration* declaration = nullptr;
  const std::vector<GfxVertexElement>& elements = layout.elements;
  if (!Succeeded(gfx.CreateVertexDeclaration(elements.data(), static_cast<uint32_t>(elements.size()), &declaration))) {
    LogPrintf("DeviceVertexBuffer::Create: the device refused the declaration of format 0x%X", layout.format);
    return nullptr;
  }
  declaration->AddRef();
  g_sharedDeclarations.push_back({layout.format, declaration});
  return declaration;
}

bool DeviceVertexBuffer::UploadShared() {
  if (!(marks_ & VERTEX_USAGE_CHANGED) && sharedRound_ == g_shared.round && g_shared.buffer) return true;
  GfxDevice* gfx = GetCurrentGfxDevice();
  if (!gfx || vertices_.empty() || !EnsureSharedStream(*gfx)) return false;
  // A buffer that had its own platform buffer gives it up: were it to draw from it
  // again, that one would be uploaded whole first.
  if (gfxBuffer_) {
    gfxBuffer_->Release();
    gfxBuffer_ = nullptr;
    gfxBufferBytes_ = 0;
  }
  const uint32_t strideBytes = static_cast<uint32_t>(layout_.stride) * 4;
  const uint32_t bytes = strideBytes * static_cast<uint32_t>(count_);
  uint32_t offset = (g_shared.used + strideBytes - 1) / strideBytes * strideBytes;
  uint32_t flags = GfxLockNoOverwrite;
  if (offset + bytes > kSharedStreamBytes) {
    offset = 0;
    flags = GfxLockDiscard;
    ++g_shared.round;
  }
  if (bytes > 0) {
    void* target = nullptr;
    if (!Succeeded(g_shared.buffer->Lock(offset, bytes, &target, flags))) {
      LogPrintf("DeviceVertexBuffer: the shared streaming buffer could not be locked");
      return false;
    }
    std::memcpy(target, vertices_.data(), bytes);
    g_shared.buffer->Unlock();
  }
  g_shared.used = offset + bytes;
  baseVertex_ = static_cast<int>(offset / strideBytes);
  sharedRound_ = g_shared.round;
  marks_ &= ~uint32_t(VERTEX_USAGE_CHANGED);
  return true;
}
