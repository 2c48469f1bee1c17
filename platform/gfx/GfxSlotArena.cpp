#include "platform/gfx/GfxSlotArena.h"

#include <algorithm>
#include <bit>
#include <new>

#include <sys/mman.h>

namespace platform {

namespace {
constexpr size_t kCacheLine = 64;

// A slab of half a huge page or more is rounded up to whole huge pages, sits on
// huge-page boundaries and asks the kernel for huge pages: thousands of objects walked
// every frame then take a few address translations instead of one per 4 KB page, each
// a stall when the translation cache misses.
bool OnHugePages(size_t bytes) { return bytes * 2 >= GfxSlotArena::kHugePage; }
}  // namespace

void GfxSlotArena::SlabDeleter::operator()(std::byte* slab) const {
  ::operator delete(slab, std::align_val_t(alignment));
}

size_t GfxSlotArena::SlotsPerHugePage(size_t slotBytes, size_t slotOffset) {
  return std::max<size_t>((kHugePage - slotOffset % kCacheLine) / RoundedSlotBytes(slotBytes), 1);
}

GfxSlotArena::GfxSlotArena(size_t slotBytes, size_t slotsPerSlab, size_t slotOffset)
    : slotBytes_(RoundedSlotBytes(slotBytes)),
      slotsPerSlab_(std::max<size_t>(slotsPerSlab, 1)),
      slotOffset_(slotOffset % kCacheLine) {}

void* GfxSlotArena::Allocate() {
  std::lock_guard lock(mutex_);
  while (firstSlabWithRoom_ < slabs_.size() && slabs_[firstSlabWithRoom_].freeSlots == 0) ++firstSlabWithRoom_;
  if (firstSlabWithRoom_ == slabs_.size()) {
    Slab slab;
    size_t bytes = slotOffset_ + slotBytes_ * slotsPerSlab_;
    size_t alignment = kCacheLine;
    if (OnHugePages(bytes)) {
      alignment = kHugePage;
      bytes = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    }
    slab.bytes = std::unique_ptr<std::byte, SlabDeleter>(
        static_cast<std::byte*>(::operator new(bytes, std::align_val_t(alignment))), SlabDeleter{alignment});
    // Only advice: without huge pages the slab works the same.
    if (alignment == kHugePage) madvise(slab.bytes.get(), bytes, MADV_HUGEPAGE);
    slab.freeBits.assign((slotsPerSlab_ + 63) / 64, ~uint64_t(0));
    if (slotsPerSlab_ % 64) slab.freeBits.back() = (uint64_t(1) << (slotsPerSlab_ % 64)) - 1;
    slab.freeSlots = slotsPerSlab_;
    slabByStart_.emplace(slab.bytes.get(), slabs_.size());
    slabs_.push_back(std::move(slab));
  }
  Slab& slab = slabs_[firstSlabWithRoom_];
  size_t word = 0;
  while (slab.freeBits[word] == 0) ++word;
  size_t index = word * 64 + size_t(std::countr_zero(slab.freeBits[word]));
  slab.freeBits[word] &= slab.freeBits[word] - 1;
  --slab.freeSlots;
  ++live_;
  return slab.bytes.get() + slotOffset_ + index * slotBytes_;
}

void GfxSlotArena::Free(void* slot) {
  if (!slot) return;
  std::lock_guard lock(mutex_);
  const auto* bytes = static_cast<const std::byte*>(slot);
  auto found = slabByStart_.upper_bound(bytes);
  if (found == slabByStart_.begin()) return;
  --found;
  size_t offset = size_t(bytes - found->first);
  if (offset < slotOffset_) return;
  offset -= slotOffset_;
  if (offset >= slotBytes_ * slotsPerSlab_ || offset % slotBytes_ != 0) return;
  Slab& slab = slabs_[found->second];
  size_t index = offset / slotBytes_;
  uint64_t bit = uint64_t(1) << (index % 64);
  if (slab.freeBits[index / 64] & bit) return;  // freed twice: keep the count right
  slab.freeBits[index / 64] |= bit;
  ++slab.freeSlots;
  --live_;
  firstSlabWithRoom_ = std::min(firstSlabWithRoom_, found->second);
}

size_t GfxSlotArena::LiveSlots() const {
  std::lock_guard lock(mutex_);
  return live_;
}

void* AllocateFromArena(GfxSlotArena& arena, size_t bytes) {
  return FitsArena(arena, bytes) ? arena.Allocate() : ::operator new(bytes);
}

void FreeToArena(GfxSlotArena& arena, void* object, size_t bytes) {
  if (FitsArena(arena, bytes))
    arena.Free(object);
  else
    ::operator delete(object);
}

}  // namespace platform
