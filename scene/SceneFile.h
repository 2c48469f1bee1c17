#pragma once
// Saving whole trees as scene text, and copying subtrees through it.
//
// Saves go through the file system's writer, which writes a temporary file
// beside the target and replaces the target only when everything was
// written: a save that fails (the version-control check refuses, the file
// cannot be opened, a write or the close fails) answers false, logs why, and
// leaves the old file as it was.
#include "core/GlobalId.h"
#include "core/Types.h"

class ClassType;
class Node;

// The subtree of node (the node itself with SCENE_WRITE_ROOT), ids relative to
// idSystem, headed with that id system's GlobalId.
bool SaveSceneFile(const char* fileName, Node* node, int idSystem, uint32 flags);
// The same with the given GlobalId and the custom declarations of a branch.
bool SaveBranchFile(const char* fileName, Node* node, const GlobalId& globalId, int idSystem,
                    ClassType* customClass, uint32 flags);

// A copy of node's subtree (or of node alone) made by writing it as scene text
// and loading that back: the copy's nodes get new ids and no parent, and
// references among the copied nodes point into the copy. References to nodes
// outside stay pointing there with keepOutsideReferences, else they become
// null. Branches become containers with branchesAsContainers. Null when
// nothing could be loaded.
Node* CloneSubTree(Node* node, bool keepOutsideReferences, bool nodeOnly, bool branchesAsContainers);

// The buffer size meant for a whole scene's text: (live nodes + 5004) KiB,
// at most the largest int.
int EstimateSceneTextSize();
