#pragma once
// The editor's commands on the selected subtree: selecting every node of a
// class below a node, narrowing a one-node selection to the light-mapped nodes
// of its subtree, calling a named script method on every selected node, and
// the four light-map commands built from these. They work on GlobalSelection
// (nothing happens without one) and keep no state between calls. Main thread
// only.
class ClassType;
class Node;

// Adds node to the selection when it is-a type, then walks its children in
// child order. A child whose class is exactly "Branch" (not a class derived
// from it) is passed over with its subtree unless intoBranches is set; node
// itself is examined whatever its class. A null type selects nothing.
void SelectNodesOfClass(Node* node, const ClassType* type, bool intoBranches);
// With exactly one node selected, replaces the selection by the nodes of that
// node's subtree that are MockupBox, then MockupCylinder, then Model (looked
// up by name at each call; an unregistered one matches nothing). With any
// other count the selection stays as it is. Returns the selection count.
int SelectLightMapNodes(bool intoBranches);
// Calls the method of that name (ancestors searched) without arguments on
// every selected node, in selection order; nodes without it are passed over.
// The walk runs over the ids selected when it starts, so a method that
// deletes nodes or changes the selection does not upset it: a node that no
// longer exists is skipped.
void CallMethodOnSelection(const char* methodName);

// Each selects the light-mapped nodes, calls its method on them and logs
// "%d lightmaps were ..." with the selection count, which it returns.
// Creation does not descend into branches; the other three do. An update ends
// by flashing the main window to tell the user the bake is done.
int CreateLightMapsCommand();
int InitLightMapsCommand();
int UpdateLightMapsCommand();
int SaveLightMapsCommand();
