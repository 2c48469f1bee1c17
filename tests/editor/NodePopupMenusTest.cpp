// The standard node popup menu: greyed items, class and file sub-menus with
// their ids, the call-function menu over a class chain, the actions that
// create, convert and save nodes, and subtree insertion from a branch file.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/DialogAnswerer.h"
#include "common/LogRecorder.h"
#include "common/GlobalStateFixture.h"
#include "common/TempFolder.h"
#include "core/ClassType.h"
#include "core/FileSystem.h"
#include "core/IdRegistry.h"
#include "core/ResourceProperty.h"
#include "core/ScriptFunction.h"
#include "editor/NodePopupMenus.h"
#include "platform/OpenFile.h"
#include "scene/KindFolders.h"
#include "scene/NamedEvents.h"
#include "scene/Node.h"
#include "scene/SceneFile.h"
#include "scene/SceneFileFlags.h"
#include "scene/SceneSubsystem.h"
#include "scene/ShellServices.h"

namespace {

// Log shared by every Gadget of every test class. SetUp clears it, so each test compares only what
// its own actions produced, in arrival order.
std::vector<std::string> g_heard;

// Every test class makes one of these; it keeps a resource file name and notes
// the events and methods that reach it.
class Gadget : public Node {
 public:
  // Returns the class that MakeGadget or Make stored, so menus that inspect or convert a node see
  // the registered test class rather than Node's.
  ClassType* GetClass() const override { return type; }
  const char* GetFile() { return file.c_str(); }
  // A null name is stored as an empty string; the Open resource test relies on an empty value
  // opening nothing.
  void SetFile(const char* name) { file = name ? name : ""; }
  // Logs the node's name at that moment, so "loaded " with nothing after it means loaded() ran
  // before the node was named.
  void OnLoaded() { g_heard.push_back(std::string("loaded ") + GetName()); }
  // Entity events carry the object in word 1; "addundolabel" is pushed as
  // (object, label) from word 0.
  static std::string About(const char* event, Word id) {
    // An id that finds no entity logs "?" in place of a class name, so a wrong word shows up in
    // the comparison instead of being dereferenced.
    Entity* about = FindEntityById(ObjectId(id));
    return std::string(event) + " " + (about ? about->GetClass()->GetName() : "?");
  }
  void OnNodeCreation(Word* block) { g_heard.push_back(About("nodecreation", block[1])); }
  void OnUndoLabel(Word* block) {
    // The label is quoted in the log so tests can match it exactly, including its spaces.
    g_heard.push_back(About("addundolabel", block[0]) + " '" + WordToPointer<const char>(block[1]) + "'");
  }
  void OnSelectNode(Word* block) { g_heard.push_back(About("selectnode", block[1])); }
  // First, Second and Third log their own names, so the call-function test can check that each
  // entry ran the method its text shows.
  void First() { g_heard.push_back("First"); }
  void Second() { g_heard.push_back("Second"); }
  void Third() { g_heard.push_back("Third"); }
  ClassType* type = nullptr;
  std::string file;
};

// One factory per test class, so nodes the menus create know their class.
ClassType* g_types[8] = {};
// Each N is a separate function, so every test class gets its own factory that reads its slot in
// g_types. MakeClass fills the slot before any instance is made.
template <int N>
Entity* MakeGadget() {
  auto* gadget = new Gadget;
  gadget->type = g_types[N];
  return gadget;
}

class ScriptFolderShell : public ShellServices {
 public:
  // Only the "script" kind has a base folder, the test's temp folder. Every other kind gives an
  // empty string, so only script resources get file sub-menus.
  std::string GetKindBaseFolder(const char* kind) override { return std::string(kind) == "script" ? folder : ""; }
  std::string folder;
};

class NodePopupMenusTest : public GlobalStateTest {
 protected:
  // The scene subsystem is registered before the base SetUp. Classes, root and shell follow, and
  // the default popup entries are registered last, once all of them exist.
  void SetUp() override {
    RegisterSceneSubsystem();
    GlobalStateTest::SetUp();
    RegisterNodeClass();
    g_heard.clear();
    // An empty category leaves Script as a top-level item after the categories. Its resource
    // property name contains "Script", which gives its class item a file sub-menu.
    ClassType* script = MakeClass<0>("Script", Node::ClassRecord, "");
    script->AddProperty("Script:script", new ResourceProperty, Getter<&Gadget::GetFile>, Setter<&Gadget::SetFile>);
    script->AddMethod("loaded()", Native<&Gadget::OnLoaded>, FUNCTION_HANDLER);
    // Mesher's resource property has no "Script" in its name, so its class item stays plain
    // (checked in the class-menu test).
    ClassType* mesher = MakeClass<1>("Mesher", Node::ClassRecord, "Shapes");
    mesher->AddProperty("mesh:script", new ResourceProperty, Getter<&Gadget::GetFile>, Setter<&Gadget::SetFile>);
    MakeClass<2>("Lamp", Node::ClassRecord, "Lights");
    MakeClass<3>("Cube", Node::ClassRecord, "Shapes");
    // Listener handles the three events the menus fire. Root is a Listener, so each event aimed at
    // it adds one line to g_heard.
    ClassType* listener = MakeClass<4>("Listener", Node::ClassRecord, "Lights");
    listener->AddMethod("nodecreation(entity)", Native<&Gadget::OnNodeCreation>, FUNCTION_HANDLER);
    listener->AddMethod("addundolabel(entity,string)", Native<&Gadget::OnUndoLabel>, FUNCTION_HANDLER);
    listener->AddMethod("selectnode(entity)", Native<&Gadget::OnSelectNode>, FUNCTION_HANDLER);
    // A class without a factory; the class-menu test shows it is not offered as a child.
    new ClassType("NoFactory", nullptr, nullptr);

    // Root joins id system 0 and hears all three events. The add-child test checks that new
    // children share that id system.
    root = Make("Listener", "root");
    root->MoveToIdSystem(0);
    for (const char* event : {"nodecreation", "addundolabel", "selectnode"}) SubscribeToEvent(event, root);
    // File sub-menus scan the test's temp folder, because that is what the shell returns for
    // "script".
    shell.folder = files.Path("");
    SetShellServices(&shell);
    RegisterDefaultPopupMenuEntries();
  }
  void TearDown() override {
    // Root may be null only if SetUp failed early; it is destroyed before the base fixture tears
    // the global state down.
    if (root) root->Destroy();
    GlobalStateTest::TearDown();
  }

