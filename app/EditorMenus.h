#pragma once
// The editor's menu-item registry and toolbar, as the shell's commands see it.
// The editor is not built yet: no menu bar exists, no item is pressed and a
// refresh has nothing to update.

// Index of the "Fast forward" toolbar item, which the main loop asks every
// frame; -1 while no toolbar exists.
extern int FastForwardMenuItem;

// True when the toolbar button of the registry item at index is held down.
bool IsMenuItemChecked(int menuItemIndex);
// Until the editor's toolbar exists, tests stand in for its pressed buttons;
// null restores "nothing pressed".
using MenuItemCheckedSource = bool (*)(int menuItemIndex);
void SetMenuItemCheckedSource(MenuItemCheckedSource source);
// Brings the menus' checked and enabled states up to date with the scene.
void RefreshEditorMenus();
// Builds the main window's menu bar from the registry.
void BuildMenuBar();
