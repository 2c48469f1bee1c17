#include "app/PlayerMenu.h"

#include "app/EditorMenus.h"
#include "app/Platform.h"
#include "app/SceneCommands.h"
#include "core/Settings.h"
#include "core/SettingsStores.h"
#include "scene/SceneGlobals.h"
#include "scene/ShellServices.h"

namespace {

struct PlayerItem {
  const char* name;
  const char* menu;
  int image;
  int code;
  bool checkStyle;
};

// In registration order; "Fast forward" is the fifth.
constexpr PlayerItem kPlayerItems[] = {
    {"Save", "File", 0, PLAYER_MENU_SAVE, false},
    {"Play", "Game", 4, PLAYER_MENU_PLAY, true},
    {"Stop", "Game", 5, PLAYER_MENU_STOP, false},
    {"Pause", "Game", 6, PLAYER_MENU_PAUSE, true},
    {"Fast forward", "Game", 18, PLAYER_MENU_FAST_FORWARD, false},
    {"Editor view", "View", 13, PLAYER_MENU_EDITOR_VIEW, true},
    {"Fullscreen view", "View", 40, PLAYER_MENU_FULLSCREEN_VIEW, true},
};

bool IsFullscreen() { return GlobalPlatform && GlobalPlatform->TestStateFlags(PLATFORM_STATE_FULLSCREEN); }

bool Execute(int code) {
  switch (code) {
    case PLAYER_MENU_SAVE: SaveCurrentScene(); return true;
    case PLAYER_MENU_PLAY: PlayGame(false); return true;
    case PLAYER_MENU_STOP: StopGame(); return true;
    case PLAYER_MENU_PAUSE: SetGamePaused(!GamePaused); return true;
    case PLAYER_MENU_EDITOR_VIEW: ToggleEditorView(); return true;
    case PLAYER_MENU_FULLSCREEN_VIEW: ToggleFullscreenView(); return true;
    default: return false;  // "Fast forward" acts through its held button
  }
}

bool IsEnabled(int code) {
  switch (code) {
    case PLAYER_MENU_SAVE: return SceneRoot && !GamePlaying;
    case PLAYER_MENU_PLAY:
    case PLAYER_MENU_EDITOR_VIEW:
    case PLAYER_MENU_FULLSCREEN_VIEW: return true;
    case PLAYER_MENU_STOP:
    case PLAYER_MENU_PAUSE:
    case PLAYER_MENU_FAST_FORWARD: return GamePlaying;
    default: return false;
  }
}

bool IsChecked(int code) {
  switch (code) {
    case PLAYER_MENU_PLAY: return GamePlaying;
    case PLAYER_MENU_PAUSE: return GamePaused;
    case PLAYER_MENU_EDITOR_VIEW: return GlobalPlatform && GlobalPlatform->IsEditorLayout();
    case PLAYER_MENU_FULLSCREEN_VIEW: return IsFullscreen();
    default: return false;
  }
}

}  // namespace

bool PlayerMenuCommand(int code, int query) {
  switch (query) {
    case MENU_QUERY_EXECUTE: return Execute(code);
    case MENU_QUERY_ENABLED: return IsEnabled(code);
    case MENU_QUERY_CHECKED: return IsChecked(code);
    default: return false;
  }
}

void RegisterPlayerMenuItems() {
  for (const PlayerItem& item : kPlayerItems) {
    int index = AddMenuItem(item.image, item.code, item.checkStyle, item.name, item.menu, &PlayerMenuCommand);
    if (item.code == PLAYER_MENU_FAST_FORWARD) FastForwardMenuItem = index;
  }
  BuildMenuBar();
}

bool StartEditorMenus() {
  if (!GlobalPlatform || !(GlobalPlatform->GetCapabilities() & PLATFORM_CAPS_EDITOR_UI)) return false;
  if (ConfigurationStore &&
      (ConfigurationStore->GetBool("fullscreen") || ConfigurationStore->GetBool("standalone")))
    return false;
  LoadMainMenu();
  RegisterPlayerMenuItems();
  RefreshEditorMenus();
  return true;
}

void ToggleEditorView() {
  if (!GlobalPlatform || !(GlobalPlatform->GetCapabilities() & PLATFORM_CAPS_EDITOR_UI)) return;
  GlobalPlatform->SetEditorLayout(!GlobalPlatform->IsEditorLayout());
}

void ToggleFullscreenView() {
  if (!GlobalPlatform) return;
  GlobalPlatform->SetStateFlags(PLATFORM_STATE_FULLSCREEN, IsFullscreen() ? 0 : PLATFORM_STATE_FULLSCREEN);
  GlobalPlatform->RelayoutFrame(0);
}
