#include "platform/gfx/GfxSlotArena.h"

#include <algorithm>
#include <new>

namespace platform {

namespace {
constexpr size_t kCacheLine = 64;
}

void GfxSlotArena::SlabDeleter::operator()(std::byte* slab) const {
  ::operator delete(slab, std::align_val_t(kCacheLine));
}

GfxSlotArena::GfxSlotArena(size_t slotBytes, size_t slotsPerSlab)
    : slotBytes_((std::max(slotBytes, sizeof(FreeSlot)) + kCacheLine - 1) / kCacheLine * kCacheLine),
      slotsPerSlab_(std::max<size_t>(slotsPerSlab, 1)) {}

void* GfxSlotArena::Allocate() {
  std::lock_guard lock(mutex_);
  ++live_;
  if (free_) {
    FreeSlot* slot = free_;
    free_ = slot->next;
    return slot;
  }
  if (unusedInLastSlab_ == 0) {
    slabs_.emplace_back(static_cast<std::byte*>(::operator new(slotBytes_ * slotsPerSlab_, std::align_val_t(kCacheLine))));
    unusedInLastSlab_ = slotsPerSlab_;
  }
  std::byte* slot = slabs_.back().get() + (slotsPerSlab_ - unusedInLastSlab_) * slotBytes_;
  --unusedInLastSlab_;
  return slot;
}

void GfxSlotArena::Free(void* slot) {
  if (!slot) return;
  std::lock_guard lock(mutex_);
  --live_;
  free_ = new (slot) FreeSlot{free_};
}

size_t GfxSlotArena::LiveSlots() const {
  std::lock_guard lock(mutex_);
  return live_;
}

void* AllocateFromArena(GfxSlotArena& arena, size_t bytes) {
  return bytes <= arena.SlotBytes() ? arena.Allocate() : ::operator new(bytes);
}

void FreeToArena(GfxSlotArena& arena, void* object, size_t bytes) {
  if (bytes <= arena.SlotBytes())
    arena.Free(object);
  else
    ::operator delete(object);
}

}  // namespace platform
