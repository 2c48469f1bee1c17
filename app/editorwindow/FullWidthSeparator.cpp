// The editor's horizontal separator.
#include "app/editorwindow/FullWidthSeparator.h"

#include <imgui.h>

void FullWidthSeparator() {
  float top = ImGui::GetCursorScreenPos().y;
  float left = ImGui::GetWindowPos().x, right = left + ImGui::GetWindowWidth();
  // From edge to edge of the window: its clip rectangle trims the ends, as
  // it trims ImGui 1.86's separator.
  ImGui::GetWindowDrawList()->AddLine(ImVec2(left, top), ImVec2(right, top), ImGui::GetColorU32(ImGuiCol_Separator));
  // The line takes no height: the next item follows one item spacing below.
  ImGui::Dummy(ImVec2(0.0f, 0.0f));
}
