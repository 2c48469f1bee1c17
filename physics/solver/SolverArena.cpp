#include "physics/solver/SolverArena.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr size_t kFirstBlockBytes = 64 * 1024;

size_t RoundUp(size_t bytes) { return (bytes + SolverArena::kAlignment - 1) & ~(SolverArena::kAlignment - 1); }

}  // namespace

void SolverArena::AddBlock(size_t bytes) {
  Block block;
  block.size = RoundUp(bytes);
  block.storage = std::make_unique<std::byte[]>(block.size + kAlignment);
  uintptr_t address = reinterpret_cast<uintptr_t>(block.storage.get());
  block.base = block.storage.get() + (RoundUp(address) - address);
  blocks_.push_back(std::move(block));
}

void* SolverArena::AllocateInNewBlock(size_t bytes) {
  if (blocks_.empty()) AddBlock(std::max(bytes, kFirstBlockBytes));
  // Move on through the blocks already held, then grow by a new one; blocks
  // that are handed out never move.
  while (blocks_[current_].size - blocks_[current_].used < bytes) {
    if (current_ + 1 == blocks_.size()) AddBlock(std::max(bytes, 2 * blocks_[current_].size));
    ++current_;
    blocks_[current_].used = 0;
  }
  Block& block = blocks_[current_];
  void* result = block.base + block.used;
  block.used += bytes;
  return result;
}

void SolverArena::Rewind(const Mark& mark) {
  if (blocks_.empty()) return;
  current_ = mark.block;
  blocks_[current_].used = mark.used;
  if (current_ == 0 && mark.used == 0 && blocks_.size() > 1) {
    // Nothing is handed out: merge the pieces into one block of the total.
    size_t total = GetCapacity();
    blocks_.clear();
    AddBlock(total);
  }
}

size_t SolverArena::GetCapacity() const {
  size_t total = 0;
  for (const Block& block : blocks_) total += block.size;
  return total;
}

SolverArena& GetSolverArena() {
  static SolverArena arena;
  return arena;
}
