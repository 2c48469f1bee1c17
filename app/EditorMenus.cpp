/*
 * Keeps two menu structures. The first is a registry of items added at run time: the toolbar shows
 * them as buttons whose command id is kFirstMenuItemId plus the index, and their handlers answer
 * the enabled, checked and execute queries. The second is the main menu tree, built from kMainMenu
 * by LoadMainMenu, whose entries are grayed, checked or renamed from the game state, the undo
 * manager and the recent-file list. FindMainMenuItem gives null while the tree is unloaded, so the
 * refreshes may run before LoadMainMenu without effect on it.
 */
#include "app/EditorMenus.h"

#include <strings.h>

#include <vector>

#include "app/EditorState.h"
#include "app/Platform.h"
#include "app/Toolbar.h"
#include "app/UndoManager.h"
#include "core/Settings.h"
#include "core/SettingsStores.h"
#include "scene/SceneGlobals.h"

// -1 means no item; ClearMenuItems puts it back to -1.
int FastForwardMenuItem = -1;

namespace {

std::vector<MenuItem> g_items;

// The toolbar's groups, in the bar's order.
constexpr const char* kToolbarGroups[] = {"File", "Edit", "Game", "View", "Camera", "Layer", "Tools"};

// Command id to registry index: ids from 41000 on count from there, a smaller
// id is the index itself; -1 when it names no item.
int ItemIndex(int commandId) {
  // kFirstMenuItemId + 3 gives index 3; a negative id, or one past the registry's end, gives -1.
  int index = commandId >= kFirstMenuItemId ? commandId - kFirstMenuItemId : commandId;
  return index >= 0 && index < int(g_items.size()) ? index : -1;
}

// ---- The main menu ----

// Command ids of the main menu that the refresh and the commands name.
enum : int {
  MENU_LOAD = 40002,
  MENU_SAVE = 40007,
  MENU_UNDO = 40010,
  MENU_REDO = 40011,
  MENU_SAVE_AS = 40012,
  MENU_PLAY = 40013,
  MENU_STOP = 40014,
  MENU_PAUSE = 40021,
  MENU_PLAY_STANDALONE = 40024,
  MENU_RECOMPILE_SCRIPTS = 40043,
  MENU_PLAY_FILE = 40044,
  MENU_DEPLOY = 40080,
  MENU_RECOVER_AUTOSAVE = 40104,
  // Recent place p gets id MENU_RECENT_BASE + p, so place 1 is 40086.
  MENU_RECENT_BASE = 40085,  // Recent1 is 40086
};

// The File menu's first recent-file place: after "Exit" and the separator.
constexpr size_t kFirstRecentPlace = 10;

// One line per menu item: its depth (0 = a menu of the bar), text and id. A
// line followed by deeper lines is a submenu; an empty text is a separator.
struct MenuLine {
  int depth;
  const char* text;
  int id;
};

constexpr MenuLine kMainMenu[] = {
    {0, "File", 0},
    {1, "New", 40006},
    {1, "Load...", MENU_LOAD},
    {1, "Play...", MENU_PLAY_FILE},
    {1, "Play standalone...", 40125},
    {1, "Save", MENU_SAVE},
    {1, "Save As...", MENU_SAVE_AS},
    {1, "Deploy...", MENU_DEPLOY},
    {1, "Recover from autosave", MENU_RECOVER_AUTOSAVE},
    {1, "Exit", 40004},
    {1, "", 0},
    {0, "Edit", 0},
    {1, "Undo", MENU_UNDO},
    {1, "Redo", MENU_REDO},
    {0, "View", 0},
    {1, "Set window size", 0},
    {2, "Fullscreen", 40128},
    {2, "1280 x 720", 40127},
    {2, "1024 x 600", 40129},
    {2, "640 x 380", 40130},
    {0, "Game", 0},
    {1, "Play", MENU_PLAY},
    {1, "Play Standalone", MENU_PLAY_STANDALONE},
    {1, "Stop", MENU_STOP},
    {1, "Pause", MENU_PAUSE},
    {0, "Functions", 0},
    {1, "Reload resources", 40023},
    {1, "Recompile scripts", MENU_RECOMPILE_SCRIPTS},
    {1, "Recompile all scripts", 40045},
    {1, "Refresh scenetree", 40055},
    {1, "Change resource path", 40066},
    {1, "Refresh SVN bindings", 40085},
    {1, "Toggle SVN control", 40117},
    {1, "Light Maps", 0},
    {2, "Create light maps", 40132},
    {2, "Init light maps", 40137},
    {2, "Update light maps", 40134},
    {2, "Save light maps", 40139},
    {2, "Assemble lightmaps", 40067},
    {2, "Calculate radiosity", 40042},
    {0, "GameObject", 0},
    {1, "New...", 0},
    {2, "<none>", 40037},
    {2, "Collision", 0},
    {3, "<none>", 40038},
    {2, "Lights", 0},
    {3, "<none>", 40039},
    {2, "Physics", 0},
    {3, "<none>", 40041},
    {2, "Editor", 0},
    {3, "<none>", 40040},
    {2, "Animation", 0},
    {3, "<none>", 40051},
    {1, "Insert subtree...", 40053},
    {1, "Save subtree...", 40054},
    {0, "Help", 0},
    {0, "About", 40082},
};

bool g_mainMenuLoaded = false;
PopupMenuItem g_mainMenu;

PopupMenuItem* FindIn(PopupMenuItem& menu, int commandId) {
  for (PopupMenuItem& item : menu.subItems) {
    // Only leaves match, depth first, and the first match wins; headers and separators carry id 0,
    // which FindMainMenuItem never looks up.
    if (item.id == commandId && item.subItems.empty()) return &item;
    if (PopupMenuItem* found = FindIn(item, commandId)) return found;
  }
  return nullptr;
}

void SetMenuEnabled(int commandId, bool enabled) {
  if (PopupMenuItem* item = FindMainMenuItem(commandId)) item->disabled = !enabled;
}

void SetMenuChecked(int commandId, bool checked) {
  if (PopupMenuItem* item = FindMainMenuItem(commandId)) item->checked = checked;
}

// The texts and gray states of the Edit menu's "Undo" and "Redo".
void ApplyUndoMenuItems(const UndoManager& undo) {
  if (PopupMenuItem* item = FindMainMenuItem(MENU_UNDO)) {
    item->text = "Undo " + undo.GetUndoLabel();
    // Undo grays at position 0 and Redo once the position reaches the step count.
    item->disabled = undo.GetPosition() <= 0;
  }
  if (PopupMenuItem* item = FindMainMenuItem(MENU_REDO)) {
    item->text = "Redo " + undo.GetRedoLabel();
    item->disabled = undo.GetPosition() >= undo.GetStepCount();
  }
}

void RefreshMenuStates() {
  // Play and Save need a scene and no running game.
  const bool playable = !GamePlaying && SceneRoot;
  for (int id : {MENU_PLAY, MENU_PLAY_STANDALONE, MENU_SAVE, MENU_SAVE_AS}) SetMenuEnabled(id, playable);
  SetMenuEnabled(MENU_STOP, GamePlaying);
  SetMenuEnabled(MENU_PAUSE, GamePlaying);
  SetMenuChecked(MENU_PAUSE, GamePaused);
  for (int id : {MENU_LOAD, MENU_RECOVER_AUTOSAVE, MENU_DEPLOY, MENU_PLAY_FILE, MENU_RECOMPILE_SCRIPTS})
    SetMenuEnabled(id, !GamePlaying);
  // Without an undo manager both stay grayed under their plain texts.
  if (UndoManager* undo = GetUndoManager()) {
    ApplyUndoMenuItems(*undo);
  } else {
    SetMenuEnabled(MENU_UNDO, false);
    SetMenuEnabled(MENU_REDO, false);
  }
}

// The File menu's items from the first recent place on are the recent files
// "init.txt" lists, Recent1 last inserted and so first.
void RefreshRecentFiles() {
  PopupMenuItem* file = g_mainMenuLoaded && !g_mainMenu.subItems.empty() ? &g_mainMenu.subItems[0] : nullptr;
  // Cutting the File menu back to its first ten items removes the recent entries of the last
  // refresh before they are inserted again.
  if (file && file->subItems.size() > kFirstRecentPlace) file->subItems.resize(kFirstRecentPlace);
  Settings* settings = EditorSettingsStore;
  if (!settings) return;
  int count = GetRecentFilePlaces();
  for (int place = 1; place <= count; ++place) {
    std::string key = RecentFileKey(place);
    // The walk stops at the first missing place, so places after a gap are not shown.
    if (!settings->HasKey(key.c_str())) break;
    // Without a loaded File menu the keys are still walked but nothing is inserted.
    if (!file || file->subItems.size() < kFirstRecentPlace) continue;
    PopupMenuItem recent;
    recent.text = settings->GetString(key.c_str());
    recent.id = MENU_RECENT_BASE + place;
    // Each place is inserted at the same position, in front of the one before, so after places 1
    // to 3 the menu reads Recent3, Recent2, Recent1.
    file->subItems.insert(file->subItems.begin() + kFirstRecentPlace, std::move(recent));
  }
}

}  // namespace

