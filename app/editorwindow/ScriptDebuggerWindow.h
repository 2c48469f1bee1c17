#pragma once
// The script debugger's window contents over Dear ImGui: the "Toggle",
// "Step" and "Resume" buttons, the "Callstack:" and "Script:" lists, the
// status lines, the code view with its breakpoint margin (a click in the
// margin toggles that line's breakpoint; a click on a line selects it for
// "Toggle") and the variables. Everything shown is read from the model and
// everything done goes back to it. Draw issues the calls inside a window the
// caller began (the Dialog's pane). Only imgui.h; main thread only.
#include <string>
#include <vector>

class ScriptDebuggerModel;

class ScriptDebuggerWindow {
 public:
  // A text the last frame drew, at its top-left corner (display pixels).
  struct ShownText {
    std::string text;
    float x = 0.0f, y = 0.0f;
  };

  explicit ScriptDebuggerWindow(ScriptDebuggerModel& model) : model_(model) {}

  void Draw();

  // The data texts of the last frame in drawing order (tests read what the
  // user saw); the first equal to text, or null.
  const std::vector<ShownText>& GetShownTexts() const { return shownTexts_; }
  const ShownText* FindShownText(const std::string& text) const;
  // The code view's selected line (0-based), or -1.
  int GetSelectedLine() const { return selectedLine_; }

 private:
  void DrawButtons();
  void DrawLists();
  void DrawCode();
  void DrawVariables();
  void ShowText(const std::string& text);

  ScriptDebuggerModel& model_;
  std::vector<ShownText> shownTexts_;
  int selectedLine_ = -1;
  // What the code view last scrolled for: the program it showed, whether its
  // task stood stopped, and the line it brought to the middle. The view
  // scrolls to the task's line when a program is first shown and when the
  // task stops or steps; a running task does not drag the view along.
  const void* scrolledProgram_ = nullptr;
  bool wasStopped_ = false;
  int scrolledLine_ = -1;
};
