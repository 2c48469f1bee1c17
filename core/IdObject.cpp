#include "core/IdObject.h"

#include "core/IdRegistry.h"
#include "core/Log.h"

IdObject::~IdObject() {
  ClearReferences();
  if (m_id != 0) UnregisterOwnId(m_id);
}

void IdObject::OnReferenceChanged(IdObject*, ObjectId) {}

ObjectRef* IdObject::NotifyReferences(ObjectRef* list, IdObject* previousTarget, ObjectId newId) {
  ObjectRef* kept = nullptr;
  ObjectRef** keptTail = &kept;
  while (list) {
    ObjectRef* ref = list;
    list = ref->m_next;
    // Out of every list while its owner hears of the change, so that the owner
    // may clear or re-target it safely.
    ref->m_next = nullptr;
    ref->m_owner->OnReferenceChanged(this, newId);
    if (ref->m_object != previousTarget) continue;  // the owner took care of it
    if (newId == 0) {
      ref->m_id = 0;
      ref->m_object = nullptr;
      continue;
    }
    ref->m_id = (ref->m_id & kIdSuffixMask) | newId;
    ref->m_object = this;
    *keptTail = ref;
    keptTail = &ref->m_next;
  }
  return kept;
}

void IdObject::PrependReferences(ObjectRef* list) {
  if (!list) return;
  ObjectRef* tail = list;
  while (tail->m_next) tail = tail->m_next;
  tail->m_next = m_refs;
  m_refs = list;
}

void IdObject::ClearReferences() {
  ObjectRef* list = m_refs;
  m_refs = nullptr;
  NotifyReferences(list, this, 0);
}

void IdObject::UnregisterOwnId(ObjectId id) {
  // Another object may hold the number (a registration that was refused, or
  // an id taken over): its slot must stay.
  if (FindObjectById(id) == this) IdRegistry::UnregisterId(id);
}

void IdObject::SetId(ObjectId newId) {
  if (newId == m_id) return;
  ObjectId oldId = m_id;
  if (!FindObjectById(oldId)) {
    m_id = newId;
  } else if (newId != 0) {
    ObjectRef* list = m_refs;
    m_refs = nullptr;
    PrependReferences(NotifyReferences(list, this, newId));
    UnregisterOwnId(oldId);
    m_id = newId;
  } else {
    ClearReferences();
    UnregisterOwnId(oldId);
    m_id = 0;
    return;
  }
  if (IdNumber(newId) != 0 && !IdRegistry::RegisterObject(newId, this, IdRegistry::kOnlyIntoFree)) {
    LogPrintf("IdObject::SetId: id 0x%08X is taken; the object keeps it unregistered", newId);
  }
}

void IdObject::TakeOverId(ObjectId newId) {
  if (newId == m_id) return;
  // Number 0 names an id system's owner slot, which holds the owner under
  // another id: taking it would strip that owner of its id.
  if (newId != 0 && IdNumber(newId) == 0) {
    LogPrintf("IdObject::TakeOverId: id 0x%08X names the owner of an id system; refused", newId);
    return;
  }
  IdObject* other = FindObjectById(newId);
  IdRegistry::UnregisterId(newId);
  ObjectId earlierId = m_id;
  m_id = newId;

  ObjectRef* own = m_refs;
  m_refs = nullptr;
  PrependReferences(NotifyReferences(own, this, newId));
  if (other && other != this) {
    ObjectRef* taken = other->m_refs;
    other->m_refs = nullptr;
    other->m_id = 0;
    PrependReferences(NotifyReferences(taken, other, newId));
  }
  // The earlier id would otherwise keep pointing here after this object dies.
  if (earlierId != 0) UnregisterOwnId(earlierId);
  IdRegistry::RegisterObject(newId, this, IdRegistry::kOverwrite);
}
