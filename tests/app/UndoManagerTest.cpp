// The undo manager over whole-scene snapshots: steps recorded from
// "addundolabel", undo and redo read back over the live tree, merging, the
// memory limit, damaged snapshots, the menu and the title.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "SceneCommandsFixture.h"
#include "app/EditorMenus.h"
#include "app/EditorState.h"
#include "app/EditorUndo.h"
#include "app/UndoManager.h"
#include "app/editorwindow/Dialog.h"
#include "app/editorwindow/PaneWindow.h"
#include "common/LogRecorder.h"
#include "core/ClassType.h"
#include "core/IdRegistry.h"
#include "core/ScalarProperty.h"
#include "editor/MockupEditing.h"
#include "scene/NamedEvents.h"
#include "scene/NodeClassConversion.h"
#include "scene/SceneFileTestClasses.h"
#include "scene/SceneGlobals.h"

using scenefile_test::Gadget;
using scenefile_test::MakeNode;
using scenefile_test::Thing;

namespace {

// A node with a colour, for the table of restored property kinds.
class Swatch : public Node {
 public:
  // Registration record for Swatch; RegisterSwatch fills it in, and GetClass hands it back so the
  // property table registered there applies to every Swatch.
  static inline ClassType* ClassRecord = nullptr;
  ClassType* GetClass() const override { return ClassRecord; }
  uint32 GetColour() const { return colour; }
  // Records whether the call came from inside a snapshot restore, so a test can tell that an undo
  // writes the colour through this setter and not straight into the field.
  void SetColour(uint32 value) {
    colour = value;
    setDuringRestore = IsRestoringSceneSnapshot();
  }
  // Matches the default that RegisterSwatch gives the "colour" property.
  uint32 colour = 0xFFFFFFFF;
  bool setDuringRestore = false;
};

void RegisterSwatch() {
  // The factory lets a restore create a Swatch by class name, as an Entity, for a node the
  // snapshot holds but the live tree lacks.
  auto* type = new ClassType("Swatch", [] { return static_cast<Entity*>(new Swatch); }, &Swatch::ClassRecord);
  Swatch::ClassRecord = type;
  type->SetParent(Node::ClassRecord);
  // Getter and setter go through the member functions, so restoring a snapshot reaches SetColour
  // and sets setDuringRestore.
  type->AddProperty("colour", new ColorProperty, Getter<&Swatch::GetColour>, Setter<&Swatch::SetColour>)
      ->SetDefault(uint32(0xFFFFFFFF));
}

class UndoManagerTest : public SceneCommandsTest {
 protected:
  void SetUp() override {
    // Classes are registered before any node is made, and the manager is installed only after
    // root, a, b and swatch exist. The tests expect undoing every step to end at the scene as
    // built here.
    SceneCommandsTest::SetUp();
    scenefile_test::RegisterSceneFileTestClasses();
    RegisterSwatch();
    root = MakeScene("root", nullptr);
    a = MakeNode<Thing>("a", root);
    b = MakeNode<Thing>("b", root);
    swatch = MakeNode<Swatch>("swatch", root);
    InstallEditorUndoManager(256);
    manager = GetUndoManager();
  }
  void TearDown() override {
    // The manager is removed before the base fixture tears down the scene it snapshots.
    RemoveEditorUndoManager();
    SceneCommandsTest::TearDown();
  }

  // A change announced as the editor announces it.
  void Change(Node* node, const char* label, const std::function<void()>& edit) {
    // The edit runs before the event, so the step records the scene as it stands after the change.
    edit();
    EventArgs args;
    args.Push(node ? node->GetId() : 0).Push(PointerToWord(label));
    SendEvent("addundolabel", &args, true);
    // Two frames per change leave one frame with no event between changes. The drag test shows
    // that consecutive frames with the same node and label merge into one step, so each Change
    // call makes its own step.
    manager->AdvanceFrame();
    manager->AdvanceFrame();
  }

