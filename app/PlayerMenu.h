#pragma once
// The editor's seven player items on the toolbar ("Save", "Play", "Stop",
// "Pause", "Fast forward", "Editor view", "Fullscreen view"), their handler
// and the two view toggles. Main thread only.

// The items' codes, which PlayerMenuCommand switches on.
enum : int {
  PLAYER_MENU_SAVE = 40026,
  PLAYER_MENU_PLAY = 40030,
  PLAYER_MENU_STOP = 40031,
  PLAYER_MENU_PAUSE = 40032,
  PLAYER_MENU_FAST_FORWARD = 40068,
  PLAYER_MENU_FULLSCREEN_VIEW = 40112,
  PLAYER_MENU_EDITOR_VIEW = 40124,
};

// The MenuItemHandler of the player items: query 0 executes (true for a
// known code), 1 answers enabled, 2 checked; an unknown code answers false.
// "Fast forward" executes nothing: the main loop reads its held button.
bool PlayerMenuCommand(int code, int query);
// Registers the seven items in their order (FastForwardMenuItem becomes the
// fifth's index) and builds the toolbar. Start-up calls it in an editor run
// with menus, before the scene classes register.
void RegisterPlayerMenuItems();
// Start-up's menus: in an editor run with menus (neither "standalone" nor
// "fullscreen" set, and the platform offers the editor's interface) loads the
// main menu, registers the player items, builds the toolbar and refreshes the
// menus. False when the run has no menus.
bool StartEditorMenus();
// Switches the platform's editor layout on and off (only when the platform
// offers the editor's interface).
void ToggleEditorView();
// Switches the fullscreen state and lays the frame out again.
void ToggleFullscreenView();
