#pragma once
// SolverArena: the work memory of the solvers. A call takes what it needs
// through a SolverScratch, which gives everything back when it ends; the memory
// itself stays, so a steady simulation allocates nothing per step. Blocks and
// every array taken from them start on a cache line (so no two arrays share
// one, and a step's rows fall on the same lines whatever address the heap
// gave the block) and never move while handed out, so a caller that holds
// scratch (the island step) can call another user (SolveLCP) that takes more.
// When all scratch is given back and the arena had to grow in pieces, the
// pieces are merged into one block of the largest total seen.
//
// One arena serves the main thread (GetSolverArena); it is not thread-safe.
#include <cstddef>
#include <memory>
#include <vector>

class SolverArena {
 public:
  static constexpr size_t kAlignment = 64;

  struct Mark {
    size_t block = 0;
    size_t used = 0;
  };

  SolverArena() = default;
  SolverArena(const SolverArena&) = delete;
  SolverArena& operator=(const SolverArena&) = delete;

  // bytes rounded up to the alignment; never null (bytes 0 gives a valid address).
  // The common case, room left in the current block, is inline: an island step
  // takes a dozen arrays.
  void* Allocate(size_t bytes) {
    bytes = (bytes + kAlignment - 1) & ~(kAlignment - 1);
    if (!blocks_.empty()) {
      Block& block = blocks_[current_];
      if (block.size - block.used >= bytes) {
        void* result = block.base + block.used;
        block.used += bytes;
        return result;
      }
    }
    return AllocateInNewBlock(bytes);
  }
  template <typename T>
  T* AllocateArray(size_t count) {
    static_assert(alignof(T) <= kAlignment);
    return static_cast<T*>(Allocate(count * sizeof(T)));
  }

  Mark GetMark() const { return {current_, blocks_.empty() ? 0 : blocks_[current_].used}; }
  // Gives back everything allocated since mark.
  void Rewind(const Mark& mark);

  // Total bytes held (for tests: the arena keeps what it grew to).
  size_t GetCapacity() const;
  size_t GetBlockCount() const { return blocks_.size(); }

 private:
  struct Block {
    std::unique_ptr<std::byte[]> storage;
    std::byte* base = nullptr;  // aligned start inside storage
    size_t size = 0;
    size_t used = 0;
  };
  void AddBlock(size_t bytes);
  // Allocate's slow path: bytes (rounded) do not fit the current block.
  void* AllocateInNewBlock(size_t bytes);

  std::vector<Block> blocks_;
  size_t current_ = 0;
};

SolverArena& GetSolverArena();

// Scratch of one call: everything allocated through it goes back when it ends.
class SolverScratch {
 public:
  explicit SolverScratch(SolverArena& arena = GetSolverArena()) : arena_(arena), mark_(arena.GetMark()) {}
  ~SolverScratch() { arena_.Rewind(mark_); }
  SolverScratch(const SolverScratch&) = delete;
  SolverScratch& operator=(const SolverScratch&) = delete;

  template <typename T>
  T* Take(size_t count) {
    return arena_.AllocateArray<T>(count);
  }

 private:
  SolverArena& arena_;
  SolverArena::Mark mark_;
};
