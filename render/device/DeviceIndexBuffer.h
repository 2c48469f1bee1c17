#pragma once
// The indices device meshes draw: 16- or 32-bit indices of one primitive kind, held
// in a platform index buffer or (INDEX_FLAG_SYSTEM_MEMORY) in a system-memory array
// of 32-bit words uploaded when the buffer is drawn after a change.
//
// The index size is fixed at construction: 4 bytes when the device addresses more
// than 65535 vertices, else 2. A 2-byte buffer refuses (and logs) any index value
// above 65535 rather than wrap it into another vertex. Writers lock for writing
// when the buffer is not locked and unlock again; GetIndexRange hands out the
// locked indices, always addressed from the buffer's start. Reserve and Append
// answer -1 when the indices do not fit.
//
// Dynamic buffers (INDEX_FLAG_DYNAMIC, INDEX_FLAG_DYNAMIC_EMPTY) live in the default
// pool: they go before a device reset and are made again after it with their count;
// a restore callback may then refill them, and its false fails the restore. Every
// live buffer sits in one process-wide list (InstallDeviceIndexBufferHooks). Main thread
// only.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/math/Vector.h"
#include "platform/gfx/GfxBuffer.h"

enum IndexPrimitiveKind : uint32_t {
  INDEX_TRIANGLE_LIST = 0,
  INDEX_LINE_LIST = 1,
  INDEX_TRIANGLE_STRIP = 2,
  INDEX_LINE_STRIP = 3,
};

enum IndexBufferFlag : uint32_t {
  INDEX_FLAG_KIND_MASK = 0x3,
  INDEX_FLAG_DYNAMIC = 0x4,
  INDEX_FLAG_DYNAMIC_EMPTY = 0x8,  // dynamic, count 0 after Create
  INDEX_FLAG_SYSTEM_MEMORY = 0x10,
  INDEX_FLAG_CHANGED = 0x10000,  // to be uploaded
  INDEX_FLAG_CHANGED_FOR_MESHES = 0x20000,
};

enum IndexLockMode : int { INDEX_UNLOCKED = 0, INDEX_LOCK_READ = 1, INDEX_LOCK_WRITE = 2 };

// A stretch of locked indices: from `pointer` to `end`, `indexSize` bytes each.
// The cursor operations read or write one triangle at the pointer and advance by
// three indices; they refuse to pass the end, and to write a value above
// `largestValue` (a system-memory array keeps 32-bit words even where the device
// takes 16-bit indices).
struct IndexRange {
  uint8_t* pointer = nullptr;
  uint8_t* end = nullptr;
  int indexSize = 4;
  uint32_t largestValue = 0xFFFFFFFF;

  uint32_t Remaining() const;
  bool WriteTriangle(uint32_t a, uint32_t b, uint32_t c);
  bool ReadTriangle(uint32_t* a, uint32_t* b, uint32_t* c);
};

class DeviceIndexBuffer;
// Called after a reset has made the buffer again; false fails the restore.
using IndexRestoreCallback = bool (*)(DeviceIndexBuffer* buffer, void* user);

class DeviceIndexBuffer {
 public:
  DeviceIndexBuffer();
  ~DeviceIndexBuffer();
  DeviceIndexBuffer(const DeviceIndexBuffer&) = delete;
  DeviceIndexBuffer& operator=(const DeviceIndexBuffer&) = delete;

  // Room for `capacity` indices; the kind is in the low two bits of flags.
  bool Create(int capacity, uint32_t flags);
  bool SetLockMode(int mode);
  int GetLockMode() const { return lockMode_; }
  // The locked indices from index `from` to the end of the capacity; empty when
  // the buffer is not locked or `from` lies outside it.
  IndexRange GetIndexRange(int from);
  void SetTriangle(int i, uint32_t a, uint32_t b, uint32_t c);
  int3 GetTriangle(int i);
  void SetLine(int i, uint32_t a, uint32_t b);
  void SetIndex(int i, uint32_t value);
  // Bulk writers: values[k] goes to index first + k. The range is checked once for
  // the whole span (and, for 32-bit values into 16-bit indices, the largest value
  // once), then the values are copied without a check or a storage choice per index;
  // the stored indices are those of the per-index writers. False (logged, nothing
  // written) when the span leaves the capacity or a value does not fit.
  bool WriteIndices(int first, std::span<const uint32_t> values);
  bool WriteIndices(int first, std::span<const uint16_t> values);
  int GetCount() const { return count_; }
  int GetCapacity() const { return capacity_; }
  int GetPrimitiveCount() const { return primitiveCount_; }
  uint32_t GetFlags() const { return flags_; }
  // A mesh has taken note of the content change (INDEX_FLAG_CHANGED_FOR_MESHES).
  void ClearChangedForMeshes() { flags_ &= ~uint32_t(INDEX_FLAG_CHANGED_FOR_MESHES); }
  int GetCountTimesFour() const { return count_ * 4; }
  int GetIndexSize() const { return indexSize_; }
  void SetCount(int n);
  int Reserve(int n);
  // n indices from `source` (either index size), each plus `base`.
  int Append(int n, const IndexRange& source, uint32_t base);
  void Clear();
  // Uploads a system-memory buffer when changed and sets the buffer on the device.
  bool SetIndices();
  bool FillTriangles(int start, int n, uint32_t base);
  bool FillLines(int start, int n, uint32_t base);
  bool FillStrip(int start, int n, uint32_t base);
  // Two triangles per quad of four vertices from base + 4q.
  bool FillQuads(int start, int quads, uint32_t base, bool flip);
  void SetRestoreCallback(IndexRestoreCallback routine, void* user) { restoreRoutine_ = routine, restoreUser_ = user; }
  // Group starts (one group per submesh): entries 0..n (n + 1 of them).
  void SetGroupCount(int n);
  int GetGroupCount() const { return groupCount_; }
  void SetGroupStart(int i, int start);
  int GetGroupStart(int i) const;