// The returned index fixes the item's command id as kFirstMenuItemId plus that index; null texts
// are stored as empty strings.
int AddMenuItem(int image, int code, bool checkStyle, const char* item, const char* menu, MenuItemHandler handler) {
  MenuItem record;
  record.image = image;
  record.code = code;
  record.checkStyle = checkStyle;
  record.item = item ? item : "";
  record.menu = menu ? menu : "";
  record.handler = handler;
  g_items.push_back(std::move(record));
  return int(g_items.size()) - 1;
}

int GetMenuItemCount() { return int(g_items.size()); }

const MenuItem* GetMenuItem(int index) {
  return index >= 0 && index < int(g_items.size()) ? &g_items[size_t(index)] : nullptr;
}

void BuildMenuBar() {
  std::vector<ToolbarButton> buttons;
  // Within each group the items whose menu matches, ignoring case, keep their registration order.
  // A separator follows every group, even an empty one, and items of any other menu get no button.
  for (const char* group : kToolbarGroups) {
    for (size_t index = 0; index < g_items.size(); ++index) {
      const MenuItem& item = g_items[index];
      if (strcasecmp(item.menu.c_str(), group) != 0) continue;
      ToolbarButton button;
      button.picture = item.image;
      button.commandId = kFirstMenuItemId + int(index);
      button.state = TOOLBAR_STATE_ENABLED;
      button.style = item.checkStyle ? TOOLBAR_STYLE_CHECK : TOOLBAR_STYLE_BUTTON;
      buttons.push_back(button);
    }
    ToolbarButton separator;
    separator.style = TOOLBAR_STYLE_SEPARATOR;
    buttons.push_back(separator);
  }
  // Without a platform no bar is made, but RefreshToolbarStates still queries every handler.
  if (GlobalPlatform) GlobalPlatform->CreateToolbar(kToolbarBitmapId, buttons.data(), int32_t(buttons.size()));
  RefreshToolbarStates();
}