  Node* root = nullptr;
  Thing* a = nullptr;
  Thing* b = nullptr;
  Swatch* swatch = nullptr;
  UndoManager* manager = nullptr;
};

// Gives null both when no object has the id and when the object is not a Thing.
Thing* ThingById(ObjectId id) { return dynamic_cast<Thing*>(FindObjectById(id)); }

TEST_F(UndoManagerTest, EveryPropertyKindComesBackOnUndoAndGoesAgainOnRedo) {
  struct Case {
    const char* kind;
    std::function<void()> edit;
    std::function<std::string()> read;
  };
  // The id is read once here so the REF case targets b by value.
  const ObjectId bId = b->GetId();
  const Case cases[] = {
      {"float", [&] { a->speed = 2.5f; }, [&] { return std::to_string(a->speed); }},
      {"int", [&] { a->count = 7; }, [&] { return std::to_string(a->count); }},
      {"text", [&] { a->SetLabel("two\nlines \"quoted\""); }, [&] { return a->label; }},
      {"colour", [&] { swatch->colour = 0x80FF0010; }, [&] { return std::to_string(swatch->colour); }},
      {"REF", [&] { a->SetTarget(bId); }, [&] { return std::to_string(a->GetTarget()); }},
      {"flags", [&] { a->SetFlags(0, NODE_ENABLED); },
       [&] { return std::to_string(a->GetFlags() & NODE_ENABLED); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // Read through the same function before and after, so every kind compares as a string.
    std::string before = c.read();
    Change(a, c.kind, c.edit);
    std::string after = c.read();
    // Asserted because a no-op edit would make the undo and redo checks pass trivially.
    ASSERT_NE(before, after);
    manager->Undo();
    EXPECT_EQ(c.read(), before);
    manager->Redo();
    EXPECT_EQ(c.read(), after);
  }
  // Each case ends redone at the top of the stack, so its Change cuts no tail, and the six cases
  // leave six steps.
  EXPECT_EQ(manager->GetStepCount(), 6);
  // The REF case was the fifth of six, and the reference still resolves to b after the flags step
  // was undone and redone.
  EXPECT_EQ(a->TargetNode(), b);
}

TEST_F(UndoManagerTest, ADeletedNodeComesBackWithItsIdAndReferencesResolveAgain) {
  // Reset makes the current scene the new starting point, so the link and the count of 42 belong
  // to the base state and not to a step.
  a->SetTarget(b->GetId());
  manager->Reset();
  const ObjectId bId = b->GetId();
  b->count = 42;
  manager->Reset();
  Change(root, "Delete", [&] { b->Destroy(); });
  // Destroying b clears a's resolved target. The undo has to bring the link back.
  EXPECT_EQ(a->TargetNode(), nullptr);
  manager->Undo();
  Thing* back = ThingById(bId);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->count, 42);
  EXPECT_EQ(back->GetParent(), root);
  EXPECT_EQ(back->GetName(), std::string("b"));
  // The recreated object keeps b's id, so a's stored target finds it again.
  EXPECT_EQ(a->TargetNode(), back);
  manager->Redo();
  EXPECT_EQ(ThingById(bId), nullptr);
}

// Undoing the deletion of a docked dialog docks it again, in its place.
TEST_F(UndoManagerTest, ADeletedDockedDialogComesBackDocked) {
  RegisterDialogClass();
  // A main view with no parent, local to this test, for the dialog to dock into.
  PaneWindow view{nullptr};
  SetDialogMainView(&view);
  Dialog* dialog = MakeNode<Dialog>("tool", root);
  // Side and split position are set before Dock, so the snapshot holds a docked dialog with both
  // values.
  dialog->SetSplitSide(DIALOG_SPLIT_LEFT);
  dialog->SetSplitPos(120);
  dialog->Dock();
  ASSERT_NE(dialog->GetPane(), nullptr);
  const ObjectId id = dialog->GetId();
  manager->Reset();
  Change(root, "Delete", [&] { dialog->Destroy(); });
  // Destroying the dialog also removes its pane from the view.
  EXPECT_EQ(view.GetFirstChild(), nullptr);
  manager->Undo();
  auto* back = dynamic_cast<Dialog*>(FindObjectById(id));
  ASSERT_NE(back, nullptr);
  ASSERT_NE(back->GetPane(), nullptr);
  EXPECT_EQ(back->GetPane()->GetParent(), &view);
  // DIALOG_SPLIT_LEFT comes back as a pane on PANE_LEFT.
  EXPECT_EQ(back->GetPane()->GetSide(), int32(PANE_LEFT));
  EXPECT_EQ(back->GetSplitPos(), 120);
  // The restored dialog is destroyed and the main view is cleared because view is a local that
  // ends with this test.
  back->Destroy();
  SetDialogMainView(nullptr);
}

TEST_F(UndoManagerTest, AClassChangeIsConvertedBackKeepingTheId) {
  const ObjectId id = a->GetId();
  a->count = 3;
  manager->Reset();
  // The node becomes a Gadget under the same id, so undo has to convert it back and not create a
  // new node.
  Change(root, "Class", [&] { ConvertNodeClass(a, Gadget::ClassRecord, false); });
  ASSERT_NE(dynamic_cast<Gadget*>(FindObjectById(id)), nullptr);
  manager->Undo();
  Thing* thing = ThingById(id);
  ASSERT_NE(thing, nullptr);
  // Compares class records, so a subclass of Thing would not pass.
  EXPECT_EQ(thing->GetClass(), Thing::ClassRecord);
  // The count of 3 was in the base state, and it survives two conversions.
  EXPECT_EQ(thing->count, 3);
  manager->Redo();
  EXPECT_NE(dynamic_cast<Gadget*>(FindObjectById(id)), nullptr);
}

TEST_F(UndoManagerTest, AnInsertionIsUndoneAndRedone) {
  ObjectId inserted = 0;
  Change(root, "Insert", [&] {
    // The new node is made under b, not root, so undo also has to clear b's child list.
    Thing* c = MakeNode<Thing>("c", b);
    c->count = 5;
    inserted = c->GetId();
  });
  ASSERT_NE(ThingById(inserted), nullptr);
  manager->Undo();
  EXPECT_EQ(ThingById(inserted), nullptr);
  EXPECT_EQ(b->GetFirstChild(), nullptr);
  manager->Redo();
  Thing* again = ThingById(inserted);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->GetParent(), b);
  EXPECT_EQ(again->count, 5);
}

TEST_F(UndoManagerTest, UndoAndRedoStepThePositionAndTheMenuTexts) {
  // 40010 is the Undo item and 40011 the Redo item, as their texts show. With no steps, Undo is
  // greyed.
  LoadMainMenu();
  manager->UpdateMenu();
  EXPECT_TRUE(FindMainMenuItem(40010)->disabled);
  Change(a, "Move", [&] { a->count = 1; });
  Change(b, "Rename", [&] { b->SetName("bee"); });
  EXPECT_EQ(manager->GetPosition(), 2);
  manager->Undo();
  EXPECT_EQ(manager->GetPosition(), 1);
  // Undo is labelled with the step it would revert (Move, at position 1), and Redo with the step
  // it would reapply (Rename).
  EXPECT_EQ(FindMainMenuItem(40010)->text, "Undo Move");
  EXPECT_EQ(FindMainMenuItem(40011)->text, "Redo Rename");
  EXPECT_FALSE(FindMainMenuItem(40010)->disabled);
  EXPECT_FALSE(FindMainMenuItem(40011)->disabled);
  manager->Undo();
  // Two undos from position 1: the second finds position 0 and changes nothing.
  manager->Undo();  // at the first step: nothing
  EXPECT_EQ(manager->GetPosition(), 0);
  EXPECT_TRUE(FindMainMenuItem(40010)->disabled);
  EXPECT_EQ(manager->GetUndoLabel(), "");
  manager->Redo();
  manager->Redo();
  // The third redo from position 0 is past the last step and is ignored.
  manager->Redo();  // at the last step: nothing
  EXPECT_EQ(manager->GetPosition(), 2);
  EXPECT_TRUE(FindMainMenuItem(40011)->disabled);
  EXPECT_EQ(b->GetName(), std::string("bee"));
  UnloadMainMenu();
}

TEST_F(UndoManagerTest, WithoutAManagerBothItemsStayGrayedUnderTheirPlainTexts) {
  // Removed first, so the menu refresh finds no manager.
  RemoveEditorUndoManager();
  LoadMainMenu();
  RefreshEditorMenus();
  EXPECT_EQ(FindMainMenuItem(40010)->text, "Undo");
  EXPECT_EQ(FindMainMenuItem(40011)->text, "Redo");
  EXPECT_TRUE(FindMainMenuItem(40010)->disabled);
  EXPECT_TRUE(FindMainMenuItem(40011)->disabled);
  UnloadMainMenu();
}

TEST_F(UndoManagerTest, ANewStepCutsTheRedoTail) {
  Change(a, "One", [&] { a->count = 1; });
  Change(a, "Two", [&] { a->count = 2; });
  // After this undo the position sits below "Two". The next Change discards "Two" and puts "Three"
  // in its place, leaving "One" and "Three".
  manager->Undo();
  Change(b, "Three", [&] { b->count = 3; });
  EXPECT_EQ(manager->GetStepCount(), 2);
  EXPECT_EQ(manager->GetRedoLabel(), "");
  EXPECT_EQ(manager->GetUndoLabel(), "Three");
  manager->Undo();
  manager->Undo();
  // Undoing both remaining steps returns to the fixture's counts of 0. Nothing of "Two" is left to
  // replay.
  EXPECT_EQ(a->count, 0);
  EXPECT_EQ(b->count, 0);
}

TEST_F(UndoManagerTest, ADragOverConsecutiveFramesIsOneStep) {
  // One frame per event with no empty frame between, always on node a with label "Drag": the five
  // events fold into one step.
  for (int i = 1; i <= 5; ++i) {
    a->count = i;
    EventArgs args;
    args.Push(a->GetId()).Push(PointerToWord("Drag"));
    SendEvent("addundolabel", &args, true);
    manager->AdvanceFrame();
  }
  EXPECT_EQ(manager->GetStepCount(), 1);
  manager->Undo();
  // The merged step reverts to the state before its first frame, so the count goes back to 0 and
  // not to 4.
  EXPECT_EQ(a->count, 0);
  // A pause between frames, another node or another label starts a new step.
  Change(a, "Drag", [&] { a->count = 1; });
  Change(a, "Drag", [&] { a->count = 2; });
  Change(b, "Drag", [&] { b->count = 2; });
  EXPECT_EQ(manager->GetStepCount(), 3);
  // No change, no step.
  Change(a, "Nothing", [] {});
  EXPECT_EQ(manager->GetStepCount(), 3);
  // Steps share their texts: the after of one is the before of the next.
  EXPECT_EQ(manager->GetStep(0).after.get(), manager->GetStep(1).before.get());
}

TEST_F(UndoManagerTest, TheMemoryLimitDropsTheOldestSteps) {
  // Every edit replaces a 4,000-byte label, so each step holds about that much
  // however compactly its neighbours are kept.
  auto label = [](int i) { return std::string(4000, char('a' + i)); };
  // Two steps first, so the third step's growth is measured with neighbours already in place.
  for (int i = 1; i <= 2; ++i) Change(a, "Label", [&] { a->SetLabel(label(i).c_str()); });
  const size_t before = manager->GetMemoryUsage();
  Change(a, "Label", [&] { a->SetLabel(label(3).c_str()); });
  const size_t perStep = manager->GetMemoryUsage() - before;
  EXPECT_GT(perStep, 4000u);
  // Room for two and a half more steps, then six more.
  manager->SetMemoryLimit(manager->GetMemoryUsage() + perStep * 2 + perStep / 2);
  for (int i = 4; i <= 9; ++i) Change(a, "Label", [&] { a->SetLabel(label(i).c_str()); });
  EXPECT_LE(manager->GetMemoryUsage(), manager->GetMemoryLimit());
  const int kept = manager->GetStepCount();
  // The bounds allow for steps that take a little more or less than perStep; at least two must
  // remain.
  EXPECT_GE(kept, 2);
  EXPECT_LE(kept, 5);
  EXPECT_EQ(manager->GetPosition(), kept);
  // The newest steps are the ones left: undoing them all ends at the before of
  // the oldest kept one, and there it stops.
  for (int i = 0; i <= kept; ++i) manager->Undo();
  EXPECT_EQ(manager->GetPosition(), 0);
  // Example: if kept is 3, the steps left are those that set labels 7, 8 and 9. Undoing all of
  // them leaves label(6), which is label(9 - 3), and one redo gives label(7).
  EXPECT_EQ(a->label, label(9 - kept));
  manager->Redo();
  EXPECT_EQ(a->label, label(10 - kept));
}

TEST_F(UndoManagerTest, ManySmallEditsOnALargeSceneAllStayUndoableWithinTheLimit) {
  std::vector<Thing*> nodes;
  for (int i = 0; i < 300; ++i) {
    // 300 nodes, alternately under a and b, so the scene text is large while each edit touches one
    // line.
    nodes.push_back(MakeNode<Thing>(("n" + std::to_string(i)).c_str(), i % 2 ? a : b));
    nodes.back()->SetLabel("a label of some length");
  }
  manager->Reset();
  // The text of the current snapshot, taken after Reset so that it is the state position 0 must
  // return to.
  const std::string original = manager->GetCurrent();
  // Room for ten whole texts: whole snapshots would keep about ten steps.
  manager->SetMemoryLimit(original.size() * 10);
  constexpr int kEdits = 400;
  for (int i = 0; i < kEdits; ++i) {
    // 7 and 300 share no factor, so the first 300 edits touch every node once. For example, i = 1
    // picks n7, and i = 43 picks n1 (301 % 300).
    Thing* node = nodes[size_t(i * 7 % 300)];
    // Every fifth edit (i = 4, 9, ...) renames the node; the rest raise its count.
    if (i % 5 == 4) {
      Change(node, "Rename", [&] { node->SetName(("renamed" + std::to_string(i)).c_str()); });
    } else {
      Change(node, "Count", [&] { node->count += 1; });
    }
  }
  const std::string last = manager->GetCurrent();
  EXPECT_EQ(manager->GetStepCount(), kEdits);
  EXPECT_LE(manager->GetMemoryUsage(), manager->GetMemoryLimit());
  // Whole snapshots would hold one text per step.
  EXPECT_LT(manager->GetMemoryUsage(), original.size() * 6);
  for (int i = 0; i < kEdits; ++i) manager->Undo();
  EXPECT_EQ(manager->GetPosition(), 0);
  // The rebuilt tree, serialised again, has to match the original text byte for byte.
  EXPECT_EQ(CaptureSceneText(root), original);
  for (int i = 0; i < kEdits; ++i) manager->Redo();
  EXPECT_EQ(CaptureSceneText(root), last);
  // Halfway back and a new edit: the tail goes, the rest still undoes exactly.
  for (int i = 0; i < kEdits / 2; ++i) manager->Undo();
  // From position 200, this edit drops the 200 redo steps and adds one, leaving 201.
  Change(a, "Count", [&] { a->count = 99; });
  EXPECT_EQ(manager->GetStepCount(), kEdits / 2 + 1);
  for (int i = 0; i <= kEdits / 2; ++i) manager->Undo();
  EXPECT_EQ(CaptureSceneText(root), original);
}

TEST_F(UndoManagerTest, ADamagedSnapshotStopsAtTheReadersErrorAndTheStackStaysUsable) {
  Change(a, "One", [&] { a->count = 1; });
  std::string text = manager->GetCurrent();
  // Cut inside the second block's header.
  size_t second = text.find("obj", text.find("obj") + 1);
  ASSERT_NE(second, std::string::npos);
  std::string damaged = text.substr(0, second) + "obj" + std::to_string(int32(b->GetId())) + " { class = ";
  LogRecorder log;
  // The restore reports failure, and the log line counted below is the reader's error.
  EXPECT_FALSE(manager->Restore(damaged));
  EXPECT_FALSE(log.Lines().empty());
  EXPECT_NE(ThingById(b->GetId()), nullptr);  // nothing the snapshot lacks was deleted
  // The restoring state is cleared again even though the read failed.
  EXPECT_FALSE(manager->IsRestoring());
  // The stack still undoes and redoes its real steps after the failed restore.
  manager->Undo();
  EXPECT_EQ(a->count, 0);
  manager->Redo();
  EXPECT_EQ(a->count, 1);
}

TEST_F(UndoManagerTest, SelectionAndExpansionSurviveAnUndoOfOtherFlags) {
  // The locked flag is part of the base state, so undoing "Unlock" sets it again.
  a->SetFlags(NODE_LOCKED, NODE_LOCKED);
  manager->Reset();
  Change(a, "Unlock", [&] { a->SetFlags(0, NODE_LOCKED); });
  // Set after the step is recorded and never recorded themselves. Undo brings back the lock but
  // keeps these two flags as they are now.
  a->SetFlags(NODE_SELECTED | NODE_EXPANDED, NODE_SELECTED | NODE_EXPANDED);
  manager->Undo();
  EXPECT_TRUE(a->GetFlags() & NODE_LOCKED);
  EXPECT_TRUE(a->GetFlags() & NODE_SELECTED);
  EXPECT_TRUE(a->GetFlags() & NODE_EXPANDED);
}

TEST_F(UndoManagerTest, AStepMarksTheTitleModifiedAndARestoreIsSeenByTheMockupEditing) {
  // The title has no modified mark before any step.
  UpdateWindowTitle();
  EXPECT_EQ(windows.windowTitle, "Kavel");
  Change(swatch, "Paint", [&] { swatch->SetColour(0xFF00FF00); });
  EXPECT_EQ(windows.windowTitle, "Kavel*");
  // The test's edit calls SetColour directly, outside a restore.
  EXPECT_FALSE(swatch->setDuringRestore);
  manager->Undo();
  // Undo sets the colour through SetColour while the restore is in progress.
  EXPECT_TRUE(swatch->setDuringRestore);
  EXPECT_FALSE(IsRestoringSceneSnapshot());
  EXPECT_EQ(swatch->colour, 0xFFFFFFFFu);
}

// The mark follows the saved step: undoing back to it clears it, redoing
// away sets it, and once a new step cut the saved one off no position is
// the saved scene.
TEST_F(UndoManagerTest, UndoingBackToTheSavedStepClearsTheModifiedMark) {
  Change(a, "One", [&] { a->count = 1; });
  // Marks the current position, after "One", as the saved scene.
  manager->SetModified(false);  // saved here
  Change(a, "Two", [&] { a->count = 2; });
  EXPECT_TRUE(manager->IsModified());
  manager->Undo();
  EXPECT_FALSE(manager->IsModified());
  EXPECT_EQ(windows.windowTitle, "Kavel");
  manager->Undo();
  EXPECT_TRUE(manager->IsModified());
  EXPECT_EQ(windows.windowTitle, "Kavel*");
  manager->Redo();
  EXPECT_FALSE(manager->IsModified());
  manager->Redo();
  EXPECT_TRUE(manager->IsModified());
  // Back before the saved step, a new step replaces it.
  manager->Undo();
  manager->Undo();
  // From position 0 this new step drops "One" and "Two", the saved one included, so no position
  // matches the saved scene any more.
  Change(b, "Three", [&] { b->count = 3; });
  manager->Undo();
  EXPECT_TRUE(manager->IsModified());
  manager->Redo();
  EXPECT_TRUE(manager->IsModified());
}

}  // namespace