  template <int N>
  ClassType* MakeClass(const char* name, ClassType* parent, const char* category) {
    // The factory is MakeGadget<N> for this same N, so CreateInstance returns a Gadget whose type
    // is this class.
    auto* type = new ClassType(name, &MakeGadget<N>, nullptr);
    g_types[N] = type;
    type->SetParent(parent);
    type->SetCategory(category);
    return type;
  }
  Gadget* Make(const char* className, const char* name) {
    // Assumes the class's factory makes a Gadget; type is set again so the node reports this
    // class.
    auto* node = static_cast<Gadget*>(FindClass(className)->CreateInstance());
    node->type = FindClass(className);
    node->SetName(name);
    return node;
  }
  Gadget* MakeChild(const char* className, const char* name) {
    Gadget* node = Make(className, name);
    node->AttachAsLastChild(root);
    return node;
  }
  // Looks only at direct sub-items and returns the first exact text match, or null when there is
  // none.
  static const PopupMenuItem* Find(const PopupMenuItem& menu, const std::string& text) {
    for (const PopupMenuItem& item : menu.subItems)
      if (item.text == text) return &item;
    return nullptr;
  }
  static std::vector<std::string> Texts(const PopupMenuItem& menu) {
    std::vector<std::string> texts;
    // Separators appear as "-", so the expected lists show where they fall.
    for (const PopupMenuItem& item : menu.subItems) texts.push_back(item.separator ? "-" : item.text);
    return texts;
  }

