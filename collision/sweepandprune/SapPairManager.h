#pragma once
// SapPairManager: the set of overlapping box pairs of the sweep-and-prune
// engine (ArraySweepAndPrune.h). An open hash table chained through an index
// array, keyed by the pair's two 16-bit box ids; the records lie packed in one
// array so the engine can name a pair by its index and walk all pairs in
// order. The table size is a power of two; it doubles when full and is brought
// back to the smallest power of two above the pair count after a removal.
// Removing a record moves the last one into its place, so indices other than
// the last never change on a removal. Record pointers and the array address
// change on every add or removal.
#include <cstddef>
#include <vector>

#include "core/Types.h"

struct SapPair {
  uint16 id0 = 0;  // the smaller box id
  uint16 id1 = 0;  // the larger one
  // Owner objects with two flags in their low bits, filled by the engine:
  // object0 bit 0 = in the touched list, bit 1 = not yet reported as created;
  // object1 bit 0 = the overlap is lost. A fresh record has both zero.
  uintptr_t object0 = 0;
  uintptr_t object1 = 0;
  uintptr_t userData = 0;  // the creation callback's word
};

class SapPairManager {
 public:
  static constexpr uint32 kEmpty = 0xFFFFFFFFu;

  // The existing record of the pair, or a new one {ids, objects} appended.
  // The ids are ordered, the objects swapped with them.
  SapPair* AddPair(uint32 id0, uint32 id1, uintptr_t object0, uintptr_t object1);
  // Null when absent or before the first pair.
  SapPair* FindPair(uint32 id0, uint32 id1) const;
  bool RemovePair(uint32 id0, uint32 id1);
  // Drops every pair with either id's bit set (bit i = word i >> 5, bit i & 31),
  // without any callback. bitWords is the set's size in words.
  bool RemovePairsOfBoxes(const uint32* bits, size_t bitWords);
  void Release();

  uint32 GetPairCount() const { return count; }
  SapPair* GetPairs() { return pairs.data(); }
  const SapPair* GetPairs() const { return pairs.data(); }
  uint32 GetTableSize() const { return tableSize; }
  uint32 GetPairIndex(const SapPair* pair) const { return uint32(pair - pairs.data()); }

  // The table's mixing of a pair key (ids ordered), exposed for tests.
  static uint32 Hash(uint32 id0, uint32 id1);

 private:
  uint32 Slot(uint32 id0, uint32 id1) const { return Hash(id0, id1) & mask; }
  uint32 FindIndex(uint32 id0, uint32 id1, uint32 slot) const;
  void Unlink(uint32 index, uint32 slot);
  void RemoveAt(uint32 index, uint32 slot);
  void Rebuild(uint32 newSize);
  void FitToCount();

  uint32 tableSize = 0;
  uint32 mask = 0;
  uint32 count = 0;
  std::vector<uint32> table;
  std::vector<uint32> next;
  std::vector<SapPair> pairs;
};
