#pragma once
// Equal slots carved from large slabs, handed out lowest-free-first within a slab
// and reused when freed. Objects a scene makes by the thousand and walks in order
// (state blocks) then sit side by side, instead of scattered over the heap among
// everything made between them. Slabs stay until the arena goes; the arena is
// locked, so any thread may allocate, though devices are driven from one.
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

class GfxSlotArena {
 public:
  // Slots of `slotBytes` rounded up to a cache line, `slotsPerSlab` to a slab.
  GfxSlotArena(size_t slotBytes, size_t slotsPerSlab);
  GfxSlotArena(const GfxSlotArena&) = delete;
  GfxSlotArena& operator=(const GfxSlotArena&) = delete;

  void* Allocate();
  void Free(void* slot);
  size_t SlotBytes() const { return slotBytes_; }
  // Slots handed out and not freed.
  size_t LiveSlots() const;

 private:
  struct FreeSlot {
    FreeSlot* next;
  };
  struct SlabDeleter {
    void operator()(std::byte* slab) const;
  };

  size_t slotBytes_;
  size_t slotsPerSlab_;
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<std::byte, SlabDeleter>> slabs_;
  FreeSlot* free_ = nullptr;  // freed slots, the last freed first
  size_t unusedInLastSlab_ = 0;
  size_t live_ = 0;
};

// Class-specific operator new and delete of a class made by the thousand: a slot of
// `arena` when `bytes` fits one (a derived class with more fields may not), else the
// global heap.
void* AllocateFromArena(GfxSlotArena& arena, size_t bytes);
void FreeToArena(GfxSlotArena& arena, void* object, size_t bytes);

}  // namespace platform
