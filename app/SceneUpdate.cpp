#include "app/SceneUpdate.h"

#include <cstdint>
#include <typeinfo>

#include "core/ClassType.h"
#include "core/FrameProfiler.h"
#include "scene/NodeWalk.h"
#include "scene/SceneGlobals.h"

namespace {

// The game flags and the time step are read at every node: an update may
// pause or stop the game for the nodes that follow it. One call site, expected
// taken, so that the usual node (one whose class updates now) runs straight
// through.
void UpdateNode(Node* node, ClassType* type) {
  bool inGame = GamePlaying && !GamePaused;
  uint32 wanted = inGame ? CLASS_UPDATE_IN_GAME : CLASS_UPDATE_IN_EDITOR;
  if (__builtin_expect(type->HasFlag(wanted), 1)) node->Update(UpdateTimeStep, inGame ? UPDATE_GAME : UPDATE_EDITOR);
}

// The update of a node is an indirect call the processor cannot see through,
// so it does not start loading the next sibling until the call returns; in a
// wide tree that wait is most of the walk. Asking for the sibling's first line
// (the vtable pointer the class lookup reads) and its last (Node keeps its links
// and flags at its end) before the update overlaps the wait with the update.
// Only a hint: the sibling may die during the update, and a prefetch never
// faults.
void PrefetchNextSibling(const Node* node) {
  // Without a test for the last child: a prefetch of a null pointer is
  // dropped like any other that does not map.
  uintptr_t next = reinterpret_cast<uintptr_t>(node->GetNextSibling());
  __builtin_prefetch(reinterpret_cast<const void*>(next));
  __builtin_prefetch(reinterpret_cast<const void*>(next + sizeof(Node) - 1));
}

// The class of each node, remembered for the last C++ type met: nearly every
// class answers GetClass with one record for all its objects, and a compare
// of the object's type is cheaper than the virtual call and lets the
// processor reach the class flags without waiting for it. Records marked
// CLASS_RECORD_PER_OBJECT (scripts) are asked for every node. Only the record
// is remembered; its flags are read at each node, as an update may change
// them.
class NodeClassLookup {
 public:
  ClassType* Of(const Node* node) {
    const std::type_info* kind = &typeid(*node);
    if (__builtin_expect(kind == rememberedKind, 1)) {
      if (!rememberedClass) __builtin_unreachable();  // only a record is remembered
      return rememberedClass;
    }
    ClassType* type = node->GetClass();
    if (type && !type->HasFlag(CLASS_RECORD_PER_OBJECT)) {
      rememberedKind = kind;
      rememberedClass = type;
    }
    return type;
  }

 private:
  const std::type_info* rememberedKind = nullptr;
  ClassType* rememberedClass = nullptr;
};

}  // namespace

void UpdateSceneTree(Node* node) {
  NodeClassLookup classes;
  // Decided once per walk, so that every begun slot is ended even when an
  // update switches profiling on or off.
  if (ProfilerIsEnabled()) {
    WalkSubtreeSafely(node, [&classes](Node* visited) {
      if (!visited->HasFlag(NODE_ENABLED)) return false;
      PrefetchNextSibling(visited);
      if (ClassType* type = classes.Of(visited)) {
        int slot = ProfilerClassSlot(type->GetClassIndex());
        ProfilerBeginSlot(slot, type->GetName());
        UpdateNode(visited, type);
        ProfilerEndSlot(slot);
      }
      return true;
    });
  } else {
    WalkSubtreeSafely(node, [&classes](Node* visited) {
      if (!visited->HasFlag(NODE_ENABLED)) return false;
      PrefetchNextSibling(visited);
      if (ClassType* type = classes.Of(visited)) UpdateNode(visited, type);
      return true;
    });
  }
}
