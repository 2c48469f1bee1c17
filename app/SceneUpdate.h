#pragma once
// The per-frame update of the scene tree: every enabled node whose class
// updates in the current game state gets Update(UpdateTimeStep, mode).
//
// While a game plays and is not paused, classes with CLASS_UPDATE_IN_GAME
// update with UPDATE_GAME; otherwise (no game, or paused) classes with
// CLASS_UPDATE_IN_EDITOR update with UPDATE_EDITOR. A node without
// NODE_ENABLED is skipped with its whole subtree; the children of an enabled
// node are walked whether or not its own class updates. Nodes come in
// pre-order, a node before its children. Each update is timed in the profiler
// slot of its class index (while profiling is on). A node's class record may
// be the one an earlier node of the same C++ type answered in the same walk,
// unless that record is marked CLASS_RECORD_PER_OBJECT; the record's flags
// are read at every node.
//
// Updates may change the tree: a node destroyed or moved away during an update
// (its own, a sibling's or an ancestor's) has its subtree skipped, the nodes
// left are walked, and no node is updated twice for it (scene/NodeWalk.h).
// The walk allocates nothing and does not recurse, so a chain of any depth is
// safe. Main thread only.
class Node;

void UpdateSceneTree(Node* node);
