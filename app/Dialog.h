#pragma once
// Dialog: the base class of the editor's dialog-window nodes, and the one that
// exists so far, the script debugger. Class "Dialog", category "Editor", below
// Node, not public to scripts; "ScriptDebugger" below it, also updated in the
// editor. Only their class records exist so far: the class list registers
// them in their place (after Script, before ScriptSystem), and the editor
// frame gives them their windows, docking and messages.
#include "app/ScriptDebuggerWindow.h"
#include "editor/ScriptDebuggerModel.h"
#include "scene/Node.h"

class Dialog : public Node {
 public:
  static ClassType* ClassRecord;
  ClassType* GetClass() const override { return ClassRecord; }
};

// The window of the editor's script debugger: its model (ScriptDebuggerModel)
// and the ImGui contents drawn from it (ScriptDebuggerWindow). It hears
// "selectionhaschanged" from its making on, and a selected Script node is shown.
class ScriptDebugger : public Dialog {
 public:
  static ClassType* ClassRecord;
  ScriptDebugger();
  ~ScriptDebugger() override;
  ClassType* GetClass() const override { return ClassRecord; }

  // Per frame: the model follows the task; a moved task asks for a redraw.
  void Update(float timeStep, int mode) override;
  // The handler of "selectionhaschanged(entity)": word 1 is the entity's id.
  void OnSelectionChanged(Word* block);

  ScriptDebuggerModel& GetModel() { return model; }
  // What the Dialog's pane draws.
  void Draw() { window.Draw(); }
  // Set by an update whose task moved; cleared by the one who redraws.
  bool redrawRequested = false;

 private:
  ScriptDebuggerModel model;
  ScriptDebuggerWindow window{model};
};

// Registers the class once (Node first).
void RegisterDialogClass();
// Registers the class once (Dialog first).
void RegisterScriptDebuggerClass();
