// The drawn editor on the null interface backend: CPU-only ImGui frames driven
// by hand through ImGui's input fields. Picks on the toolbar and in the menus
// come back as Command events, a held button is seen held, data texts show
// whole, and a dragged bar lays the frame out at the next frame. Dialog nodes
// draw docked or floating and hear what the user does; the scene tree pane
// shows, opens, selects and offers the node menu; a value typed in the
// property view commits on Return or a click elsewhere and is set outside the
// frame.
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../SceneCommandsFixture.h"
#include "app/EditorMenus.h"
#include "app/EditorState.h"
#include "app/PlayerMenu.h"
#include "app/editorwindow/Dialog.h"
#include "app/editorwindow/EditorUi.h"
#include "app/editorwindow/PaneWindow.h"
#include "editor/SelectionSet.h"
#include "platform/EditorInputQueue.h"
#include "scene/NamedEvents.h"
#include "scene/Node.h"
#include "scene/PopupMenuRegistry.h"
#include "scene/SceneGlobals.h"

namespace {

constexpr int kUiWidth = 640, kHeight = 480;

class EditorUiTest : public SceneCommandsTest {
 protected:
  void SetUp() override {
    SceneCommandsTest::SetUp();
    config.SetBool("standalone", false);
    windows.client = platform::WindowRect{0, 0, kUiWidth, kHeight};
    platform.StartEditorInterface(platform::CreateNullEditorUiBackend());
    platform.SetMessageHook([this](const platform::WindowEvent& event) {
      if (event.type == platform::WindowEventType::Command) commands.push_back(event.x);
      return 0;
    });
    ASSERT_TRUE(StartEditorMenus());
    platform.CreateMainFrame();
    ui = platform.GetEditorUi();
  }
  void TearDown() override {
    ClearMenuItems();
    UnloadMainMenu();
    SceneCommandsTest::TearDown();
  }

  void Frame(float x, float y, bool down) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(x, y);
    io.MouseDown[0] = down;
    platform.GetEditorUiBackend()->RunFrame(kUiWidth, kHeight);
  }
  void Click(float x, float y) {
    Frame(x, y, false);
    Frame(x, y, true);
    Frame(x, y, false);
  }
  // Clicks a text the last frame showed; false when it showed none such.
  bool ClickText(const std::string& text) {
    const EditorUi::ShownText* shown = ui->FindShownText(text);
    if (!shown) return false;
    Click(shown->x + 4.0f, shown->y + 4.0f);
    return true;
  }
  // The property view's value of the "name" row: the text drawn after the
  // row's name, to its right. False when the last frame showed none.
  bool FindNameValue(EditorUi::ShownText& value) {
    const std::vector<EditorUi::ShownText>& shown = ui->GetShownTexts();
    auto name = std::find_if(shown.begin(), shown.end(), [](const auto& text) { return text.text == "name"; });
    if (name == shown.end() || name + 1 == shown.end() || (name + 1)->x <= name->x) return false;
    value = *(name + 1);
    return true;
  }
  std::vector<int> Delivered() {
    commands.clear();
    EXPECT_TRUE(platform.PumpMessages());
    return commands;
  }

  EditorUi* ui = nullptr;
  std::vector<int> commands;
  int left = 0, bottom = 0;  // docked windows
};

}  // namespace

TEST_F(EditorUiTest, AToolbarPickArrivesAsACommandAndAHeldButtonIsSeenHeld) {
  Frame(-1.0f, -1.0f, false);
  ASSERT_TRUE(ClickText("Play"));
  EXPECT_EQ(Delivered(), std::vector<int>{kFirstMenuItemId + 1});
  // "Fast forward" is disabled until a game plays.
  ASSERT_TRUE(ClickText("Fast forward"));
  EXPECT_TRUE(Delivered().empty());
  GamePlaying = true;
  RefreshToolbarStates();
  const EditorUi::ShownText* fast = ui->FindShownText("Fast forward");
  ASSERT_NE(fast, nullptr);
  Frame(fast->x + 4.0f, fast->y + 4.0f, true);
  EXPECT_TRUE(IsMenuItemChecked(FastForwardMenuItem));
  Frame(fast->x + 4.0f, fast->y + 4.0f, false);
  EXPECT_FALSE(IsMenuItemChecked(FastForwardMenuItem));
  GamePlaying = false;
}

