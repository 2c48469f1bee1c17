#include "app/SceneUpdate.h"

#include <cstdint>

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
// (the vtable pointer the class call reads) and its last (Node keeps its links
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

}  // namespace

void UpdateSceneTree(Node* node) {
  // Decided once per walk, so that every begun slot is ended even when an
  // update switches profiling on or off.
  if (ProfilerIsEnabled()) {
    WalkSubtreeSafely(node, [](Node* visited) {
      if (!visited->HasFlag(NODE_ENABLED)) return false;
      PrefetchNextSibling(visited);
      if (ClassType* type = visited->GetClass()) {
        int slot = ProfilerClassSlot(type->GetClassIndex());
        ProfilerBeginSlot(slot, type->GetName());
        UpdateNode(visited, type);
        ProfilerEndSlot(slot);
      }
      return true;
    });
  } else {
    WalkSubtreeSafely(node, [](Node* visited) {
      if (!visited->HasFlag(NODE_ENABLED)) return false;
      PrefetchNextSibling(visited);
      if (ClassType* type = visited->GetClass()) UpdateNode(visited, type);
      return true;
    });
  }
}
