/*
 * Runs the single open deploy dialog, held in g_open, from its opening to its close. The
 * constructor fills it from the run's settings. The drawn window posts control ids, and
 * RunDeployDialogCommands later feeds them one by one to DeployDialogProc. Check boxes keep their
 * state in the checks array, indexed from kLeaveOutScriptSource, and a box's command copies that
 * state into the settings flag FlagOf finds. Opening calls BeginModalDialog and CloseDeployDialog
 * calls EndModalDialog, so each open is paired with one close.
 */
#include "app/DeployDialog.h"

#include <memory>

#include "app/EditorState.h"
#include "app/Platform.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "core/SettingsStores.h"

namespace {

// Empty until SetDeployDialogRunner installs one; while it is empty, ShowDeployDialog sets the
// defaults but opens nothing.
DeployDialogRunner g_runner;
// Null when no dialog is open; CloseDeployDialog tests this, so EndModalDialog runs only for an
// open dialog.
std::unique_ptr<DeployDialog> g_open;

// The settings flag a check box shows, or null for another control.
bool* FlagOf(int control) {
  DeploySettings& s = GetDeploySettings();
  // Of the eleven ids from kLeaveOutScriptSource to kPackIntoExecutable, nine are check boxes;
  // kCurrentFileText and kFileCountText lie between them and get null.
  switch (control) {
    case DeployDialog::kLeaveOutScriptSource: return &s.leaveOutScriptSource;
    case DeployDialog::kConvertWavToOgg: return &s.convertWavToOgg;
    case DeployDialog::kConvertBmpToDds: return &s.convertBmpToDds;
    case DeployDialog::kAutogenerateMipmaps: return &s.autogenerateMipmaps;
    case DeployDialog::kOverwriteFiles: return &s.overwriteFiles;
    case DeployDialog::kCleanFirst: return &s.cleanFirst;
    case DeployDialog::kFullscreen: return &s.fullscreen;
    case DeployDialog::kPackAsZip: return &s.packAsZip;
    case DeployDialog::kPackIntoExecutable: return &s.packIntoExecutable;
    default: return nullptr;
  }
}

void BrowseTarget(DeployDialog& dialog) {
  DeploySettings& s = GetDeploySettings();
  if (!GlobalPlatform) return;
  const char* chosen = GlobalPlatform->BrowseForFolder("Choose target directory", s.targetFolder.text);
  // A null or empty answer, as from a cancelled browse, leaves the target unchanged.
  if (!chosen || !*chosen) return;
  std::string folder = chosen;
  if (folder.back() != '/') folder += '/';
  s.targetFolder.Assign(folder.c_str());
  // Refilling shows the new target, but it also puts the filter edits and check boxes back to the
  // settings' values.
  FillDeployDialog(dialog);
  if (EditorSettingsStore) EditorSettingsStore->SetString("deploy_folder", s.targetFolder.text);
}

void Deploy(DeployDialog& dialog) {
  DeploySettings& s = GetDeploySettings();
  // Each filter is cut to kFilterLength characters, so a 300-character edit keeps only its first
  // 256.
  auto cut = [](const std::string& text) { return text.substr(0, DeployDialog::kFilterLength); };
  s.excludeFolders = cut(dialog.excludeFoldersEdit);
  s.excludeFolderContent = cut(dialog.excludeFolderContentEdit);
  s.excludeExtensions = cut(dialog.excludeExtensionsEdit);
  s.excludeInitials = cut(dialog.excludeInitialsEdit);
  // While running is set, every control reports disabled and DeployDialogProc drops commands,
  // including any that arrive while onProgress redraws.
  dialog.running = true;
  dialog.counts = RunDeploy(&dialog);
  dialog.running = false;
  // A refused deployment changed nothing: the user may mend it and retry.
  if (!dialog.counts.refused) {
    dialog.cancelLabel = "Close";
    dialog.okEnabled = false;
  }
}

}  // namespace

DeployDialog::DeployDialog() { DeployDialogProc(*this, DEPLOY_DIALOG_INIT, 0); }

bool DeployDialog::IsChecked(int control) const {
  if (!FlagOf(control)) return false;
  // The slot is the id minus kLeaveOutScriptSource, e.g. kCleanFirst 1095 - 1088 = slot 7.
  return checks[control - kLeaveOutScriptSource];
}

void DeployDialog::SetChecked(int control, bool checked) {
  // A disabled box, such as kPackIntoExecutable or any box during a run, keeps its state.
  if (FlagOf(control) && IsEnabled(control)) checks[control - kLeaveOutScriptSource] = checked;
}

