// Creation, ranges, Reserve, Append, Clear, the upload and the reset steps. The
// per-vertex writers and readers are in DeviceVertexBuffer_elements.cpp.
#include "render/device/DeviceVertexBuffer.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/Log.h"
#include "platform/gfx/GfxDevice.h"
#include "render/device/DeviceObjectHooks.h"
#include "render/device/DirectX9Device.h"

using namespace platform;

namespace {

std::vector<DeviceVertexBuffer*> g_vertexBuffers;

// What every word of a new array reads, so unwritten vertices stand out.
constexpr float kUnwrittenWord = 1234.0f;

// Usage bits the owners may not set: the format, and the upload mark, which only
// the buffer's own writes may raise.
constexpr uint32_t kProtectedUsage = uint32_t(VERTEX_FORMAT_MASK) | uint32_t(VERTEX_USAGE_CHANGED);

}  // namespace

DeviceVertexBuffer::DeviceVertexBuffer() {
  listIndex_ = g_vertexBuffers.size();
  g_vertexBuffers.push_back(this);
}

DeviceVertexBuffer::~DeviceVertexBuffer() {
  DeviceVertexBuffer* last = g_vertexBuffers.back();
  g_vertexBuffers[listIndex_] = last;
  last->listIndex_ = listIndex_;
  g_vertexBuffers.pop_back();
  ReleaseObjects();
}

size_t DeviceVertexBuffer::LiveCount() { return g_vertexBuffers.size(); }

void DeviceVertexBuffer::ReleaseObjects() {
  if (directFill_ && gfxBuffer_) gfxBuffer_->Unlock();
  directFill_ = false;
  words_ = vertices_.data();
  if (gfxBuffer_) gfxBuffer_->Release();
  gfxBuffer_ = nullptr;
  gfxBufferBytes_ = 0;
  if (declaration_) declaration_->Release();
  declaration_ = nullptr;
}

bool DeviceVertexBuffer::MakeDeclaration() {
  if (declaration_) declaration_->Release();
  declaration_ = nullptr;
  GfxDevice* gfx = GetCurrentGfxDevice();
  if (!gfx) {
    LogPrintf("DeviceVertexBuffer::Create: there is no device");
    return false;
  }
  // Buffers of one format share one declaration: those in the streaming buffer
  // draw through one vertex array, and meshes drawn one after another set the same
  // declaration, which the device then need not take in again.
  declaration_ = SharedDeclaration(*gfx, layout_);
  return declaration_ != nullptr;
}

bool DeviceVertexBuffer::Create(int count, uint32_t format, uint32_t usage) {
  format &= VERTEX_FORMAT_MASK;
  if (count < 0) {
    LogPrintf("DeviceVertexBuffer::Create: %d vertices asked for", count);
    return false;
  }
  BringArrayUpToDate();
  VertexLayout layout = MakeVertexLayout(format);
  // Vertices of no words have nothing to declare or upload.
  if (layout.stride == 0) {
    LogPrintf("DeviceVertexBuffer::Create: format 0x%X has no elements", format);
    return false;
  }
  bool layoutChanged = format != GetFormat() || vertices_.empty();
  const uint32_t oldUsage = usage_;
  usage_ = format | (usage & ~uint32_t(VERTEX_FORMAT_MASK) & ~kVertexChangeMarks);
  if (layoutChanged || !declaration_ || ((oldUsage ^ usage_) & VERTEX_USAGE_SHARED_STREAM)) {
    layout_ = std::move(layout);
    if (!MakeDeclaration()) {
      usage_ = oldUsage;
      return false;
    }
  }
  byteSize_ = static_cast<uint32_t>(layout_.stride) * static_cast<uint32_t>(count) * 4;
  fillMode_ = VERTEX_FILL_IDLE;
  if (!vertices_.empty() && capacity_ >= count && !layoutChanged) {
    count_ = count;
  } else {
    if (gfxBuffer_) gfxBuffer_->Release();
    gfxBuffer_ = nullptr;
    gfxBufferBytes_ = 0;
    vertices_.assign(static_cast<size_t>(layout_.stride) * static_cast<size_t>(std::max(count, 1)), kUnwrittenWord);
    capacity_ = count;
    count_ = count;
  }
  words_ = vertices_.data();
  reach_ = capacity_;
  MarkChanged();
  if (usage_ & VERTEX_USAGE_START_EMPTY) {
    count_ = 0;
    return Upload();
  }
  return true;
}

void DeviceVertexBuffer::SetUsageBits(uint32_t mask, uint32_t value) {
  mask &= ~kProtectedUsage;
  // Whether the buffer may lag behind the device depends on these.
  if (mask & (VERTEX_USAGE_DYNAMIC | VERTEX_USAGE_SHARED_STREAM)) BringArrayUpToDate();
  usage_ = (usage_ & ~mask) | (value & mask & ~kVertexChangeMarks);
  marks_ = (marks_ & ~(mask & kVertexChangeMarks)) | (value & mask & kVertexChangeMarks);
}