TEST_F(EditorUiTest, ARecentPathShowsWholeAndItsPickLoadsItsPlace) {
  const std::string path = "levels/100%d##x.scene";
  editorSettings.SetString("recent_file1", path.c_str());
  RefreshEditorMenus();
  Frame(-1.0f, -1.0f, false);
  ASSERT_TRUE(ClickText("File"));
  Frame(-1.0f, -1.0f, false);
  ASSERT_NE(ui->FindShownText("Save As..."), nullptr);
  ASSERT_TRUE(ClickText(path));
  // The pick arrives after a frame that no longer shows the menu, so that a
  // question the command asks stands over the view alone.
  EXPECT_TRUE(Delivered().empty());
  Frame(-1.0f, -1.0f, false);
  EXPECT_EQ(ui->FindShownText("Save As..."), nullptr);
  EXPECT_EQ(Delivered(), std::vector<int>{40086});
}

// With one menu open, the mouse moved onto another title opens that menu, and
// resting on a submenu's item opens the submenu, without a click.
TEST_F(EditorUiTest, MenusFollowTheMouseOnceOneIsOpen) {
  Frame(-1.0f, -1.0f, false);
  ASSERT_TRUE(ClickText("File"));
  Frame(-1.0f, -1.0f, false);
  ASSERT_NE(ui->FindShownText("Save As..."), nullptr);
  const EditorUi::ShownText* view = ui->FindShownText("View");
  ASSERT_NE(view, nullptr);
  const float x = view->x + 4.0f, y = view->y + 4.0f;
  for (int i = 0; i < 3; ++i) Frame(x, y, false);
  EXPECT_EQ(ui->FindShownText("Save As..."), nullptr);
  const EditorUi::ShownText* sizes = ui->FindShownText("Set window size");
  ASSERT_NE(sizes, nullptr);
  const float sx = sizes->x + 4.0f, sy = sizes->y + 4.0f;
  for (int i = 0; i < 30; ++i) Frame(sx, sy, false);
  EXPECT_NE(ui->FindShownText("1280 x 720"), nullptr);
}

// A tooltip waits until the mouse has rested on the button, and goes with it.
TEST_F(EditorUiTest, AToolbarTooltipShowsAfterARestAndGoesWhenTheMouseLeaves) {
  Frame(-1.0f, -1.0f, false);
  const EditorUi::ShownText* play = ui->FindShownText("Play");
  ASSERT_NE(play, nullptr);
  const float x = play->x + 4.0f, y = play->y + 4.0f;
  auto shown = [&] {
    int count = 0;
    for (const EditorUi::ShownText& text : ui->GetShownTexts()) count += text.text == "Play";
    return count;
  };
  Frame(x, y, false);
  EXPECT_EQ(shown(), 1);  // the button alone
  for (int i = 0; i < 60; ++i) Frame(x, y, false);
  EXPECT_EQ(shown(), 2);  // and its tooltip
  Frame(-1.0f, -1.0f, false);
  EXPECT_EQ(shown(), 1);
}

TEST_F(EditorUiTest, ADraggedBarLaysTheFrameOutAtTheNextFrame) {
  Pane* root = platform.GetMainView();
  auto* pane = static_cast<PaneWindow*>(root->AddChildPane(&left, PANE_LEFT, 150));
  root->AddChildPane(&bottom, PANE_BOTTOM, 100);
  ui->SetPaneContent(&left, {"Tree 50%##1", nullptr});
  EXPECT_TRUE(platform.PumpMessages());
  int32_t before = pane->GetSplitPos();
  FrameRect bar = pane->GetSplitter()->GetRect();
  float x = float(bar.left + 2), y = float(bar.top + 40);
  Frame(x, y, false);
  EXPECT_NE(ui->FindShownText("Tree 50%##1"), nullptr);
  Frame(x, y, true);
  Frame(x + 60.0f, y, true);
  // Without live drag only the outline moves while the button is held.
  EXPECT_EQ(pane->GetSplitter()->GetPosition(), before);
  EXPECT_EQ(pane->GetSplitter()->GetOutline().left, bar.left + 60);
  Frame(x + 60.0f, y, false);
  EXPECT_EQ(pane->GetSplitPos(), before);
  EXPECT_TRUE(Delivered().empty());
  EXPECT_EQ(pane->GetSplitPos(), before + 60);
  EXPECT_EQ(ui->GetFocusedBar(), pane->GetSplitter());
  // The view follows the frame.
  EXPECT_EQ(platform.GetClientPosition().x, before + 60 + kHalfSplitterWidth + 2);
}

