// The selection set: id order, the flag, the event and the change count, the
// last selected node and the settings it is remembered in, and nodes that die
// or change id while selected.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/GlobalStateFixture.h"
#include "common/LogRecorder.h"
#include "core/ClassType.h"
#include "core/IdRegistry.h"
#include "core/ScriptFunction.h"
#include "core/Settings.h"
#include "core/SettingsStores.h"
#include "editor/SelectionSet.h"
#include "scene/NamedEvents.h"
#include "scene/Node.h"
#include "scene/SceneGlobals.h"
#include "scene/SceneSubsystem.h"
#include "scene/ShellServices.h"

namespace {

// Hears "selectionhaschanged" and notes the id it carried; may act on receipt.
class Watcher : public Node {
 public:
  static ClassType* ClassRecord;
  ClassType* GetClass() const override { return ClassRecord; }
  void OnSelectionChanged(Word* block) {
    heard.push_back(ObjectId(uint32(block[1])));
    if (auto run = action) run();
  }
  std::vector<ObjectId> heard;
  std::function<void()> action;
};
ClassType* Watcher::ClassRecord = nullptr;

class ScenePathShell : public ShellServices {
 public:
  const char* GetCurrentScenePath() override { return "levels/first.scene"; }
};

class SelectionSetTest : public GlobalStateTest {
 protected:
  void SetUp() override {
    RegisterSceneSubsystem();
    GlobalStateTest::SetUp();
    RegisterNodeClass();
    auto* type = new ClassType("Watcher", [] { return static_cast<Entity*>(new Watcher); }, &Watcher::ClassRecord);
    Watcher::ClassRecord = type;
    type->SetParent(Node::ClassRecord);
    type->AddMethod("selectionhaschanged(entity)", Native<&Watcher::OnSelectionChanged>, FUNCTION_HANDLER);
    root = static_cast<Watcher*>(type->CreateInstance());
    root->MoveToIdSystem(0);
    SubscribeToEvent("selectionhaschanged", root);
    EditorSettingsStore = &settings;
    SetShellServices(&shell);
  }
  void TearDown() override {
    selection.reset();
    if (root) root->Destroy();
    EditorSettingsStore = nullptr;
    GlobalStateTest::TearDown();
  }

  // A node below the root, so it carries an id of the root id system.
  Node* MakeChild() {
    auto* node = static_cast<Node*>(Node::ClassRecord->CreateInstance());
    node->AttachAsLastChild(root);
    return node;
  }
  std::vector<Node*> Members() const {
    std::vector<Node*> nodes;
    for (int i = 0; i < selection->Count(); ++i) nodes.push_back(selection->Get(i));
    return nodes;
  }
  std::string Remembered(const char* key) const {
    return settings.HasKey(key) ? settings.GetString(key) : std::string("<none>");
  }
  static std::string IdText(const Node* node) { return std::to_string(IdNumber(node->GetId())); }

