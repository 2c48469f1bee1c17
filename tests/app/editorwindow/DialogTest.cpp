// The Dialog node: docking by its properties into the pane tree, the split
// position rules, messages, cycles among frames and destruction under docked
// children.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "../SceneCommandsFixture.h"
#include "app/editorwindow/Dialog.h"
#include "app/editorwindow/PaneWindow.h"
#include "app/editorwindow/ScriptDebugger.h"
#include "common/LogRecorder.h"
#include "core/ClassType.h"
#include "core/Property.h"
#include "scene/NamedEvents.h"
#include "scene/SceneGlobals.h"

namespace {

// Records what it was asked to scroll.
class ScrollingDialog : public Dialog {
 public:
  void Scroll(int32 delta) override { scrolled.push_back(delta); }
  std::vector<int32> scrolled;
};

class DialogTest : public SceneCommandsTest {
 protected:
  void SetUp() override {
    SceneCommandsTest::SetUp();
    RegisterDialogClass();
    SetDialogMainView(&view);
  }
  void TearDown() override {
    for (Dialog* dialog : made) dialog->Destroy();
    made.clear();
    SetDialogMainView(nullptr);
    SceneCommandsTest::TearDown();
  }

  Dialog* Make(const char* name, int32 side) {
    auto* dialog = static_cast<Dialog*>(Dialog::ClassRecord->CreateInstance());
    dialog->SetName(name);
    dialog->MoveToIdSystem(0);
    dialog->SetSplitSide(side);
    made.push_back(dialog);
    return dialog;
  }
  void Set(Dialog* dialog, const char* property, const char* text) {
    dialog->FindProperty(property)->SetFromText(dialog, text);
  }
  void Forget(Dialog* dialog) { made.erase(std::find(made.begin(), made.end(), dialog)); }
  const FrameRect& Rect(Dialog* dialog) { return static_cast<PaneWindow*>(dialog->GetPane())->GetRect(); }

