// Creation, locks, ranges, Reserve, Append, the upload and the reset steps. The
// element writers and the fill patterns are in DeviceIndexBuffer_fill.cpp.
#include "render/device/DeviceIndexBuffer.h"

#include <algorithm>
#include <cstring>

#include "core/Log.h"
#include "platform/gfx/GfxDevice.h"
#include "render/device/DeviceObjectHooks.h"
#include "render/device/DirectX9Device.h"

using namespace platform;

namespace {

std::vector<DeviceIndexBuffer*> g_indexBuffers;

uint32_t LoadIndex(const uint8_t* at, int size) {
  if (size == 2) {
    uint16_t value;
    std::memcpy(&value, at, 2);
    return value;
  }
  uint32_t value;
  std::memcpy(&value, at, 4);
  return value;
}

void StoreIndex(uint8_t* at, int size, uint32_t value) {
  if (size == 2) {
    uint16_t narrow = static_cast<uint16_t>(value);
    std::memcpy(at, &narrow, 2);
  } else {
    std::memcpy(at, &value, 4);
  }
}

GfxPrimitive PrimitiveOfKind(uint32_t kind) {
  switch (kind) {
    case INDEX_LINE_LIST: return GfxPrimitive::LineList;
    case INDEX_TRIANGLE_STRIP: return GfxPrimitive::TriangleStrip;
    case INDEX_LINE_STRIP: return GfxPrimitive::LineStrip;
    default: return GfxPrimitive::TriangleList;
  }
}

}  // namespace

// --- IndexRange ---

uint32_t IndexRange::Remaining() const {
  return pointer && end > pointer ? static_cast<uint32_t>((end - pointer) / indexSize) : 0;
}

bool IndexRange::WriteTriangle(uint32_t a, uint32_t b, uint32_t c) {
  if (Remaining() < 3) {
    LogPrintf("IndexRange::WriteTriangle: the range is full");
    return false;
  }
  uint32_t largest = std::max({a, b, c});
  if (largest > largestValue || (indexSize == 2 && largest > 0xFFFF)) {
    LogPrintf("IndexRange::WriteTriangle: index value %u does not fit 16 bits", largest);
    return false;
  }
  for (uint32_t value : {a, b, c}) {
    StoreIndex(pointer, indexSize, value);
    pointer += indexSize;
  }
  return true;
}

bool IndexRange::ReadTriangle(uint32_t* a, uint32_t* b, uint32_t* c) {
  if (Remaining() < 3) return false;
  for (uint32_t* value : {a, b, c}) {
    *value = LoadIndex(pointer, indexSize);
    pointer += indexSize;
  }
  return true;
}

// --- DeviceIndexBuffer ---

DeviceIndexBuffer::DeviceIndexBuffer() {
  GfxCaps caps;
  GfxDevice* gfx = GetCurrentGfxDevice();
  if (gfx && Succeeded(gfx->GetDeviceCaps(&caps))) indexSize_ = caps.maxVertexIndex > 0xFFFF ? 4 : 2;
  listIndex_ = g_indexBuffers.size();
  g_indexBuffers.push_back(this);
}

DeviceIndexBuffer::~DeviceIndexBuffer() {
  DeviceIndexBuffer* last = g_indexBuffers.back();
  g_indexBuffers[listIndex_] = last;
  last->listIndex_ = listIndex_;
  g_indexBuffers.pop_back();
  ReleaseObjects();
}

size_t DeviceIndexBuffer::LiveCount() { return g_indexBuffers.size(); }

void DeviceIndexBuffer::ReleaseObjects() {
  if (gfxBuffer_) {
    if (lockMode_ != INDEX_UNLOCKED && !InSystemMemory()) Unlock();
    gfxBuffer_->Release();
  }
  gfxBuffer_ = nullptr;
  sentCount_ = 0;
}

// Runs at every append and clear: constant divisors, not a divide by a table entry.
void DeviceIndexBuffer::UpdatePrimitiveCount() {
  int primitives = 0;
  switch (flags_ & INDEX_FLAG_KIND_MASK) {
    case 0: primitives = count_ / 3; break;
    case 1: primitives = count_ / 2; break;
    case 2: primitives = count_ - 2; break;
    default: primitives = count_ - 1; break;
  }
  primitiveCount_ = std::max(0, primitives);
}

