#include "app/Deploy.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "app/EditorState.h"
#include "app/SceneCommands.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/PathHelpers.h"
#include "core/ReaderStream.h"
#include "core/Settings.h"
#include "core/SettingsStores.h"
#include "core/TextHelpers.h"
#include "core/ZipWriter.h"
#include "platform/Dialogs.h"
#include "platform/Files.h"
#include "platform/RunProgram.h"
#include "resources/ResourceRef.h"
#include "resources/ResourceRegistry.h"
#include "resources/Texture.h"
#include "resources/TextureAtlas.h"
#include "script/ScriptProgram.h"
#include "script/ScriptTypeSystem.h"

namespace {

const DeployPlatform kPlatforms[] = {{"PC", "linux_pc"}};
constexpr const char* kArchiveName = "data.vrk";
constexpr const char* kProgramName = "kavel";
constexpr const char* kConfigName = "config.txt";
constexpr const char* kScriptExtension = "script";
// Keys of the developer's configuration that mean nothing to the player, or
// would send it to the developer's folders.
const char* const kEditorOnlyKeys[] = {"version_control_dll", "editor_windowpos", "editor_windowsize",
                                       "resource_path"};

DeploySettings g_settings;
bool g_initialised = false;
std::string g_programFile;
// The running deployment's target folder, links resolved, without a trailing
// '/': nothing is written outside it.
std::string g_target;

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

void Refuse(DeployCounts& counts, DeployProgress* dialog, const char* message) {
  LogPrintf("Deploy: %s\n", message);
  counts.refused = true;
  if (dialog) dialog->currentFileText = message;
  platform::ShowMessageBox(message, "Deploy Game", platform::MESSAGEBOX_OK | platform::MESSAGEBOX_ICONEXCLAMATION);
}

void Failed(DeployCounts& counts, const char* what, const std::string& path) {
  ++counts.failed;
  LogPrintf("Deploy: %s %s failed\n", what, path.c_str());
}

// Whether a write to path stays inside the target: a link already in the
// target could lead anywhere. A path outside is logged and counted.
bool Confined(const std::string& path, DeployCounts& counts) {
  if (!g_target.empty() && IsSameOrInside(ResolvedDiskPath(path), g_target)) return true;
  ++counts.failed;
  LogPrintf("Deploy: %s lies outside the target folder; nothing is written there\n", path.c_str());
  return false;
}

void ShowProgress(DeployProgress* dialog) {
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

// Whether the code cache carries this program's cache version and global
// declaration checksum, as the player (this very program) requires of it.
bool IsCurrentCodeCache(const std::string& path) {
  std::unique_ptr<ReaderStream> stream(FileSystem::Get()->OpenRead(path.c_str(), READ_BINARY));
  if (!stream || stream->GetSize() < 8) return false;
  uint32 version = stream->ReadU32();
  uint32 checksum = stream->ReadU32();
  return version == kScriptCacheVersion && checksum == GetGlobalDeclarationChecksum();
}

// With "Leave out script source", whether the file is a script's source or
// listing the player does without. A source goes only when its code and
// symbol caches lie beside it, not older than it and made for this program
// (the player then loads them; without them it could not run the script). Another script extension goes
// only beside a source of the same title (the listing): a font's glyph file
// or a height map's planes share the extension "dat" and stay.
bool IsLeftOutScriptFile(const std::string& path, const std::string& extension) {
  const DeploySettings& s = g_settings;
  if (!s.leaveOutScriptSource || !IsInSemicolonList(extension.c_str(), s.scriptExtensions.c_str())) return false;
  const char* scriptFolder = ConfigurationStore ? ConfigurationStore->GetString("script_base_folder") : "";
  if (*scriptFolder && !FindSubstringNoCase(path.c_str(), scriptFolder)) return false;
  FileSystem* fileSystem = FileSystem::Get();
  std::string stem = path.substr(0, path.size() - extension.size());
  if (strcasecmp(extension.c_str(), kScriptExtension) != 0) return fileSystem->Exists((stem + kScriptExtension).c_str());
  std::string code = stem + "bin", symbols = stem + "sym";
  return fileSystem->Exists(code.c_str()) && fileSystem->Exists(symbols.c_str()) &&
         fileSystem->GetFileTime(code.c_str()) >= fileSystem->GetFileTime(path.c_str()) && IsCurrentCodeCache(code);
}

bool IsExcludedFile(const std::string& path, const char* name, const std::string& extension) {
  const DeploySettings& s = g_settings;
  if (IsInSemicolonList(extension.c_str(), s.excludeExtensions.c_str())) return true;
  if (IsLeftOutScriptFile(path, extension)) return true;
  return name[0] && std::strchr(s.excludeInitials.c_str(), name[0]);
}

// A loose copy; with "Overwrite files" off a target not older than its
// source is kept (and counts as copied).
bool CopyLoose(const std::string& source, const std::string& target, DeployCounts& counts) {
  if (!Confined(target, counts)) return true;  // counted as failed already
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
    std::string copy = target + entry.name;
    if (Confined(copy, counts) && !fileSystem->Copy(source.c_str(), (copy + (entry.directory ? "/" : "")).c_str()))
      Failed(counts, "platform file", source);
  }
}

// The player's configuration: the developer's, made to start the open scene
// standalone, without the editor's keys; inside the archive when there is one.
void WriteConfiguration(const std::string& target, const std::string& autorun, ZipWriter* archive,
                        DeployCounts& counts) {
  FileSystem* fileSystem = FileSystem::Get();
  std::string configPath = target + kConfigName;
  if (!Confined(configPath, counts)) return;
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

// An ELF file starts with these four bytes; only such a program is stripped.
bool IsElfFile(const std::string& path) {
  FILE* file = platform::OpenFileForReading(path);
  if (!file) return false;
  char magic[4] = {};
  bool elf = std::fread(magic, 1, 4, file) == 4 && std::memcmp(magic, "\x7f" "ELF", 4) == 0;
  std::fclose(file);
  return elf;
}

void CopyProgram(const std::string& target, DeployCounts& counts) {
  std::string program = g_programFile.empty() ? platform::ProgramPath() : g_programFile;
  std::string copy = target + kProgramName;
  if (!Confined(copy, counts)) return;
  // The copy must be runnable whatever the source's mode.
  std::string diskCopy = ResolvedDiskPath(copy);
  if (program.empty() || !FileSystem::Get()->Copy(program.c_str(), copy.c_str()) ||
      !platform::SetPermissions(diskCopy, 0755)) {
    Failed(counts, "program copy", program.empty() ? std::string("(unknown program)") : program);
    return;
  }
  // The player needs no debug information: without it the program is a
  // fraction of its size, and its symbols still name the functions of a
  // crash report's stack. Without the system's strip it goes as it is.
  if (IsElfFile(diskCopy) && !platform::RunProgramAndWait({"strip", "--strip-debug", diskCopy}))
    LogPrintf("Deploy: %s could not be stripped; it keeps its debug information\n", copy.c_str());
}

// The reasons a deployment must not start; null when it may. Sets the scene
// and the game folder normalised (resource-relative), and the target folder
// with its links resolved.
const char* RefusalReason(const std::string& scene, std::string& autorun, std::string& gameFolder,
                          std::string& target) {
  if (scene.empty()) return "Save the scene before deploying";
  // A scene or game folder outside the resource folder would be read from
  // anywhere and written outside the target.
  if (!NormalizeRelativePath(scene, autorun) || autorun.empty())
    return "The scene must lie inside the resource folder to be deployed";
  if (!NormalizeRelativePath(g_settings.gameFolder.text, gameFolder))
    return "The game folder must lie inside the resource folder";
  if (!gameFolder.empty() && gameFolder.back() != '/') gameFolder += '/';
  if (g_settings.targetFolder.length == 0) return "Choose a target folder before deploying";
  std::string source = ResolvedDiskPath(gameFolder);
  target = ResolvedDiskPath(g_settings.targetFolder.text);
  if (IsSameOrInside(target, source) || IsSameOrInside(source, target))
    return "The target folder must lie outside the game folder";
  if (!IsSameOrInside(ResolvedDiskPath(target + "/" + gameFolder), target))
    return "The destination folder leads out of the target folder through a link";
  return nullptr;
}

// Empties the folder: its files and links go, its folders with their
// contents (links removed, never followed); the folder itself stays.
bool CleanFolder(const std::string& folder) {
  FileSystem* fileSystem = FileSystem::Get();
  std::vector<platform::DirectoryEntry> entries;
  if (!platform::ListDirectory(ResolvedDiskPath(folder), entries)) return false;
  bool cleaned = true;
  for (const platform::DirectoryEntry& entry : entries) {
    std::string path = folder + entry.name;
    bool gone = entry.directory && !entry.link ? fileSystem->DeleteDirectory(path.c_str(), true)
                                               : fileSystem->DeleteFile(path.c_str());
    cleaned = gone && cleaned;
  }
  return cleaned;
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

bool AreDeploySettingsInitialised() { return g_initialised; }

int GetDeployPlatformCount() { return int(sizeof kPlatforms / sizeof kPlatforms[0]); }

const DeployPlatform& GetDeployPlatform(int index) {
  return kPlatforms[index >= 0 && index < GetDeployPlatformCount() ? index : 0];
}

void CopyGameTree(const std::string& folder, const std::string& destination, ZipWriter* archive,
                  DeployCounts& counts, DeployProgress* dialog) {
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
      if (!counts.counting && !archive && Confined(sub, counts) && !fileSystem->CreateDirectory(sub.c_str()))
        Failed(counts, "folder", sub);
      ++counts.folders;
      if (!IsInSemicolonList(name, s.excludeFolderContent.c_str()))
        CopyGameTree(path + "/", sub, archive, counts, dialog);
    } else {
      if (HasConvertedTwin(path, extension)) continue;
      if (!counts.counting) {
        std::string target = destination + entry.name;
        bool ok = archive ? ZipAdd(archive, target.c_str(), path.c_str()) : CopyLoose(path, target, counts);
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

DeployCounts RunDeploy(DeployProgress* dialog) {
  DeployCounts counts;
  FileSystem* fileSystem = FileSystem::Get();
  if (!fileSystem) return counts;
  const char* scene = GetCurrentScenePath();
  std::string autorun, gameFolder, target;
  if (const char* reason = RefusalReason(scene && *scene ? fileSystem->StripBasePath(scene) : "", autorun,
                                         gameFolder, target)) {
    Refuse(counts, dialog, reason);
    return counts;
  }
  const DeploySettings& s = g_settings;
  // Every write goes to the target with its links resolved, and is checked
  // against it.
  g_target = target;
  target += '/';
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

  if (s.cleanFirst && fileSystem->ExistsOnDisk(destination.c_str()) && !CleanFolder(destination))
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
      g_target.clear();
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
    if (title.size() > kDeployTitleLength) title.resize(kDeployTitleLength);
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
  g_target.clear();
  return counts;
}

void SetDeployProgramFile(const std::string& path) { g_programFile = path; }

void ResetDeploySettings() {
  g_settings = DeploySettings();
  g_initialised = false;
  g_programFile.clear();
}