  Gadget* root = nullptr;
  TempFolder files;
  ScriptFolderShell shell;
};

TEST_F(NodePopupMenusTest, ALockedNodeGreysTheItemsThatChangeIt) {
  Gadget* node = MakeChild("Cube", "cube");
  node->SetFlags(NODE_LOCKED, NODE_LOCKED);
  Gadget* child = Make("Cube", "inner");
  child->AttachAsLastChild(node);
  // The lock is set only on the outer node, yet both it and the child under it give the same eight
  // greyed items.
  for (Node* locked : {static_cast<Node*>(node), static_cast<Node*>(child)}) {
    std::vector<PopupMenuItem> items = BuildPopupMenu(locked);
    // Nine top-level entries; the NODE_MENU_* constants used below index into this vector.
    ASSERT_EQ(items.size(), 9u);
    std::vector<std::string> greyed;
    for (const PopupMenuItem& item : items)
      if (item.disabled) greyed.push_back(item.text);
    // No main resource, no referents and no command methods grey three more.
    EXPECT_EQ(greyed, (std::vector<std::string>{"Add new child", "Convert to", "Open resource", "Insert subtree...",
                                                "Merge subtree...", "Mirror subtree", "Referents", "Call function"}));
  }
  // Root is not locked: adding a child and inserting a subtree are offered, but Mirror subtree
  // stays greyed for it.
  std::vector<PopupMenuItem> open = BuildPopupMenu(root);
  EXPECT_FALSE(open[NODE_MENU_ADD_CHILD].disabled);
  EXPECT_FALSE(open[NODE_MENU_INSERT_SUBTREE].disabled);
  EXPECT_TRUE(open[NODE_MENU_MIRROR_SUBTREE].disabled);
}

TEST_F(NodePopupMenusTest, ClassMenuHasSortedCategoriesThenUncategorisedClassesWithTheirIds) {
  // One script file, so the Script class item gets a one-entry file sub-menu.
  files.Write("zeta.script", "");
  PopupMenuItem menu;
  // Ids start at 1. Lamp gets 1, Listener 2, SceneTree and Node 4, Shapes and Mesher 6, Cube 7,
  // the zeta file 9 and the Script item 10. Ids 3, 5 and 8 go unused, one after each category's
  // last class.
  BuildAddNodeMenu(menu, 1);
  // Categories in byte order; classes of a category in registration order;
  // only classes with a factory that make a Node.
  EXPECT_EQ(Texts(menu), (std::vector<std::string>{"Lights", "SceneTree", "Shapes", "Script"}));
  ASSERT_EQ(Texts(menu.subItems[0]), (std::vector<std::string>{"Lamp", "Listener"}));
  ASSERT_EQ(Texts(menu.subItems[1]), (std::vector<std::string>{"Node"}));
  ASSERT_EQ(Texts(menu.subItems[2]), (std::vector<std::string>{"Mesher", "Cube"}));
  // The category item shares its id with its first class; the next category
  // starts one id after the last class.
  EXPECT_EQ(menu.subItems[0].id, 1);
  EXPECT_EQ(menu.subItems[0].subItems[1].id, 2);
  EXPECT_EQ(menu.subItems[1].id, 4);
  EXPECT_EQ(menu.subItems[2].id, 6);
  EXPECT_EQ(menu.subItems[2].subItems[1].id, 7);
  // "Script", without a category: its one file first (id 9), then the class
  // item (id 10).
  const PopupMenuItem& script = menu.subItems[3];
  EXPECT_EQ(script.id, 10);
  ASSERT_EQ(script.subItems.size(), 1u);
  EXPECT_EQ(script.subItems[0].text, "<zeta.script>");
  EXPECT_EQ(script.subItems[0].id, 9);
  // The file item and the class item both carry Script's class index, so either choice creates a
  // Script.
  EXPECT_EQ(script.subItems[0].data, uint64_t(FindClass("Script")->GetClassIndex()));
  EXPECT_EQ(script.data, uint64_t(FindClass("Script")->GetClassIndex()));
  // A resource property without "Script" in the class name: a plain item.
  EXPECT_TRUE(menu.subItems[2].subItems[0].subItems.empty());
}

TEST_F(NodePopupMenusTest, FileMenusListFoldersFirstWithoutSvnAndMatchTheExtensionIgnoringCase) {
  files.Write("b.script", "");
  files.Write("A.SCRIPT", "");
  files.Write("notes.txt", "");
  files.Write(".svn/entries.script", "");
  files.Write("levels/x.script", "");
  files.Write("levels/deep/y.script", "");
  PopupMenuItem menu;
  // First id 10, empty relative prefix, data 7. The return value of 6 counts the items made:
  // levels, deep, y, x, A and b. notes.txt does not match the pattern, and .svn is skipped.
  EXPECT_EQ(AddResourceFileItems(menu, 10, files.Path(""), "", "*.script", 7), 6);
  // Folders come before files, and the upper-case extension still matches "*.script".
  EXPECT_EQ(Texts(menu), (std::vector<std::string>{"<levels>", "<A.SCRIPT>", "<b.script>"}));
  const PopupMenuItem& levels = menu.subItems[0];
  // Each text is the path relative to the base folder, inside angle brackets.
  EXPECT_EQ(Texts(levels), (std::vector<std::string>{"<levels/deep>", "<levels/x.script>"}));
  EXPECT_EQ(Texts(levels.subItems[0]), (std::vector<std::string>{"<levels/deep/y.script>"}));
  // Ids in the order the items were made, depth first.
  EXPECT_EQ(levels.id, 10);
  EXPECT_EQ(levels.subItems[0].id, 11);
  EXPECT_EQ(levels.subItems[0].subItems[0].id, 12);
  EXPECT_EQ(levels.subItems[1].id, 13);
  EXPECT_EQ(menu.subItems[1].id, 14);
  EXPECT_EQ(menu.subItems[2].id, 15);
  // The data argument is copied onto the file items.
  EXPECT_EQ(menu.subItems[2].data, 7u);
  PopupMenuItem none;
  // A folder that does not exist adds nothing and returns 0.
  EXPECT_EQ(AddResourceFileItems(none, 1, files.Path("missing/"), "", "*.script", 0), 0);
}

TEST_F(NodePopupMenusTest, AddNewChildFromAFileItemSetsTheResourceAndAnnouncesTheNode) {
  files.Write("ai/walk.script", "");
  std::vector<PopupMenuItem> items = BuildPopupMenu(root);
  const PopupMenuItem* script = Find(items[NODE_MENU_ADD_CHILD], "Script");
  ASSERT_NE(script, nullptr);
  const PopupMenuItem* folder = Find(*script, "<ai>");
  ASSERT_NE(folder, nullptr);
  const PopupMenuItem* file = Find(*folder, "<ai/walk.script>");
  ASSERT_NE(file, nullptr);
  // The file item's data selects the Script class, and its path becomes the new child's resource.
  ASSERT_TRUE(RunPopupMenuEntry(NODE_MENU_ADD_CHILD, root, *file));

  auto* child = static_cast<Gadget*>(root->GetFirstChild());
  ASSERT_NE(child, nullptr);
  EXPECT_STREQ(child->GetClass()->GetName(), "Script");
  EXPECT_EQ(child->file, files.Path("ai/walk.script"));
  // The child is placed in root's id system with a non-zero number.
  EXPECT_EQ(IdSystemOf(child->GetId()), IdSystemOf(root->GetId()));
  EXPECT_NE(IdNumber(child->GetId()), 0u);
  // Order of events: creation, then the undo label, then loaded() before any name is set, then
  // selection.
  EXPECT_EQ(g_heard, (std::vector<std::string>{"nodecreation Script", "addundolabel Script 'Script creation'",
                                               "loaded ", "selectnode Script"}));
}

TEST_F(NodePopupMenusTest, ConvertToNodeLeavesTheNodeAndOtherClassesReplaceIt) {
  Gadget* node = MakeChild("Cube", "cube");
  PopupMenuItem chosen;
  chosen.text = "Node";
  chosen.data = uint64_t(Node::ClassRecord->GetClassIndex());
  // Converting to Node leaves the same node in place and fires no events.
  RunPopupMenuEntry(NODE_MENU_CONVERT, node, chosen);
  EXPECT_EQ(root->GetFirstChild(), node);
  EXPECT_TRUE(g_heard.empty());

  chosen.text = "Lamp";
  chosen.data = uint64_t(FindClass("Lamp")->GetClassIndex());
  // The id is kept to show that the Lamp replacing the node takes the same id.
  ObjectId id = node->GetId();
  RunPopupMenuEntry(NODE_MENU_CONVERT, node, chosen);
  Node* converted = root->GetFirstChild();
  ASSERT_NE(converted, nullptr);
  EXPECT_STREQ(converted->GetClass()->GetName(), "Lamp");
  EXPECT_EQ(converted->GetId(), id);
  ASSERT_GE(g_heard.size(), 2u);
  // The conversion ends with an undo label followed by selection of the new Lamp.
  EXPECT_EQ(g_heard[g_heard.size() - 2], "addundolabel Lamp 'ClassType conversion'");
  EXPECT_EQ(g_heard.back(), "selectnode Lamp");
}

TEST_F(NodePopupMenusTest, SavedBranchNamesGetTheExtensionOnlyWhenTheFileNameHasNoDot) {
  // Dots in folder names, hidden or versioned, do not count; only a dot in the last path component
  // does. A trailing dot already counts, so "tree." stays as it is.
  const std::pair<const char*, const char*> cases[] = {
      {"/tmp/level", "/tmp/level.branch"},
      {"/home/u/.local/share/kavel/tree", "/home/u/.local/share/kavel/tree.branch"},
      {"/data/v1.2/tree", "/data/v1.2/tree.branch"},
      {"/data/tree.txt", "/data/tree.txt"},
      {"tree.", "tree."},
      {"tree", "tree.branch"},
  };
  for (const auto& [chosen, expected] : cases) EXPECT_EQ(BranchSavePath(chosen), expected) << chosen;
}

TEST_F(NodePopupMenusTest, CallFunctionListsCommandMethodsOverTheChainWithSeparators) {
  ClassType* base = MakeClass<5>("Base", Node::ClassRecord, "");
  // Only FUNCTION_METHOD_AND_COMMAND methods are listed. Hidden and Silent are plain methods, so
  // they are left out but still take an id.
  base->AddMethod("First", Native<&Gadget::First>, FUNCTION_METHOD_AND_COMMAND);
  base->AddMethod("Hidden", Native<&Gadget::Second>, FUNCTION_METHOD);
  base->AddMethod("Second", Native<&Gadget::Second>, FUNCTION_METHOD_AND_COMMAND);
  ClassType* middle = MakeClass<6>("Middle", base, "");
  middle->AddMethod("Silent", Native<&Gadget::Third>, FUNCTION_METHOD);
  ClassType* top = MakeClass<7>("Top", middle, "");
  // TakesOne(int) is a command but does not appear in the expected list; it still takes id 0.
  top->AddMethod("TakesOne(int)", Native<&Gadget::OnNodeCreation>, FUNCTION_METHOD_AND_COMMAND);
  top->AddMethod("Third", Native<&Gadget::Third>, FUNCTION_METHOD_AND_COMMAND);
  Gadget* node = MakeChild("Top", "top");

  PopupMenuItem item;
  CallFunctionItemBuilder(node, 0, item);
  EXPECT_EQ(item.text, "Call function");
  EXPECT_FALSE(item.disabled);
  // The class first: "Third" at 1; "Middle" lists nothing; the root class's
  // methods after the three methods walked before, behind a separator.
  EXPECT_EQ(Texts(item), (std::vector<std::string>{"Third", "-", "First", "Second"}));
  std::vector<int> ids;
  for (const PopupMenuItem& sub : item.subItems) ids.push_back(sub.id);
  // The walk is TakesOne 0, Third 1, Silent 2, First 3, Hidden 4, Second 5. A separator gets -1
  // and falls only between Top and Base, because Middle lists nothing.
  EXPECT_EQ(ids, (std::vector<int>{1, -1, 3, 5}));

  for (const PopupMenuItem& sub : item.subItems) {
    if (sub.separator) continue;
    g_heard.clear();
    // The entry's id picks the method, and calling it logs the same name the entry shows.
    CallFunctionAction(node, 0, sub);
    EXPECT_EQ(g_heard, std::vector<std::string>{sub.text});
  }
  PopupMenuItem beyond;
  // An id beyond the walked methods calls nothing.
  beyond.id = 99;
  g_heard.clear();
  CallFunctionAction(node, 0, beyond);
  EXPECT_TRUE(g_heard.empty());

  PopupMenuItem plain;
  // Cube has no command methods, so the item is greyed.
  CallFunctionItemBuilder(MakeChild("Cube", "cube"), 0, plain);
  EXPECT_TRUE(plain.disabled);
}

TEST_F(NodePopupMenusTest, ReferentsListNodesThatTrackTheNodeAndSelectTheChosenOne) {
  Gadget* target = MakeChild("Cube", "target");
  Gadget* owner = MakeChild("Lamp", "owner");
  // A reference held by owner and pointing at target makes owner one of target's referents.
  ObjectRef ref(owner);
  ref.Set(target->GetId());
  std::vector<PopupMenuItem> items = BuildPopupMenu(target);
  const PopupMenuItem& referents = items[NODE_MENU_REFERENTS];
  EXPECT_FALSE(referents.disabled);
  ASSERT_EQ(referents.subItems.size(), 1u);
  // The referent's entry takes id 1, its node id as data and its display name as text; running it
  // selects that node.
  EXPECT_EQ(referents.subItems[0].id, 1);
  EXPECT_EQ(referents.subItems[0].data, owner->GetId());
  EXPECT_EQ(referents.subItems[0].text, owner->GetDisplayName());
  RunPopupMenuEntry(NODE_MENU_REFERENTS, target, referents.subItems[0]);
  EXPECT_EQ(g_heard, (std::vector<std::string>{"selectnode Lamp"}));
}

class RecordingOpener : public platform::FileOpener {
 public:
  // Records the path and reports success, so nothing is actually launched.
  bool Open(const std::string& path) override {
    opened.push_back(path);
    return true;
  }
  std::vector<std::string> opened;
};

class MemoryKindFolders : public KindFolders {
 public:
  std::string GetKindFolder(const char* kind) override {
    auto it = folders.find(kind);
    // An unknown kind gives an empty folder.
    return it == folders.end() ? "" : it->second;
  }
  void SetKindFolder(const char* kind, const char* folder) override { folders[kind] = folder; }
  std::map<std::string, std::string> folders;
};

// Branch files on a file system whose base is the test's folder.
class NodePopupBranchFileTest : public NodePopupMenusTest {
 protected:
  // The file system's base is the temp folder. The dialog answerer is reset so expectations from
  // an earlier test cannot answer this one.
  void SetUp() override {
    NodePopupMenusTest::SetUp();
    fileSystem = FileSystem::Create();
    fileSystem->SetBasePath(files.Path("").c_str());
    SetKindFolders(&kindFolders);
    DialogAnswerer::Instance().Reset();
  }
  // Kind folders are detached before the base teardown, and the file system is deleted last.
  void TearDown() override {
    SetKindFolders(nullptr);
    NodePopupMenusTest::TearDown();
    delete fileSystem;
  }
  std::vector<std::string> ChildNames(Node* node) const {
    std::vector<std::string> names;
    for (Node* child = node->GetFirstChild(); child; child = child->GetNextSibling()) names.push_back(child->GetName());
    return names;
  }