bool DeployDialog::IsEnabled(int control) const {
  if (running) return false;
  switch (control) {
    case kOk: return okEnabled;
    case kPackIntoExecutable:
    case kExcludeFoldersCheck:
    case kExcludeExtensionsCheck:
    case kExcludeFolderContentCheck:
    case kExcludeInitialsCheck:
    case kBrowseGameFolder: return false;
    default: return true;
  }
}

void FillDeployDialog(DeployDialog& dialog) {
  const DeploySettings& s = GetDeploySettings();
  dialog.platformItems.clear();
  for (int i = 0; i < GetDeployPlatformCount(); ++i) dialog.platformItems.push_back(GetDeployPlatform(i).label);
  // A stored platform out of range shows as the first entry; the settings themselves are not
  // changed here.
  dialog.platformSelection = s.platform >= 0 && s.platform < GetDeployPlatformCount() ? s.platform : 0;
  dialog.titleEdit = s.title.substr(0, DeployDialog::kTitleLength);
  dialog.gameFolderText = s.gameFolder.text;
  dialog.targetFolderText = s.targetFolder.text;
  // The two text ids inside the range are skipped because FlagOf gives them null.
  for (int control = DeployDialog::kLeaveOutScriptSource; control <= DeployDialog::kPackIntoExecutable; ++control)
    if (bool* flag = FlagOf(control)) dialog.checks[control - DeployDialog::kLeaveOutScriptSource] = *flag;
  dialog.excludeFoldersEdit = s.excludeFolders;
  dialog.excludeFolderContentEdit = s.excludeFolderContent;
  dialog.excludeExtensionsEdit = s.excludeExtensions;
  dialog.excludeInitialsEdit = s.excludeInitials;
}

void DeployDialogProc(DeployDialog& dialog, int message, int control) {
  if (message == DEPLOY_DIALOG_INIT) {
    FillDeployDialog(dialog);
    return;
  }
  // Unknown messages, and every command that arrives during a run, are dropped.
  if (message != DEPLOY_DIALOG_COMMAND || dialog.running) return;
  DeploySettings& s = GetDeploySettings();
  switch (control) {
    case DeployDialog::kOk:
      if (dialog.okEnabled) Deploy(dialog);
      return;
    case DeployDialog::kCancel:
      dialog.ended = true;
      return;
    case DeployDialog::kPlatformList:
      // The same clamp as the fill: an out-of-range selection stores platform 0.
      s.platform = dialog.platformSelection >= 0 && dialog.platformSelection < GetDeployPlatformCount()
                       ? dialog.platformSelection
                       : 0;
      return;
    case DeployDialog::kBrowseTarget: BrowseTarget(dialog); return;
    default:
      // SetChecked has already put the click's new state in checks; this copies it to the
      // settings, and a disabled box changes nothing.
      if (bool* flag = FlagOf(control); flag && dialog.IsEnabled(control))
        *flag = dialog.checks[control - DeployDialog::kLeaveOutScriptSource];
      return;
  }
}

void SetDeployDialogRunner(DeployDialogRunner runner) { g_runner = std::move(runner); }

void ShowDeployDialog() {
  // A second "Deploy..." logs and leaves the open dialog as it is.
  if (g_open) {
    LogPrintf("Deploy: the dialog is open already\n");
    return;
  }
  // The defaults are set even when no runner is installed.
  if (!AreDeploySettingsInitialised()) InitDeploySettings();
  if (!g_runner) {
    LogPrintf("Deploy: no editor interface to show the dialog\n");
    return;
  }
  g_open = std::make_unique<DeployDialog>();
  BeginModalDialog();
  g_runner(*g_open);
  // A test's runner may end the dialog or close it itself, so g_open is checked again before
  // closing.
  if (g_open && g_open->ended) CloseDeployDialog();
}

DeployDialog* GetOpenDeployDialog() { return g_open.get(); }

bool RunDeployDialogCommands() {
  bool ran = false;
  // Every posted command runs, even one after Cancel; g_open is tested on each pass, and the close
  // happens only once the queue is empty.
  while (g_open && !g_open->posted.empty()) {
    int control = g_open->posted.front();
    g_open->posted.pop_front();
    DeployDialogProc(*g_open, DEPLOY_DIALOG_COMMAND, control);
    ran = true;
  }
  if (g_open && g_open->ended) {
    CloseDeployDialog();
    ran = true;
  }
  return ran;
}

void ResetDeploy() {
  // The dialog is closed first so that the modal state ends before the runner and the settings are
  // reset.
  CloseDeployDialog();
  SetDeployDialogRunner(nullptr);
  ResetDeploySettings();
}

void CloseDeployDialog() {
  if (!g_open) return;
  g_open.reset();
  EndModalDialog();
}
