#pragma once
// The node popup-menu registry: entries that scene classes add to the menu the
// editor opens on a node of the scene tree. An entry is a builder, which fills
// a menu item for the node the menu is opened on, an action, which runs when
// the user chooses the item or one of its sub-items, and an argument handed to
// both (one builder may serve several entries).
//
// Items are plain data (text, id, checked and disabled state, sub-items) free
// of any window system: the editor's tree view turns them into its own menus,
// and tests read them directly. A sub-item's id is the builder's choice and
// tells the action which one was picked.
//
// Entries keep their registration order; the global reset empties the list.
// Main thread only.
#include <cstdint>
#include <string>
#include <vector>

class Node;

struct PopupMenuItem {
  std::string text;
  int id = 0;
  bool checked = false;
  bool disabled = false;
  // A line between groups of items, not choosable (its id is -1).
  bool separator = false;
  // What the item stands for, for the action: a class index, an object id.
  uint64_t data = 0;
  std::vector<PopupMenuItem> subItems;
};

// Fills item for node (its text, state and sub-items).
using PopupMenuBuilder = void (*)(Node* node, int argument, PopupMenuItem& item);
// Runs the choice: the entry's item or one of its sub-items.
using PopupMenuAction = void (*)(Node* node, int argument, const PopupMenuItem& chosen);

struct PopupMenuEntry {
  PopupMenuBuilder builder = nullptr;
  PopupMenuAction action = nullptr;
  int argument = 0;
};

// Appends an entry; one without a builder is refused (logged).
void RegisterPopupMenuEntry(PopupMenuBuilder builder, PopupMenuAction action, int argument);
const std::vector<PopupMenuEntry>& GetPopupMenuEntries();
// The items of every entry for node, in registration order.
std::vector<PopupMenuItem> BuildPopupMenu(Node* node);
// Runs entry index's action with the chosen item; false for an index out of
// range, an entry without action, or a disabled choice.
bool RunPopupMenuEntry(int index, Node* node, const PopupMenuItem& chosen);
void ClearPopupMenuEntries();