// The game's mouse counts from the view's corner, wherever the panes put it.
TEST_F(EditorUiTest, TheGamesMouseCountsFromTheViewsCorner) {
  platform.GetMainView()->AddChildPane(&left, PANE_LEFT, 150);
  EXPECT_TRUE(platform.PumpMessages());
  std::vector<int2> heard;
  platform.SetMouseCallback([&](const platform::MouseMessage& message) { heard.push_back(int2(message.x, message.y)); });
  platform::WindowEvent press;
  press.type = platform::WindowEventType::Mouse;
  press.mouse.kind = platform::MouseMessageKind::LeftUp;
  press.mouse.x = 300;
  press.mouse.y = 200;
  windows.QueueEvent(press);
  EXPECT_TRUE(platform.PumpMessages());
  int2 view = platform.GetClientPosition();
  EXPECT_GT(view.x, 150);
  EXPECT_EQ(heard, std::vector<int2>{int2(300 - view.x, 200 - view.y)});
}

namespace {

int g_pickedId = -1;
Node* g_pickedNode = nullptr;

void BuildProbeItem(Node*, int, PopupMenuItem& item) {
  item.text = "Probe";
  PopupMenuItem& leaf = item.subItems.emplace_back();
  leaf.text = "Leaf";
  leaf.id = 3;
}
void RunProbeItem(Node* node, int, const PopupMenuItem& chosen) {
  g_pickedNode = node;
  g_pickedId = chosen.id;
}

}  // namespace

TEST_F(EditorUiTest, ANodeMenuPickIsKeptAndRunsOutsideTheFrame) {
  MakeScene("level");
  ClearPopupMenuEntries();
  RegisterPopupMenuEntry(&BuildProbeItem, &RunProbeItem, 0);
  g_pickedId = -1;
  g_pickedNode = nullptr;
  EXPECT_FALSE(ui->RunNodeMenuPick());
  ui->OpenNodeMenu(SceneRoot);
  Frame(-1.0f, -1.0f, false);
  EXPECT_TRUE(ui->IsNodeMenuShown());
  // The popup settles its place over its first frames; a sub-menu of a
  // popup opens while its item is under the mouse.
  Frame(-1.0f, -1.0f, false);
  for (int i = 0; i < 4; ++i) {
    ASSERT_NE(ui->FindShownText("Probe"), nullptr);
    const EditorUi::ShownText probe = *ui->FindShownText("Probe");
    Frame(probe.x + 4.0f, probe.y + 4.0f, false);
  }
  ASSERT_TRUE(ClickText("Leaf"));
  EXPECT_EQ(g_pickedId, -1);  // nothing runs inside the frame
  EXPECT_TRUE(ui->RunNodeMenuPick());
  EXPECT_EQ(g_pickedId, 3);
  EXPECT_EQ(g_pickedNode, SceneRoot);
  EXPECT_FALSE(ui->RunNodeMenuPick());
  Frame(-1.0f, -1.0f, false);
  EXPECT_FALSE(ui->IsNodeMenuShown());
  ClearPopupMenuEntries();
}

