#include "core/InstanceList.h"

#include "core/Entity.h"

namespace {
// Below this many holes compaction is not worth a pass over the list.
constexpr int kMinHolesToCompact = 32;
}  // namespace

void InstanceList::Add(Entity* object) {
  object->instanceSlot = int(slots.size());
  slots.push_back(object);
}

bool InstanceList::Remove(Entity* object) {
  int slot = object->instanceSlot;
  if (slot < 0 || slot >= int(slots.size()) || slots[slot] != object) return false;
  object->instanceSlot = -1;
  if (slot + 1 == int(slots.size())) {
    slots.pop_back();
  } else {
    slots[slot] = nullptr;
    ++holes;
    if (holes >= kMinHolesToCompact && holes * 2 >= int(slots.size())) Compact();
  }
  return true;
}

Entity* InstanceList::At(int index) const {
  if (holes) Compact();
  return index >= 0 && index < int(slots.size()) ? slots[index] : nullptr;
}

void InstanceList::Clear() {
  ForEach([](Entity* object) { object->instanceSlot = -1; });
  slots.clear();
  holes = 0;
}

void InstanceList::Compact() const {
  size_t kept = 0;
  for (Entity* object : slots) {
    if (!object) continue;
    object->instanceSlot = int(kept);
    slots[kept++] = object;
  }
  slots.resize(kept);
  holes = 0;
}
