/*
 * Draws the deploy dialog model each frame as a centred modal Dear ImGui popup and feeds the
 * user's actions back to it. DrawDeployDialogWindow opens the popup while GetOpenDeployDialog
 * returns a dialog and closes it once it returns none. DrawContents lays out rows whose edits and
 * check boxes write straight into the model and whose buttons call Post with the control id. The
 * centres of the check boxes and buttons go into g_shownControls, which is cleared at the start of
 * each draw and read by FindDeployDialogControl. InstallDeployDialogWindow hooks the model's
 * progress callback so that a long deployment can redraw the interface at a limited rate.
 */
#include "app/editorwindow/DeployDialogWindow.h"

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <string>

#include "app/DeployDialog.h"
#include "app/editorwindow/FullWidthSeparator.h"

namespace {

constexpr const char* kWindowTitle = "Deploy Game";
// The dialog's width and the column where the controls after a label start.
constexpr float kWindowWidth = 470.0f;
// Window-local x passed to SameLine after each row label, so every control that follows a label
// starts in the same column.
constexpr float kLabelColumn = 150.0f;
constexpr float kFilterColumn = 232.0f;  // the filter edits, after their check boxes' labels
constexpr float kIndent = 16.0f;
// The progress is drawn at most this often while a deployment runs.
constexpr double kProgressInterval = 0.1;

// The centres of the controls the last frame drew, by control id.
std::map<int, ImVec2> g_shownControls;

// Must be called right after the item it records, because it reads ImGui's last item rectangle; a
// control drawn twice in one frame keeps the later centre.
void RecordControl(int control) {
  ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  // Example: an item spanning x 100 to 180 and y 20 to 40 is stored as (140, 30).
  g_shownControls[control] = ImVec2((min.x + max.x) / 2.0f, (min.y + max.y) / 2.0f);
}

// A text of the data, never a format.
void DataText(const std::string& text) { ImGui::TextUnformatted(text.data(), text.data() + text.size()); }

// A label at the row's frame height, the next control in the label column.
void Label(const char* text) {
  // Lowers the text baseline to match the framed control drawn beside it on the same row.
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(text);
  ImGui::SameLine(kLabelColumn);
}

// An edit that takes at most limit characters.
void LimitedEdit(const char* id, std::string& text, size_t limit, bool enabled) {
  char buffer[DeployDialog::kFilterLength + 1] = {};
  // Text longer than limit is shown cut to limit characters.
  std::strncpy(buffer, text.c_str(), std::min(limit, sizeof buffer - 1));
  ImGui::SetNextItemWidth(-1.0f);
  ImGui::BeginDisabled(!enabled);
  // InputText gets limit + 1 bytes, so the user can type at most limit characters plus the
  // terminator; the model is written only when InputText reports an edit, so an untouched value
  // stays exactly as it was.
  if (ImGui::InputText(id, buffer, limit + 1)) text = buffer;
  ImGui::EndDisabled();
}

void CheckBox(DeployDialog& dialog, int control, const char* label) {
  // The box toggles a local copy; the model is set and the control posted only on a click, so a
  // disabled box never changes the model.
  bool checked = dialog.IsChecked(control);
  ImGui::BeginDisabled(!dialog.IsEnabled(control));
  if (ImGui::Checkbox(label, &checked)) {
    dialog.SetChecked(control, checked);
    dialog.Post(control);
  }
  // Recorded inside the disabled block as well, so even a disabled box has a centre that
  // FindDeployDialogControl can report.
  RecordControl(control);
  ImGui::EndDisabled();
}

// A filter: its check box (always on: the filters always apply) and its edit.
void Filter(DeployDialog& dialog, int check, const char* label, const char* id, std::string& edit) {
  // A fresh true every frame: a click cannot clear it, and the result of Checkbox is ignored.
  bool on = true;
  ImGui::AlignTextToFramePadding();
  ImGui::BeginDisabled(!dialog.IsEnabled(check));
  ImGui::Checkbox(label, &on);
  ImGui::EndDisabled();
  ImGui::SameLine(kFilterColumn);
  // The filter edits are locked only while a deployment runs.
  LimitedEdit(id, edit, DeployDialog::kFilterLength, !dialog.running);
}

// A folder's path and its "Browse.." button at the right edge.
void FolderRow(DeployDialog& dialog, const std::string& path, int browse, const char* id) {
  Label("Directory:");
  // The button's width as ImGui sizes it: the label's text width plus frame padding on both sides.
  float button = ImGui::CalcTextSize("Browse..").x + ImGui::GetStyle().FramePadding.x * 2.0f;
  // Room left for the path once the button and the spacing before it are taken off.
  float room = ImGui::GetContentRegionAvail().x - button - ImGui::GetStyle().ItemSpacing.x;
  ImVec2 at = ImGui::GetCursorScreenPos();
  // Clips the path so that a long one is cut at the button instead of being drawn under it.
  ImGui::PushClipRect(at, ImVec2(at.x + room, at.y + ImGui::GetFrameHeight()), true);
  DataText(path);
  ImGui::PopClipRect();
  // The button is placed at the content edge minus its width, so its right edge meets the content
  // edge.
  ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - button);
  ImGui::BeginDisabled(!dialog.IsEnabled(browse));
  // The "##game" and "##target" suffixes give the two identical "Browse.." buttons distinct ids.
  if (ImGui::Button(id)) dialog.Post(browse);
  RecordControl(browse);
  ImGui::EndDisabled();
}

