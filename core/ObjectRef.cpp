#include "core/ObjectRef.h"

#include "core/IdObject.h"
#include "core/IdRegistry.h"

ObjectRef::ObjectRef(const ObjectRef& other)
    : m_id(other.m_id), m_object(other.m_object), m_owner(other.m_owner) {
  if (m_object && m_owner) LinkOnto(m_object);
}

ObjectRef& ObjectRef::operator=(const ObjectRef& other) {
  if (this == &other) return *this;
  if (m_owner) {
    Assign(other);
  } else {
    m_id = other.m_id;
    m_object = other.m_object;
  }
  return *this;
}

ObjectRef ObjectRef::FromId(ObjectId id) {
  ObjectRef ref;
  ref.m_id = id;
  ref.m_object = FindObjectById(id);
  return ref;
}

ObjectRef ObjectRef::MakeFromEntity(IdObject* object) {
  ObjectRef ref;
  ref.m_object = object;
  ref.m_id = object ? object->GetId() : 0;
  return ref;
}

void ObjectRef::LinkOnto(IdObject* target) {
  m_next = target->m_refs;
  target->m_refs = this;
}

IdObject* ObjectRef::Set(ObjectId id) {
  if (id == m_id) return m_object;
  Clear();
  IdObject* target = FindObjectById(id);
  if (target && m_owner) LinkOnto(target);
  m_object = target;
  m_id = id;
  return target;
}

void ObjectRef::Clear() {
  if (m_object && m_owner) IdRegistry::UnlinkRef(*m_object, *this);
  m_id = 0;
  m_object = nullptr;
}