  Watcher* root = nullptr;
  Settings settings;
  ScenePathShell shell;
  std::unique_ptr<SelectionSet> selection = std::make_unique<SelectionSet>();
};

TEST_F(SelectionSetTest, NodesComeInIdOrderWhateverTheOrderOfAdding) {
  std::vector<Node*> nodes;
  for (int i = 0; i < 5; ++i) nodes.push_back(MakeChild());
  for (int i : {3, 0, 4, 1}) selection->Add(nodes[size_t(i)]);
  EXPECT_EQ(Members(), (std::vector<Node*>{nodes[0], nodes[1], nodes[3], nodes[4]}));
  for (Node* node : Members()) EXPECT_TRUE(node->HasFlag(NODE_SELECTED));
  EXPECT_FALSE(nodes[2]->HasFlag(NODE_SELECTED));
  EXPECT_EQ(selection->Get(selection->Count()), nullptr);
  EXPECT_EQ(selection->Get(-1), nullptr);
}

TEST_F(SelectionSetTest, AddingTwiceCountsTwoChangesAndSendsTwoEventsButKeepsOneEntry) {
  Node* node = MakeChild();
  selection->Add(node);
  selection->Add(node);
  EXPECT_EQ(selection->Count(), 1);
  EXPECT_EQ(selection->GetChangeCount(), 2u);
  EXPECT_EQ(root->heard, (std::vector<ObjectId>{node->GetId(), node->GetId()}));
  selection->Add(nullptr);
  EXPECT_EQ(selection->GetChangeCount(), 2u);
  EXPECT_EQ(root->heard.size(), 2u);
}

TEST_F(SelectionSetTest, LastSelectedIsTheFirstSingleSelectionUntilClear) {
  Node* first = MakeChild();
  Node* second = MakeChild();
  selection->Add(first);
  selection->Add(second);
  EXPECT_EQ(selection->GetLastSelected(), first);
  EXPECT_EQ(Remembered("lastselected"), IdText(first));
  EXPECT_EQ(Remembered("lastscene"), "levels/first.scene");

  selection->Clear();
  EXPECT_EQ(selection->Count(), 0);
  EXPECT_EQ(selection->GetLastSelected(), nullptr);
  EXPECT_FALSE(first->HasFlag(NODE_SELECTED));
  EXPECT_FALSE(second->HasFlag(NODE_SELECTED));
  EXPECT_EQ(selection->GetChangeCount(), 3u);
  EXPECT_EQ(root->heard.back(), 0u);  // Clear's event carries no node

  selection->Add(second);
  EXPECT_EQ(selection->GetLastSelected(), second);
  EXPECT_EQ(Remembered("lastselected"), IdText(second));
}

TEST_F(SelectionSetTest, RememberingWritesIdZeroForNoSelectionAndNothingWhileTheRootDies) {
  selection->RememberSelection();
  EXPECT_EQ(Remembered("lastselected"), "0");

  Node* node = MakeChild();
  settings.SetString("lastselected", "untouched");
  ScenePhase = SCENEPHASE_DESTROYING_ROOT;
  selection->Add(node);
  ScenePhase = SCENEPHASE_NONE;
  EXPECT_EQ(Remembered("lastselected"), "untouched");
  EXPECT_EQ(selection->Count(), 1);  // the selection itself still changes

  EditorSettingsStore = nullptr;  // no editor settings: nothing to write into
  selection->RememberSelection();
}

TEST_F(SelectionSetTest, ADestroyedNodeLeavesTheSetAndClearNeverTouchesIt) {
  Node* kept = MakeChild();
  Node* doomed = MakeChild();
  Node* child = MakeChild();
  child->AttachAsLastChild(doomed);  // dies with its parent
  for (Node* node : {kept, doomed, child}) selection->Add(node);
  selection->Add(kept);
  doomed->Destroy();
  EXPECT_EQ(Members(), (std::vector<Node*>{kept}));
  selection->Clear();  // would write into the freed nodes if it kept them
  EXPECT_FALSE(kept->HasFlag(NODE_SELECTED));
}

TEST_F(SelectionSetTest, TheLastSelectedNodeIsForgottenWhenItDies) {
  Node* node = MakeChild();
  selection->Add(node);
  node->Destroy();
  EXPECT_EQ(selection->GetLastSelected(), nullptr);
  selection->RememberSelection();
  EXPECT_EQ(Remembered("lastselected"), "0");
}

TEST_F(SelectionSetTest, ANodeDestroyedByAnEventReceiverIsNotFlaggedAfterwards) {
  Node* node = MakeChild();
  root->action = [&] {
    root->action = nullptr;
    node->Destroy();
  };
  selection->Add(node);  // the flag would be written into the freed node
  EXPECT_EQ(selection->Count(), 0);
}

TEST_F(SelectionSetTest, ANodeThatChangesIdMovesToItsNewPlace) {
  Node* a = MakeChild();
  Node* b = MakeChild();
  selection->Add(a);
  selection->Add(b);
  ASSERT_LT(a->GetId(), b->GetId());
  a->SetId(MakeObjectId(0, IdNumber(b->GetId()) + 10));
  EXPECT_EQ(Members(), (std::vector<Node*>{b, a}));
}

TEST_F(SelectionSetTest, ANodeWithoutAnIdIsRefusedAndLogged) {
  auto* loose = static_cast<Node*>(Node::ClassRecord->CreateInstance());
  LogRecorder log;
  selection->Add(loose);
  EXPECT_TRUE(log.Contains("SelectionSet::Add"));
  EXPECT_EQ(selection->Count(), 0);
  EXPECT_EQ(selection->GetChangeCount(), 0u);
  EXPECT_FALSE(loose->HasFlag(NODE_SELECTED));
  loose->Destroy();
}

}  // namespace
