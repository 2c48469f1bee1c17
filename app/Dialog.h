#pragma once
// Dialog: the base class of the editor's dialog-window nodes (the script
// debugger is one). Class "Dialog", category "Editor", below Node, not public
// to scripts. Only the class record exists so far: it is registered in its
// place in the class order (with the script debugger that derives from it),
// and the editor frame gives it its window, docking and messages.
#include "scene/Node.h"

class Dialog : public Node {
 public:
  static ClassType* ClassRecord;
  ClassType* GetClass() const override { return ClassRecord; }
};

// Registers the class once (Node first).
void RegisterDialogClass();
