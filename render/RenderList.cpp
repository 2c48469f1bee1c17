#include "render/RenderList.h"

#include "core/IdRegistry.h"
#include "render/RenderObject.h"

void RenderList::Add(Node* node) { entries_.push_back(Entry{node, node ? node->GetId() : 0}); }

RenderObject* RenderList::Resolve(size_t index) const {
  const Entry& entry = entries_[index];
  IdObject* object = entry.object;
  if (!object) return nullptr;
  if (entry.id != 0 && FindObjectById(entry.id) != object) return nullptr;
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
