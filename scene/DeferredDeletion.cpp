#include "scene/DeferredDeletion.h"

#include "scene/Node.h"
#include "scene/NodeWalk.h"

bool NodeDeletionPending = false;

void MarkNodeForDeletion(Node* node) {
  if (!node) return;
  node->SetFlag(NODE_DELETE_PENDING, true);
  NodeDeletionPending = true;
}

bool DeleteMarkedNodes(Node* node) {
  NodeDeletionPending = false;
  // The node can go as a marked node, or with one (a "nodedeletion" receiver
  // may destroy anything).
  return !WalkSubtreeSafely(node, [](Node* visited) {
    if (!visited->HasFlag(NODE_DELETE_PENDING)) return true;
    visited->Destroy();
    return false;
  });
}

void ResetDeferredDeletion() { NodeDeletionPending = false; }
