#pragma once
// IdObject: the base of every scripted object (Entity). It owns the object's
// ObjectId, its entry in the IdRegistry and the list of tracked references
// (ObjectRef with an owner) that point at it.
//
// Subclasses override GetIdSystem when they give their children an id system
// of their own (a branch), and OnReferenceChanged to hear about the targets of
// the references they own. OnReferenceChanged is called while a list is being
// walked: the handler may clear or re-target the reference it is told about,
// but must not touch other references of that target or delete its owner.
#include "core/ObjectId.h"
#include "core/ObjectRef.h"

class Entity;

class IdObject {
 public:
  IdObject() = default;
  IdObject(const IdObject&) = delete;
  IdObject& operator=(const IdObject&) = delete;
  // Empties every tracked reference (owners told newId 0), then frees the id.
  virtual ~IdObject();

  ObjectId GetId() const { return m_id; }

  // The id system this object stands for as the owner in an id path. The base
  // answers the upper half of its own id (the id system it lives in).
  virtual int GetIdSystem() const { return int(int16_t(m_id >> 16)); }
  // A reference owned by this object saw its target take newId (0: it died).
  virtual void OnReferenceChanged(IdObject* target, ObjectId newId);
  // This object as an Entity, or null: what a cast would answer, without the
  // type search (loads look up every reference this way).
  virtual Entity* AsEntity() { return nullptr; }

  // Gives the object newId and registers it (into a free number only). The
  // tracked references follow, keeping their suffix bits; newId 0 empties them.
  void SetId(ObjectId newId);
  // Takes newId from whatever object holds it, with that object's tracked
  // references (which now point here); the other object is left with id 0.
  // Registers by overwriting. References that tracked this object under an
  // earlier id follow it to newId, and the earlier id is released. An id
  // whose number is 0 (an id system's owner slot) is refused (logged).
  void TakeOverId(ObjectId newId);
  // Empties every tracked reference to this object, telling each owner newId 0.
  void ClearReferences();
  // The first tracked reference pointing here (newest first); walk on with
  // ObjectRef::GetNextTracking. For reading only (the editor's referents).
  const ObjectRef* GetFirstTrackingReference() const { return m_refs; }

 private:
  friend class ObjectRef;
  friend class IdRegistry;

  // Walks a detached list of references that pointed at previousTarget: each
  // owner is told newId, then a reference the handler left alone is emptied
  // (newId 0) or re-pointed here. Returns the re-pointed ones, in order.
  ObjectRef* NotifyReferences(ObjectRef* list, IdObject* previousTarget, ObjectId newId);
  // Puts list (in its order) in front of the tracked references.
  void PrependReferences(ObjectRef* list);
  // Releases the registry slot of id when it holds this object.
  void UnregisterOwnId(ObjectId id);

  ObjectId m_id = 0;
  // Head of the list of tracked references pointing here.
  ObjectRef* m_refs = nullptr;
};
