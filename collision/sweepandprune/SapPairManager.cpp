/*
 * Keeps the overlapping pairs in a hash table whose slot chains run through next by record index,
 * with records packed at the front of pairs. Every operation orders and masks the ids, then hashes
 * them to a slot. A removal fills the hole with the last record, and the table may then be rebuilt
 * at a new power-of-two size.
 */
#include "collision/sweepandprune/SapPairManager.h"

#include <utility>

namespace {

// Arithmetic right shift of the signed value, wrapping arithmetic elsewhere.
inline uint32 Sar(uint32 value, int shift) { return uint32(int32(value) >> shift); }

// Copies the highest set bit into every lower bit, so Smear(n) + 1 is the smallest power of two
// above n: 5 gives 7, then 8; 8 gives 16; 0 gives 1.
inline uint32 Smear(uint32 n) {
  n |= n >> 1;
  n |= n >> 2;
  n |= n >> 4;
  n |= n >> 8;
  n |= n >> 16;
  return n;
}

// Lookups must build the same key AddPair stored, whatever order the caller passes.
inline void Order(uint32& id0, uint32& id1) {
  id0 &= 0xFFFF;
  id1 &= 0xFFFF;
  if (id0 > id1) std::swap(id0, id1);
}

}  // namespace

uint32 SapPairManager::Hash(uint32 id0, uint32 id1) {
  // The 16-bit ids fill separate halves, so distinct pairs give distinct keys before mixing.
  uint32 key = (id1 << 16) | id0;
  key += ~(key << 15);
  key ^= Sar(key, 10);
  key += key << 3;
  key ^= Sar(key, 6);
  key += ~(key << 11);
  key ^= Sar(key, 16);
  return key;
}

uint32 SapPairManager::FindIndex(uint32 id0, uint32 id1, uint32 slot) const {
  for (uint32 at = table[slot]; at != kEmpty; at = next[at])
    if (pairs[at].id0 == id0 && pairs[at].id1 == id1) return at;
  return kEmpty;
}

SapPair* SapPairManager::FindPair(uint32 id0, uint32 id1) const {
  // With no table yet, or after Release, there is nothing to index.
  if (!tableSize) return nullptr;
  Order(id0, id1);
  uint32 at = FindIndex(id0, id1, Slot(id0, id1));
  return at == kEmpty ? nullptr : const_cast<SapPair*>(&pairs[at]);
}

SapPair* SapPairManager::AddPair(uint32 id0, uint32 id1, uintptr_t object0, uintptr_t object1) {
  id0 &= 0xFFFF;
  id1 &= 0xFFFF;
  if (id0 > id1) {
    std::swap(id0, id1);
    std::swap(object0, object1);
  }
  uint32 slot = 0;
  if (tableSize) {
    slot = Slot(id0, id1);
    uint32 at = FindIndex(id0, id1, slot);
    if (at != kEmpty) return &pairs[at];
  }
  // A full table doubles, from 0 to 2, 2 to 4 and 4 to 8; the slot is taken again under the new
  // mask.
  if (count >= tableSize) {
    Rebuild(Smear(count + 1) + 1);
    slot = Slot(id0, id1);
  }
  SapPair& record = pairs[count];
  record.id0 = uint16(id0);
  record.id1 = uint16(id1);
  record.object0 = object0;
  record.object1 = object1;
  record.userData = 0;
  next[count] = table[slot];
  table[slot] = count;
  return &pairs[count++];
}

void SapPairManager::Unlink(uint32 index, uint32 slot) {
  uint32 previous = kEmpty;
  uint32 at = table[slot];
  while (at != index) {
    previous = at;
    at = next[at];
  }
  if (previous == kEmpty)
    table[slot] = next[index];
  else
    next[previous] = next[index];
}

// The last record is unlinked and relinked under its new index, which keeps the records packed.
void SapPairManager::RemoveAt(uint32 index, uint32 slot) {
  Unlink(index, slot);
  uint32 last = count - 1;
  if (index != last) {
    uint32 lastSlot = Slot(pairs[last].id0, pairs[last].id1);
    Unlink(last, lastSlot);
    pairs[index] = pairs[last];
    next[index] = table[lastSlot];
    table[lastSlot] = index;
  }
  --count;
}

bool SapPairManager::RemovePair(uint32 id0, uint32 id1) {
  if (!tableSize) return false;
  Order(id0, id1);
  uint32 slot = Slot(id0, id1);
  uint32 at = FindIndex(id0, id1, slot);
  if (at == kEmpty) return false;
  RemoveAt(at, slot);
  FitToCount();
  return true;
}

bool SapPairManager::RemovePairsOfBoxes(const uint32* bits, size_t bitWords) {
  auto isSet = [&](uint32 id) { return (id >> 5) < bitWords && (bits[id >> 5] >> (id & 31)) & 1u; };
  uint32 i = 0;
  // After a removal i stays put, because the former last record now sits there and must be
  // checked.
  while (i < count) {
    const SapPair& pair = pairs[i];
    if (!isSet(pair.id0) && !isSet(pair.id1)) {
      ++i;
      continue;
    }
    RemoveAt(i, Slot(pair.id0, pair.id1));
  }
  FitToCount();
  return true;
}

void SapPairManager::FitToCount() {
  uint32 size = Smear(count) + 1;
  if (size != tableSize) Rebuild(size);
}

void SapPairManager::Rebuild(uint32 newSize) {
  tableSize = newSize;
  mask = newSize - 1;
  table.assign(newSize, kEmpty);
  // newSize always exceeds count here, so no record in use is dropped; the array may move.
  pairs.resize(newSize);
  pairs.shrink_to_fit();
  next.assign(newSize, kEmpty);
  for (uint32 i = 0; i < count; ++i) {
    uint32 slot = Slot(pairs[i].id0, pairs[i].id1);
    next[i] = table[slot];
    table[slot] = i;
  }
}

void SapPairManager::Release() {
  table.clear();
  table.shrink_to_fit();
  next.clear();
  next.shrink_to_fit();
  pairs.clear();
  pairs.shrink_to_fit();
  tableSize = mask = count = 0;
}
