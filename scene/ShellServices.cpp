#include "scene/ShellServices.h"

#include "scene/KindFolders.h"
#include "scene/SceneGlobals.h"

namespace {

ShellServices g_nullShell;
ShellServices* g_installedShell = &g_nullShell;

}  // namespace

uint32 ShellServices::GetFrameCount() { return 0; }

double ShellServices::GetTimeSeconds() { return 0.0; }

int2 ShellServices::GetClientSize() { return int2(); }

void ShellServices::SetCursorShown(bool) {}

void ShellServices::RefreshEditorMenus() {}

int ShellServices::AddMenuItem(int, int, bool, const char*, const char*, MenuItemHandler) { return -1; }

const char* ShellServices::GetCurrentScenePath() { return ""; }

void ShellServices::FlashMainWindow() {}

std::string ShellServices::GetKindBaseFolder(const char* kind) { return GetKindFolder(kind); }

ShellServices& GetShellServices() { return *g_installedShell; }

void SetShellServices(ShellServices* services) { g_installedShell = services ? services : &g_nullShell; }

void ResetShellServices() { SetShellServices(nullptr); }

void SetGamePaused(bool paused) {
  if (!GamePlaying) return;
  GamePaused = paused;
  GetShellServices().RefreshEditorMenus();
}
