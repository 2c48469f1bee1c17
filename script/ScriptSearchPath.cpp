#include "script/ScriptSearchPath.h"

#include <vector>

#include "core/FileSystem.h"
#include "core/Log.h"
#include "platform/Files.h"

namespace {

std::vector<std::string>& Folders() {
  static std::vector<std::string> folders;
  return folders;
}

std::string ResolveFolder(const char* folder) {
  FileSystem* fileSystem = FileSystem::Get();
  if (!fileSystem) return folder;
  FixedString resolved;
  return fileSystem->ResolvePath(resolved, folder).text;
}

void AddFolderTree(std::string folder) {
  char last = folder.back();
  if (last != '/' && last != '\\') folder += '/';
  Folders().push_back(folder);
  std::vector<platform::DirectoryEntry> entries;
  if (!platform::ListDirectory(ResolveFolder(folder.c_str()), entries)) return;
  for (const platform::DirectoryEntry& entry : entries)
    if (entry.directory && !entry.link && entry.name[0] != '.') AddFolderTree(folder + entry.name);
}

}  // namespace

void SetScriptSearchPath(const char* folder, bool recursive) {
  if (!folder) folder = "";
  LogPrintf("Script search-path set to '%s'", ResolveFolder(folder).c_str());
  Folders().clear();
  // The empty folder stands for the base folder (a game without a configured
  // script folder keeps its scripts there) and is kept as it is: a walk from
  // it would search every folder of the game.
  if (!recursive || !*folder)
    Folders().push_back(folder);
  else
    AddFolderTree(folder);
}

int GetScriptSearchPathCount() { return int(Folders().size()); }

const std::string& GetScriptSearchPath(int index) {
  static const std::string empty;
  return index >= 0 && index < GetScriptSearchPathCount() ? Folders()[size_t(index)] : empty;
}

void ClearScriptSearchPath() { Folders().clear(); }