bool DeviceIndexBuffer::MakeGfxBuffer(uint32_t capacity) {
  GfxDevice* gfx = GetCurrentGfxDevice();
  if (!gfx) return false;
  uint32_t usage = IsDynamic() ? GfxUsageDynamic | GfxUsageWriteOnly : GfxUsageNone;
  GfxPool pool = IsDynamic() ? GfxPool::Default : GfxPool::Managed;
  GfxFormat format = indexSize_ == 4 ? GfxFormat::Index32 : GfxFormat::Index16;
  sentCount_ = 0;
  if (!Succeeded(gfx->CreateIndexBuffer(capacity * static_cast<uint32_t>(indexSize_), usage, format, pool, &gfxBuffer_))) {
    gfxBuffer_ = nullptr;
    LogPrintf("DeviceIndexBuffer: the device refused a buffer of %u indices", capacity);
    return false;
  }
  return true;
}

bool DeviceIndexBuffer::Create(int capacity, uint32_t flags) {
  if (capacity < 0) {
    LogPrintf("DeviceIndexBuffer::Create: %d indices asked for", capacity);
    return false;
  }
  if (lockMode_ != INDEX_UNLOCKED) Unlock();
  bool systemMemory = flags & INDEX_FLAG_SYSTEM_MEMORY;
  bool hasStorage = systemMemory ? !indices_.empty() : gfxBuffer_ != nullptr;
  bool keep = hasStorage && capacity_ >= capacity && (flags_ & 0xFFFF) == (flags & 0xFFFF);
  flags_ = flags;
  if (!keep) {
    ReleaseObjects();
    indices_.clear();
    int n = std::max(capacity, 1);
    if (systemMemory) {
      indices_.assign(static_cast<size_t>(n), 0);
    } else if (!MakeGfxBuffer(static_cast<uint32_t>(n))) {
      capacity_ = count_ = primitiveCount_ = 0;
      return false;
    }
    capacity_ = n;
  }
  count_ = (flags & INDEX_FLAG_DYNAMIC_EMPTY) ? 0 : capacity;
  primitiveType_ = PrimitiveOfKind(flags & INDEX_FLAG_KIND_MASK);
  UpdatePrimitiveCount();
  MarkChanged();
  return true;
}

void DeviceIndexBuffer::Unlock() {
  if (!InSystemMemory() && gfxBuffer_ && lockMode_ != INDEX_UNLOCKED) gfxBuffer_->Unlock();
  lockMode_ = INDEX_UNLOCKED;
  lockPointer_ = nullptr;
}

bool DeviceIndexBuffer::SetLockMode(int mode) {
  if (mode == lockMode_) return true;
  if (mode < INDEX_UNLOCKED || mode > INDEX_LOCK_WRITE) {
    LogPrintf("DeviceIndexBuffer::SetLockMode: no lock mode %d", mode);
    return false;
  }
  if (InSystemMemory()) {
    if (indices_.empty()) return false;
    lockMode_ = mode;
    lockPointer_ = mode == INDEX_UNLOCKED ? nullptr : reinterpret_cast<uint8_t*>(indices_.data());
    if (mode == INDEX_LOCK_WRITE) MarkChanged();
    return true;
  }
  if (!gfxBuffer_) return false;
  if (lockMode_ != INDEX_UNLOCKED) Unlock();
  if (mode == INDEX_UNLOCKED) return true;
  uint32_t lockFlags = mode == INDEX_LOCK_READ ? GfxLockReadOnly : IsDynamic() ? GfxLockDiscard : GfxLockNone;
  void* bytes = nullptr;
  if (!Succeeded(gfxBuffer_->Lock(0, 0, &bytes, lockFlags))) {
    LogPrintf("DeviceIndexBuffer::SetLockMode: the device buffer could not be locked");
    return false;
  }
  lockMode_ = mode;
  lockPointer_ = static_cast<uint8_t*>(bytes);
  if (mode == INDEX_LOCK_WRITE) MarkChanged();
  return true;
}

IndexRange DeviceIndexBuffer::GetIndexRange(int from) {
  IndexRange range;
  range.indexSize = InSystemMemory() ? 4 : indexSize_;
  range.largestValue = indexSize_ == 2 ? 0xFFFF : 0xFFFFFFFF;
  if (!lockPointer_ || from < 0 || from > capacity_) return range;
  range.pointer = lockPointer_ + static_cast<size_t>(from) * static_cast<size_t>(range.indexSize);
  range.end = lockPointer_ + static_cast<size_t>(capacity_) * static_cast<size_t>(range.indexSize);
  return range;
}

