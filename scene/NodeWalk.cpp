#include "scene/NodeWalk.h"

NodeWalkCursor* ActiveNodeWalks = nullptr;

void MoveNodeWalksOff(Node* node, bool dying) {
  for (NodeWalkCursor* cursor = ActiveNodeWalks; cursor; cursor = cursor->outer) {
    if (cursor->rootDied) continue;
    if (node == cursor->root) {
      // A root that only moves takes its whole subtree along: the walk goes on.
      if (dying) {
        cursor->state = NodeWalkCursor::ENDED;
        cursor->rootDied = true;
      }
      continue;
    }
    // An ended walk still watches its root, so that it can tell whether it died.
    if (cursor->state == NodeWalkCursor::ENDED) continue;
    bool onIt = cursor->node == node;
    // A node still holding children leaves with them (a detach, or a dying node
    // detached from a dying parent); the cursor may stand below it. The test
    // climbs the tree, so it runs only for such nodes.
    if (!onIt && node->GetFirstChild() && !cursor->root->IsInSubtree(node)) onIt = cursor->node->IsInSubtree(node);
    if (!onIt) continue;
    if (Node* next = node->GetNextSibling()) {
      cursor->node = next;
      cursor->state = NodeWalkCursor::ARRIVING;
    } else if (Node* parent = node->GetParent()) {
      cursor->node = parent;
      cursor->state = NodeWalkCursor::LEAVING;
    } else {
      cursor->state = NodeWalkCursor::ENDED;
    }
  }
}

Node* NodeAfterMovedCursor(NodeWalkCursor& cursor) {
  NodeWalkCursor::State state = cursor.state;
  if (state == NodeWalkCursor::ENDED) return nullptr;
  cursor.state = NodeWalkCursor::VISITING;
  // ARRIVING: the cursor already stands on the next node; LEAVING: the
  // subtree of the node it stands on is done.
  return state == NodeWalkCursor::ARRIVING ? cursor.node : cursor.node->GetNextInSubtree(cursor.root, false);
}
