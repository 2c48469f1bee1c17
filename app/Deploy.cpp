#include "app/Deploy.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "app/EditorState.h"
#include "app/Platform.h"
#include "app/SceneCommands.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "core/SettingsStores.h"
#include "core/TextHelpers.h"
#include "core/ZipWriter.h"
#include "platform/Dialogs.h"
#include "platform/Files.h"
#include "resources/ResourceRef.h"
#include "resources/ResourceRegistry.h"
#include "resources/Texture.h"
#include "resources/TextureAtlas.h"

namespace {

const DeployPlatform kPlatforms[] = {{"PC", "linux_pc"}};
constexpr const char* kArchiveName = "data.vrk";
constexpr const char* kProgramName = "kavel";
constexpr const char* kConfigName = "config.txt";
// Keys of the developer's configuration that mean nothing to the player, or
// would send it to the developer's folders.
const char* const kEditorOnlyKeys[] = {"version_control_dll", "editor_windowpos", "editor_windowsize",
                                       "resource_path"};

DeploySettings g_settings;
bool g_initialised = false;
DeployDialogRunner g_runner;
std::string g_programFile;

std::string ExtensionOf(const char* name) {
  const char* dot = std::strrchr(name, '.');
  return dot ? dot + 1 : "";
}

// True when inner is outer or lies below it (both resolved, absolute).
bool IsSameOrInside(const std::string& inner, const std::string& outer) {
  if (outer == "/") return true;
  return inner == outer || (inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 &&
                            inner[outer.size()] == '/');
}

std::string ResolvedDiskPath(const std::string& path) {
  FixedString resolved;
  return platform::ResolveLinks(FileSystem::Get()->ResolvePath(resolved, path.c_str()).text);
}

void Refuse(DeployCounts& counts, DeployDialog* dialog, const char* message) {
  LogPrintf("Deploy: %s\n", message);
  counts.refused = true;
  if (dialog) dialog->currentFileText = message;
  platform::ShowMessageBox(message, "Deploy Game", platform::MESSAGEBOX_OK | platform::MESSAGEBOX_ICONEXCLAMATION);
}

void Failed(DeployCounts& counts, const char* what, const std::string& path) {
  ++counts.failed;
  LogPrintf("Deploy: %s %s failed\n", what, path.c_str());
}

void ShowProgress(DeployDialog* dialog) {
  if (dialog && dialog->onProgress) dialog->onProgress();
}

// The twin this file gives way to: a converted file of the same path.
bool HasConvertedTwin(const std::string& path, const std::string& extension) {
  const DeploySettings& s = g_settings;
  const char* twin = nullptr;
  if (s.convertBmpToDds && (strcasecmp(extension.c_str(), "bmp") == 0 || strcasecmp(extension.c_str(), "png") == 0))
    twin = "dds";
  else if (s.convertWavToOgg && strcasecmp(extension.c_str(), "wav") == 0)
    twin = "ogg";
  if (!twin) return false;
  std::string twinPath = path.substr(0, path.size() - extension.size()) + twin;
  return FileSystem::Get()->Exists(twinPath.c_str());
}

// A loaded texture that lives in an atlas is drawn from the atlas image.
bool IsAtlasPart(const std::string& path) {
  ResourceRef* resource = ResourceRef::Find(NormalizeResourceName(path.c_str()).text, nullptr);
  if (!resource) return false;
  bool part = Texture::ClassRecord && resource->GetClass() && resource->GetClass()->IsA(Texture::ClassRecord) &&
              FindTextureAtlasPart(path.c_str());
  resource->Release();
  return part;
}

bool IsExcludedFile(const std::string& path, const char* name, const std::string& extension) {
  const DeploySettings& s = g_settings;
  if (IsInSemicolonList(extension.c_str(), s.excludeExtensions.c_str())) return true;
  if (s.leaveOutScriptSource && IsInSemicolonList(extension.c_str(), s.scriptExtensions.c_str())) {
    const char* scriptFolder = ConfigurationStore ? ConfigurationStore->GetString("script_base_folder") : "";
    if (!*scriptFolder || FindSubstringNoCase(path.c_str(), scriptFolder)) return true;
  }
  return name[0] && std::strchr(s.excludeInitials.c_str(), name[0]);
}

// A loose copy; with "Overwrite files" off a target not older than its
// source is kept (and counts as copied).
bool CopyLoose(const std::string& source, const std::string& target) {
  FileSystem* fileSystem = FileSystem::Get();
  if (!g_settings.overwriteFiles && fileSystem->ExistsOnDisk(target.c_str()) &&
      fileSystem->GetFileTime(target.c_str()) >= fileSystem->GetFileTime(source.c_str()))
    return true;
  return fileSystem->Copy(source.c_str(), target.c_str());
}

// The platform's files beside the program: the per-title folder when there
// is one, else the shared one; linker files stay behind.
void CopyPlatformFiles(const std::string& target, DeployCounts& counts) {
  FileSystem* fileSystem = FileSystem::Get();
  int index = g_settings.platform >= 0 && g_settings.platform < GetDeployPlatformCount() ? g_settings.platform : 0;
  std::string folder = std::string("platforms/") + GetDeployPlatform(index).folder + "/";
  auto isFolder = [fileSystem](const std::string& path) {
    int attributes = fileSystem->GetAttributes(path.c_str());
    return attributes != FILE_MISSING && (attributes & FILE_DIRECTORY);
  };
  if (!isFolder(folder)) return;
  std::string titled = folder + g_settings.title;
  if (!g_settings.title.empty() && isFolder(titled)) folder = titled + "/";
  FixedString resolved;
  std::vector<platform::DirectoryEntry> entries;
  if (!platform::ListDirectory(fileSystem->ResolvePath(resolved, folder.c_str()).text, entries)) {
    Failed(counts, "listing", folder);
    return;
  }
  for (const platform::DirectoryEntry& entry : entries) {
    std::string extension = ExtensionOf(entry.name.c_str());
    if (strcasecmp(extension.c_str(), "lib") == 0 || strcasecmp(extension.c_str(), "exp") == 0) continue;
    std::string source = folder + entry.name;
    if (!fileSystem->Copy(source.c_str(), (target + entry.name + (entry.directory ? "/" : "")).c_str()))
      Failed(counts, "platform file", source);
  }
}

// The player's configuration: the developer's, made to start the open scene
// standalone, without the editor's keys; inside the archive when there is one.
void WriteConfiguration(const std::string& target, const std::string& autorun, ZipWriter* archive,
                        DeployCounts& counts) {
  FileSystem* fileSystem = FileSystem::Get();
  std::string configPath = target + kConfigName;
  if (fileSystem->Exists(kConfigName) && !fileSystem->Copy(kConfigName, configPath.c_str()))
    Failed(counts, "copy of", kConfigName);
  Settings config;
  config.Load(configPath.c_str());
  config.SetBool("standalone", true);
  config.SetBool("fullscreen", g_settings.fullscreen);
  config.SetString("autorun", autorun.c_str());
  for (const char* key : kEditorOnlyKeys) config.Remove(key);
  if (!config.SaveAs(configPath.c_str())) {
    Failed(counts, "saving", configPath);
    return;
  }
  if (archive) {
    if (!ZipAdd(archive, kConfigName, configPath.c_str())) Failed(counts, "archive member", kConfigName);
    fileSystem->DeleteFile(configPath.c_str());
  }
}

void CopyProgram(const std::string& target, DeployCounts& counts) {
  std::string program = g_programFile.empty() ? platform::ProgramPath() : g_programFile;
  std::string copy = target + kProgramName;
  // The copy must be runnable whatever the source's mode.
  if (program.empty() || !FileSystem::Get()->Copy(program.c_str(), copy.c_str()) ||
      !platform::SetPermissions(ResolvedDiskPath(copy), 0755))
    Failed(counts, "program copy", program.empty() ? std::string("(unknown program)") : program);
}

// The reasons a deployment must not start; null when it may.
const char* RefusalReason(const std::string& autorun) {
  if (autorun.empty()) return "Save the scene before deploying";
  if (g_settings.targetFolder.length == 0) return "Choose a target folder before deploying";
  std::string source = ResolvedDiskPath(g_settings.gameFolder.text);
  std::string target = ResolvedDiskPath(g_settings.targetFolder.text);
  if (IsSameOrInside(target, source) || IsSameOrInside(source, target))
    return "The target folder must lie outside the game folder";
  return nullptr;
}

}  // namespace

