// The property view's model on real scene classes: rows in registration order
// grouped by class, values in the reflection system's text forms, edits set
// through the same forms, refused texts leaving the value, read-only rows,
// one undo step per edit through the editor's undo manager, and the selection
// it follows.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "SceneCommandsFixture.h"
#include "app/EditorUndo.h"
#include "app/SceneClasses.h"
#include "app/UndoManager.h"
#include "common/LogRecorder.h"
#include "core/ClassType.h"
#include "core/Property.h"
#include "core/ScalarProperty.h"
#include "editor/PropertyViewModel.h"
#include "editor/SelectionSet.h"
#include "scene/Node.h"
#include "scene/Pivot.h"
#include "scene/SceneGlobals.h"

namespace {

// A node with a bool, and a counter the editor may only read.
class Toggle : public Node {
 public:
  static inline ClassType* ClassRecord = nullptr;
  ClassType* GetClass() const override { return ClassRecord; }
  int32 GetSerial() const { return 7; }
  bool on = false;
};

void RegisterToggle() {
  if (Toggle::ClassRecord) return;
  auto* type = new ClassType("Toggle", [] { return static_cast<Entity*>(new Toggle); }, &Toggle::ClassRecord);
  Toggle::ClassRecord = type;
  type->SetParent(Node::ClassRecord);
  type->AddProperty("on", new BoolProperty, Getter<&Toggle::on>, Setter<&Toggle::on>);
  type->AddProperty("serial", new IntProperty, Getter<&Toggle::GetSerial>);
}

class PropertyViewTest : public SceneCommandsTest {
 protected:
  void SetUp() override {
    SceneCommandsTest::SetUp();
    RegisterSceneClasses();
    RegisterToggle();
    selection = std::make_unique<SelectionSet>();
    GlobalSelection = selection.get();
    root = MakeScene("root", nullptr);
  }
  void TearDown() override {
    RemoveEditorUndoManager();
    GlobalSelection = nullptr;
    selection.reset();
    SceneCommandsTest::TearDown();
  }

  Node* Make(const char* className, const char* name) {
    ClassType* type = FindClass(className);
    EXPECT_NE(type, nullptr) << className;
    auto* node = static_cast<Node*>(type->CreateInstance());
    node->SetName(name);
    node->AttachAsLastChild(root);
    return node;
  }
  // Selects node alone and shows it.
  void Show(Node* node) {
    GlobalSelection->Clear();
    GlobalSelection->Add(node);
    view.Update();
  }
  int Row(const char* name) const {
    const std::vector<PropertyViewRow>& rows = view.GetRows();
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i].name == name) return int(i);
    ADD_FAILURE() << "no row " << name;
    return -1;
  }
  const PropertyViewRow& At(const char* name) const { return view.GetRows()[size_t(Row(name))]; }
  std::string Text(Node* node, const char* property) {
    std::string text;
    node->FindProperty(property)->GetAsText(node, text);
    return text;
  }

  std::unique_ptr<SelectionSet> selection;
  Node* root = nullptr;
  PropertyViewModel view;
};

