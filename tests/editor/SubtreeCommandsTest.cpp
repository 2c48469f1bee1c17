// The subtree commands: which nodes the light-map commands select, where they
// descend, what they call and log, a method that deletes selected nodes, and
// the editor command handler list.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/GlobalStateFixture.h"
#include "common/LogRecorder.h"
#include "core/ClassType.h"
#include "core/ScriptFunction.h"
#include "editor/SelectionSet.h"
#include "editor/SubtreeCommands.h"
#include "scene/EditorCommandHandlers.h"
#include "scene/Node.h"
#include "scene/SceneSubsystem.h"
#include "scene/ShellServices.h"

namespace {

std::vector<std::string> g_calls;

// One node class for every test class: it notes "<method> <name>" for each
// light-map method called on it, and may delete another node when called.
class SubtreeProbe : public Node {
 public:
  ClassType* GetClass() const override { return type; }
  void Note(const char* method) { g_calls.push_back(std::string(method) + " " + GetName()); }
  void CreateLightMap() {
    Note("Create");
    if (victim) {
      Node* doomed = victim;
      victim = nullptr;
      doomed->Destroy();
    }
  }
  void InitLightMap() { Note("Init"); }
  void UpdateLightMap() { Note("Update"); }
  void SaveLightMap() { Note("Save"); }
  ClassType* type = nullptr;
  Node* victim = nullptr;
};

class FlashCounter : public ShellServices {
 public:
  void FlashMainWindow() override { ++flashes; }
  int flashes = 0;
};

class SubtreeCommandsTest : public GlobalStateTest {
 protected:
  void SetUp() override {
    RegisterSceneSubsystem();
    GlobalStateTest::SetUp();
    RegisterNodeClass();
    g_calls.clear();
    // Registered in this order on purpose: the selection must still come out
    // MockupBox, MockupCylinder, Model whatever the registration order.
    for (const char* name : {"Model", "Branch", "MockupCylinder", "MockupBox", "Plain"}) MakeClass(name, Node::ClassRecord);
    MakeClass("Prefab", FindClass("Branch"));
    FindClass("Model")->AddMethod("CreateLightMap", Native<&SubtreeProbe::CreateLightMap>, FUNCTION_METHOD);
    FindClass("Model")->AddMethod("InitLightMap", Native<&SubtreeProbe::InitLightMap>, FUNCTION_METHOD);
    FindClass("Model")->AddMethod("UpdateLightMap", Native<&SubtreeProbe::UpdateLightMap>, FUNCTION_METHOD);
    FindClass("Model")->AddMethod("SaveLightMap", Native<&SubtreeProbe::SaveLightMap>, FUNCTION_METHOD);
    for (const char* name : {"MockupBox", "MockupCylinder"}) {
      FindClass(name)->AddMethod("CreateLightMap", Native<&SubtreeProbe::CreateLightMap>, FUNCTION_METHOD);
      FindClass(name)->AddMethod("UpdateLightMap", Native<&SubtreeProbe::UpdateLightMap>, FUNCTION_METHOD);
    }
    root = Make("Plain", "root", nullptr);
    root->MoveToIdSystem(0);
    GlobalSelection = selection.get();
    SetShellServices(&shell);
  }
  void TearDown() override {
    GlobalSelection = nullptr;
    selection.reset();
    if (root) root->Destroy();
    GlobalStateTest::TearDown();
  }

  void MakeClass(const char* name, ClassType* parent) {
    auto* type = new ClassType(name, [] { return static_cast<Entity*>(new SubtreeProbe); }, nullptr);
    type->SetParent(parent);
  }
  SubtreeProbe* Make(const char* className, const char* name, Node* parent) {
    auto* node = static_cast<SubtreeProbe*>(FindClass(className)->CreateInstance());
    node->type = FindClass(className);
    node->SetName(name);
    if (parent) node->AttachAsLastChild(parent);
    return node;
  }
  std::vector<std::string> SelectedNames() const {
    std::vector<std::string> names;
    for (int i = 0; i < selection->Count(); ++i) names.push_back(selection->Get(i)->GetName());
    return names;
  }

  // root
  //   model (Model)
  //     box1 (MockupBox)
  //   group (Plain)
  //     cylinder (MockupCylinder)
  //   branch (Branch)
  //     box2 (MockupBox)
  //   prefab (Prefab, derived from Branch)
  //     box3 (MockupBox)
  void BuildTree() {
    SubtreeProbe* model = Make("Model", "model", root);
    Make("MockupBox", "box1", model);
    Make("MockupCylinder", "cylinder", Make("Plain", "group", root));
    Make("MockupBox", "box2", Make("Branch", "branch", root));
    Make("MockupBox", "box3", Make("Prefab", "prefab", root));
  }
  static Node* Find(Node* node, const char* name) {
    if (std::string(node->GetName()) == name) return node;
    for (Node* child = node->GetFirstChild(); child; child = child->GetNextSibling())
      if (Node* found = Find(child, name)) return found;
    return nullptr;
  }
  Node* Named(const char* name) const { return Find(root, name); }

