#pragma once
// Dialog: the base class of the editor's dialog-window nodes, and the one that
// exists so far, the script debugger. Class "Dialog", category "Editor", below
// Node, not public to scripts; "ScriptDebugger" below it, also updated in the
// editor. Only their class records exist so far: the class list registers
// them in their place (after Script, before ScriptSystem), and the editor
// frame gives them their windows, docking and messages.
#include "scene/Node.h"

class Dialog : public Node {
 public:
  static ClassType* ClassRecord;
  ClassType* GetClass() const override { return ClassRecord; }
};

// The window of the editor's script debugger.
class ScriptDebugger : public Dialog {
 public:
  static ClassType* ClassRecord;
  ClassType* GetClass() const override { return ClassRecord; }
};

// Registers the class once (Node first).
void RegisterDialogClass();
// Registers the class once (Dialog first).
void RegisterScriptDebuggerClass();
