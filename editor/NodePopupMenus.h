#pragma once
// The standard entries of the node popup menu: "Add new child", "Convert to",
// "Open resource", "Insert subtree...", "Merge subtree...", "Save
// subtree...", "Mirror subtree" and "Referents" (arguments 0 to 7 of one
// builder and one action), then "Call function". Start-up registers them once.
//
// Ids are offsets from the entry's own item, which has id 0: the sub-items of
// the node items count from 1, those of "Call function" from 0 (the position
// of the method over the class chain). The action reads the chosen item's id,
// its text (file items are "<folder/name>") and its data (a class index or an
// object id). Main thread only.
#include <cstdint>
#include <string>

#include "scene/PopupMenuRegistry.h"

class ClassType;
class Node;

enum NodeMenuItem : int {
  NODE_MENU_ADD_CHILD = 0,
  NODE_MENU_CONVERT = 1,
  NODE_MENU_OPEN_RESOURCE = 2,
  NODE_MENU_INSERT_SUBTREE = 3,
  NODE_MENU_MERGE_SUBTREE = 4,
  NODE_MENU_SAVE_SUBTREE = 5,
  NODE_MENU_MIRROR_SUBTREE = 6,
  NODE_MENU_REFERENTS = 7,
  NODE_MENU_ITEM_COUNT = 8,
};

void RegisterDefaultPopupMenuEntries();

void NodeMenuItemBuilder(Node* node, int argument, PopupMenuItem& item);
void NodeMenuItemAction(Node* node, int argument, const PopupMenuItem& chosen);
void CallFunctionItemBuilder(Node* node, int argument, PopupMenuItem& item);
void CallFunctionAction(Node* node, int argument, const PopupMenuItem& chosen);

// A class the menus offer to create: it has a factory and makes a Node (the
// resource classes with factories never become children).
bool IsOfferedClass(const ClassType* type);
// Fills menu with the offered classes from firstId on: one sub-menu per
// non-empty category, in byte order of the category names, then the classes
// without a category directly.
void BuildAddNodeMenu(PopupMenuItem& menu, int firstId);
// Adds the offered classes of exactly that category in registration order;
// returns the number of ids used.
int AddClassMenuItems(PopupMenuItem& menu, int firstId, const std::string& category);
// Adds one class item (data: the class index) with id after the ids of its
// file sub-menu, which a class named with "Script" and having a resource
// property gets; returns the number of ids used (files plus one).
int AddClassMenuItem(PopupMenuItem& menu, int id, const ClassType* type);
// Adds the folders below baseFolder + relativeFolder (not ".svn"), each as a
// sub-menu filled the same way, then the files matching pattern (case
// ignored), all labelled "<relative/name>" with data; names in the folder
// listing's order (case ignored), folders first. Returns the ids used.
int AddResourceFileItems(PopupMenuItem& menu, int firstId, const std::string& baseFolder,
                         const std::string& relativeFolder, const char* pattern, uint64_t data);
// One item per tracking reference of node whose owner is a Node: its display
// name, the next id, the owner's object id as data.
void BuildReferentsMenu(PopupMenuItem& menu, int firstId, Node* node);
// Asks for a branch file and loads it below node (merged into same-name
// children with merge); the loaded nodes become node's first children in
// file order, "loaded" runs on each, and the undo label is announced.
void InsertBranchFile(Node* node, bool merge);
// Where "Save subtree..." writes: ".branch" appended when the file name (not
// the folders above it) has no '.'.
std::string BranchSavePath(const std::string& chosen);