  SubtreeProbe* root = nullptr;
  FlashCounter shell;
  std::unique_ptr<SelectionSet> selection = std::make_unique<SelectionSet>();
};

TEST_F(SubtreeCommandsTest, CreationPassesOverBranchesButNotClassesDerivedFromThem) {
  BuildTree();
  selection->Add(root);
  LogRecorder log;
  EXPECT_EQ(CreateLightMapsCommand(), 4);
  std::vector<std::string> selected = SelectedNames();
  std::sort(selected.begin(), selected.end());
  EXPECT_EQ(selected, (std::vector<std::string>{"box1", "box3", "cylinder", "model"}));
  EXPECT_TRUE(log.Contains("4 lightmaps were created"));
  EXPECT_EQ(g_calls.size(), 4u);
}

TEST_F(SubtreeCommandsTest, TheOtherCommandsDescendIntoBranchesAndCountNodesWithoutTheMethod) {
  struct Case {
    int (*command)();
    const char* log;
    size_t calls;  // only Model has InitLightMap and SaveLightMap
  };
  const Case cases[] = {{&InitLightMapsCommand, "5 lightmaps were initialized", 1},
                        {&UpdateLightMapsCommand, "5 lightmaps were updated", 5},
                        {&SaveLightMapsCommand, "5 lightmaps were saved", 1}};
  BuildTree();
  for (const Case& c : cases) {
    selection->Clear();
    selection->Add(root);
    g_calls.clear();
    LogRecorder log;
    EXPECT_EQ(c.command(), 5) << c.log;
    EXPECT_TRUE(log.Contains(c.log)) << c.log;
    EXPECT_EQ(g_calls.size(), c.calls) << c.log;
  }
  EXPECT_EQ(shell.flashes, 1);
}

TEST_F(SubtreeCommandsTest, ASelectedModelStaysWithTheLightMappedNodesBelowIt) {
  BuildTree();
  selection->Add(Named("model"));
  EXPECT_EQ(InitLightMapsCommand(), 2);
  std::vector<std::string> selected = SelectedNames();
  std::sort(selected.begin(), selected.end());
  EXPECT_EQ(selected, (std::vector<std::string>{"box1", "model"}));
}

TEST_F(SubtreeCommandsTest, TwoSelectedNodesAreUsedAsTheyAre) {
  BuildTree();
  selection->Add(Named("group"));
  selection->Add(Named("model"));
  LogRecorder log;
  EXPECT_EQ(UpdateLightMapsCommand(), 2);
  EXPECT_EQ(selection->Count(), 2);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"Update model"}));  // "group" has no such method
  EXPECT_TRUE(log.Contains("2 lightmaps were updated"));
  EXPECT_EQ(shell.flashes, 1);
}

TEST_F(SubtreeCommandsTest, AnEmptySelectionLogsZero) {
  LogRecorder log;
  EXPECT_EQ(SaveLightMapsCommand(), 0);
  EXPECT_TRUE(log.Contains("0 lightmaps were saved"));
}

TEST_F(SubtreeCommandsTest, SelectNodesOfClassExaminesTheStartNodeWhateverItsClass) {
  BuildTree();
  Node* branch = Named("branch");
  SelectNodesOfClass(branch, FindClass("Branch"), false);
  SelectNodesOfClass(branch, FindClass("MockupBox"), false);
  EXPECT_EQ(SelectedNames(), (std::vector<std::string>{"branch", "box2"}));
  SelectNodesOfClass(root, nullptr, true);
  EXPECT_EQ(selection->Count(), 2);
}

TEST_F(SubtreeCommandsTest, AMethodThatDeletesALaterSelectedNodeDoesNotUpsetTheWalk) {
  SubtreeProbe* first = Make("Model", "first", root);
  SubtreeProbe* second = Make("Model", "second", root);
  SubtreeProbe* third = Make("Model", "third", root);
  first->victim = second;
  selection->Add(first);
  selection->Add(second);
  selection->Add(third);
  CallMethodOnSelection("CreateLightMap");
  EXPECT_EQ(g_calls, (std::vector<std::string>{"Create first", "Create third"}));
  EXPECT_EQ(selection->Count(), 2);
}

std::vector<int> g_handled;
bool Refuses(int id, int) { return g_handled.push_back(-id), false; }
bool Takes(int id, int second) { return g_handled.push_back(id + second), true; }

TEST_F(SubtreeCommandsTest, DispatchStopsAtTheFirstHandlerThatTakesTheCommand) {
  g_handled.clear();
  EXPECT_FALSE(DispatchEditorCommand(40043));
  AddEditorCommandHandler(40043, 0, "Recompile scripts", "Functions", &Refuses);
  AddEditorCommandHandler(40045, 0, "Recompile all scripts", "Functions", &Takes);
  AddEditorCommandHandler(40045, 0, "Never asked", "Functions", &Takes);
  EXPECT_TRUE(DispatchEditorCommand(40045));
  EXPECT_EQ(g_handled, (std::vector<int>{-40045, 40045}));
}

}  // namespace
