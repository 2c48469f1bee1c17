// Files and folders of the built-in function library, through the file
// system: existence, delete, copy, folder creation, the user's desktop folder
// and name, and one current folder listing that scripts read entry by entry.
//
// A listing is made from a path whose last component is a pattern ("*" and
// "?", matched without regard to case, as names are on the engine's home
// system), e.g. "levels/*.SCENE". Its entries are the names of the matching
// files and folders, sorted by name without regard to case.
#include <fnmatch.h>

#include <memory>
#include <string>
#include <vector>

#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/ReaderStream.h"
#include "core/StringPool.h"
#include "platform/UserFolders.h"
#include "script/ScriptFunctions.h"

namespace script_library {

namespace {

// The current listing; absent until a search made one.
std::unique_ptr<std::vector<std::string>>& CurrentList() {
  static std::unique_ptr<std::vector<std::string>> list;
  return list;
}

FileSystem* Files(const char* caller) {
  FileSystem* files = FileSystem::Get();
  if (!files) LogPrintf("%s: no file system", caller);
  return files;
}

std::string LastComponent(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool DoesFileExist(const char* path) {
  FileSystem* files = Files("DoesFileExist");
  return files && files->Exists(path);
}

void DeleteFile(const char* path) {
  if (FileSystem* files = Files("DeleteFile")) files->DeleteFile(path);
}

void CopyFile(const char* source, const char* destination) {
  if (FileSystem* files = Files("CopyFile"); files && !files->Copy(source, destination))
    LogPrintf("CopyFile: could not copy '%s' to '%s'", source, destination);
}

void CreateFolder(const char* path) {
  if (FileSystem* files = Files("CreateFolder")) files->CreateDirectory(path);
}

const char* GetDesktopFolder() { return StringPoolStore(platform::GetDesktopFolder().c_str()); }

const char* GetUserName() { return StringPoolStore(platform::GetUserName().c_str()); }

int32 FindFilesInFolder(const char* pattern) {
  CurrentList().reset();
  FileSystem* files = Files("FindFilesInFolder");
  if (!files) return 0;
  std::string text = pattern;
  for (char& c : text)
    if (c == '\\') c = '/';
  size_t slash = text.find_last_of('/');
  std::string folder = slash == std::string::npos ? "" : text.substr(0, slash + 1);
  std::string namePattern = slash == std::string::npos ? text : text.substr(slash + 1);
  std::unique_ptr<ReaderStream> directory(files->OpenDiskStream(folder.c_str()));
  // An empty folder part is the base path, which is always listed.
  if (!folder.empty() && !directory->IsDirectory()) return 0;
  auto list = std::make_unique<std::vector<std::string>>();
  int count = directory->ScanEntries();
  for (int i = 0; i < count; ++i) {
    std::unique_ptr<ReaderStream> entry(directory->OpenEntry(i));
    if (!entry) continue;
    std::string name = LastComponent(entry->GetPath());
    if (fnmatch(namePattern.c_str(), name.c_str(), FNM_CASEFOLD | FNM_NOESCAPE) == 0) list->push_back(name);
  }
  CurrentList() = std::move(list);
  return 1;
}

int32 GetNumFilesInFolder(int32) { return CurrentList() ? int32(CurrentList()->size()) : 0; }

const char* GetFileInFolder(int32, int32 index) {
  const auto& list = CurrentList();
  if (!list || index < 0 || size_t(index) >= list->size()) return StringPoolStore("");
  return StringPoolStore((*list)[size_t(index)].c_str());
}

void ResetFileList() { CurrentList().reset(); }

}  // namespace script_library
