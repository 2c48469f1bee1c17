#include "app/PlatformShellServices.h"

#include "app/EditorMenus.h"
#include "app/EditorState.h"
#include "app/Platform.h"
#include "app/SceneCommands.h"
#include "scene/ShellServices.h"

namespace {

class PlatformShellServices : public ShellServices {
 public:
  uint32 GetFrameCount() override { return GlobalPlatform ? GlobalPlatform->GetFrameCount() : 0; }
  double GetTimeSeconds() override { return GlobalPlatform ? GlobalPlatform->GetTimeSeconds() : 0.0; }
  int2 GetClientSize() override { return GlobalPlatform ? GlobalPlatform->GetClientSize() : int2(); }
  void SetCursorShown(bool shown) override {
    if (GlobalPlatform) GlobalPlatform->SetStateFlags(PLATFORM_STATE_CURSOR, shown ? PLATFORM_STATE_CURSOR : 0);
  }
  void RefreshEditorMenus() override { ::RefreshEditorMenus(); }
  int AddMenuItem(int image, int code, bool checkStyle, const char* item, const char* menu,
                  MenuItemHandler handler) override {
    int index = ::AddMenuItem(image, code, checkStyle, item, menu, handler);
    ::BuildMenuBar();
    return index;
  }
  const char* GetCurrentScenePath() override { return ::GetCurrentScenePath(); }
  void FlashMainWindow() override {
    if (GlobalPlatform) GlobalPlatform->FlashWindow();
  }
  std::string GetKindBaseFolder(const char* kind) override { return ::GetKindBaseFolder(kind).text; }
};

PlatformShellServices g_services;

}  // namespace

void InstallPlatformShellServices() { SetShellServices(&g_services); }
