#pragma once
// Deployment: the editor's "Deploy..." command turns the open game into a
// standalone Linux player folder. Into the target folder go the running
// program (as "kavel", mode 0755, its debug information stripped when the
// system's "strip" is there), a "config.txt" that starts it as the player on
// the open scene, the game folder's files (filtered, with converted twins
// preferred) either loose or packed into the zip archive "data.vrk" (which
// then also holds "config.txt"), and the files of the platform folder
// "platforms/linux_pc/" of the resources (or its sub-folder named after the
// game's title).
//
// Nothing is written or deleted outside the target folder. A deployment is
// refused, with a message and nothing deleted or written, when no scene is
// open, the scene or the game folder is not a path below the resource folder
// (absolute, or climbing with ".."), the target folder is empty, the target
// and the game folder are the same place or one lies inside the other, or
// the destination inside the target leads out of it through a link (all
// compared with links resolved). "Clean first" empties the destination
// folder, which lies inside the target; the target itself stays. Before each
// write the written path, links resolved, must still lie inside the target.
// Every file, folder, archive member or configuration that fails is logged
// and counted, and the walk goes on. Linked folders inside the game folder
// are not entered.
//
// The filters leave out what the player never reads, but nothing a game
// needs: with "Leave out script source" a script's source goes only when its
// code and symbol caches lie beside it, not older than it and made for this
// program (cache version and global declaration checksum), and the
// other script extensions ("dat") name only the script listings, files of
// the same title beside a script; a font's glyph file or a height map's
// planes of that extension stay.
//
// The dialog that runs a deployment is DeployDialog.h. Main thread only.
#include <functional>
#include <string>

#include "core/FixedString.h"

// The longest title a deployment takes.
constexpr size_t kDeployTitleLength = 31;

// What a running deployment shows and the title it gives the game: the
// deployment dialog's texts and progress bar (DeployDialog.h derives from it).
struct DeployProgress {
  std::string titleEdit;
  std::string currentFileText = "Current file:";
  std::string fileCountText = "0";
  int progressRange = 0;
  int progressPosition = 0;
  // Called while a deployment runs, after the texts or the progress changed,
  // so that the interface can show them.
  std::function<void()> onProgress;
};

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
  std::string excludeExtensions = "ds;psd;ttf";  // database files are game data
  std::string excludeInitials = "-!.";
  std::string scriptExtensions = "script;dat";
};

// The settings of the run (defaults until the dialog first opens).
DeploySettings& GetDeploySettings();
// Sets the defaults from the editor settings and finds the game folder above
// the open scene; the dialog's first opening does this once per run.
void InitDeploySettings();
// Whether InitDeploySettings ran in this run.
bool AreDeploySettingsInitialised();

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

// Runs the deployment with the settings of the run. The dialog, when given,
// shows the progress and gives the title to remember. Refusals show a message
// box and answer counts.refused.
DeployCounts RunDeploy(DeployProgress* dialog);

// One folder level of the copy walk (recursive): folder is resource-relative
// ('/'-terminated or empty), destination where its entries go (a member-name
// prefix when an archive is given).
void CopyGameTree(const std::string& folder, const std::string& destination, class ZipWriter* archive,
                  DeployCounts& counts, DeployProgress* dialog);

// The program file a deployment copies as "kavel"; empty (the default) is
// the running program. Tests and benchmarks give a small stand-in.
void SetDeployProgramFile(const std::string& path);
// Settings back to their defaults, not yet initialised (ResetDeploy in
// DeployDialog.h closes the dialog as well).
void ResetDeploySettings();
