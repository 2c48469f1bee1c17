#pragma once
// ObjectRef: a 16-byte weak reference by id: {id, cached object, owner, next}.
//
// A reference without owner (untracked) only caches the object found when it
// was set; nobody updates it. A reference with an owner (tracked) is chained
// on its target: when the target changes its id the reference follows (its
// suffix bits kept), and when the target dies it is emptied (id 0, no object);
// either way the owner's IdObject::OnReferenceChanged is called first.
// A tracked reference unlinks itself when it is destroyed.
//
// Copying makes a reference that behaves like the original (a copy of a
// tracked reference is chained on the same target). Assigning to a tracked
// reference re-targets it by id and keeps its owner.
#include "core/ObjectId.h"

class IdObject;

class ObjectRef {
 public:
  ObjectRef() = default;
  explicit ObjectRef(IdObject* owner) : m_owner(owner) {}
  ObjectRef(const ObjectRef& other);
  ObjectRef& operator=(const ObjectRef& other);
  ~ObjectRef() { Clear(); }

  // Untracked reference to whatever id names now.
  static ObjectRef FromId(ObjectId id);
  // Untracked reference to a known object (id 0 for null).
  static ObjectRef MakeFromEntity(IdObject* object);

  // Points the reference at id (kept even when nothing is found there) and
  // returns the object found. Tracked references move to the new target's list.
  IdObject* Set(ObjectId id);
  // Set(other's id); this reference keeps its own owner.
  void Assign(const ObjectRef& other) { Set(other.m_id); }
  // Unlinks from the target, then id 0 and no object; the owner stays.
  void Clear();

  ObjectId GetId() const { return m_id; }
  // The cached object (callers test the id first).
  IdObject* Get() const { return m_object; }
  IdObject* GetOwner() const { return m_owner; }
  // The next tracked reference on the same target, or null.
  const ObjectRef* GetNextTracking() const { return m_next; }

 private:
  friend class IdObject;
  friend class IdRegistry;

  void LinkOnto(IdObject* target);

  ObjectId m_id = 0;
  IdObject* m_object = nullptr;
  IdObject* m_owner = nullptr;
  ObjectRef* m_next = nullptr;
};
// An id and three links: 16 bytes where pointers are 32-bit, 32 on x86-64.
static_assert(sizeof(ObjectRef) <= 4 * sizeof(void*));
