#include "app/FileResave.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/AppSubsystem.h"
#include "app/EditorFiles.h"
#include "app/LinuxPlatform.h"
#include "app/StartUp.h"
#include "core/ClassType.h"
#include "core/FileSystem.h"
#include "core/GlobalState.h"
#include "core/IdRegistry.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "platform/ScriptedWindowSystem.h"
#include "platform/gfx/recording/RecordingDevice.h"
#include "render/device/DirectX9Device.h"
#include "scene/Node.h"
#include "scene/SceneFile.h"
#include "scene/SceneFileFlags.h"
#include "scene/SceneFileReader.h"
#include "scene/SceneLoader.h"

namespace {

// The game's settings file; other ".txt" files of a game folder are no settings.
constexpr const char* kSettingsFileName = "config.txt";

// Removes the "autorun" line of a settings file, so that start-up plays nothing.
void DropAutorun(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text, line;
  while (std::getline(in, line))
    if (line.compare(0, 7, "autorun") != 0) text += line + "\n";
  in.close();
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

void DestroyTree(Node* node) {
  if (node) node->Destroy();
}

}  // namespace

bool ResaveSceneFile(const char* path) {
  Node* root = LoadSceneFile(path, 0, SCENE_KEEP_UNMAPPED_IDS, nullptr, nullptr, nullptr);
  if (!root) {
    LogPrintf("Resave: no scene could be read from '%s'", path);
    return false;
  }
  // The editor's "Save": the root itself, absolute paths, branch contents left to their files.
  const bool saved = SaveSceneFile(path, root, 0, SCENE_WRITE_ROOT | SCENE_ABSOLUTE_PATHS | SCENE_KEEP_UNMAPPED_IDS);
  DestroyTree(root);
  return saved;
}

bool ResaveBranchFile(const char* path) {
  // The header first: its global id and custom declarations are written back as read.
  FileSystem* fileSystem = FileSystem::Get();
  std::unique_ptr<ReaderStream> file(fileSystem ? fileSystem->OpenRead(path, 0) : nullptr);
  if (!file) {
    LogPrintf("Resave: cannot open branch file '%s'", path);
    return false;
  }
  SceneFileReader reader;
  reader.Open(file.get(), path, nullptr);
  ClassType* customClass = nullptr;
  SceneHeader header;
  header.customClassTarget = &customClass;
  const bool headerRead = reader.ReadHeader(header);
  file.reset();
  bool saved = false;
  if (!headerRead) {
    LogPrintf("Resave: branch file '%s': %s", path, reader.GetError().c_str());
  } else {
    // The contents under a holder that owns an id system, as a branch does;
    // the holder is number 0 of it, so references to it are written "0".
    Node* holder = static_cast<Node*>(Node::ClassRecord->CreateInstance());
    const int idSystem = IdRegistry::AllocateIdSystem(holder);
    if (idSystem > 0) {
      holder->SetId(ObjectId(uint32(idSystem) << 16));
      if (LoadSceneFile(path, idSystem, SCENE_KEEP_UNMAPPED_IDS | SCENE_ABSOLUTE_PATHS, holder, nullptr, nullptr))
        saved = SaveBranchFile(path, holder, header.globalId, idSystem, customClass, SCENE_KEEP_UNMAPPED_IDS);
      else
        LogPrintf("Resave: no objects could be read from branch file '%s'", path);
    }
    DestroyTree(holder);
    if (idSystem > 0) IdRegistry::ReleaseIdSystem(idSystem);
  }
  delete customClass;
  return saved;
}

bool ResaveSettingsFile(const char* path) {
  Settings settings;
  if (!settings.Load(path)) {
    LogPrintf("Resave: cannot read settings file '%s'", path);
    return false;
  }
  return settings.SaveAs(path);
}

std::vector<std::string> ListResavedFiles(const std::string& folder) {
  std::vector<std::string> paths;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    const std::string extension = entry.path().extension().string();
    if (IsEditorByProduct(name)) continue;
    if (extension == ".scene" || extension == ".branch" || name == kSettingsFileName) paths.push_back(name);
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

bool ResaveFile(const std::string& path) {
  const std::string extension = std::filesystem::path(path).extension().string();
  if (extension == ".scene") return ResaveSceneFile(path.c_str());
  if (extension == ".branch") return ResaveBranchFile(path.c_str());
  return ResaveSettingsFile(path.c_str());
}

bool ResaveGameFolder(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path from = fs::absolute(folder, error);
  const std::vector<std::string> names = ListResavedFiles(from.string());
  bool ok = true;
  // The scenes in a copy of the folder in which nothing plays.
  std::string pattern = (fs::temp_directory_path(error) / "kavel-resave-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    LogPrintf("Resave: no temporary folder");
    return false;
  }
  const fs::path work = pattern;
  // Without the editor's files: its settings would steer the start-up, and
  // its scenes are not the game's.
  for (const auto& entry : fs::directory_iterator(from, error))
    if (entry.is_regular_file() && !IsEditorByProduct(entry.path().filename().string()))
      fs::copy_file(entry.path(), work / entry.path().filename(), error);
  DropAutorun(work / kSettingsFileName);

  const fs::path previousFolder = fs::current_path(error);
  fs::current_path(work, error);
  RegisterAppSubsystem();
  ResetGlobalState();
  platform::ScriptedWindowSystem windowSystem;
  const bool started = StartUp([&]() -> Platform* { return new LinuxPlatform(windowSystem); },
                               []() -> RenderDevice* {
                                 auto* device = new DirectX9Device();
                                 device->SetGfxSystemMaker([] { return std::make_unique<platform::RecordingSystem>(); });
                                 return device;
                               });
  if (!started) LogPrintf("Resave: the engine did not start");
  ok = ok && started;
  // The scenes, then the branch files, each in a world of ids as fresh as
  // the editor's after it closes a scene: numbers an earlier file took stay
  // taken until a reset, and would renumber the objects of the next. The
  // settings file from the folder itself, since the copy's lacks its "autorun".
  for (const char* extension : {".scene", ".branch"})
    for (const std::string& name : names)
      if (started && fs::path(name).extension() == extension) {
        IdRegistry::Reset();
        ok = ResaveFile(name) && ok;
      }
  for (const std::string& name : names)
    if (started && name == kSettingsFileName) ok = ResaveSettingsFile((from / name).string().c_str()) && ok;
  Shutdown();
  ResetGlobalState();
  fs::current_path(previousFolder, error);
  for (const std::string& name : names)
    if (name != kSettingsFileName)
      fs::copy_file(work / name, from / name, fs::copy_options::overwrite_existing, error);
  fs::remove_all(work, error);
  return ok;
}
