/*
 * Builds and carries out the editor's node context-menu entries: the eight node actions plus "Call
 * function". Builders fill a PopupMenuItem tree with an id, text, data and sub-items. Actions
 * decode the chosen item in one of four ways: data holds a class index for add and convert, text
 * in angle brackets names a resource file, data holds an object id for referents, and the id is a
 * method offset for functions. RegisterDefaultPopupMenuEntries pairs each builder with its action
 * under the same argument, so the builder's encoding must match what its action reads.
 */
#include "editor/NodePopupMenus.h"

#include <cctype>
#include <set>
#include <vector>

#include "core/ClassType.h"
#include "core/Entity.h"
#include "core/FileSystem.h"
#include "core/IdRegistry.h"
#include "core/Log.h"
#include "core/Property.h"
#include "core/ScriptFunction.h"
#include "platform/Dialogs.h"
#include "platform/Files.h"
#include "platform/OpenFile.h"
#include "scene/Branch.h"
#include "scene/KindFolders.h"
#include "scene/NamedEvents.h"
#include "scene/Node.h"
#include "scene/NodeClassConversion.h"
#include "scene/SaveCheck.h"
#include "scene/SceneFile.h"
#include "scene/SceneFileFlags.h"
#include "scene/SceneGlobals.h"
#include "scene/SceneLoader.h"
#include "scene/ScenePhaseScope.h"
#include "scene/ShellServices.h"