  platform::GfxIndexBuffer* GetGfxBuffer() const { return gfxBuffer_; }
  platform::GfxPrimitive GetPrimitiveType() const { return primitiveType_; }
  // Index i as stored (system memory or the locked platform buffer); 0 when unlocked.
  uint32_t IndexAt(int i) const;
  // The indices of a system-memory buffer as stored; empty for any other.
  std::span<const uint32_t> GetSystemIndices() const {
    if (!InSystemMemory() || static_cast<size_t>(count_) > indices_.size()) return {};
    return std::span<const uint32_t>(indices_.data(), static_cast<size_t>(count_));
  }

  static void ReleaseDynamic();
  static bool RestoreDynamic();
  static void ReleaseAllForGoneDevice();
  static size_t LiveCount();

 private:
  bool IsDynamic() const { return flags_ & (INDEX_FLAG_DYNAMIC | INDEX_FLAG_DYNAMIC_EMPTY); }
  bool InSystemMemory() const { return flags_ & INDEX_FLAG_SYSTEM_MEMORY; }
  void MarkChanged() { flags_ |= INDEX_FLAG_CHANGED | INDEX_FLAG_CHANGED_FOR_MESHES; }
  void UpdatePrimitiveCount();
  void ReleaseObjects();
  bool MakeGfxBuffer(uint32_t capacity);
  // Locks the whole platform buffer with `lockFlags` (writing) unless it is already
  // locked for writing; `locked` tells whether this call locked it.
  bool LockForWriting(uint32_t lockFlags, bool* locked, const char* call);
  void Unlock();
  // Writes `count` values at index `first` (checked against the capacity and the
  // index size); false, logged, when any is refused.
  bool WriteIndices(int first, const uint32_t* values, int count, const char* call);
  template <typename Value>
  bool WriteIndexSpan(int first, std::span<const Value> values, const char* call);
  bool CheckValue(uint32_t value, const char* call) const;
  void Store(int i, uint32_t value);

  int count_ = 0;
  int capacity_ = 0;
  int primitiveCount_ = 0;
  uint32_t flags_ = 0;
  int lockMode_ = INDEX_UNLOCKED;
  int indexSize_ = 4;
  std::vector<int> groupStarts_;
  int groupCount_ = 0;
  platform::GfxPrimitive primitiveType_ = platform::GfxPrimitive::TriangleList;
  uint8_t* lockPointer_ = nullptr;
  std::vector<uint32_t> indices_;
  platform::GfxIndexBuffer* gfxBuffer_ = nullptr;
  // The first indices of system-memory buffers as last sent to the device (a
  // short list only): a list written again the same (a debug batch flushed for
  // every line writes 0, 1 each time) is not sent again.
  static constexpr int kRememberedIndices = 16;
  uint32_t sentIndices_[kRememberedIndices] = {};
  int sentCount_ = 0;
  size_t listIndex_ = 0;
  bool released_ = false;  // gave up its platform buffer for a reset
  int savedCount_ = 0;    // its count then
  IndexRestoreCallback restoreRoutine_ = nullptr;
  void* restoreUser_ = nullptr;
};

// Locks a buffer for reading for one scope, unless it is locked already (then
// the holder's lock stays as it is).
class IndexReadLock {
 public:
  explicit IndexReadLock(DeviceIndexBuffer* buffer)
      : buffer_(buffer && buffer->GetLockMode() == INDEX_UNLOCKED ? buffer : nullptr) {
    if (buffer_) buffer_->SetLockMode(INDEX_LOCK_READ);
  }
  ~IndexReadLock() {
    if (buffer_) buffer_->SetLockMode(INDEX_UNLOCKED);
  }
  IndexReadLock(const IndexReadLock&) = delete;
  IndexReadLock& operator=(const IndexReadLock&) = delete;

 private:
  DeviceIndexBuffer* buffer_;
};

// Fills the index-buffer factory and the index-buffer row of the reset table.
void InstallDeviceIndexBufferHooks();