DeploySettings& GetDeploySettings() { return g_settings; }

void InitDeploySettings() {
  g_settings = DeploySettings();
  if (Settings* editor = EditorSettingsStore) {
    g_settings.title = editor->GetString("deploy_title");
    g_settings.targetFolder.Assign(editor->GetString("deploy_folder"));
    int platform = editor->GetInt("deploy_platform");
    if (platform != 0)
      LogPrintf("Deploy: platform %d has no player here; deploying for %s\n", platform, kPlatforms[0].label);
  }
  g_settings.gameFolder.Assign(FindGameFolder(GetCurrentScenePath()).c_str());
  g_initialised = true;
}

int GetDeployPlatformCount() { return int(sizeof kPlatforms / sizeof kPlatforms[0]); }

const DeployPlatform& GetDeployPlatform(int index) {
  return kPlatforms[index >= 0 && index < GetDeployPlatformCount() ? index : 0];
}

void CopyGameTree(const std::string& folder, const std::string& destination, ZipWriter* archive,
                  DeployCounts& counts, DeployDialog* dialog) {
  FileSystem* fileSystem = FileSystem::Get();
  const DeploySettings& s = g_settings;
  FixedString resolved;
  std::vector<platform::DirectoryEntry> entries;
  if (!platform::ListDirectory(fileSystem->ResolvePath(resolved, folder.c_str()).text, entries)) {
    if (!counts.counting) Failed(counts, "listing", folder);
    return;
  }
  for (const platform::DirectoryEntry& entry : entries) {
    std::string path = folder + entry.name;
    const char* name = entry.name.c_str();
    std::string extension = ExtensionOf(name);
    if (entry.directory && IsInSemicolonList(name, s.excludeFolders.c_str())) {
      ++counts.excludedFolders;
      continue;
    }
    if (entry.directory && entry.link) {
      // A link may lead back up the tree; its folder is not the game's own.
      if (!counts.counting) LogPrintf("Deploy: linked folder %s is not followed\n", path.c_str());
      continue;
    }
    if (!entry.directory && IsExcludedFile(path, name, extension)) {
      ++counts.excludedFiles;
      continue;
    }
    if (!entry.directory && IsAtlasPart(path)) continue;
    if (!counts.counting && dialog) dialog->currentFileText = path;
    if (entry.directory) {
      std::string sub = destination + entry.name + "/";
      if (!counts.counting && !archive && !fileSystem->CreateDirectory(sub.c_str())) Failed(counts, "folder", sub);
      ++counts.folders;
      if (!IsInSemicolonList(name, s.excludeFolderContent.c_str()))
        CopyGameTree(path + "/", sub, archive, counts, dialog);
    } else {
      if (HasConvertedTwin(path, extension)) continue;
      if (!counts.counting) {
        std::string target = destination + entry.name;
        bool ok = archive ? ZipAdd(archive, target.c_str(), path.c_str()) : CopyLoose(path, target);
        if (!ok) Failed(counts, archive ? "archive member" : "copy of", path);
      }
      ++counts.files;
    }
    if (dialog) {
      if (counts.counting) {
        dialog->fileCountText = std::to_string(counts.files);
      } else {
        char text[64];
        std::snprintf(text, sizeof text, "copied %d/%d", counts.files, counts.total);
        dialog->fileCountText = text;
        dialog->progressPosition = counts.files;
      }
      ShowProgress(dialog);
    }
  }
}