uint32_t DeviceIndexBuffer::IndexAt(int i) const {
  if (i < 0 || i >= capacity_) return 0;
  if (InSystemMemory()) return indices_[static_cast<size_t>(i)];
  return lockPointer_ ? LoadIndex(lockPointer_ + static_cast<size_t>(i) * indexSize_, indexSize_) : 0;
}

void DeviceIndexBuffer::SetCount(int n) {
  if (n < 0 || n > capacity_) {
    LogPrintf("DeviceIndexBuffer::SetCount: %d indices do not fit the capacity of %d", n, capacity_);
    return;
  }
  count_ = n;
  UpdatePrimitiveCount();
  MarkChanged();
}

// Growing a platform buffer locks all of it, always from its start: an empty one
// with Discard, a filled one with NoOverwrite (the indices a pending draw reads
// stay as they are), so index i of any range is at start + i.
bool DeviceIndexBuffer::LockForWriting(uint32_t lockFlags, bool* locked, const char* call) {
  *locked = false;
  if (InSystemMemory()) {
    if (indices_.empty()) return false;
    lockPointer_ = reinterpret_cast<uint8_t*>(indices_.data());
    return true;
  }
  if (lockMode_ == INDEX_LOCK_WRITE) return true;
  if (!gfxBuffer_) return false;
  if (lockMode_ != INDEX_UNLOCKED) Unlock();
  void* bytes = nullptr;
  if (!Succeeded(gfxBuffer_->Lock(0, 0, &bytes, lockFlags))) {
    LogPrintf("DeviceIndexBuffer::%s: the device buffer could not be locked", call);
    return false;
  }
  lockPointer_ = static_cast<uint8_t*>(bytes);
  *locked = true;
  return true;
}

int DeviceIndexBuffer::Reserve(int n) {
  if (n < 0 || count_ + n > capacity_) return -1;
  uint32_t lockFlags = !IsDynamic() ? GfxLockNone : count_ == 0 ? GfxLockDiscard : GfxLockNoOverwrite;
  bool locked;
  if (!LockForWriting(lockFlags, &locked, "Reserve")) return -1;
  int first = count_;
  count_ += n;
  UpdatePrimitiveCount();
  lockMode_ = INDEX_LOCK_WRITE;
  MarkChanged();
  return first;
}

int DeviceIndexBuffer::Append(int n, const IndexRange& source, uint32_t base) {
  if (n < 0 || count_ + n > capacity_) return -1;
  if (source.Remaining() < static_cast<uint32_t>(n)) {
    LogPrintf("DeviceIndexBuffer::Append: the source holds %u of the %d indices", source.Remaining(), n);
    return -1;
  }
  std::vector<uint32_t> values(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) {
    values[static_cast<size_t>(k)] = LoadIndex(source.pointer + static_cast<size_t>(k) * source.indexSize, source.indexSize) + base;
    if (!CheckValue(values[static_cast<size_t>(k)], "Append")) return -1;
  }
  uint32_t lockFlags = !IsDynamic() ? GfxLockNone : count_ == 0 ? GfxLockDiscard : GfxLockNoOverwrite;
  bool locked;
  if (!LockForWriting(lockFlags, &locked, "Append")) return -1;
  int first = count_;
  for (int k = 0; k < n; ++k) Store(first + k, values[static_cast<size_t>(k)]);
  count_ += n;
  UpdatePrimitiveCount();
  MarkChanged();
  if (locked) {
    gfxBuffer_->Unlock();
    lockPointer_ = nullptr;
    lockMode_ = INDEX_UNLOCKED;
  }
  return first;
}

void DeviceIndexBuffer::Clear() {
  count_ = 0;
  UpdatePrimitiveCount();
  MarkChanged();
}

