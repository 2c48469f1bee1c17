#pragma once
// Deployment: the editor's "Deploy..." command turns the open game into a
// standalone Linux player folder. Into the target folder go the running
// program (as "kavel", mode 0755), a "config.txt" that starts it as the
// player on the open scene, the game folder's files (filtered, with converted
// twins preferred) either loose or packed into the zip archive "data.vrk"
// (which then also holds "config.txt"), and the files of the platform folder
// "platforms/linux_pc/" of the resources (or its sub-folder named after the
// game's title).
//
// A deployment is refused, with a message and nothing deleted or written,
// when no scene is open, the target folder is empty, or the target and the
// game folder are the same place or one lies inside the other (compared with
// links resolved). Every file, folder, archive member or configuration that
// fails is logged and counted, and the walk goes on. Linked folders inside
// the game folder are not entered.
//
// The dialog is a plain model (DeployDialog): its controls are fields, its
// commands go in by control id, and the editor's interface draws it. Main
// thread only.
#include <functional>
#include <string>
#include <vector>

#include "core/FixedString.h"

// What a deployment copies and how; one object for the run, its defaults set
// on the first opening of the dialog.
struct DeploySettings {
  std::string title;             // "deploy_title" of the editor settings
  FixedString gameFolder;        // resource-relative, '/'-terminated or empty
  int platform = 0;              // index into the platform list
  FixedString targetFolder;      // "deploy_folder" of the editor settings
  bool leaveOutScriptSource = true;
  bool convertWavToOgg = true;
  bool convertBmpToDds = true;
  bool autogenerateMipmaps = true;  // kept and shown only
  bool overwriteFiles = true;       // off: target files not older than their source are kept
  bool cleanFirst = true;
  bool packAsZip = false;
  bool packIntoExecutable = false;  // shown disabled: the player reads "data.vrk" beside it
  bool fullscreen = true;
  std::string excludeFolders = ".svn;work;project;old";
  std::string excludeFolderContent = "savegames";
  std::string excludeExtensions = "ds;db;psd;ttf";
  std::string excludeInitials = "-!.";
  std::string scriptExtensions = "script;dat";
};

// The settings of the run (defaults until the dialog first opens).
DeploySettings& GetDeploySettings();
// Sets the defaults from the editor settings and finds the game folder above
// the open scene; the dialog's first opening does this once per run.
void InitDeploySettings();

// The target platforms this build can make: only the Linux PC player.
struct DeployPlatform {
  const char* label;   // shown in the list
  const char* folder;  // below "platforms/"
};
int GetDeployPlatformCount();
const DeployPlatform& GetDeployPlatform(int index);

// What one deployment did.
struct DeployCounts {
  int total = 0;            // files found by the counting pass
  int files = 0;            // files copied or added
  int folders = 0;
  int excludedFiles = 0;
  int excludedFolders = 0;
  int failed = 0;           // files, folders, members and configuration that failed
  bool counting = false;
  bool refused = false;     // nothing was done
};

// Dialog "Deploy Game": its controls by id, its texts, the progress, and the
// commands of its buttons and check boxes.
class DeployDialog {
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
    kExcludeInitialsEdit = 1105,
    kExcludeExtensionsEdit = 1107,
  };
  // Longest texts the edits take.
  static constexpr size_t kFilterLength = 256;
  static constexpr size_t kTitleLength = 31;

  // Fills the controls from the settings of the run.
  DeployDialog();

  // The controls' contents from the settings.
  void Fill();
  // A command of the control: the buttons, the platform list's changed
  // selection, a check box clicked (its new state is in the check fields).
  void Command(int control);
  // The check box's state, or false for an id that is no check box.
  bool IsChecked(int control) const;
  // What the user's click leaves in a check box before its command.
  void SetChecked(int control, bool checked);
  bool IsEnabled(int control) const;

  // Called while a deployment runs, after the texts or the progress changed,
  // so that the interface can show them.
  std::function<void()> onProgress;

  std::vector<std::string> platformItems;
  int platformSelection = 0;
  std::string titleEdit;
  std::string gameFolderText;
  std::string targetFolderText;
  std::string excludeFoldersEdit, excludeFolderContentEdit, excludeExtensionsEdit, excludeInitialsEdit;
  std::string currentFileText = "Current file:";
  std::string fileCountText = "0";
  int progressRange = 0;
  int progressPosition = 0;
  std::string cancelLabel = "Cancel";
  bool okEnabled = true;
  bool ended = false;
  DeployCounts counts;  // of the last run

 private:
  bool* FlagOf(int control);
  bool checks[kPackIntoExecutable - kLeaveOutScriptSource + 1] = {};
};

// Runs the deployment with the settings of the run. The dialog, when given,
// shows the progress and gives the title to remember. Refusals show a message
// box and answer counts.refused.
DeployCounts RunDeploy(DeployDialog* dialog);

// One folder level of the copy walk (recursive): folder is resource-relative
// ('/'-terminated or empty), destination where its entries go (a member-name
// prefix when an archive is given).
void CopyGameTree(const std::string& folder, const std::string& destination, class ZipWriter* archive,
                  DeployCounts& counts, DeployDialog* dialog);

// The "Deploy..." command: the first call sets the defaults; then the dialog
// runs modally through the installed runner (the editor's interface).
// Without one no dialog can be shown: it is logged and closed.
using DeployDialogRunner = std::function<void(DeployDialog&)>;
void SetDeployDialogRunner(DeployDialogRunner runner);
void ShowDeployDialog();

// The program file a deployment copies as "kavel"; empty (the default) is
// the running program. Tests and benchmarks give a small stand-in.
void SetDeployProgramFile(const std::string& path);
// Settings back to their defaults, not yet initialised; no runner.
void ResetDeploy();
