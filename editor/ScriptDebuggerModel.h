#pragma once
// ScriptDebuggerModel: what the editor's script debugger window shows and
// does, without any window. It shows one Script node at a time: the source
// of the program in its code view (read whole into lines), the breakpoint
// and current-line marks of each line, the status lines, the task's call
// stack (innermost first), the list of Script nodes to choose from and a
// read-only list of variables (the script's own, then the parameters and
// locals of the innermost frame). It toggles breakpoints by source line,
// steps a task stopped for the debugger one line and resumes the game.
//
// The shown node is kept by id and looked up on every use, so a node deleted
// meanwhile reads as "No script". The program in the code view is held by
// one counted reference: a program that is reloaded or dropped by its nodes
// stays valid here until the view shows another one.
#include <string>
#include <vector>

#include "core/ObjectId.h"

class Entity;
class Script;
class ScriptProgram;

// One row of the variables list.
struct ScriptDebuggerVariable {
  std::string scope;  // "script", or the innermost frame's function name
  std::string name;
  std::string type;
  std::string value;  // as the script's state text writes it
};

class ScriptDebuggerModel {
 public:
  ScriptDebuggerModel() = default;
  ~ScriptDebuggerModel();
  ScriptDebuggerModel(const ScriptDebuggerModel&) = delete;
  ScriptDebuggerModel& operator=(const ScriptDebuggerModel&) = delete;

  // The selection handler: a Script node is shown, anything else keeps the
  // shown one.
  void OnSelectionChanged(Entity* entity);
  // Shows the node (null shows none): reads its program's source into the
  // code view and holds the program. Showing the shown node changes nothing.
  void Show(Script* script);
  // The shown node, or null when none is shown or it no longer exists.
  Script* GetScript() const;
  // The program whose source is in the code view (may be an included
  // script's program while the task runs in it).
  ScriptProgram* GetShownProgram() const { return shownProgram; }

  // Per frame: follows the task into another program's source, and answers
  // whether the window is to be drawn again (the task's pc differs from the
  // last update, a task that appeared or vanished included).
  bool Update();

  // --- the code view ---
  const std::vector<std::string>& GetLines() const { return lines; }
  int GetLineCount() const { return int(lines.size()); }
  // The two mark characters of the 0-based line: 'O' first when a breakpoint
  // stands in the line, '>' second when the task stands in it.
  std::string GetMarks(int line) const;
  // The 0-based line the task stands in within the code view, or -1.
  int GetCurrentLine() const;
  // Removes the breakpoint at the first code word of the 0-based line, or
  // adds one that stops the script for the debugger. Nothing without a
  // program, without a line table or outside the lines; false then.
  bool ToggleBreakpoint(int line);

  // --- the buttons ---
  // Step and Resume: the shown node has a task stopped for the debugger.
  bool CanStep() const;
  bool CanResume() const { return CanStep(); }
  // The call-stack list: the shown node has a task.
  bool HasTask() const;
  // Runs the stopped task to the next source line; false when it can't step.
  bool Step();
  // Un-pauses the game.
  void Resume();

  // --- the texts ---
  std::vector<std::string> GetStatusLines() const;
  // "name()" for each frame whose function is in its program's symbol
  // table, innermost first.
  std::vector<std::string> GetCallStack() const;
  // One entry per Script node: "%04X.%04X  " and its display name.
  std::vector<std::string> GetScriptList() const;
  // Shows the node named by an entry of the script list; false when the
  // text names none.
  bool ChooseScript(const std::string& entry);
  std::vector<ScriptDebuggerVariable> GetVariables() const;

 private:
  // Holds the program (one reference) and reads its source into the lines.
  void ShowProgram(ScriptProgram* program);
  void ReadSource();

  ObjectId scriptId = 0;
  ScriptProgram* shownProgram = nullptr;  // one counted reference
  std::vector<std::string> lines;
  // The task at the last update: whether there was one, and its pc.
  bool lastHadTask = false;
  int lastStamp = 0;
};