void PlatformList(DeployDialog& dialog) {
  Label("Platform:");
  ImGui::SetNextItemWidth(-1.0f);
  const int count = int(dialog.platformItems.size());
  // A selection out of range, such as -1 before any is chosen, shows an empty combo.
  const char* shown = dialog.platformSelection >= 0 && dialog.platformSelection < count
                          ? dialog.platformItems[size_t(dialog.platformSelection)].c_str()
                          : "";
  ImGui::BeginDisabled(!dialog.IsEnabled(DeployDialog::kPlatformList));
  if (ImGui::BeginCombo("##platform", shown)) {
    for (int i = 0; i < count; ++i) {
      // Pushing the index keeps entries with equal names distinct for ImGui.
      ImGui::PushID(i);
      // Posts only on a real change: picking the current entry again does nothing.
      if (ImGui::Selectable(dialog.platformItems[size_t(i)].c_str(), i == dialog.platformSelection) &&
          i != dialog.platformSelection) {
        dialog.platformSelection = i;
        dialog.Post(DeployDialog::kPlatformList);
      }
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  ImGui::EndDisabled();
}

void DrawContents(DeployDialog& dialog) {
  // Only the title edit uses this directly; the filter edits test running themselves.
  const bool editable = !dialog.running;
  ImGui::TextUnformatted("Source:");
  ImGui::Indent(kIndent);
  Label("Game title:");
  LimitedEdit("##title", dialog.titleEdit, DeployDialog::kTitleLength, editable);
  FolderRow(dialog, dialog.gameFolderText, DeployDialog::kBrowseGameFolder, "Browse..##game");
  ImGui::Unindent(kIndent);

  ImGui::TextUnformatted("Target:");
  ImGui::Indent(kIndent);
  PlatformList(dialog);
  FolderRow(dialog, dialog.targetFolderText, DeployDialog::kBrowseTarget, "Browse..##target");
  ImGui::Unindent(kIndent);

  FullWidthSeparator();
  ImGui::TextUnformatted("Filter (use semicolon to separate)");
  ImGui::Indent(kIndent);
  Filter(dialog, DeployDialog::kExcludeFoldersCheck, "Exclude folders:", "##folders", dialog.excludeFoldersEdit);
  Filter(dialog, DeployDialog::kExcludeExtensionsCheck, "Exclude extensions:", "##extensions", dialog.excludeExtensionsEdit);
  Filter(dialog, DeployDialog::kExcludeFolderContentCheck, "Exclude folder content:", "##content",
         dialog.excludeFolderContentEdit);
  Filter(dialog, DeployDialog::kExcludeInitialsCheck, "Exclude initials:", "##initials", dialog.excludeInitialsEdit);
  ImGui::Unindent(kIndent);

  FullWidthSeparator();
  ImGui::TextUnformatted("Copy:");
  ImGui::Indent(kIndent);
  // The first column of copy options is grouped so the second can start on the same line beside
  // it.
  ImGui::BeginGroup();
  CheckBox(dialog, DeployDialog::kLeaveOutScriptSource, "Leave out script source");
  CheckBox(dialog, DeployDialog::kConvertWavToOgg, "Convert WAV to OGG");
  CheckBox(dialog, DeployDialog::kConvertBmpToDds, "Convert BMP to DDS");
  ImGui::Indent(kIndent);
  CheckBox(dialog, DeployDialog::kAutogenerateMipmaps, "Autogenerate mipmaps");
  ImGui::Unindent(kIndent);
  ImGui::EndGroup();
  // The second column starts at half the dialog width plus the indent, 470 / 2 + 16 = 251.
  ImGui::SameLine(kWindowWidth / 2.0f + kIndent);
  ImGui::BeginGroup();
  CheckBox(dialog, DeployDialog::kOverwriteFiles, "Overwrite files");
  CheckBox(dialog, DeployDialog::kCleanFirst, "Clean first");
  CheckBox(dialog, DeployDialog::kPackAsZip, "Pack as zip");
  CheckBox(dialog, DeployDialog::kPackIntoExecutable, "Pack into executable");
  ImGui::EndGroup();
  ImGui::Unindent(kIndent);

  ImGui::TextUnformatted("Config:");
  ImGui::Indent(kIndent);
  CheckBox(dialog, DeployDialog::kFullscreen, "Fullscreen");
  ImGui::Unindent(kIndent);

  FullWidthSeparator();
  DataText(dialog.currentFileText);
  // Example: position 30 of range 120 gives 0.25; a range of zero or less shows an empty bar.
  float fraction = dialog.progressRange > 0 ? float(dialog.progressPosition) / float(dialog.progressRange) : 0.0f;
  ImGui::ProgressBar(fraction, ImVec2(-1.0f, 0.0f), "");
  ImGui::TextUnformatted("File count:");
  ImGui::SameLine();
  DataText(dialog.fileCountText);

  // OK and Cancel at the bottom right; Cancel keeps its id when it becomes Close.
  const ImGuiStyle& style = ImGui::GetStyle();
  const float buttonWidth = 80.0f;
  ImGui::SetCursorPosX(ImGui::GetWindowContentRegionMax().x - 2.0f * buttonWidth - style.ItemSpacing.x);
  ImGui::BeginDisabled(!dialog.IsEnabled(DeployDialog::kOk));
  if (ImGui::Button("OK", ImVec2(buttonWidth, 0.0f))) dialog.Post(DeployDialog::kOk);
  RecordControl(DeployDialog::kOk);
  ImGui::EndDisabled();
  ImGui::SameLine();
  ImGui::BeginDisabled(!dialog.IsEnabled(DeployDialog::kCancel));
  // The "###" suffix makes ImGui take the id from "cancel" alone, whatever cancelLabel holds.
  if (ImGui::Button((dialog.cancelLabel + "###cancel").c_str(), ImVec2(buttonWidth, 0.0f))) dialog.Post(DeployDialog::kCancel);
  RecordControl(DeployDialog::kCancel);
  ImGui::EndDisabled();
  // Escape is Cancel, as in any dialog, unless a field is being edited.
  if (dialog.IsEnabled(DeployDialog::kCancel) && !ImGui::IsAnyItemActive() &&
      ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false))
    dialog.Post(DeployDialog::kCancel);
}

}  // namespace