namespace {

// Indexed by the menu argument, so the order must follow the NODE_MENU_ values.
const char* const kNodeMenuLabels[NODE_MENU_ITEM_COUNT] = {
    "Add new child",     "Convert to",    "Open resource",    "Insert subtree...",
    "Merge subtree...",  "Save subtree...", "Mirror subtree", "Referents"};

// A subtree is written with its root, relative ids and absolute paths where a
// reference leaves it.
constexpr uint32 kSubtreeSaveFlags = 0x1000 | SCENE_WRITE_ROOT | SCENE_ABSOLUTE_PATHS | SCENE_KEEP_UNMAPPED_IDS;
// A flag of the class record: instances are listed at an ancestor; "Open
// resource" looks at the first class of the chain without it.
constexpr uint32 kSharedInstancesFlag = CLASS_SHARED_INSTANCES;

// Either the node's own lock or an inherited lock counts.
bool IsLocked(const Node* node) { return node->HasFlag(NODE_LOCKED | NODE_INDIRECT_LOCK); }

// '*' and '?' wildcards, case ignored.
bool MatchesPattern(const char* pattern, const char* name) {
  // An empty pattern matches only an empty name.
  if (*pattern == '\0') return *name == '\0';
  if (*pattern == '*') {
    // A star tries every suffix, including the empty one; "*.lua" against "a.lua" fails at "a.lua"
    // and then matches ".lua".
    for (const char* rest = name;; ++rest) {
      if (MatchesPattern(pattern + 1, rest)) return true;
      if (*rest == '\0') return false;
    }
  }
  if (*name == '\0') return false;
  // Any other character must equal the name's character after lowering; the unsigned char cast
  // keeps tolower defined for bytes above 127.
  if (*pattern != '?' && std::tolower(static_cast<unsigned char>(*pattern)) !=
                             std::tolower(static_cast<unsigned char>(*name)))
    return false;
  return MatchesPattern(pattern + 1, name + 1);
}

std::string JoinFolder(const std::string& folder, const std::string& name) {
  // For example, "scripts" and "a.lua" give "scripts/a.lua", and an empty folder gives the name
  // alone.
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

PopupMenuItem& AppendMenuEntry(PopupMenuItem& menu, int id, const std::string& text, uint64_t data) {
  PopupMenuItem& item = menu.subItems.emplace_back();
  item.id = id;
  item.text = text;
  item.data = data;
  return item;
}

// Class entries carry plain class names, so only resource entries start with '<'.
bool IsFileItem(const PopupMenuItem& chosen) { return !chosen.text.empty() && chosen.text[0] == '<'; }

// A file item writes its file, below the base folder of the property's kind,
// into the class's resource property of object.
void ApplyFileItem(Entity* object, const ClassType* type, const PopupMenuItem& chosen) {
  Property* property = type ? type->FindResourceProperty() : nullptr;
  if (!object || !property || !IsFileItem(chosen)) return;
  size_t close = chosen.text.find('>');
  // For example, "<ai/x.lua>" gives "ai/x.lua"; without a '>' the rest of the text is taken.
  std::string relative = chosen.text.substr(1, close == std::string::npos ? std::string::npos : close - 1);
  std::string path = JoinFolder(GetShellServices().GetKindBaseFolder(property->GetHint()), relative);
  property->SetFromText(object, path.c_str());
}

void AnnounceUndoLabel(Entity* object, const char* label) {
  EventArgs args;
  // The label goes as a pointer word, not a copy of the text.
  args.Push(object->GetId()).Push(PointerToWord(label));
  SendEvent("addundolabel", &args, true);
}

ClassType* ChosenClass(const PopupMenuItem& chosen) {
  // Data outside the class table, or a class with no factory, yields null.
  ClassType* type = chosen.data < uint64_t(GetClassCount()) ? GetClassByIndex(int(chosen.data)) : nullptr;
  return type && type->GetFactory() ? type : nullptr;
}

void AddNewChild(Node* parent, const PopupMenuItem& chosen) {
  ClassType* type = ChosenClass(chosen);
  if (!type || !IsOfferedClass(type)) return;
  Entity* object = type->CreateInstance();
  if (!object) return;
  auto* child = static_cast<Node*>(object);
  // The child takes the next free number in the parent's id system; 0 means none is left, and the
  // unattached object is destroyed.
  int idSystem = IdSystemOf(parent->GetId());
  int number = IdRegistry::GetNextFreeNumber(idSystem);
  if (number == 0) {
    LogPrintf("Add new child: no free object id for a new '%s'", type->GetName());
    object->Destroy();
    return;
  }
  child->SetId(MakeObjectId(idSystem, uint32_t(number)));
  if (ClassType* branchClass = FindClass("Branch"); branchClass && child->CastToClass(branchClass))
    static_cast<Branch*>(child)->TakeIdSystem();
  // The file is written before the node is attached, so the creation event already sees it.
  ApplyFileItem(child, type, chosen);

  const ObjectId id = child->GetId();
  const std::string label = std::string(type->GetName()) + " creation";
  // The inserting phase lasts until the function returns, covering every event and script call
  // below.
  ScenePhaseScope phase(SCENEPHASE_INSERTING);
  child->SetParent(parent);
  SendEvent("nodecreation", child, true);
  // Receivers and scripts may delete the new node; look it up again each time.
  if (Entity* alive = FindEntityById(id)) AnnounceUndoLabel(alive, label.c_str());
  if (Entity* alive = FindEntityById(id)) CallScriptFunction(alive, "loaded", nullptr);
  if (GamePlaying)
    if (Entity* alive = FindEntityById(id)) CallScriptFunction(alive, "start", nullptr);
  if (Entity* alive = FindEntityById(id)) SendEvent("selectnode", alive, true);
}

void ConvertTo(Node* node, const PopupMenuItem& chosen) {
  ClassType* type = ChosenClass(chosen);
  // Converting to plain Node is never offered.
  if (!type || type == Node::ClassRecord || !IsOfferedClass(type)) return;
  Node* converted = ConvertNodeClass(node, type, true);
  if (!converted) return;
  ApplyFileItem(converted, type, chosen);
  AnnounceUndoLabel(converted, "ClassType conversion");
  SendEvent("selectnode", converted, true);
}

void OpenResource(Node* node) {
  const ClassType* type = node->GetClass();
  while (type && type->HasFlag(kSharedInstancesFlag)) type = type->GetParent();
  Property* property = type ? type->FindResourceProperty() : nullptr;
  if (!property) return;
  std::string value;
  property->GetAsText(node, value);
  // Nothing opens for an empty value or when check-out fails.
  if (value.empty() || !CheckOutForEdit(value.c_str(), 2)) return;
  LogPrintf("Opening resource file: '%s'", value.c_str());
  std::string path = value;
  if (FileSystem* fileSystem = FileSystem::Get()) {
    FixedString resolved;
    // Without a file system the stored value is opened as it is.
    path = fileSystem->ResolvePath(resolved, value.c_str()).text;
  }
  platform::OpenInAssociatedProgram(path);
}

// The folder part of a chosen path as the kind folder keeps it: relative to
// the resource folder when inside it.
void RememberBranchFolder(const std::string& path) {
  FileSystem* fileSystem = FileSystem::Get();
  // For example, a stripped "branches/a.branch" stores "branches"; a path without a slash stores
  // an empty folder.
  std::string stored = fileSystem ? fileSystem->StripBasePath(path.c_str()) : path;
  size_t slash = stored.find_last_of('/');
  SetKindFolder("branch", slash == std::string::npos ? "" : stored.substr(0, slash).c_str());
}

std::string AskForBranchFile(bool save) {
  platform::DialogRequest request;
  request.kind = save ? platform::DialogKind::FileSave : platform::DialogKind::FileOpen;
  request.title = save ? "Save subtree" : "Insert subtree";
  // Starts in the last folder RememberBranchFolder kept; callers treat an empty returned path as
  // no choice.
  request.initialPath = GetKindFolder("branch");
  request.filters = {{"Branch", {"*.branch"}}};
  return platform::ShowDialog(request).path;
}

void SaveSubtree(Node* node) {
  // Not offered while the game is playing.
  if (GamePlaying) return;
  std::string chosen = AskForBranchFile(true);
  if (chosen.empty()) return;
  std::string path = BranchSavePath(chosen);
  // The folder is remembered only after a successful save.
  if (!SaveSceneFile(path.c_str(), node, IdSystemOf(node->GetId()), kSubtreeSaveFlags)) return;
  RememberBranchFolder(path);
}

bool IsCommandMethod(const ScriptFunction* method) {
  // Only methods without arguments or results that carry the editor-command flag are listed.
  return method->GetArgumentCount() == 0 && method->GetResultCount() == 0 &&
         method->HasFlag(FUNCTION_EDITOR_COMMAND);
}

}  // namespace

bool IsOfferedClass(const ClassType* type) {
  // Also false while Node's class record does not yet exist.
  return type && type->GetFactory() && Node::ClassRecord && type->IsA(Node::ClassRecord);
}

int AddResourceFileItems(PopupMenuItem& menu, int firstId, const std::string& baseFolder,
                         const std::string& relativeFolder, const char* pattern, uint64_t data) {
  std::vector<platform::DirectoryEntry> entries;
  // A folder that cannot be listed adds nothing and uses no ids.
  if (!platform::ListDirectory(baseFolder + relativeFolder, entries)) return 0;
  int id = firstId;
  for (const platform::DirectoryEntry& entry : entries) {
    if (!entry.directory || entry.name == ".svn") continue;
    // Each folder, except ".svn", becomes a sub-menu filled by recursion before the files; ids run
    // consecutively depth first, so a folder "ai" holding one match uses two ids, "<ai>" and then
    // "<ai/x.lua>".
    PopupMenuItem& folder = AppendMenuEntry(menu, id++, "<" + relativeFolder + entry.name + ">", data);
    id += AddResourceFileItems(folder, id, baseFolder, relativeFolder + entry.name + "/", pattern, data);
  }
  for (const platform::DirectoryEntry& entry : entries) {
    if (entry.directory || !MatchesPattern(pattern, entry.name.c_str())) continue;
    AppendMenuEntry(menu, id++, "<" + relativeFolder + entry.name + ">", data);
  }
  // The number of ids used, which the caller adds to its own counter.
  return id - firstId;
}

int AddClassMenuItem(PopupMenuItem& menu, int id, const ClassType* type) {
  PopupMenuItem files;
  int used = 0;
  Property* property = type->FindResourceProperty();
  // Only classes whose name contains "Script" get a file sub-menu, matched against "*." plus the
  // property's hint.
  if (property && std::string(type->GetName()).find("Script") != std::string::npos) {
    std::string hint = property->GetHint();
    std::string base = GetShellServices().GetKindBaseFolder(hint.c_str());
    if (!base.empty() && base.back() != '/') base += '/';
    used = AddResourceFileItems(files, id, base, "", ("*." + hint).c_str(), uint64_t(type->GetClassIndex()));
  }
  // The file entries take ids from id onward and the class entry takes the next one; every entry
  // carries the class index, so add and convert find the class from a file entry too.
  PopupMenuItem& item = AppendMenuEntry(menu, id + used, type->GetName(), uint64_t(type->GetClassIndex()));
  item.subItems = std::move(files.subItems);
  return used + 1;
}

int AddClassMenuItems(PopupMenuItem& menu, int firstId, const std::string& category) {
  int id = firstId;
  for (int i = 0, count = GetClassCount(); i < count; ++i) {
    ClassType* type = GetClassByIndex(i);
    // Categories must match exactly; an empty category selects the classes that have none.
    if (IsOfferedClass(type) && type->GetCategory() == category) id += AddClassMenuItem(menu, id, type);
  }
  return id - firstId;
}

void BuildAddNodeMenu(PopupMenuItem& menu, int firstId) {
  // The set sorts the category names and drops duplicates.
  std::set<std::string> categories;
  for (int i = 0, count = GetClassCount(); i < count; ++i) {
    ClassType* type = GetClassByIndex(i);
    if (IsOfferedClass(type) && !type->GetCategory().empty()) categories.insert(type->GetCategory());
  }
  int id = firstId;
  for (const std::string& category : categories) {
    PopupMenuItem sub;
    int used = AddClassMenuItems(sub, id, category);
    PopupMenuItem& item = AppendMenuEntry(menu, id, category, 0);
    item.subItems = std::move(sub.subItems);
    id += used + 1;
  }
  // Classes without a category follow the category sub-menus at the top level.
  AddClassMenuItems(menu, id, "");
}

void BuildReferentsMenu(PopupMenuItem& menu, int firstId, Node* node) {
  int id = firstId;
  for (const ObjectRef* ref = node->GetFirstTrackingReference(); ref; ref = ref->GetNextTracking()) {
    // Only references owned by a node are listed; the entry's data holds the owner's id.
    auto* owner = dynamic_cast<Entity*>(ref->GetOwner());
    if (!owner || !owner->CastToClass(Node::ClassRecord)) continue;
    AppendMenuEntry(menu, id++, owner->GetDisplayName(), owner->GetId());
  }
}

std::string BranchSavePath(const std::string& chosen) {
  size_t slash = chosen.find_last_of('/');
  size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  // Only the name after the last slash is checked, so "dir.v2/tree" becomes "dir.v2/tree.branch"
  // while "tree.bak" stays as it is.
  return chosen.find('.', nameStart) == std::string::npos ? chosen + ".branch" : chosen;
}

void InsertBranchFile(Node* node, bool merge) {
  if (!node) return;
  std::string path = AskForBranchFile(false);
  if (path.empty()) return;
  const ObjectId nodeId = node->GetId();
  std::vector<Node*> created;
  uint32 flags = SCENE_KEEP_UNMAPPED_IDS | (merge ? SCENE_MERGE : 0u);
  // Loads into the node's id system, keeping ids that have no mapping, and adds the merge flag
  // when merging.
  LoadSceneFile(path.c_str(), IdSystemOf(nodeId), flags, node, &created, nullptr);
  {
    ScenePhaseScope phase(SCENEPHASE_INSERTING);
    // Attached first, last to first: they end up as the first children in file order.
    for (auto it = created.rbegin(); it != created.rend(); ++it) (*it)->AttachTo(node);
  }
  std::vector<ObjectId> ids;
  // Ids are taken first because a "loaded" script may delete nodes; each node is looked up again
  // before its subtree is called.
  for (Node* loaded : created) ids.push_back(loaded->GetId());
  for (ObjectId id : ids)
    if (auto* loaded = static_cast<Node*>(FindEntityById(id))) CallScriptFunctionInSubtree(loaded, "loaded", nullptr, true);
  RememberBranchFolder(path);
  // The undo label goes on the target node only if it still exists.
  if (Entity* alive = FindEntityById(nodeId)) AnnounceUndoLabel(alive, merge ? "merge subtree" : "insert subtree");
}

void NodeMenuItemBuilder(Node* node, int argument, PopupMenuItem& item) {
  // An out-of-range argument leaves the item untouched; without a node, the label shows disabled.
  if (argument < 0 || argument >= NODE_MENU_ITEM_COUNT) return;
  item.text = kNodeMenuLabels[argument];
  item.id = 0;
  if (!node) {
    item.disabled = true;
    return;
  }
  switch (argument) {
    case NODE_MENU_ADD_CHILD:
    case NODE_MENU_CONVERT:
      item.disabled = IsLocked(node);
      // Add and convert share the same class tree, with ids starting at 1.
      BuildAddNodeMenu(item, 1);
      break;
    case NODE_MENU_OPEN_RESOURCE: item.disabled = node->GetMainResource() == nullptr; break;
    case NODE_MENU_INSERT_SUBTREE:
    case NODE_MENU_MERGE_SUBTREE: item.disabled = IsLocked(node); break;
    case NODE_MENU_SAVE_SUBTREE: break;
    // Shown for completeness but never enabled: mirroring has no defined result yet.
    case NODE_MENU_MIRROR_SUBTREE: item.disabled = true; break;
    case NODE_MENU_REFERENTS:
      BuildReferentsMenu(item, 1, node);
      // The sub-menu is built even when disabled, and it can be empty when no reference owner is a
      // node.
      item.disabled = node->GetFirstTrackingReference() == nullptr;
      break;
  }
}

void NodeMenuItemAction(Node* node, int argument, const PopupMenuItem& chosen) {
  if (!node) return;
  switch (argument) {
    case NODE_MENU_ADD_CHILD: AddNewChild(node, chosen); break;
    case NODE_MENU_CONVERT: ConvertTo(node, chosen); break;
    case NODE_MENU_OPEN_RESOURCE: OpenResource(node); break;
    case NODE_MENU_INSERT_SUBTREE: InsertBranchFile(node, false); break;
    case NODE_MENU_MERGE_SUBTREE: InsertBranchFile(node, true); break;
    case NODE_MENU_SAVE_SUBTREE: SaveSubtree(node); break;
    case NODE_MENU_REFERENTS:
      // The referent entry's data holds the id written by BuildReferentsMenu.
      if (Entity* object = FindEntityById(ObjectId(chosen.data))) SendEvent("selectnode", object, true);
      break;
    default: break;
  }
}

void CallFunctionItemBuilder(Node* node, int, PopupMenuItem& item) {
  item.text = "Call function";
  item.id = 0;
  int offset = 0;
  int counter = 1;
  // Walks the class chain from the most derived class upward.
  for (const ClassType* type = node ? node->GetClass() : nullptr; type; type = type->GetParent()) {
    const std::vector<ScriptFunction*>& methods = type->GetOwnMethods();
    for (size_t i = 0; i < methods.size(); ++i) {
      if (!IsCommandMethod(methods[i])) continue;
      if (counter++ == 0) {
        PopupMenuItem& separator = item.subItems.emplace_back();
        separator.separator = true;
        // Separators take id -1, which the action ignores.
        separator.id = -1;
      }
      // The id is the method's offset in the chained own-method lists, counting every method and
      // not only commands, so that CallFunctionAction can walk the same chain.
      AppendMenuEntry(item, offset + int(i), methods[i]->GetName(), 0);
    }
    if (counter >= 2) counter = 0;
    offset += int(methods.size());
  }
  item.disabled = item.subItems.empty();
}

void CallFunctionAction(Node* node, int, const PopupMenuItem& chosen) {
  if (!node || chosen.id < 0) return;
  int offset = chosen.id;
  for (const ClassType* type = node->GetClass(); type; type = type->GetParent()) {
    const std::vector<ScriptFunction*>& methods = type->GetOwnMethods();
    // For example, with 3 own methods and 2 in the parent, id 4 skips 3 and calls the parent's
    // method at index 1.
    if (offset < int(methods.size())) {
      methods[size_t(offset)]->Call(node, nullptr);
      return;
    }
    offset -= int(methods.size());
  }
}

void RegisterDefaultPopupMenuEntries() {
  // One registration per node menu argument, then "Call function" under argument 0.
  for (int argument = 0; argument < NODE_MENU_ITEM_COUNT; ++argument)
    RegisterPopupMenuEntry(&NodeMenuItemBuilder, &NodeMenuItemAction, argument);
  RegisterPopupMenuEntry(&CallFunctionItemBuilder, &CallFunctionAction, 0);
}
