#pragma once
// RenderList: the nodes queued for one render list in one pass, in queue
// order, as weak references by id. A node may die while the pass runs (a
// Render destroying another node): its entry then resolves to null and is
// skipped. Ids are never handed out twice, so an entry never resolves to a
// node other than the one queued; a node without an id (a detached one) cannot
// be checked and is trusted to live for the pass. Emptying keeps the capacity,
// so a list allocates only while it grows past its largest pass.
//
// An entry is the id and the render object it named when queued (null for a
// node that is no render object, which never resolves), and the registry
// version at which the id was found naming it: while no id has lost or changed
// its object since (the version stays), the entry still resolves to that object
// without a trip to the registry, whose lines the drawing between two entries
// has pushed out of the cache. A pass queues and empties thousands of entries:
// plain records, written with a few stores and emptied without visiting each.
// Whether a node is a render object is settled when it is queued (a class never
// changes), so the draw reads none of a node's lines to resolve its entry.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/IdRegistry.h"
#include "core/ObjectId.h"
#include "render/RenderObject.h"
#include "scene/Node.h"

class RenderList {
 public:
  static constexpr size_t kInitialCapacity = 2048;
  RenderList() { entries_.reserve(kInitialCapacity); }

  // Queues any node: one that is no render object (or null) takes its place with
  // its id but never resolves.
  void Add(Node* node) { Append(node, AsRenderObject(node)); }
  // The same for a node known to be a render object. Inline: the walk queues
  // every drawn node through here.
  void AddRenderObject(RenderObject* object) { Append(object, object); }
  void Clear() { entries_.clear(); }
  size_t Size() const { return entries_.size(); }
  bool Empty() const { return entries_.empty(); }
  size_t Capacity() const { return entries_.capacity(); }

  // The entry's node when it still lives and is a render object, else null.
  // Inline: the draw resolves every entry through here.
  RenderObject* Resolve(size_t index) const {
    const Entry& entry = entries_[index];
    RenderObject* object = entry.object;
    if (!object) return nullptr;
    // An occupied id loses or changes its object only by moving the version.
    if (entry.checkedAt != IdRegistry::GetVersion() && entry.id != 0 && FindObjectById(entry.id) != object)
      return nullptr;
    return object;
  }
  ObjectId GetId(size_t index) const { return entries_[index].id; }
  // Asks for the lines of the entry's render object a draw reads ahead of its
  // Resolve (its first line with the vtable pointer, and the line of its render
  // flag word and the first fields of its subclass), so that a pass over thousands
  // of nodes overlaps their cache misses with drawing. Past the end, or for an
  // entry that never resolves, it does nothing; a node that died is only asked
  // for, never read.
  void Prefetch(size_t index) const {
    if (index >= entries_.size()) return;
    const char* object = reinterpret_cast<const char*>(entries_[index].object);
    if (!object) return;
    __builtin_prefetch(object);
    __builtin_prefetch(object + RenderObject::PassLineOffset());
  }

  // Rewrites the list in the given order of its present entries (the depth
  // sort); entries left out are dropped.
  void Reorder(const std::vector<unsigned>& order);

 private:
  void Append(Node* node, RenderObject* object) {
    ObjectId id = node ? node->GetId() : 0;
    uint32_t version = IdRegistry::GetVersion();
    // Looked up now, while the walk keeps the registry in the cache.
    bool named = id == 0 || FindObjectById(id) == node;
    entries_.push_back(Entry{object, id, named ? version : version - 1});
  }

  struct Entry {
    RenderObject* object;  // null: no render object, never resolves
    ObjectId id;           // 0: queued without an id, not checked
    // IdRegistry::GetVersion() when id was found naming object (or had no id);
    // one behind it when it was not, so the entry is looked up when resolved.
    uint32_t checkedAt;
  };
  std::vector<Entry> entries_;
  std::vector<Entry> scratch_;
};
