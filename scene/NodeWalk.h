#pragma once
// A pre-order walk over a subtree whose visits may change the tree: a visit
// may destroy its own node, a sibling, an ancestor or the walk's root, detach
// or move nodes, or start another walk. The walk never touches a node after it
// has been freed.
//
// The walk keeps one cursor on the stack and publishes it while it runs; every
// unlink of a node (Node::Unlink) moves the cursors that stand on the node, or
// inside its subtree, to the place the node leaves behind: its next sibling,
// else the end of its parent's children. So:
//   - a node destroyed or moved away has its subtree skipped, and the walk goes
//     on with the siblings that are left;
//   - nodes attached later in the order during a visit are walked;
//   - when the root dies, or the walk runs out of its tree, the walk ends.
// A node moved to a later place by a visit can meet the walk again.
//
// Cost: a visit costs one store and one load besides the callback; no
// allocation, no recursion, so a chain of any depth is safe. An unlink costs one
// load while no walk runs. Main thread only.
#include "scene/Node.h"

struct NodeWalkCursor {
  enum State : unsigned char {
    VISITING,  // node is being visited (or the walk is between visits); its children come next
    ARRIVING,  // node is the next one to visit
    LEAVING,   // node's subtree is done
    ENDED,
  };
  Node* node;
  Node* root;
  State state;
  bool rootDied;
  NodeWalkCursor* outer;  // the walk this one runs inside, or null
};

// The innermost walk running, or null.
extern NodeWalkCursor* ActiveNodeWalks;

// Called by Node::Unlink (links still in place) while a walk runs; dying tells
// whether the node is being destroyed.
void MoveNodeWalksOff(Node* node, bool dying);

// Where a walk goes on after a visit moved its cursor (NodeWalkCursor::state
// not VISITING): the next node to visit, or null when the walk has ended. Puts
// the state back to VISITING for the next visit.
Node* NodeAfterMovedCursor(NodeWalkCursor& cursor);

// Calls visit(node) -> bool for root and its descendants in pre-order, a node
// before its children, children in sibling order; the children of a node are
// walked only when its visit answered true. False when root was destroyed
// during the walk (root is then a dangling pointer).
template <typename Visit>
bool WalkSubtreeSafely(Node* root, Visit&& visit) {
  if (!root) return true;
  NodeWalkCursor cursor{root, root, NodeWalkCursor::VISITING, false, ActiveNodeWalks};
  ActiveNodeWalks = &cursor;
  // The cursor's state changes only when a visit moves it, and is put back
  // right then; between visits nothing can move it, so the loop keeps the node
  // in a register and publishes it just before each visit. The step that
  // follows an undisturbed visit is the hot path of every scene walk: laid out
  // without a taken branch for a leaf that has a next sibling.
  Node* node = root;
  do {
    cursor.node = node;
    bool descend = visit(node);
    if (__builtin_expect(cursor.state != NodeWalkCursor::VISITING, 0)) {
      node = NodeAfterMovedCursor(cursor);
    } else if (Node* child = descend ? node->GetFirstChild() : nullptr; __builtin_expect(child != nullptr, 0)) {
      node = child;
    } else if (Node* sibling = node->GetNextSibling(); __builtin_expect(sibling != nullptr && node != root, 1)) {
      node = sibling;
    } else {
      node = node->GetNextInSubtree(root, false);
    }
  } while (node);
  ActiveNodeWalks = cursor.outer;
  return !cursor.rootDied;
}