TEST_F(PropertyViewTest, RowsFollowTheClassChainInRegistrationOrderWithTheirTextForms) {
  Node* pivot = Make("Pivot", "arm");
  static_cast<Pivot*>(pivot)->SetPos(float3(1.5f, -2.0f, 0.25f));
  Show(pivot);
  EXPECT_EQ(view.GetNode(), pivot);
  EXPECT_EQ(view.GetNodeName(), "arm");
  EXPECT_EQ(view.GetNodeClassName(), "Pivot");
  EXPECT_EQ(view.GetSelectedCount(), 1);
  // One row per property of the chain, root class first, each under the
  // class that registered it, its value as the scene file would hold it.
  ClassType* type = pivot->GetClass();
  ASSERT_EQ(int(view.GetRows().size()), type->GetNumProperties());
  std::vector<std::string> groups;
  for (int i = 0; i < type->GetNumProperties(); ++i) {
    const PropertyViewRow& row = view.GetRows()[size_t(i)];
    Property* property = type->GetProperty(i);
    EXPECT_EQ(row.name, property->GetName());
    EXPECT_EQ(row.className, property->GetOwner()->GetName());
    EXPECT_EQ(row.text, Text(pivot, property->GetName()));
    if (groups.empty() || groups.back() != row.className) groups.push_back(row.className);
  }
  EXPECT_EQ(groups, (std::vector<std::string>{"Entity", "Node", "Pivot"}));
  EXPECT_EQ(At("pos").kind, "VECTOR3F");
  EXPECT_EQ(At("pos").text, "1.500000,-2.000000,0.250000");
  EXPECT_EQ(At("name").text, "arm");

  // An edit goes through the same text form; the value shows at once and
  // after a change made elsewhere, at the next update.
  EXPECT_TRUE(view.Edit(Row("pos"), "3, 4, 5"));
  EXPECT_EQ(static_cast<Pivot*>(pivot)->GetPos(), float3(3.0f, 4.0f, 5.0f));
  EXPECT_EQ(At("pos").text, "3.000000,4.000000,5.000000");
  static_cast<Pivot*>(pivot)->SetPos(float3(0.0f, 0.0f, 1.0f));
  uint32_t builds = view.GetBuildCount();
  view.Update();
  EXPECT_EQ(At("pos").text, "0.000000,0.000000,1.000000");
  EXPECT_EQ(view.GetBuildCount(), builds);  // values only: the rows stand
}

TEST_F(PropertyViewTest, TextsBoolsAndColoursGoThroughTheirOwnForms) {
  Node* emitter = Make("SignalEmitter", "bell");
  Show(emitter);
  const std::string quoted = "say \"hi\" \\ twice";
  EXPECT_TRUE(view.Edit(Row("signalname"), quoted));
  EXPECT_EQ(Text(emitter, "signalname"), quoted);
  EXPECT_EQ(At("signalname").text, quoted);
  EXPECT_EQ(At("signalname").kind, "STRING");

  auto* toggle = static_cast<Toggle*>(Make("Toggle", "switch"));
  Show(toggle);
  EXPECT_EQ(At("on").type, PT_BOOL);
  EXPECT_EQ(At("on").text, "0");
  EXPECT_TRUE(view.Edit(Row("on"), "1"));
  EXPECT_TRUE(toggle->on);
  EXPECT_EQ(At("on").text, "1");

  Node* sprite = Make("Sprite", "badge");
  Show(sprite);
  EXPECT_EQ(At("color").type, PT_COLOR);
  EXPECT_TRUE(view.Edit(Row("color"), "80FF8040"));
  EXPECT_EQ(Text(sprite, "color"), "80FF8040");
  EXPECT_EQ(At("color").colour, 0x80FF8040u);
}

TEST_F(PropertyViewTest, ARefusedTextLeavesTheValueAndSaysWhy) {
  InstallEditorUndoManager(256);
  Node* pivot = Make("Pivot", "arm");
  Node* sprite = Make("Sprite", "badge");
  GetUndoManager()->Reset();
  struct Case {
    Node* node;
    const char* property;
    const char* text;
    const char* why;
  };
  const Case cases[] = {
      {pivot, "pos", "1, 2", "too few components"},
      {pivot, "pos", "", "empty"},
      {pivot, "orient", "90", "a rotation needs three angles or four components"},
      {sprite, "color", "green", "no hexadecimal digits"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.property) + " '" + c.text + "': " + c.why);
    Show(c.node);
    std::string before = Text(c.node, c.property);
    LogRecorder log;
    EXPECT_FALSE(view.Edit(Row(c.property), c.text));
    EXPECT_EQ(Text(c.node, c.property), before);
    EXPECT_EQ(At(c.property).text, before);
    EXPECT_NE(At(c.property).error.find(c.text), std::string::npos) << At(c.property).error;
    EXPECT_TRUE(log.Contains(std::string(c.property) + ": \"" + c.text + "\""));
  }
  EXPECT_EQ(GetUndoManager()->GetStepCount(), 0);
  // A good edit clears the reason.
  EXPECT_TRUE(view.Edit(Row("color"), "00FF00"));
  EXPECT_EQ(At("color").error, "");
}

