#pragma once
// Replacing a node by one of another class in place (the editor's class
// change, branches loaded as plain containers). The new node takes over the
// old one's id, and with it every reference that pointed at the old node; it
// takes the old node's place among its siblings, its children in their order,
// and the value of every property whose name and value type both classes
// share. The old node is destroyed.
class ClassType;
class Node;

// Returns the new node, or the old one unchanged when the class makes no Node.
// With notify, "nodecreation" and "nodereparent" events are sent and "loaded"
// is called on the new subtree. ScenePhase is SCENEPHASE_INSERTING meanwhile.
Node* ConvertNodeClass(Node* node, ClassType* newClass, bool notify);