bool DispatchMenuItem(int commandId) {
  int index = ItemIndex(commandId);
  if (index < 0 || !g_items[size_t(index)].handler) return false;
  // The handler may register items; the record is read before it runs.
  const MenuItem item = g_items[size_t(index)];
  return item.handler(item.code, MENU_QUERY_EXECUTE);
}

const char* GetMenuItemName(int commandId) {
  int index = ItemIndex(commandId);
  // The text belongs to the registry and stays valid only until g_items grows or is cleared.
  return index < 0 ? "" : g_items[size_t(index)].item.c_str();
}

bool IsMenuItemChecked(int menuItemIndex) {
  if (!GlobalPlatform || menuItemIndex < 0) return false;
  // The answer comes from the toolbar's pressed state, not from the item's handler.
  return GlobalPlatform->GetToolbarModel().IsPressed(kFirstMenuItemId + menuItemIndex);
}

void RefreshToolbarStates() {
  ToolbarModel* toolbar = GlobalPlatform ? &GlobalPlatform->GetToolbarModel() : nullptr;
  for (size_t index = 0; index < g_items.size(); ++index) {
    // Copied for the same reason as in DispatchMenuItem; handlers are queried even without a
    // toolbar.
    const MenuItem item = g_items[index];
    if (!item.handler) continue;
    bool enabled = item.handler(item.code, MENU_QUERY_ENABLED);
    bool checked = item.handler(item.code, MENU_QUERY_CHECKED);
    if (!toolbar) continue;
    int commandId = kFirstMenuItemId + int(index);
    toolbar->Enable(commandId, enabled);
    toolbar->Check(commandId, checked);
  }
}

void ClearMenuItems() {
  g_items.clear();
  FastForwardMenuItem = -1;
}

void LoadMainMenu() {
  g_mainMenu = PopupMenuItem();
  // The innermost open submenu of each depth.
  std::vector<PopupMenuItem*> open{&g_mainMenu};
  for (const MenuLine& line : kMainMenu) {
    // Each line hangs under open[depth], so a line's depth may be at most one more than the line
    // before, or back() would be null; every line of the table keeps this.
    open.resize(size_t(line.depth) + 1);
    PopupMenuItem item;
    item.text = line.text;
    item.id = line.id;
    open.back()->subItems.push_back(std::move(item));
    // The open pointers stay valid because only the newest parent's list grows, and the pointers
    // to its older children were dropped by the resize.
    open.push_back(&open.back()->subItems.back());
  }
  g_mainMenuLoaded = true;
}

void UnloadMainMenu() {
  g_mainMenu = PopupMenuItem();
  g_mainMenuLoaded = false;
}

PopupMenuItem* GetMainMenu() { return g_mainMenuLoaded ? &g_mainMenu : nullptr; }

PopupMenuItem* FindMainMenuItem(int commandId) {
  return g_mainMenuLoaded && commandId != 0 ? FindIn(g_mainMenu, commandId) : nullptr;
}

void UpdateUndoMenu(const UndoManager& undo) {
  ApplyUndoMenuItems(undo);
  // Only the undo items, the title and the toolbar are refreshed here; the other menu states stay
  // as they are.
  UpdateWindowTitle();
  RefreshToolbarStates();
}

void RefreshEditorMenus() {
  // The states come first, then the recent files, the title and finally the toolbar's handler
  // states.
  RefreshMenuStates();
  RefreshRecentFiles();
  UpdateWindowTitle();
  RefreshToolbarStates();
}