TEST_F(PropertyViewTest, ReadOnlyRowsAndLockedNodesRefuseEdits) {
  auto* toggle = static_cast<Toggle*>(Make("Toggle", "switch"));
  Show(toggle);
  EXPECT_TRUE(At("serial").readOnly);
  EXPECT_EQ(At("serial").text, "7");
  EXPECT_FALSE(At("on").readOnly);
  EXPECT_FALSE(view.Edit(Row("serial"), "9"));
  EXPECT_EQ(At("serial").error, "read-only");
  // A locked node (a closed branch's) is shown whole but keeps its values.
  toggle->SetFlag(NODE_LOCKED, true);
  view.Update();
  EXPECT_TRUE(At("on").readOnly);
  EXPECT_FALSE(view.Edit(Row("on"), "1"));
  EXPECT_FALSE(toggle->on);
  toggle->SetFlag(NODE_LOCKED, false);
  view.Update();
  EXPECT_TRUE(view.Edit(Row("on"), "1"));
  EXPECT_FALSE(view.Edit(-1, "1"));
  EXPECT_FALSE(view.Edit(int(view.GetRows().size()), "1"));
}

TEST_F(PropertyViewTest, AnEditIsOneUndoStepAndUndoShowsInTheRows) {
  InstallEditorUndoManager(256);
  UndoManager* undo = GetUndoManager();
  auto* pivot = static_cast<Pivot*>(Make("Pivot", "arm"));
  Node* emitter = Make("SignalEmitter", "bell");
  undo->Reset();
  Show(pivot);
  EXPECT_TRUE(view.Edit(Row("pos"), "1,2,3"));
  ASSERT_EQ(undo->GetStepCount(), 1);
  EXPECT_EQ(undo->GetStep(0).label, "pos change");
  EXPECT_EQ(undo->GetStep(0).node, pivot->GetId());
  // The same text again changes nothing and records nothing.
  EXPECT_TRUE(view.Edit(Row("pos"), "1,2,3"));
  EXPECT_EQ(undo->GetStepCount(), 1);

  undo->Undo();
  RefreshPropertyViews();
  view.Update();
  EXPECT_EQ(pivot->GetPos(), float3(0.0f, 0.0f, 0.0f));
  EXPECT_EQ(At("pos").text, "0.000000,0.000000,0.000000");
  undo->Redo();
  view.Update();
  EXPECT_EQ(At("pos").text, "1.000000,2.000000,3.000000");

  // A text with quotes survives the snapshot's round trip.
  undo->AdvanceFrame();
  undo->AdvanceFrame();
  Show(emitter);
  const std::string quoted = "a \"quoted\" word";
  EXPECT_TRUE(view.Edit(Row("signalname"), quoted));
  // Edits of one property a frame apart merge, as a drag's steps do.
  undo->AdvanceFrame();
  undo->AdvanceFrame();
  EXPECT_TRUE(view.Edit(Row("signalname"), "plain"));
  EXPECT_EQ(undo->GetStepCount(), 3);
  undo->Undo();
  view.Update();
  EXPECT_EQ(At("signalname").text, quoted);
}

TEST_F(PropertyViewTest, TheViewFollowsTheSelection) {
  Node* pivot = Make("Pivot", "arm");
  Node* toggle = Make("Toggle", "switch");
  view.Update();
  EXPECT_EQ(view.GetNode(), nullptr);
  EXPECT_TRUE(view.GetRows().empty());
  Show(toggle);
  EXPECT_EQ(view.GetNodeClassName(), "Toggle");
  // Several selected: the first in the selection's order, and how many.
  GlobalSelection->Add(pivot);
  view.Update();
  EXPECT_EQ(view.GetSelectedCount(), 2);
  EXPECT_EQ(view.GetNode(), GlobalSelection->Get(0));
  // The shown node dies: nothing is shown, nothing is edited.
  Show(pivot);
  pivot->Destroy();
  view.Update();
  EXPECT_EQ(view.GetNode(), nullptr);
  EXPECT_FALSE(view.Edit(0, "x"));
  GlobalSelection->Clear();
  view.Update();
  EXPECT_TRUE(view.GetRows().empty());
}

}  // namespace
