#pragma once
// The live instances of one class, in the order they were made. Adding and
// removing take constant time: a removed object leaves a hole, and the holes
// are closed when they make up half the list or when the list is read by
// index. So a scene of many objects of one class dies in linear time, in
// whatever order its nodes die.
#include <vector>

class Entity;

class InstanceList {
 public:
  void Add(Entity* object);
  // False when the object is not in this list.
  bool Remove(Entity* object);
  int Size() const { return int(slots.size()) - holes; }
  // The index-th live instance, null past the end. Closes the holes first.
  Entity* At(int index) const;
  // Calls visit for every live instance, in order.
  template <typename Visit>
  void ForEach(Visit visit) const {
    for (Entity* object : slots)
      if (object) visit(object);
  }
  // Empties the list; the objects keep living, listed nowhere.
  void Clear();

 private:
  void Compact() const;

  // Reading by index compacts, which changes no instance or its order.
  mutable std::vector<Entity*> slots;  // null where an instance was removed
  mutable int holes = 0;
};