VertexRange DeviceVertexBuffer::GetVertexRange() {
  BringArrayUpToDate();
  if (fillMode_ == VERTEX_FILL_FILLING) MarkChanged();
  float* first = vertices_.data();
  return {first, first + static_cast<size_t>(layout_.stride) * static_cast<size_t>(count_)};
}

float* DeviceVertexBuffer::GetVertexPointer(int i) {
  if (i < 0 || i >= capacity_) {
    LogPrintf("DeviceVertexBuffer::GetVertexPointer: vertex %d lies outside the capacity of %d", i, capacity_);
    return nullptr;
  }
  BringArrayUpToDate();
  MarkChanged();
  return vertices_.data() + static_cast<size_t>(layout_.stride) * static_cast<size_t>(i);
}

int DeviceVertexBuffer::Reserve(int n) {
  if (n < 0 || count_ + n > capacity_) return -1;
  int first = count_;
  count_ += n;
  fillMode_ = VERTEX_FILL_FILLING;
  MarkChanged();
  return first;
}

int DeviceVertexBuffer::Append(int n, const void* vertices) {
  n = std::min(n, capacity_ - count_);
  if (n <= 0 || !vertices) return -1;
  int first = count_;
  if (first + n > reach_) BringArrayUpToDate();
  size_t stride = static_cast<size_t>(layout_.stride);
  std::memcpy(words_ + stride * static_cast<size_t>(first), vertices, stride * static_cast<size_t>(n) * 4);
  count_ += n;
  MarkChanged();
  return first;
}

void DeviceVertexBuffer::Clear() {
  count_ = 0;
  fillMode_ = VERTEX_FILL_IDLE;
  MarkChanged();
}

bool DeviceVertexBuffer::StartDirectFill(int count) {
  if (count < 0 || count > capacity_) {
    LogPrintf("DeviceVertexBuffer::StartDirectFill: %d vertices asked of a capacity of %d", count, capacity_);
    return false;
  }
  if (directFill_) EndDirectFill();
  Clear();
  Reserve(count);
  GfxDevice* gfx = GetCurrentGfxDevice();
  if (count == 0 || !IsDynamic() || SharesStream() || !gfx || !EnsureGfxBuffer(*gfx)) return true;
  void* target = nullptr;
  const uint32_t bytes = static_cast<uint32_t>(layout_.stride) * 4 * static_cast<uint32_t>(count);
  if (!Succeeded(gfxBuffer_->Lock(0, bytes, &target, GfxLockDiscard))) return true;
  // The discard gave up whatever the device held that the array lacked.
  directFill_ = true;
  arrayLags_ = false;
  lagCount_ = 0;
  words_ = static_cast<float*>(target);
  reach_ = count;
  return true;
}

bool DeviceVertexBuffer::EndDirectFill() {
  const int filled = reach_;
  directFill_ = false;
  words_ = vertices_.data();
  arrayLags_ = true;
  lagCount_ = filled;
  reach_ = 0;
  marks_ &= ~uint32_t(VERTEX_USAGE_CHANGED);
  sharedRound_ = 0;
  baseVertex_ = 0;
  if (!Succeeded(gfxBuffer_->Unlock())) {
    LogPrintf("DeviceVertexBuffer: the device buffer of a direct fill could not be unlocked");
    return false;
  }
  return true;
}

void DeviceVertexBuffer::CatchUpArray() {
  if (directFill_) EndDirectFill();
  if (!arrayLags_) return;
  const uint32_t bytes = static_cast<uint32_t>(layout_.stride) * 4 * static_cast<uint32_t>(lagCount_);
  arrayLags_ = false;
  lagCount_ = 0;
  reach_ = capacity_;
  if (!gfxBuffer_ || bytes == 0) return;
  void* source = nullptr;
  if (!Succeeded(gfxBuffer_->Lock(0, bytes, &source, GfxLockReadOnly))) {
    LogPrintf("DeviceVertexBuffer: the vertices of a direct fill could not be read back");
    return;
  }
  std::memcpy(vertices_.data(), source, bytes);
  gfxBuffer_->Unlock();
}