DeployCounts RunDeploy(DeployDialog* dialog) {
  DeployCounts counts;
  FileSystem* fileSystem = FileSystem::Get();
  if (!fileSystem) return counts;
  const char* scene = GetCurrentScenePath();
  std::string autorun = scene && *scene ? fileSystem->StripBasePath(scene) : "";
  if (const char* reason = RefusalReason(autorun)) {
    Refuse(counts, dialog, reason);
    return counts;
  }
  const DeploySettings& s = g_settings;
  std::string target = s.targetFolder.text;
  if (target.back() != '/') target += '/';
  std::string gameFolder = s.gameFolder.text;
  std::string destination = target + gameFolder;

  counts.counting = true;
  if (dialog) dialog->fileCountText = "counting...";
  ShowProgress(dialog);
  CopyGameTree(gameFolder, destination, nullptr, counts, dialog);
  int total = counts.files;
  if (dialog) {
    dialog->progressRange = total;
    dialog->progressPosition = 0;
  }

  if (s.cleanFirst && fileSystem->ExistsOnDisk(destination.c_str()) &&
      !fileSystem->DeleteDirectory(destination.c_str(), true))
    Failed(counts, "cleaning", destination);
  ZipWriter* archive = nullptr;
  if (!fileSystem->CreateDirectories((s.packAsZip ? target : destination).c_str())) {
    Failed(counts, "folder", s.packAsZip ? target : destination);
  }
  if (s.packAsZip) {
    archive = CreateZip((target + kArchiveName).c_str());
    if (!archive) {
      // Without the archive the members would be copied over their sources.
      counts.refused = true;
      Failed(counts, "archive", target + kArchiveName);
      if (dialog) dialog->currentFileText = "Cannot write " + target + kArchiveName;
      return counts;
    }
    destination = gameFolder;
  }

  int failedBefore = counts.failed;
  counts = DeployCounts();
  counts.failed = failedBefore;
  counts.total = total;
  CopyGameTree(gameFolder, destination, archive, counts, dialog);
  WriteConfiguration(target, autorun, archive, counts);
  CopyProgram(target, counts);
  CopyPlatformFiles(target, counts);
  if (archive && !CloseZip(archive)) Failed(counts, "archive", target + kArchiveName);

  if (Settings* editor = EditorSettingsStore) {
    std::string title = dialog ? dialog->titleEdit : s.title;
    if (title.size() > DeployDialog::kTitleLength) title.resize(DeployDialog::kTitleLength);
    editor->SetString("deploy_title", title.c_str());
    editor->SetInt("deploy_platform", s.platform);
  }
  if (counts.failed > 0) {
    char text[64];
    std::snprintf(text, sizeof text, "%d files failed", counts.failed);
    LogPrintf("Deploy: %s\n", text);
    if (dialog) dialog->currentFileText = text;
  }
  ShowProgress(dialog);
  return counts;
}