TEST_F(EditorUiTest, ATypedPropertyValueCommitsOnReturnAndIsSetOutsideTheFrame) {
  SelectionSet selection;
  GlobalSelection = &selection;
  MakeScene("level");
  Node* holder = SceneRoot->GetFirstChild();
  selection.Add(holder);
  Frame(-1.0f, -1.0f, false);
  Frame(-1.0f, -1.0f, false);
  EXPECT_NE(ui->FindShownText("Properties"), nullptr);
  EditorUi::ShownText at;
  ASSERT_TRUE(FindNameValue(at));
  ASSERT_EQ(at.text, "holder");
  Click(at.x + 4.0f, at.y + 4.0f);
  ImGuiIO& io = ImGui::GetIO();
  constexpr int kAIndex = 'A', kEnterIndex = 13;
  io.KeyMap[ImGuiKey_A] = kAIndex;
  io.KeyMap[ImGuiKey_Enter] = kEnterIndex;
  io.KeyCtrl = io.KeysDown[kAIndex] = true;  // selects the whole text
  Frame(at.x + 4.0f, at.y + 4.0f, false);
  io.KeyCtrl = io.KeysDown[kAIndex] = false;
  for (char c : std::string("lamp")) io.AddInputCharacter(c);
  Frame(at.x + 4.0f, at.y + 4.0f, false);
  EXPECT_STREQ(holder->GetName(), "holder");  // typing sets nothing
  io.KeysDown[kEnterIndex] = true;
  Frame(at.x + 4.0f, at.y + 4.0f, false);
  io.KeysDown[kEnterIndex] = false;
  EXPECT_STREQ(holder->GetName(), "holder");  // nor does Return inside the frame
  EXPECT_TRUE(ui->RunPendingPicks());
  EXPECT_STREQ(holder->GetName(), "lamp");
  EXPECT_FALSE(ui->RunPendingPicks());
  Frame(-1.0f, -1.0f, false);
  EXPECT_NE(ui->FindShownText("lamp"), nullptr);

  // A click elsewhere commits as well.
  Click(at.x + 4.0f, at.y + 4.0f);
  io.KeyCtrl = io.KeysDown[kAIndex] = true;
  Frame(at.x + 4.0f, at.y + 4.0f, false);
  io.KeyCtrl = io.KeysDown[kAIndex] = false;
  for (char c : std::string("bulb")) io.AddInputCharacter(c);
  Frame(at.x + 4.0f, at.y + 4.0f, false);
  Click(at.x, float(kHeight) - 20.0f);
  EXPECT_TRUE(ui->RunPendingPicks());
  EXPECT_STREQ(holder->GetName(), "bulb");
  GlobalSelection = nullptr;
}

// Keys reach the interface as the events they were, in order, however short:
// Ctrl+A, a new text, ten BackSpace taps and Return, all made between two
// frames, leave the value with ten characters fewer.
TEST_F(EditorUiTest, EveryTapBetweenTwoFramesReachesTheTextFieldInItsOrder) {
  SelectionSet selection;
  GlobalSelection = &selection;
  MakeScene("level");
  Node* holder = SceneRoot->GetFirstChild();
  selection.Add(holder);
  Frame(-1.0f, -1.0f, false);
  Frame(-1.0f, -1.0f, false);
  EditorUi::ShownText at;
  ASSERT_TRUE(FindNameValue(at));
  Click(at.x + 4.0f, at.y + 4.0f);

  ImGuiIO& io = ImGui::GetIO();
  constexpr int kCtrlIndex = 17, kAIndex = 'A', kEnterIndex = 13, kBackspaceIndex = 8;
  io.KeyMap[ImGuiKey_A] = kAIndex;
  io.KeyMap[ImGuiKey_Enter] = kEnterIndex;
  io.KeyMap[ImGuiKey_Backspace] = kBackspaceIndex;
  platform::EditorInputQueue& input = platform.GetEditorUiBackend()->GetInputQueue();
  input.AddKey(kCtrlIndex, true, platform::kEditorModCtrl);
  input.AddKey(kAIndex, true, platform::kEditorModCtrl);
  input.AddKey(kAIndex, false, platform::kEditorModCtrl);
  input.AddKey(kCtrlIndex, false, 0);
  input.AddText("abcdefghijkl");
  for (int tap = 0; tap < 10; ++tap) {
    input.AddKey(kBackspaceIndex, true, 0);
    input.AddKey(kBackspaceIndex, false, 0);
  }
  input.AddKey(kEnterIndex, true, 0);
  input.AddKey(kEnterIndex, false, 0);
  for (int frame = 0; frame < 100 && input.Pending() > 0; ++frame) Frame(at.x + 4.0f, at.y + 4.0f, false);
  EXPECT_EQ(input.Pending(), 0u);
  EXPECT_TRUE(ui->RunPendingPicks());
  EXPECT_STREQ(holder->GetName(), "ab");
  GlobalSelection = nullptr;
}