bool DeviceVertexBuffer::EnsureGfxBuffer(GfxDevice& gfx) {
  const uint32_t needed = static_cast<uint32_t>(layout_.stride) * 4 * static_cast<uint32_t>(std::max(capacity_, 1));
  if (gfxBuffer_ && gfxBufferBytes_ >= needed) return true;
  if (gfxBuffer_) gfxBuffer_->Release();
  gfxBuffer_ = nullptr;
  gfxBufferBytes_ = 0;
  uint32_t usage = IsDynamic() ? GfxUsageDynamic | GfxUsageWriteOnly : GfxUsageWriteOnly;
  GfxPool pool = IsDynamic() ? GfxPool::Default : GfxPool::Managed;
  uint32_t fvf = layout_.FvfMatchesStride() ? layout_.fvf : 0;
  if (!Succeeded(gfx.CreateVertexBuffer(needed, usage, fvf, pool, &gfxBuffer_))) {
    LogPrintf("DeviceVertexBuffer: the device refused a buffer of %u bytes", needed);
    gfxBuffer_ = nullptr;
    return false;
  }
  gfxBufferBytes_ = needed;
  return true;
}

bool DeviceVertexBuffer::Upload() {
  if (directFill_) return EndDirectFill();
  if (SharesStream()) return UploadShared();
  if (!(marks_ & VERTEX_USAGE_CHANGED) && gfxBuffer_) return true;
  GfxDevice* gfx = GetCurrentGfxDevice();
  if (!gfx || vertices_.empty()) return false;
  BringArrayUpToDate();
  uint32_t strideBytes = static_cast<uint32_t>(layout_.stride) * 4;
  if (!EnsureGfxBuffer(*gfx)) return false;
  if (count_ > 0) {
    uint32_t bytes = strideBytes * static_cast<uint32_t>(count_);
    void* target = nullptr;
    GfxResult result = IsDynamic() ? gfxBuffer_->Lock(0, bytes, &target, GfxLockDiscard)
                                   : gfxBuffer_->Lock(0, 0, &target, GfxLockNone);
    if (!Succeeded(result)) {
      LogPrintf("DeviceVertexBuffer: the device buffer could not be locked");
      return false;
    }
    std::memcpy(target, vertices_.data(), bytes);
    gfxBuffer_->Unlock();
  }
  marks_ &= ~uint32_t(VERTEX_USAGE_CHANGED);
  // What the shared streaming buffer holds of an earlier shared upload is stale now.
  sharedRound_ = 0;
  baseVertex_ = 0;
  return true;
}

bool DeviceVertexBuffer::Bind() {
  GfxDevice* gfx = GetCurrentGfxDevice();
  if (!gfx || !Upload() || !declaration_) return false;
  gfx->SetStreamSource(0, GetGfxBuffer(), 0, static_cast<uint32_t>(layout_.stride) * 4);
  gfx->SetVertexDeclaration(declaration_);
  return true;
}

void DeviceVertexBuffer::ReleaseDynamic() {
  ReleaseSharedStream();
  for (DeviceVertexBuffer* buffer : g_vertexBuffers) {
    if (!buffer->IsDynamic()) continue;
    // What a direct fill left only in the device comes back to the array first.
    buffer->BringArrayUpToDate();
    buffer->ReleaseObjects();
  }
}

// The vertices stay in the array, so a restored buffer is made again at its
// capacity and uploads what it held; its count stays what it was.
bool DeviceVertexBuffer::RestoreDynamic() {
  bool restored = true;
  for (DeviceVertexBuffer* buffer : g_vertexBuffers) {
    if (!buffer->IsDynamic() || buffer->gfxBuffer_ || buffer->vertices_.empty()) continue;
    buffer->MarkChanged();
    if (!(buffer->declaration_ || buffer->MakeDeclaration()) || !buffer->Upload()) restored = false;
  }
  return restored;
}

void DeviceVertexBuffer::ReleaseAllForGoneDevice() {
  ReleaseSharedStream();
  for (DeviceVertexBuffer* buffer : g_vertexBuffers) {
    const bool lost = !buffer->ArrayIsCurrent();
    buffer->ReleaseObjects();
    if (lost) {
      // Its vertices were only in the device that went.
      buffer->arrayLags_ = false;
      buffer->lagCount_ = 0;
      buffer->reach_ = buffer->capacity_;
      buffer->count_ = 0;
    }
  }
}

namespace {
DeviceVertexBuffer* NewVertexBuffer() { return new DeviceVertexBuffer(); }
}  // namespace

void InstallDeviceVertexBufferHooks() {
  DeviceObjectFactories factories = GetDeviceObjectFactories();
  factories.createVertexBuffer = NewVertexBuffer;
  SetDeviceObjectFactories(factories);
  DeviceObjectResetSteps steps;
  steps.release = DeviceVertexBuffer::ReleaseDynamic;
  steps.restore = DeviceVertexBuffer::RestoreDynamic;
  steps.deviceGone = DeviceVertexBuffer::ReleaseAllForGoneDevice;
  SetDeviceObjectResetSteps(DeviceObjectKind::VertexBuffer, steps);
}