  PaneWindow view{nullptr};
  std::vector<Dialog*> made;
};

TEST_F(DialogTest, TwoLeftDialogsDockSideBySideInTheirPrevFrameOrder) {
  Dialog* first = Make("first", DIALOG_SPLIT_LEFT);
  Dialog* second = Make("second", DIALOG_SPLIT_LEFT);
  second->SetPrevFrame(first->GetId());
  // The second is created later but docked first: its previous frame goes first.
  second->Dock();
  first->Dock();
  ASSERT_NE(first->GetPane(), nullptr);
  ASSERT_NE(second->GetPane(), nullptr);
  EXPECT_EQ(first->GetPane()->GetNext(), second->GetPane());
  view.Layout(0, 0, 800, 600, false);
  EXPECT_EQ(Rect(first).left, 0);
  EXPECT_GE(Rect(second).left, Rect(first).right);
  EXPECT_EQ(FindDialogByPane(second->GetPane()), second);
  EXPECT_EQ(FindDialogByPane(nullptr), nullptr);
}

TEST_F(DialogTest, TheLoadedEventDocksAParentThatComesLaterFirst) {
  Dialog* child = Make("child", DIALOG_SPLIT_TOP);
  Dialog* parent = Make("parent", DIALOG_SPLIT_RIGHT);
  child->SetParentFrame(parent->GetId());
  SendEvent("loaded", nullptr, true);
  ASSERT_NE(parent->GetPane(), nullptr);
  ASSERT_NE(child->GetPane(), nullptr);
  EXPECT_EQ(child->GetPane()->GetParent(), parent->GetPane());
  EXPECT_EQ(parent->GetPane()->GetParent(), &view);
  // A floating dialog stays floating.
  Dialog* floating = Make("floating", DIALOG_SPLIT_NONE);
  floating->Dock();
  EXPECT_EQ(floating->GetPane(), nullptr);
}

TEST_F(DialogTest, SplitPosRules) {
  Dialog* parent = Make("parent", DIALOG_SPLIT_LEFT);
  Dialog* dialog = Make("dialog", DIALOG_SPLIT_LEFT);
  // Upgrade step 4 caps an old split position at 250.
  Set(dialog, "splitpos", "400");
  dialog->UpdateVersion(4);
  EXPECT_EQ(dialog->GetSplitPos(), 250);
  dialog->UpdateVersion(5);
  EXPECT_EQ(dialog->GetSplitPos(), 250);
  // With a parent frame on a LEFT or RIGHT side, the minimum width holds.
  dialog->SetParentFrame(parent->GetId());
  Set(dialog, "splitpos", "30");
  EXPECT_EQ(dialog->GetSplitPos(), 64);
  // Without a parent frame it does not.
  dialog->SetParentFrame(0);
  Set(dialog, "splitpos", "30");
  EXPECT_EQ(dialog->GetSplitPos(), 30);
  // Docked, the pane gets the raised value.
  dialog->SetParentFrame(parent->GetId());
  dialog->Dock();
  ASSERT_NE(dialog->GetPane(), nullptr);
  dialog->SetSplitPos(20);
  EXPECT_EQ(dialog->GetSplitPos(), 64);
}

TEST_F(DialogTest, WheelAndDragScroll) {
  auto* made = new ScrollingDialog;
  ScrollingDialog& dialog = *made;
  DialogMessage wheel;
  wheel.kind = DIALOG_MSG_WHEEL;
  wheel.wheel = 120;
  EXPECT_EQ(dialog.DispatchMessage(wheel), 1);
  wheel.wheel = -240;
  dialog.DispatchMessage(wheel);
  DialogMessage press{DIALOG_MSG_BUTTON_DOWN, 0, 50};
  DialogMessage move{DIALOG_MSG_MOUSE_MOVE, 0, 57};
  DialogMessage release{DIALOG_MSG_BUTTON_UP, 0, 57};
  EXPECT_EQ(dialog.DispatchMessage(move), 0);  // no drag yet
  EXPECT_EQ(dialog.DispatchMessage(press), 1);
  EXPECT_TRUE(dialog.GetWindow().mouseCaptured);
  dialog.DispatchMessage(move);
  EXPECT_EQ(dialog.DispatchMessage(release), 1);
  EXPECT_FALSE(dialog.IsDragging());
  EXPECT_EQ(dialog.scrolled, (std::vector<int32>{12, -24, 7}));
  DialogMessage size{DIALOG_MSG_SIZE, 300, 120};
  dialog.DispatchMessage(size);
  EXPECT_EQ(dialog.GetWindowSize().x, 300);
  made->Destroy();
}

TEST_F(DialogTest, FramesNamingEachOtherStayFloatingLoggedOnce) {
  Dialog* a = Make("a", DIALOG_SPLIT_LEFT);
  Dialog* b = Make("b", DIALOG_SPLIT_LEFT);
  Dialog* self = Make("self", DIALOG_SPLIT_LEFT);
  a->SetParentFrame(b->GetId());
  b->SetPrevFrame(a->GetId());
  self->SetParentFrame(self->GetId());
  LogRecorder log;
  for (int pass = 0; pass < 2; ++pass) SendEvent("loaded", nullptr, true);
  EXPECT_EQ(a->GetPane(), nullptr);
  EXPECT_EQ(b->GetPane(), nullptr);
  EXPECT_EQ(self->GetPane(), nullptr);
  int loops = 0;
  for (const auto& line : log.Lines()) loops += line.text.find("loop") != std::string::npos;
  EXPECT_EQ(loops, 3);  // each dialog in a loop once, however often it is asked
  // A reference to something that is not a dialog counts as none.
  auto* plain = static_cast<Node*>(Node::ClassRecord->CreateInstance());
  plain->MoveToIdSystem(0);
  Dialog* d = Make("d", DIALOG_SPLIT_BOTTOM);
  d->SetParentFrame(plain->GetId());
  d->Dock();
  ASSERT_NE(d->GetPane(), nullptr);
  EXPECT_EQ(d->GetPane()->GetParent(), &view);
  plain->Destroy();
}

TEST_F(DialogTest, DestroyingAParentKeepsItsDockedChildInTheFrame) {
  Dialog* parent = Make("parent", DIALOG_SPLIT_LEFT);
  Dialog* child = Make("child", DIALOG_SPLIT_TOP);
  child->SetParentFrame(parent->GetId());
  child->Dock();
  ASSERT_EQ(child->GetPane()->GetParent(), parent->GetPane());
  Forget(parent);
  parent->Destroy();
  ASSERT_NE(child->GetPane(), nullptr);
  EXPECT_EQ(child->GetPane()->GetParent(), &view);
  EXPECT_EQ(child->GetParentFrame(), 0u);  // the reference died with it
  view.Layout(0, 0, 800, 600, false);
  EXPECT_EQ(GetLiveDialogs().size(), 1u);
}

TEST_F(DialogTest, EditKindsFollowFloatingOrDocked) {
  Dialog* dialog = Make("dialog", DIALOG_SPLIT_NONE);
  Property* pos = dialog->FindProperty("windowpos");
  Property* split = dialog->FindProperty("splitpos");
  EXPECT_EQ(dialog->GetPropertyEditMode(split), 0);
  EXPECT_EQ(dialog->GetPropertyEditMode(pos), -1);
  dialog->SetSplitSide(DIALOG_SPLIT_LEFT);
  EXPECT_EQ(dialog->GetPropertyEditMode(pos), 0);
  EXPECT_EQ(dialog->GetPropertyEditMode(split), -1);
  // Docked, a window position is ignored; floating it moves the window.
  dialog->Dock();
  Set(dialog, "windowpos", "5,6");
  EXPECT_EQ(dialog->GetWindowPos().x, 0);
  Dialog* floating = Make("floating", DIALOG_SPLIT_NONE);
  Set(floating, "windowpos", "5,6");
  EXPECT_EQ(floating->GetWindow().position.x, 5);
}

TEST_F(DialogTest, SelectingTheDialogBringsItsWindowToTheTop) {
  Dialog* dialog = Make("dialog", DIALOG_SPLIT_NONE);
  // A closed window comes back with it.
  DialogMessage close;
  close.kind = DIALOG_MSG_CLOSE;
  EXPECT_EQ(dialog->DispatchMessage(close), 1);
  EXPECT_FALSE(dialog->GetWindow().visible);
  EventArgs args;
  args.Push(dialog->GetId());
  SendEvent("selectnode", &args, true);
  EXPECT_TRUE(dialog->GetWindow().onTop);
  EXPECT_TRUE(dialog->GetWindow().visible);
}

// The debugger docks right of the first "EditorConsole" at half its pane's
// width, or right of the main view without one; a node a load makes waits
// for "loaded", after its stored placement is read.
TEST_F(DialogTest, TheScriptDebuggerDocksBesideTheConsoleOrTheMainView) {
  RegisterScriptDebuggerClass();
  view.Layout(0, 0, 800, 600, false);
  auto makeDebugger = [this] {
    auto* debugger = static_cast<Dialog*>(ScriptDebugger::ClassRecord->CreateInstance());
    debugger->MoveToIdSystem(0);
    made.push_back(debugger);
    return debugger;
  };
  Dialog* alone = makeDebugger();
  ASSERT_NE(alone->GetPane(), nullptr);
  EXPECT_EQ(alone->GetPane()->GetParent(), &view);
  EXPECT_EQ(alone->GetSplitSide(), DIALOG_SPLIT_RIGHT);
  EXPECT_EQ(alone->GetSplitPos(), 400);
  EXPECT_EQ(alone->GetParentFrame(), 0u);

  auto* consoleClass = new ClassType("EditorConsole", [] { return static_cast<Entity*>(new Dialog); }, nullptr);
  consoleClass->SetParent(Dialog::ClassRecord);
  auto* console = static_cast<Dialog*>(consoleClass->CreateInstance());
  console->MoveToIdSystem(0);
  made.push_back(console);
  console->SetSplitSide(DIALOG_SPLIT_BOTTOM);
  console->SetSplitPos(200);
  console->Dock();
  ASSERT_NE(console->GetPane(), nullptr);
  view.Layout(0, 0, 800, 600, false);
  Dialog* beside = makeDebugger();
  EXPECT_EQ(beside->GetParentFrame(), console->GetId());
  ASSERT_NE(beside->GetPane(), nullptr);
  EXPECT_EQ(beside->GetPane()->GetParent(), console->GetPane());
  EXPECT_EQ(beside->GetSplitPos(), console->GetPane()->GetSize().x / 2);

  int previous = ScenePhase;
  ScenePhase = SCENEPHASE_LOADING;
  Dialog* loaded = makeDebugger();
  ScenePhase = previous;
  EXPECT_EQ(loaded->GetPane(), nullptr);
  Set(loaded, "splitpos", "150");
  SendEvent("loaded", nullptr, true);
  ASSERT_NE(loaded->GetPane(), nullptr);
  EXPECT_EQ(loaded->GetPane()->GetParent(), console->GetPane());
  EXPECT_EQ(loaded->GetSplitPos(), 150);
}

}  // namespace