namespace {

// A dialog that shows one line and notes what reaches it.
class ProbeDialog : public Dialog {
 public:
  int32 HandleMessage(const DialogMessage& message) override {
    heard.push_back(message);
    return 0;
  }
  void Scroll(int32 delta) override { scrolled.push_back(delta); }
  void DrawContents() override {
    contentsAt = ImGui::GetCursorScreenPos();
    ImGui::TextUnformatted("probe contents");
    ++draws;
  }
  // The messages of one kind heard so far.
  std::vector<DialogMessage> Heard(int32 kind) const {
    std::vector<DialogMessage> found;
    for (const DialogMessage& message : heard)
      if (message.kind == kind) found.push_back(message);
    return found;
  }

  std::vector<DialogMessage> heard;
  std::vector<int32> scrolled;
  int draws = 0;
  ImVec2 contentsAt;
};

bool IsFullscreen() { return GlobalPlatform->TestStateFlags(PLATFORM_STATE_FULLSCREEN); }

class EditorUiDialogTest : public EditorUiTest {
 protected:
  void SetUp() override {
    EditorUiTest::SetUp();
    RegisterDialogClass();
  }
  void TearDown() override {
    if (dialog) dialog->Destroy();
    ImGuiIO& io = ImGui::GetIO();
    io.KeysDown[kEnterIndex] = false;
    io.KeyCtrl = false;
    io.MouseWheel = 0.0f;
    EditorUiTest::TearDown();
  }
  ProbeDialog* Make(int32 side) {
    dialog = new ProbeDialog;
    dialog->SetName("probe");
    dialog->MoveToIdSystem(0);
    dialog->SetSplitSide(side);
    return dialog;
  }
  void Wheel(float x, float y, float notches) {
    ImGui::GetIO().MouseWheel = notches;
    Frame(x, y, false);
    ImGui::GetIO().MouseWheel = 0.0f;
  }
  void PressReturn(bool control) {
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_Enter] = kEnterIndex;
    io.KeyCtrl = control;
    io.KeysDown[kEnterIndex] = true;
    Frame(-1.0f, -1.0f, false);
    io.KeysDown[kEnterIndex] = false;
    io.KeyCtrl = false;
    Frame(-1.0f, -1.0f, false);
  }

  static constexpr int kEnterIndex = 13;
  ProbeDialog* dialog = nullptr;
};

}  // namespace

TEST_F(EditorUiDialogTest, ADockedDialogDrawsInItsPaneAndHearsItsSizeDragWheelAndReturn) {
  Make(DIALOG_SPLIT_BOTTOM);
  dialog->SetSplitPos(150);
  dialog->Dock();
  ASSERT_NE(dialog->GetPane(), nullptr);
  EXPECT_TRUE(platform.PumpMessages());
  const FrameRect rect = static_cast<PaneWindow*>(dialog->GetPane())->GetRect();
  Frame(-1.0f, -1.0f, false);
  // Drawn inside its pane, under its name.
  EXPECT_EQ(dialog->draws, 1);
  EXPECT_GE(dialog->contentsAt.x, float(rect.left));
  EXPECT_LT(dialog->contentsAt.y, float(rect.bottom));
  ASSERT_NE(ui->FindShownText("probe"), nullptr);
  EXPECT_GT(dialog->contentsAt.y, ui->FindShownText("probe")->y);
  EXPECT_GE(ui->FindShownText("probe")->y, float(rect.top));
  // The pane's size and place arrive as the window's; the stored split
  // position follows the pane.
  ASSERT_EQ(dialog->Heard(DIALOG_MSG_SIZE).size(), 1u);
  EXPECT_EQ(dialog->GetWindowSize(), int2(rect.Width(), rect.Height()));
  EXPECT_EQ(dialog->GetSplitPos(), dialog->GetPane()->GetPaneSize());
  EXPECT_EQ(dialog->GetWindow().position, int2(rect.left, rect.top));

  // A drag on the window's empty part scrolls by the mouse's travel; the
  // wheel scrolls a tenth of its 120ths.
  float x = float(rect.left + 40), y = float(rect.bottom - 30);
  Frame(x, y, false);
  Frame(x, y, true);
  EXPECT_TRUE(dialog->IsDragging());
  Frame(x, y - 25.0f, true);
  Frame(x, y - 25.0f, false);
  EXPECT_FALSE(dialog->IsDragging());
  Wheel(x, y, 1.0f);
  EXPECT_EQ(dialog->scrolled, (std::vector<int32>{-25, 12}));

  // Return with Control held switches the fullscreen view; alone it does not.
  PressReturn(false);
  EXPECT_FALSE(IsFullscreen());
  PressReturn(true);
  std::vector<DialogMessage> keys = dialog->Heard(DIALOG_MSG_KEY_DOWN);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[1].key, kDialogKeyReturn);
  EXPECT_TRUE(keys[1].control);
  EXPECT_TRUE(IsFullscreen());
  ToggleFullscreenView();
}

