// The script debugger's window contents.
#include "app/editorwindow/ScriptDebuggerWindow.h"

#include <imgui.h>

#include "app/editorwindow/FullWidthSeparator.h"
#include "editor/ScriptDebuggerModel.h"

namespace {

// The margin's width: two mark characters and a little room.
constexpr float kMarginWidth = 22.0f;

}  // namespace

void ScriptDebuggerWindow::ShowText(const std::string& text) {
  ImVec2 at = ImGui::GetCursorScreenPos();
  // Data texts are drawn as they stand, never as a format.
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  // The cursor position is taken before TextUnformatted advances it, so the recorded point is the
  // text's top-left corner.
  shownTexts_.push_back({text, at.x, at.y});
}

const ScriptDebuggerWindow::ShownText* ScriptDebuggerWindow::FindShownText(const std::string& text) const {
  for (const ShownText& shown : shownTexts_)
    if (shown.text == text) return &shown;
  return nullptr;
}

void ScriptDebuggerWindow::Draw() {
  // The shown-text list is rebuilt every frame, so it holds only what this frame drew.
  shownTexts_.clear();
  if (selectedLine_ >= model_.GetLineCount()) selectedLine_ = -1;
  DrawButtons();
  DrawLists();
  for (const std::string& line : model_.GetStatusLines()) ShowText(line);
  FullWidthSeparator();
  DrawCode();
  DrawVariables();
}

void ScriptDebuggerWindow::DrawButtons() {
  // Toggle needs a selected line; Step and Resume are enabled by the model's own state.
  ImGui::BeginDisabled(selectedLine_ < 0);
  if (ImGui::Button("Toggle")) model_.ToggleBreakpoint(selectedLine_);
  ImGui::EndDisabled();
  ImGui::SameLine();
  ImGui::BeginDisabled(!model_.CanStep());
  if (ImGui::Button("Step")) model_.Step();
  ImGui::EndDisabled();
  ImGui::SameLine();
  ImGui::BeginDisabled(!model_.CanResume());
  if (ImGui::Button("Resume")) model_.Resume();
  ImGui::EndDisabled();
}

void ScriptDebuggerWindow::DrawLists() {
  std::vector<std::string> stack = model_.GetCallStack();
  ImGui::TextUnformatted("Callstack:");
  ImGui::SameLine();
  ImGui::BeginDisabled(!model_.HasTask());
  ImGui::SetNextItemWidth(200.0f);
  // The preview is the first call-stack entry, or empty when the stack is empty.
  if (ImGui::BeginCombo("##callstack", stack.empty() ? "" : stack.front().c_str())) {
    for (const std::string& entry : stack) ImGui::Selectable(entry.c_str(), false);
    ImGui::EndCombo();
  }
  ImGui::EndDisabled();

  std::vector<std::string> scripts = model_.GetScriptList();
  ImGui::TextUnformatted("Script:");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(200.0f);
  // Each entry is a selectable with an empty label and the name drawn on the same line, so the
  // name's position can be recorded; PushID keeps the identical labels distinct.
  if (ImGui::BeginCombo("##script", "")) {
    for (size_t i = 0; i < scripts.size(); ++i) {
      ImGui::PushID(int(i));
      ImVec2 at = ImGui::GetCursorScreenPos();
      bool picked = ImGui::Selectable("##entry", false);
      ImGui::SameLine(0.0f, 0.0f);
      ImGui::TextUnformatted(scripts[i].c_str());
      shownTexts_.push_back({scripts[i], at.x, at.y});
      ImGui::PopID();
      // The pick may replace what the list shows: it takes effect after the loop.
      if (picked) {
        // The name is copied, the combo closed and the function left before ChooseScript, so no
        // further entries are drawn from a list the choice may replace.
        std::string entry = scripts[i];
        ImGui::EndCombo();
        model_.ChooseScript(entry);
        return;
      }
    }
    ImGui::EndCombo();
  }
}