// A system-memory buffer is copied into its platform buffer at its index size, so a
// 2-byte device receives each 32-bit index narrowed (the values were checked when
// written).
bool DeviceIndexBuffer::SetIndices() {
  GfxDevice* gfx = GetCurrentGfxDevice();
  if (!gfx) return false;
  if (InSystemMemory()) {
    bool made = false;
    if (!gfxBuffer_) {
      if (!MakeGfxBuffer(static_cast<uint32_t>(capacity_))) return false;
      made = true;
    }
    const bool deviceHoldsThem =
        !made && count_ <= sentCount_ && std::equal(indices_.begin(), indices_.begin() + count_, sentIndices_);
    if ((made || (flags_ & INDEX_FLAG_CHANGED)) && count_ > 0 && !deviceHoldsThem) {
      void* bytes = nullptr;
      uint32_t length = static_cast<uint32_t>(count_ * indexSize_);
      if (!Succeeded(gfxBuffer_->Lock(0, length, &bytes, IsDynamic() ? GfxLockDiscard : GfxLockNone))) {
        LogPrintf("DeviceIndexBuffer::SetIndices: the device buffer could not be locked");
        return false;
      }
      uint8_t* at = static_cast<uint8_t*>(bytes);
      if (indexSize_ == 4) {
        std::memcpy(at, indices_.data(), length);
      } else {
        for (int i = 0; i < count_; ++i) StoreIndex(at + 2 * i, 2, indices_[static_cast<size_t>(i)]);
      }
      gfxBuffer_->Unlock();
      sentCount_ = count_ <= kRememberedIndices ? count_ : 0;
      std::copy_n(indices_.begin(), sentCount_, sentIndices_);
    }
    flags_ &= ~uint32_t(INDEX_FLAG_CHANGED);
  }
  if (!gfxBuffer_) return false;
  gfx->SetIndices(gfxBuffer_);
  return true;
}

// --- Group table ---

void DeviceIndexBuffer::SetGroupCount(int n) {
  if (n < 0) {
    LogPrintf("DeviceIndexBuffer::SetGroupCount: %d submeshes", n);
    return;
  }
  if (static_cast<size_t>(n) + 1 > groupStarts_.size()) groupStarts_.resize(static_cast<size_t>(n) + 1, 0);
  groupCount_ = n;
}

void DeviceIndexBuffer::SetGroupStart(int i, int start) {
  if (i < 0 || i > groupCount_ || groupStarts_.empty()) {
    LogPrintf("DeviceIndexBuffer::SetGroupStart: entry %d outside the %d submeshes", i, groupCount_);
    return;
  }
  groupStarts_[static_cast<size_t>(i)] = start;
}

int DeviceIndexBuffer::GetGroupStart(int i) const {
  if (i < 0 || i > groupCount_ || groupStarts_.empty()) {
    LogPrintf("DeviceIndexBuffer::GetGroupStart: entry %d outside the %d submeshes", i, groupCount_);
    return 0;
  }
  return groupStarts_[static_cast<size_t>(i)];
}

// --- Device reset ---

void DeviceIndexBuffer::ReleaseDynamic() {
  for (DeviceIndexBuffer* buffer : g_indexBuffers) {
    if (!buffer->IsDynamic() || !buffer->gfxBuffer_) continue;
    buffer->released_ = true;
    buffer->savedCount_ = buffer->count_;
    buffer->ReleaseObjects();
  }
}

// A buffer that fails to come back stays released, so the next reset tries again.
bool DeviceIndexBuffer::RestoreDynamic() {
  bool restored = true;
  for (DeviceIndexBuffer* buffer : g_indexBuffers) {
    if (!buffer->released_) continue;
    bool ok = buffer->Create(buffer->capacity_, buffer->flags_ & 0xFFFF);
    if (ok) {
      buffer->released_ = false;
      buffer->count_ = buffer->savedCount_;
      buffer->UpdatePrimitiveCount();
      if (buffer->restoreRoutine_) ok = buffer->restoreRoutine_(buffer, buffer->restoreUser_);
    }
    restored = restored && ok;
  }
  return restored;
}

void DeviceIndexBuffer::ReleaseAllForGoneDevice() {
  for (DeviceIndexBuffer* buffer : g_indexBuffers) buffer->ReleaseObjects();
}

namespace {
DeviceIndexBuffer* NewIndexBuffer() { return new DeviceIndexBuffer(); }
}  // namespace

void InstallDeviceIndexBufferHooks() {
  DeviceObjectFactories factories = GetDeviceObjectFactories();
  factories.createIndexBuffer = NewIndexBuffer;
  SetDeviceObjectFactories(factories);
  DeviceObjectResetSteps steps;
  steps.release = DeviceIndexBuffer::ReleaseDynamic;
  steps.restore = DeviceIndexBuffer::RestoreDynamic;
  steps.deviceGone = DeviceIndexBuffer::ReleaseAllForGoneDevice;
  SetDeviceObjectResetSteps(DeviceObjectKind::IndexBuffer, steps);
}
