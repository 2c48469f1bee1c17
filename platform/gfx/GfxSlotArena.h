#pragma once
// Equal slots carved from large slabs, handed out lowest-free-first (the first slab
// with room, its lowest free slot) and reused when freed. Objects a scene makes by
// the thousand and walks in order (meshes, state blocks) then sit side by side in the
// order they were made, even when they take the places of a scene let go before,
// instead of scattered over the heap among everything made between them. Slabs stay
// until the arena goes; the arena is locked, so any thread may allocate, though
// devices are driven from one.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

class GfxSlotArena {
 public:
  // Slots of `slotBytes` rounded up to a cache line, `slotsPerSlab` to a slab.
  // Every slot starts `slotOffset` bytes (0-63) past a cache line, so that an
  // object whose walked fields lie at some offset can have them start a line.
  GfxSlotArena(size_t slotBytes, size_t slotsPerSlab, size_t slotOffset = 0);
  static constexpr size_t kHugePage = size_t(2) << 20;
  // The size of a slot for objects of `slotBytes`: whole cache lines, at least one.
  static constexpr size_t RoundedSlotBytes(size_t slotBytes) {
    return ((slotBytes > 0 ? slotBytes : 1) + 63) / 64 * 64;
  }
  // How many slots of `slotBytes` fill a huge page: the slab size of arenas whose
  // objects a frame walks by the thousand.
  static size_t SlotsPerHugePage(size_t slotBytes, size_t slotOffset = 0);
  GfxSlotArena(const GfxSlotArena&) = delete;
  GfxSlotArena& operator=(const GfxSlotArena&) = delete;

  void* Allocate();
  // A slot of this arena, or null; anything else, or a slot freed already, is ignored.
  void Free(void* slot);
  size_t SlotBytes() const { return slotBytes_; }
  // Slots handed out and not freed.
  size_t LiveSlots() const;
  // Asks the cache for the first `bytes` of the slot after `slot`. Objects made in
  // the order a frame uses them sit in consecutive slots, so while one is used the
  // next is on its way; a wrong guess costs a little memory traffic and no fault.
  void PrefetchNextSlot(const void* slot, size_t bytes) const {
    const char* next = static_cast<const char*>(slot) + slotBytes_;
    for (size_t line = 0; line < bytes && line < slotBytes_; line += 64) __builtin_prefetch(next + line);
  }

 private:
  struct SlabDeleter {
    size_t alignment;  // as the slab was allocated with
    void operator()(std::byte* slab) const;
  };
  struct Slab {
    std::unique_ptr<std::byte, SlabDeleter> bytes;
    std::vector<uint64_t> freeBits;  // bit i set: slot i is free
    size_t freeSlots = 0;
  };

  size_t slotBytes_;
  size_t slotsPerSlab_;
  size_t slotOffset_;
  mutable std::mutex mutex_;
  std::vector<Slab> slabs_;
  std::map<const std::byte*, size_t> slabByStart_;  // finds a freed slot's slab
  size_t firstSlabWithRoom_ = 0;                    // no slab before it has a free slot
  size_t live_ = 0;
};

// Class-specific operator new and delete of a class made by the thousand: a slot of
// `arena` when `bytes` fits one (a derived class with more fields may not), else the
// global heap.
void* AllocateFromArena(GfxSlotArena& arena, size_t bytes);
void FreeToArena(GfxSlotArena& arena, void* object, size_t bytes);
// Whether an object of `bytes` takes a slot of `arena` in the two above.
inline bool FitsArena(const GfxSlotArena& arena, size_t bytes) { return bytes <= arena.SlotBytes(); }

}  // namespace platform