void DrawDeployDialogWindow() {
  // Cleared before anything is drawn, so a frame without the dialog leaves no stale positions
  // behind.
  g_shownControls.clear();
  DeployDialog* dialog = GetOpenDeployDialog();
  // OpenPopup is called only when the popup is not already open, once each time a dialog appears.
  if (dialog && !ImGui::IsPopupOpen(kWindowTitle)) ImGui::OpenPopup(kWindowTitle);
  // With no dialog and no open popup nothing is drawn; with no dialog but the popup still open,
  // the frame below closes it.
  if (!ImGui::IsPopupOpen(kWindowTitle)) return;
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  // Pivot (0.5, 0.5) puts the window's centre, rather than its corner, on the viewport centre.
  ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  // Height 0: fitted to the contents every frame.
  ImGui::SetNextWindowSize(ImVec2(kWindowWidth, 0.0f), ImGuiCond_Always);
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoCollapse;
  // When BeginPopupModal returns false no EndPopup may follow, so the function returns early.
  if (!ImGui::BeginPopupModal(kWindowTitle, nullptr, flags)) return;
  if (dialog)
    DrawContents(*dialog);
  else
    ImGui::CloseCurrentPopup();
  // Closing still needs this frame's Begin/End pair, so the popup disappears in the frame after
  // the dialog goes.
  ImGui::EndPopup();
}

void InstallDeployDialogWindow(std::function<void()> presentFrame) {
  // Runs for each dialog that opens and only sets its progress callback; without a presentFrame
  // function, the dialog gets no callback.
  SetDeployDialogRunner([presentFrame](DeployDialog& dialog) {
    if (!presentFrame) return;
    // Starting one second in the past makes the first progress call draw at once.
    auto shown = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    // mutable lets each callback keep its own time of the last drawn frame from call to call.
    dialog.onProgress = [presentFrame, shown]() mutable {
      auto now = std::chrono::steady_clock::now();
      // Example: calls at 0.00, 0.05 and 0.12 s draw at 0.00, skip at 0.05 (under 0.1 s) and draw
      // at 0.12.
      if (std::chrono::duration<double>(now - shown).count() < kProgressInterval) return;
      shown = now;
      presentFrame();
    };
  });
}

bool FindDeployDialogControl(int control, float& x, float& y) {
  auto found = g_shownControls.find(control);
  // False for any control not drawn in the last frame, and for controls that are never recorded,
  // such as the edits.
  if (found == g_shownControls.end()) return false;
  x = found->second.x;
  y = found->second.y;
  return true;
}