  FileSystem* fileSystem = nullptr;
  MemoryKindFolders kindFolders;
};

TEST_F(NodePopupBranchFileTest, SaveSubtreeAppendsTheExtensionBehindADottedFolderAndRemembersIt) {
  Gadget* group = MakeChild("Cube", "group");
  Make("Lamp", "lamp")->AttachAsLastChild(group);
  // Writing a file creates the dotted folder kits.v2 for the dialog's answer.
  files.Write("kits.v2/readme.txt", "");
  // The answer has no extension; the dot in "kits.v2" is in a folder name, so ".branch" is added.
  DialogAnswerer::Instance().Expect(0, files.Path("kits.v2/tower"));
  PopupMenuItem item = BuildPopupMenu(group)[NODE_MENU_SAVE_SUBTREE];
  EXPECT_FALSE(item.disabled);
  RunPopupMenuEntry(NODE_MENU_SAVE_SUBTREE, group, item);
  std::string written = files.Read("kits.v2/tower.branch");
  EXPECT_NE(written.find("group"), std::string::npos);
  EXPECT_NE(written.find("lamp"), std::string::npos);
  // The remembered folder is stored relative to the base, not as a full path.
  EXPECT_EQ(kindFolders.folders["branch"], "kits.v2");
  ASSERT_EQ(DialogAnswerer::Instance().Shown().size(), 1u);
  EXPECT_EQ(DialogAnswerer::Instance().Shown()[0].filters[0].label, "Branch");

  // Cancelled: nothing written, nothing remembered.
  kindFolders.folders.clear();
  // Answer -1 cancels the dialog.
  DialogAnswerer::Instance().Expect(-1);
  RunPopupMenuEntry(NODE_MENU_SAVE_SUBTREE, group, item);
  EXPECT_TRUE(kindFolders.folders.empty());
}

TEST_F(NodePopupBranchFileTest, InsertAndMergeLoadTheFileAsTheFirstChildrenInFileOrder) {
  // The fixture: two top-level "Script" nodes, written without their parent.
  Gadget* kit = Make("Cube", "kit");
  Make("Script", "a")->AttachAsLastChild(kit);
  Make("Script", "b")->AttachAsLastChild(kit);
  kit->MoveToIdSystem(0);
  files.Write("parts/readme.txt", "");
  // A relative path under the file system's base; kit's children a and b are written without kit
  // itself.
  ASSERT_TRUE(SaveSceneFile("parts/kit.branch", kit, 0, SCENE_KEEP_UNMAPPED_IDS));
  // After this, only the file holds the fixture.
  kit->Destroy();

  Gadget* target = MakeChild("Cube", "target");
  Make("Lamp", "old")->AttachAsLastChild(target);
  g_heard.clear();
  DialogAnswerer::Instance().Expect(0, files.Path("parts/kit.branch"));
  // With false, the loaded nodes become new children, as the 'insert subtree' label shows.
  InsertBranchFile(target, false);
  // The loaded nodes go before the existing child, keeping their order from the file.
  EXPECT_EQ(ChildNames(target), (std::vector<std::string>{"a", "b", "old"}));
  EXPECT_EQ(g_heard, (std::vector<std::string>{"loaded a", "loaded b", "addundolabel Cube 'insert subtree'"}));
  EXPECT_EQ(kindFolders.folders["branch"], "parts");

  // Merging matches the same names: no new children, "loaded" once each again.
  g_heard.clear();
  kindFolders.folders.clear();
  DialogAnswerer::Instance().Expect(0, files.Path("parts/kit.branch"));
  PopupMenuItem merge = BuildPopupMenu(target)[NODE_MENU_MERGE_SUBTREE];
  RunPopupMenuEntry(NODE_MENU_MERGE_SUBTREE, target, merge);
  EXPECT_EQ(ChildNames(target), (std::vector<std::string>{"a", "b", "old"}));
  EXPECT_EQ(g_heard, (std::vector<std::string>{"loaded a", "loaded b", "addundolabel Cube 'merge subtree'"}));
  EXPECT_EQ(kindFolders.folders["branch"], "parts");

  // Cancelled: nothing loaded.
  g_heard.clear();
  // Cancelling loads nothing and fires no events.
  DialogAnswerer::Instance().Expect(-1);
  InsertBranchFile(target, false);
  EXPECT_EQ(ChildNames(target).size(), 3u);
  EXPECT_TRUE(g_heard.empty());
}

TEST_F(NodePopupBranchFileTest, OpenResourceHandsTheResolvedFileToItsProgramAndSkipsAnEmptyValue) {
  RecordingOpener opener;
  // The opener is cleared before the checks, so the global never keeps a pointer to this local.
  platform::SetFileOpener(&opener);
  Gadget* script = MakeChild("Script", "logic");
  PopupMenuItem item;
  item.text = "Open resource";
  // An empty resource value opens nothing.
  RunPopupMenuEntry(NODE_MENU_OPEN_RESOURCE, script, item);
  EXPECT_TRUE(opener.opened.empty());

  files.Write("ai/walk.script", "");
  script->file = "ai/walk.script";
  LogRecorder log;
  RunPopupMenuEntry(NODE_MENU_OPEN_RESOURCE, script, item);
  platform::SetFileOpener(nullptr);
  // The log names the value as stored, while the opener receives the full path under the base.
  EXPECT_TRUE(log.Contains("Opening resource file: 'ai/walk.script'"));
  EXPECT_EQ(opener.opened, std::vector<std::string>{files.Path("ai/walk.script")});
}

}  // namespace
