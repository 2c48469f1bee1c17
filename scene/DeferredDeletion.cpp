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
  bool nodeDestroyed = false;
  WalkSubtreeSafely(node, [node, &nodeDestroyed](Node* visited) {
    if (!visited->HasFlag(NODE_DELETE_PENDING)) return true;
    if (visited == node) nodeDestroyed = true;
    visited->Destroy();
    return false;
  });
  return nodeDestroyed;
}

void ResetDeferredDeletion() { NodeDeletionPending = false; }
