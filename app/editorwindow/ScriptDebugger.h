#pragma once
// ScriptDebugger: the editor's script debugger window as a Dialog node. Class
// "ScriptDebugger", category "Editor", below Dialog, not public to scripts.
// Main thread only.
#include "app/editorwindow/Dialog.h"
#include "app/editorwindow/ScriptDebuggerWindow.h"
#include "editor/ScriptDebuggerModel.h"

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
  // Docks to the right of the first "EditorConsole" (or of the main view) at
  // half that pane's width. A node made by a scene load or an undo restore
  // docks when "loaded" arrives, after its stored placement is read.
  void DockBesideConsole();
  // The handler of "selectionhaschanged(entity)": word 1 is the entity's id.
  void OnSelectionChanged(Word* block);

  ScriptDebuggerModel& GetModel() { return model; }
  // What the Dialog's pane draws.
  void Draw() { window.Draw(); }
  // The drawing layer's redraw answers a pending redraw request.
  void DrawContents() override {
    redrawRequested = false;
    Draw();
  }
  // Set by an update whose task moved; cleared by the one who redraws.
  bool redrawRequested = false;

 private:
  ScriptDebuggerModel model;
  ScriptDebuggerWindow window{model};
};

// Registers the class once (Dialog first).
void RegisterScriptDebuggerClass();
