#include "scene/KindFolders.h"

#include "core/FileSystem.h"

namespace {

KindFolders* g_store = nullptr;

}  // namespace

void SetKindFolders(KindFolders* store) { g_store = store; }

std::string GetKindFolder(const char* kind) {
  std::string folder = g_store ? g_store->GetKindFolder(kind) : std::string();
  if (!folder.empty()) return folder;
  FileSystem* fileSystem = FileSystem::Get();
  return fileSystem ? fileSystem->GetBasePath() : "";
}

void SetKindFolder(const char* kind, const char* folder) {
  if (g_store) g_store->SetKindFolder(kind, folder);
}
