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
// Cost: a visit costs two stores and one load besides the callback; no
// allocation, no recursion, so a chain of any depth is safe. An unlink costs one
// load while no walk runs. Main thread only.
#include "scene/Node.h"

struct NodeWalkCursor {
  enum State : unsigned char {
    VISITING,  // node is being visited; its children come next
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

// Calls visit(node) -> bool for root and its descendants in pre-order, a node
// before its children, children in sibling order; the children of a node are
// walked only when its visit answered true. False when root was destroyed
// during the walk (root is then a dangling pointer).
template <typename Visit>
bool WalkSubtreeSafely(Node* root, Visit&& visit) {
  if (!root) return true;
  NodeWalkCursor cursor{root, root, NodeWalkCursor::VISITING, false, ActiveNodeWalks};
  ActiveNodeWalks = &cursor;
  // The cursor's state means something only during a visit: between visits
  // nothing can move it, so the loop keeps the node in a register and
  // publishes it just before each visit.
  for (Node* node = root; node;) {
    cursor.node = node;
    cursor.state = NodeWalkCursor::VISITING;
    bool descend = visit(node);
    if (cursor.state == NodeWalkCursor::VISITING) {
      node = node->GetNextInSubtree(root, descend);
    } else if (cursor.state == NodeWalkCursor::ARRIVING) {
      // A cursor moved during the visit already says where to go on.
      node = cursor.node;
    } else if (cursor.state == NodeWalkCursor::LEAVING) {
      node = cursor.node->GetNextInSubtree(root, false);
    } else {
      break;
    }
  }
  ActiveNodeWalks = cursor.outer;
  return !cursor.rootDied;
}
