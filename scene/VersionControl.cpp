#include "scene/VersionControl.h"

#include "core/FileSystem.h"

namespace {

VersionControl* g_versionControl = nullptr;

}  // namespace

VersionControl* GetVersionControl() { return g_versionControl; }
void SetVersionControl(VersionControl* plugIn) { g_versionControl = plugIn; }

const char* VersionControlPath(const char* path) {
  FileSystem* fileSystem = FileSystem::Get();
  if (!path) return "";
  return fileSystem ? fileSystem->StripBasePath(path) : path;
}

int GetVersionControlStatus(const char* path) {
  return g_versionControl ? g_versionControl->GetStatus(VersionControlPath(path)) : VC_NONE;
}

void ResetVersionControl() { g_versionControl = nullptr; }
