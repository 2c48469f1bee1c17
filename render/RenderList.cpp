#include "render/RenderList.h"

#include "core/IdRegistry.h"
#include "render/RenderObject.h"

void RenderList::Add(Node* node) { entries_.push_back(ObjectRef::MakeFromEntity(node)); }

RenderObject* RenderList::Resolve(size_t index) const {
  const ObjectRef& entry = entries_[index];
  IdObject* object = entry.Get();
  if (!object) return nullptr;
  if (entry.GetId() != 0 && FindObjectById(entry.GetId()) != object) return nullptr;
  // Only nodes are ever queued.
  return AsRenderObject(static_cast<Node*>(static_cast<Entity*>(object)));
}

void RenderList::Reorder(const std::vector<unsigned>& order) {
  // The two arrays trade places, so both keep the larger capacity.
  scratch_.clear();
  scratch_.reserve(entries_.capacity());
  for (unsigned index : order) scratch_.push_back(entries_[index]);
  entries_.swap(scratch_);
}
