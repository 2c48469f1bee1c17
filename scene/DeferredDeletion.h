#pragma once
// Deferred deletion: code that must not destroy a node on the spot (a node
// asking for its own removal while the frame's update walk is inside it) marks
// it instead, and the main loop deletes the marked nodes once the frame's
// update is over. The update walk and the script node survive deletions done
// on the spot, so this is a choice, not a requirement.
//
// A marked node carries NODE_DELETE_PENDING in its flag word; marking also sets
// the process-wide pending flag, which tells the main loop that a pass is due.
// Marks survive until the pass; a node that dies before it simply goes with its
// mark. Main thread only.
#include "core/Types.h"

class Node;

// Node flag: delete this node with its subtree at the next deletion pass.
constexpr uint32 NODE_DELETE_PENDING = 0x10000;

// Set by MarkNodeForDeletion, cleared when a pass starts.
extern bool NodeDeletionPending;

// Sets the node's NODE_DELETE_PENDING and the pending flag; null is ignored.
void MarkNodeForDeletion(Node* node);

// Clears the pending flag, then destroys every marked node in node's subtree
// (node included) with its own subtree, in pre-order; nothing below a marked
// node is looked at. Deletions may destroy or mark further nodes: the pass
// walks what is left; a node marked during the pass goes in it when the walk
// has not passed it yet, and sets the pending flag for the next pass either
// way. True when node itself was destroyed.
bool DeleteMarkedNodes(Node* node);

// No pass pending (part of the global reset).
void ResetDeferredDeletion();
