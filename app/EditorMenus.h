#pragma once
// The editor's menu-item registry, its toolbar and the main menu.
//
// Any part of the program registers items at run time (start-up its seven
// player items, scene classes their toggles when they register); each item
// gets the command id 41000 + its index, a toolbar button in its group, its
// name as tooltip, and one handler that executes it and answers whether it is
// enabled and checked. Indices never change; the registry is emptied only as
// a whole (shutdown, the global reset).
//
// The main menu is a PopupMenuItem tree (texts and command ids), built from
// one table; RefreshEditorMenus sets its items' states and rebuilds its
// recent-file items from "init.txt". The toolbar is the platform's
// ToolbarModel. Pausing the game is SetGamePaused (scene/ShellServices.h).
// Main thread only.
#include <string>

#include "scene/PopupMenuRegistry.h"
#include "scene/ShellServices.h"

class UndoManager;

// What a handler is asked.
enum : int { MENU_QUERY_EXECUTE = 0, MENU_QUERY_ENABLED = 1, MENU_QUERY_CHECKED = 2 };

// Executes (true when it knew the code) or answers enabled / checked.
using MenuItemHandler = bool (*)(int code, int query);

// The first registry item's command id.
constexpr int kFirstMenuItemId = 41000;
// The toolbar's picture strip (resource 126 of the original build).
constexpr int kToolbarBitmapId = 126;

struct MenuItem {
  int image = 0;           // picture index in the toolbar strip
  int code = 0;            // handed to the handler
  bool checkStyle = false;  // a check button (stays pressed), else a push button
  std::string item;        // the name, also the tooltip (copied)
  std::string menu;        // toolbar group: "File", "Edit", "Game", "View", "Camera", "Layer", "Tools"
  MenuItemHandler handler = nullptr;
};

// Index of the "Fast forward" item, whose pressed button the main loop reads
// every frame; -1 while it is not registered.
extern int FastForwardMenuItem;

// Appends an item and answers its index; the texts are copied.
int AddMenuItem(int image, int code, bool checkStyle, const char* item, const char* menu, MenuItemHandler handler);
int GetMenuItemCount();
// The item at index, or null.
const MenuItem* GetMenuItem(int index);
// Hands the toolbar built from the registry to the platform (groups in their
// fixed order, each closed by a separator; an item of no group gets no
// button), then RefreshToolbarStates.
void BuildMenuBar();
// Executes the item the command id names (41000 + index; a smaller id is
// taken as the index itself): the handler's answer, false for no item.
bool DispatchMenuItem(int commandId);
// The item's name, "" for no item (the tooltip of the toolbar button).
const char* GetMenuItemName(int commandId);
// True when the toolbar button of the item at index is pressed (checked, or
// held down); false without a platform or such a button.
bool IsMenuItemChecked(int menuItemIndex);
// Asks every item with a handler whether it is enabled and checked and sets
// its button so.
void RefreshToolbarStates();
// Empties the registry; FastForwardMenuItem becomes -1.
void ClearMenuItems();

// The main menu: menu resource 109 as a tree of texts and command ids. One
// exists from LoadMainMenu (start-up, editor runs with menus) until
// UnloadMainMenu; null otherwise.
void LoadMainMenu();
void UnloadMainMenu();
PopupMenuItem* GetMainMenu();
// The item with that command id in the main menu, or null.
PopupMenuItem* FindMainMenuItem(int commandId);

// Brings the main menu's enabled and checked states up to date with the scene
// and the game, rebuilds the recent-file items of the "File" menu, the window
// title and the toolbar's states.
void RefreshEditorMenus();
// The Edit menu's "Undo" and "Redo" items from an undo manager (the steps'
// labels, grayed at either end of the stack), then the title and the
// toolbar: what follows every move of the editor's undo stack.
void UpdateUndoMenu(const UndoManager& undo);
