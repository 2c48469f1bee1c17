#include "platform/gfx/GfxBuffer.h"

#include <algorithm>

#include "platform/gfx/GfxDeviceBase.h"
#include "platform/gfx/GfxMessages.h"
#include "platform/gfx/GfxStateInfo.h"

namespace platform {

GfxBufferResource::GfxBufferResource(GfxDeviceBase* device, GfxResourceKind kind, GfxPool pool, uint32_t length,
                                     uint32_t usage, bool writesDirectly)
    : GfxResource(device, kind, pool),
      bytes_(writesDirectly ? 0 : length, 0),
      length_(length),
      usage_(usage),
      writesDirectly_(writesDirectly) {}

GfxResult GfxBufferResource::Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) {
  // The flags' text is built only for a call log: locks happen per draw.
  if (IsTracing()) Trace("Lock(%u, %u, %s)", offset, size, GfxLockText(flags).c_str());
  if (!CheckDevice("Lock")) return GfxResult::InvalidCall;
  if (!data) return Refuse("Lock", "no place for the locked bytes");
  *data = nullptr;
  uint32_t length = GetLength();
  if (size == 0) size = offset <= length ? length - offset : 0;
  if (offset > length || size > length - offset || (size == 0 && length != 0)) {
    GfxError("%s.Lock: bytes %u to %u lie outside the buffer of %u bytes", LogName().c_str(), offset, offset + size,
             length);
    return GfxResult::InvalidCall;
  }
  GfxResult injected = GetDevice()->InjectedResult("Lock");
  if (!Succeeded(injected)) return injected;
  bool writing = !(flags & GfxLockReadOnly);
  if (mapped_) {
    // Inside a direct lock only its own range is in reach.
    if (offset < mappedBegin_ || offset + size > mappedEnd_) {
      GfxError("%s.Lock: bytes %u to %u lie outside the range %u to %u the open lock maps", LogName().c_str(), offset,
               offset + size, mappedBegin_, mappedEnd_);
      return GfxResult::InvalidCall;
    }
    ++lockDepth_;
    *data = mapped_ + (offset - mappedBegin_);
    return GfxResult::Ok;
  }
  if (writesDirectly_ && lockDepth_ == 0 && writing && (flags & (GfxLockDiscard | GfxLockNoOverwrite)) && size > 0) {
    mapped_ = static_cast<uint8_t*>(OnMapForWrite(offset, size, flags));
    if (mapped_) {
      mappedBegin_ = offset;
      mappedEnd_ = offset + size;
      ++lockDepth_;
      *data = mapped_;
      return GfxResult::Ok;
    }
  }
  if (bytes_.size() != length_) bytes_.resize(length_, 0);
  // The backend holds what direct locks wrote; the kept bytes only what others did.
  if (writesDirectly_ && !writing && lockDepth_ == 0 && size > 0 && !OnReadBack(offset, size, bytes_.data() + offset))
    GfxWarning("%s.Lock: bytes %u to %u could not be read back", LogName().c_str(), offset, offset + size);
  if (writing) {
    if (!written_) {
      dirtyBegin_ = offset;
      dirtyEnd_ = offset + size;
    } else {
      dirtyBegin_ = std::min(dirtyBegin_, offset);
      dirtyEnd_ = std::max(dirtyEnd_, offset + size);
    }
    // NoOverwrite holds only while every writing lock promised it.
    uint32_t noOverwrite = written_ ? writeFlags_ & flags & GfxLockNoOverwrite : flags & GfxLockNoOverwrite;
    writeFlags_ = (writeFlags_ | flags) & GfxLockDiscard;
    writeFlags_ |= noOverwrite;
    written_ = true;
  }
  ++lockDepth_;
  *data = bytes_.data() + offset;
  return GfxResult::Ok;
}

GfxResult GfxBufferResource::Unlock() {
  // Unlocks happen per draw: no formatting unless a call log listens.
  if (IsTracing()) Trace("Unlock()");
  if (lockDepth_ == 0) return Refuse("Unlock", "the buffer is not locked");
  if (--lockDepth_ > 0) return GfxResult::Ok;
  if (mapped_) {
    mapped_ = nullptr;
    if (GetDevice()) OnUnmap();
    return GfxResult::Ok;
  }
  if (written_) {
    uint32_t size = dirtyEnd_ - dirtyBegin_;
    OnWritten(dirtyBegin_, size, writeFlags_);
    if (GetDevice()) OnUpload(dirtyBegin_, size, writeFlags_);
  }
  written_ = false;
  writeFlags_ = 0;
  return GfxResult::Ok;
}

GfxVertexBuffer::GfxVertexBuffer(GfxDeviceBase* device, uint32_t length, uint32_t usage, uint32_t fvf, GfxPool pool,
                                 bool writesDirectly)
    : GfxBufferResource(device, GfxResourceKind::VertexBuffer, pool, length, usage, writesDirectly), fvf_(fvf) {}

GfxIndexBuffer::GfxIndexBuffer(GfxDeviceBase* device, uint32_t length, uint32_t usage, GfxFormat format,
                               GfxPool pool)
    : GfxBufferResource(device, GfxResourceKind::IndexBuffer, pool, length, usage), format_(format) {}

uint32_t GfxIndexBuffer::LargestIndexIn(uint32_t first, uint32_t count) const {
  uint32_t largest = 0;
  uint32_t end = std::min(IndexCount(), first + count);
  for (uint32_t i = first; i < end; ++i) largest = std::max(largest, IndexAt(i));
  return largest;
}

void GfxIndexBuffer::OnWritten(uint32_t offset, uint32_t size, uint32_t lockFlags) {
  // New index values may reach past vertices the passed draw was checked against.
  passedDraw_ = GfxPassedDraw();
  uint32_t first = offset / IndexSize();
  uint32_t end = std::min(IndexCount(), (offset + size + IndexSize() - 1) / IndexSize());
  if (lockFlags & GfxLockDiscard) {
    // The old contents were given up: only the written range counts, and a
    // buffer refilled for every draw is not scanned whole each time.
    largest_ = 0;
    largestAt_ = first;
  } else if (largestAt_ >= first && largestAt_ < end) {
    // The old largest value was overwritten: only a full scan knows the new one.
    largest_ = 0;
    largestAt_ = 0;
    first = 0;
    end = IndexCount();
  }
  for (uint32_t i = first; i < end; ++i) {
    uint32_t value = IndexAt(i);
    if (value > largest_) {
      largest_ = value;
      largestAt_ = i;
    }
  }
}

}  // namespace platform