TEST_F(EditorUiDialogTest, NoDialogInputWhileAModalDialogIsOpen) {
  Make(DIALOG_SPLIT_BOTTOM);
  dialog->Dock();
  EXPECT_TRUE(platform.PumpMessages());
  const FrameRect rect = static_cast<PaneWindow*>(dialog->GetPane())->GetRect();
  float x = float(rect.left + 40), y = float(rect.bottom - 20);
  Frame(x, y, false);
  BeginModalDialog();
  Click(x, y);
  Wheel(x, y, 1.0f);
  PressReturn(true);
  EXPECT_EQ(dialog->draws, 7);  // still drawn
  EndModalDialog();
  EXPECT_TRUE(dialog->scrolled.empty());
  EXPECT_TRUE(dialog->Heard(DIALOG_MSG_BUTTON_DOWN).empty());
  EXPECT_TRUE(dialog->Heard(DIALOG_MSG_KEY_DOWN).empty());
  EXPECT_FALSE(IsFullscreen());
  Wheel(x, y, -1.0f);
  EXPECT_EQ(dialog->scrolled, std::vector<int32>{-12});
}

TEST_F(EditorUiDialogTest, AFloatingDialogMovesByItsTitleClosesAndComesBackWhenSelected) {
  Make(DIALOG_SPLIT_NONE);
  dialog->SetWindowPos(int2(300, 100));
  dialog->SetWindowSize(int2(200, 150));
  Frame(-1.0f, -1.0f, false);
  const EditorUi::ShownText* title = ui->FindShownText("probe");
  ASSERT_NE(title, nullptr);
  EXPECT_GT(title->x, 300.0f);
  EXPECT_GT(title->y, 100.0f);
  EXPECT_TRUE(dialog->Heard(DIALOG_MSG_MOVE).empty());

  // Dragged by its title bar: the dialog hears the new place.
  Frame(320.0f, 105.0f, false);
  Frame(320.0f, 105.0f, true);
  Frame(360.0f, 145.0f, true);
  Frame(360.0f, 145.0f, false);
  EXPECT_EQ(dialog->GetWindowPos(), int2(340, 140));
  EXPECT_FALSE(dialog->IsDragging());  // the title bar is not the dialog's
  // A place set through the property moves the window at the next frame.
  dialog->SetWindowPos(int2(20, 200));
  Frame(-1.0f, -1.0f, false);
  ASSERT_NE(ui->FindShownText("probe"), nullptr);
  EXPECT_LT(ui->FindShownText("probe")->x, 40.0f);
  EXPECT_EQ(dialog->GetWindowPos(), int2(20, 200));

  // The close box hides the window until the node is selected again.
  Click(20.0f + 200.0f - 11.0f, 200.0f + 9.0f);
  EXPECT_EQ(dialog->Heard(DIALOG_MSG_CLOSE).size(), 1u);
  EXPECT_FALSE(dialog->GetWindow().visible);
  Frame(-1.0f, -1.0f, false);
  EXPECT_EQ(ui->FindShownText("probe"), nullptr);
  Word selected[1] = {Word(dialog->GetId())};
  dialog->OnSelectNode(selected);  // the "selectnode" handler
  Frame(-1.0f, -1.0f, false);
  EXPECT_NE(ui->FindShownText("probe"), nullptr);
  // A disabled dialog is not drawn.
  dialog->SetFlag(NODE_ENABLED, false);
  Frame(-1.0f, -1.0f, false);
  EXPECT_EQ(ui->FindShownText("probe"), nullptr);
}
