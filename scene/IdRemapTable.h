#pragma once
// The loader's table from ids written in a file to the ids their objects
// received. Every reference line of a load looks an id up here, so it is an
// open-addressing table in one flat array (no node per entry, no division):
// look-ups cost a multiply and, nearly always, one cache line. Id 0 is never a
// key (no object is written with it); looking it up finds nothing.
#include <vector>

#include "core/ObjectId.h"

class IdRemapTable {
 public:
  // The id written under from maps to to (replacing an earlier mapping).
  void Set(ObjectId from, ObjectId to) {
    if (from == 0) return;
    if ((count_ + 1) * 2 > slots_.size()) Grow();
    Slot& slot = slots_[Place(from)];
    if (slot.from == 0) {
      slot.from = from;
      ++count_;
    }
    slot.to = to;
  }

  // True, with the mapped id, when from has a mapping.
  bool Find(ObjectId from, ObjectId& to) const {
    if (from == 0 || count_ == 0) return false;
    const Slot& slot = slots_[Place(from)];
    if (slot.from == 0) return false;
    to = slot.to;
    return true;
  }

  // The mapping of from, made (as 0) when missing.
  ObjectId& operator[](ObjectId from) {
    Set(from, Lookup(from, 0));
    return slots_[Place(from)].to;
  }

  ObjectId Lookup(ObjectId from, ObjectId otherwise) const {
    ObjectId to;
    return Find(from, to) ? to : otherwise;
  }

  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  // Keeps the memory, so the next load of a similar scene allocates nothing.
  void clear() {
    if (count_ == 0) return;
    for (Slot& slot : slots_) slot = Slot();
    count_ = 0;
  }

 private:
  struct Slot {
    ObjectId from = 0;
    ObjectId to = 0;
  };

  // The slot holding from, or the empty slot where it goes.
  size_t Place(ObjectId from) const {
    size_t mask = slots_.size() - 1;
    size_t index = (uint32(from) * 0x9E3779B1u) >> 7 & mask;
    while (slots_[index].from != 0 && slots_[index].from != from) index = (index + 1) & mask;
    return index;
  }

  void Grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, Slot());
    for (const Slot& slot : old)
      if (slot.from != 0) slots_[Place(slot.from)] = slot;
  }

  std::vector<Slot> slots_;
  size_t count_ = 0;
};