DeployDialog::DeployDialog() { Fill(); }

bool* DeployDialog::FlagOf(int control) {
  DeploySettings& s = g_settings;
  switch (control) {
    case kLeaveOutScriptSource: return &s.leaveOutScriptSource;
    case kConvertWavToOgg: return &s.convertWavToOgg;
    case kConvertBmpToDds: return &s.convertBmpToDds;
    case kAutogenerateMipmaps: return &s.autogenerateMipmaps;
    case kOverwriteFiles: return &s.overwriteFiles;
    case kCleanFirst: return &s.cleanFirst;
    case kFullscreen: return &s.fullscreen;
    case kPackAsZip: return &s.packAsZip;
    case kPackIntoExecutable: return &s.packIntoExecutable;
    default: return nullptr;
  }
}

void DeployDialog::Fill() {
  const DeploySettings& s = g_settings;
  platformItems.clear();
  for (int i = 0; i < GetDeployPlatformCount(); ++i) platformItems.push_back(GetDeployPlatform(i).label);
  platformSelection = s.platform >= 0 && s.platform < GetDeployPlatformCount() ? s.platform : 0;
  titleEdit = s.title;
  gameFolderText = s.gameFolder.text;
  targetFolderText = s.targetFolder.text;
  for (int control = kLeaveOutScriptSource; control <= kPackIntoExecutable; ++control)
    if (bool* flag = FlagOf(control)) checks[control - kLeaveOutScriptSource] = *flag;
  excludeFoldersEdit = s.excludeFolders;
  excludeFolderContentEdit = s.excludeFolderContent;
  excludeExtensionsEdit = s.excludeExtensions;
  excludeInitialsEdit = s.excludeInitials;
}

bool DeployDialog::IsChecked(int control) const {
  if (!const_cast<DeployDialog*>(this)->FlagOf(control)) return false;
  return checks[control - kLeaveOutScriptSource];
}

void DeployDialog::SetChecked(int control, bool checked) {
  if (FlagOf(control) && IsEnabled(control)) checks[control - kLeaveOutScriptSource] = checked;
}

bool DeployDialog::IsEnabled(int control) const {
  if (control == kOk) return okEnabled;
  return control != kPackIntoExecutable;
}

void DeployDialog::Command(int control) {
  DeploySettings& s = g_settings;
  switch (control) {
    case kOk: {
      if (!okEnabled) return;
      auto cut = [](const std::string& text) { return text.substr(0, kFilterLength); };
      s.excludeFolders = cut(excludeFoldersEdit);
      s.excludeFolderContent = cut(excludeFolderContentEdit);
      s.excludeExtensions = cut(excludeExtensionsEdit);
      s.excludeInitials = cut(excludeInitialsEdit);
      counts = RunDeploy(this);
      // A refused deployment changed nothing: the user may mend it and retry.
      if (!counts.refused) {
        cancelLabel = "Close";
        okEnabled = false;
      }
      return;
    }
    case kCancel:
      ended = true;
      return;
    case kPlatformList:
      s.platform = platformSelection >= 0 && platformSelection < GetDeployPlatformCount() ? platformSelection : 0;
      return;
    case kBrowseTarget: {
      if (!GlobalPlatform) return;
      const char* chosen = GlobalPlatform->BrowseForFolder("Choose target directory", s.targetFolder.text);
      if (!chosen || !*chosen) return;
      std::string folder = chosen;
      if (folder.back() != '/') folder += '/';
      s.targetFolder.Assign(folder.c_str());
      Fill();
      if (EditorSettingsStore) EditorSettingsStore->SetString("deploy_folder", s.targetFolder.text);
      return;
    }
    default:
      if (bool* flag = FlagOf(control); flag && IsEnabled(control)) *flag = checks[control - kLeaveOutScriptSource];
      return;
  }
}

void SetDeployDialogRunner(DeployDialogRunner runner) { g_runner = std::move(runner); }

void ShowDeployDialog() {
  if (!g_initialised) InitDeploySettings();
  DeployDialog dialog;
  if (!g_runner) {
    LogPrintf("Deploy: no editor interface to show the dialog\n");
    return;
  }
  BeginModalDialog();
  g_runner(dialog);
  EndModalDialog();
}

void SetDeployProgramFile(const std::string& path) { g_programFile = path; }

void ResetDeploy() {
  g_settings = DeploySettings();
  g_initialised = false;
  g_runner = nullptr;
  g_programFile.clear();
}