void ScriptDebuggerWindow::DrawCode() {
  const std::vector<std::string>& lines = model_.GetLines();
  // The code view takes 65% of the remaining height but at least 60 pixels: 80 available gives 52,
  // which is raised to 60.
  float height = ImGui::GetContentRegionAvail().y * 0.65f;
  // ImGui needs EndChild even when BeginChild reports that nothing is visible.
  if (!ImGui::BeginChild("##code", ImVec2(0.0f, height > 60.0f ? height : 60.0f), true)) {
    ImGui::EndChild();
    return;
  }
  int current = model_.GetCurrentLine();
  bool stopped = model_.CanStep();
  const void* program = model_.GetShownProgram();
  bool scrollNow = current >= 0 && (program != scrolledProgram_ ||
                                    (stopped && (!wasStopped_ || current != scrolledLine_)));
  scrolledProgram_ = program;
  wasStopped_ = stopped;
  // scrolledLine_ changes only when a scroll happens, so the test above compares against the last
  // line actually centred.
  if (scrollNow) scrolledLine_ = current;
  float lineHeight = ImGui::GetTextLineHeight();
  for (int i = 0; i < int(lines.size()); ++i) {
    ImGui::PushID(i);
    std::string marks = model_.GetMarks(i);
    ImVec2 at = ImGui::GetCursorScreenPos();
    // The margin is a fixed-width invisible button; a click toggles that line's breakpoint, and
    // the marks are painted over it with the draw list.
    if (ImGui::InvisibleButton("##margin", ImVec2(kMarginWidth, lineHeight))) model_.ToggleBreakpoint(i);
    ImGui::GetWindowDrawList()->AddText(at, ImGui::GetColorU32(ImGuiCol_Text), marks.c_str());
    shownTexts_.push_back({marks, at.x, at.y});
    ImGui::SameLine(0.0f, 2.0f);
    ImVec2 textAt = ImGui::GetCursorScreenPos();
    // Both the selected line and the task's current line are highlighted. The cursor is then put
    // back to the selectable's start, so the text is drawn over it.
    if (ImGui::Selectable("##line", i == selectedLine_ || i == current, 0, ImVec2(0.0f, lineHeight))) selectedLine_ = i;
    ImGui::SameLine(0.0f, 0.0f);
    ImGui::SetCursorScreenPos(textAt);
    ImGui::TextUnformatted(lines[size_t(i)].data(), lines[size_t(i)].data() + lines[size_t(i)].size());
    shownTexts_.push_back({lines[size_t(i)], textAt.x, textAt.y});
    // Centres the current line vertically in the child during this frame's layout.
    if (scrollNow && i == current) ImGui::SetScrollHereY(0.5f);
    ImGui::PopID();
  }
  ImGui::EndChild();
}

void ScriptDebuggerWindow::DrawVariables() {
  std::vector<ScriptDebuggerVariable> rows = model_.GetVariables();
  // The outer border as its two side lines only: ImGui 1.90 draws a whole
  // outer box one pixel further right and lower than 1.86 does, while the
  // side lines alone fall on the same pixels in both.
  constexpr ImGuiTableFlags kFlags =
      ImGuiTableFlags_BordersInner | ImGuiTableFlags_BordersOuterV | ImGuiTableFlags_ScrollY;
  // With no rows no table is made, so not even the headers show; when BeginTable fails there must
  // be no EndTable.
  if (rows.empty() || !ImGui::BeginTable("##variables", 4, kFlags))
    return;
  ImGui::TableSetupColumn("Scope");
  ImGui::TableSetupColumn("Name");
  ImGui::TableSetupColumn("Type");
  ImGui::TableSetupColumn("Value");
  ImGui::TableHeadersRow();
  for (const ScriptDebuggerVariable& row : rows) {
    ImGui::TableNextRow();
    // Every cell goes through ShowText, so each one is recorded with its position.
    for (const std::string* cell : {&row.scope, &row.name, &row.type, &row.value}) {
      ImGui::TableNextColumn();
      ShowText(*cell);
    }
  }
  ImGui::EndTable();
}
