#pragma once
// The "Deploy Game" dialog as a model: its controls are fields, its window
// messages (the opening, a command of a control) go to DeployDialogProc, and
// the editor's interface draws it (editorwindow/DeployDialogWindow.h) as a
// modal window over the editor.
//
// "Deploy..." opens one dialog at a time (ShowDeployDialog). It is modal:
// BeginModalDialog holds while it is open, so the editor's own dialog windows
// take no messages. What the user does in the drawn window is posted to the
// dialog and run by RunDeployDialogCommands outside any interface frame, one
// command to its end before the next (a deployment included), and an ended
// dialog is closed there. Main thread only.
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "app/Deploy.h"

class DeployDialog : public DeployProgress {
 public:
  enum Control {
    kOk = 1,
    kCancel = 2,
    kPlatformList = 1083,
    kTargetFolderText = 1084,
    kBrowseTarget = 1085,
    kGameFolderText = 1086,
    kProgress = 1087,
    kLeaveOutScriptSource = 1088,
    kConvertWavToOgg = 1089,
    kConvertBmpToDds = 1090,
    kAutogenerateMipmaps = 1091,
    kOverwriteFiles = 1092,
    kCurrentFileText = 1093,
    kFileCountText = 1094,
    kCleanFirst = 1095,
    kFullscreen = 1096,
    kPackAsZip = 1097,
    kPackIntoExecutable = 1098,
    kExcludeFoldersEdit = 1099,
    kTitleEdit = 1100,
    kExcludeFolderContentEdit = 1101,
    kExcludeFoldersCheck = 1102,
    kExcludeExtensionsCheck = 1103,
    kExcludeFolderContentCheck = 1104,
    kExcludeInitialsEdit = 1105,
    kExcludeInitialsCheck = 1106,
    kExcludeExtensionsEdit = 1107,
    kBrowseGameFolder = 1108,
  };
  // Longest texts the edits take.
  static constexpr size_t kFilterLength = 256;
  static constexpr size_t kTitleLength = kDeployTitleLength;

  // Opened: filled from the settings of the run.
  DeployDialog();

  // The check box's state, or false for an id that is no check box.
  bool IsChecked(int control) const;
  // What the user's click leaves in a check box before its command.
  void SetChecked(int control, bool checked);
  // OK until a deployment ran; "Pack into executable" never (the player
  // reads "data.vrk" beside it); the filter check boxes and the game
  // folder's "Browse.." never (the filters always apply, and the game folder
  // is found, not chosen); everything while a deployment runs.
  bool IsEnabled(int control) const;

  // A command of the drawn window, run later by RunDeployDialogCommands.
  void Post(int control) { posted.push_back(control); }

  std::vector<std::string> platformItems;
  int platformSelection = 0;
  std::string gameFolderText;
  std::string targetFolderText;
  std::string excludeFoldersEdit, excludeFolderContentEdit, excludeExtensionsEdit, excludeInitialsEdit;
  std::string cancelLabel = "Cancel";
  bool okEnabled = true;
  bool running = false;  // a deployment runs
  bool ended = false;
  DeployCounts counts;  // of the last run
  std::deque<int> posted;

 private:
  friend void FillDeployDialog(DeployDialog& dialog);
  friend void DeployDialogProc(DeployDialog& dialog, int message, int control);
  bool checks[kPackIntoExecutable - kLeaveOutScriptSource + 1] = {};
};

// The messages of the dialog's window.
enum DeployDialogMessage {
  DEPLOY_DIALOG_INIT = 0,     // opened: fill the controls
  DEPLOY_DIALOG_COMMAND = 1,  // a control's command (control id)
};

// The controls' contents from the settings of the run: the platform list and
// its selection, the title, the two folders, the nine check boxes and the
// four filter edits.
void FillDeployDialog(DeployDialog& dialog);
// What the dialog does with a message: the opening fills it; the commands of
// OK (the filters read, the deployment run, "Cancel" becomes "Close" and OK
// is disabled; a refused run leaves both as they were, to mend and retry),
// Cancel/Close (ends it), the platform list's changed selection, "Browse.."
// of the target and a clicked check box (its new state is in the check
// fields). Other controls do nothing.
void DeployDialogProc(DeployDialog& dialog, int message, int control);

// The "Deploy..." command: the first call sets the defaults; then the dialog
// opens modally and the installed runner shows it. The editor's interface
// installs a runner that returns at once and draws the open dialog in every
// frame until it ends; a test's runner drives it to its end. Without a runner
// no dialog can be shown: it is logged and nothing opens. While a dialog is
// open a second one does not open.
using DeployDialogRunner = std::function<void(DeployDialog&)>;
void SetDeployDialogRunner(DeployDialogRunner runner);
void ShowDeployDialog();
// The open dialog, or null.
DeployDialog* GetOpenDeployDialog();
// Runs the open dialog's posted commands in order, then closes it when it
// ended; true when something ran. The platform's message pump calls it.
bool RunDeployDialogCommands();
// Closes the open dialog, if any, without running what it posted.
void CloseDeployDialog();
// The dialog closed, no runner, and the deployment's settings back to their
// defaults (ResetDeploySettings).
void ResetDeploy();
