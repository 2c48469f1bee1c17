// The drawn editor on the null interface backend: CPU-only ImGui frames driven
// by hand through ImGui's input fields. Picks on the toolbar and in the menus
// come back as Command events, a held button is seen held, data texts show
// whole, and a dragged bar lays the frame out at the next frame.
#include <gtest/gtest.h>
#include <imgui.h>

#include <vector>

#include "SceneCommandsFixture.h"
#include "app/EditorMenus.h"
#include "app/EditorUi.h"
#include "app/PlayerMenu.h"
#include "scene/PopupMenuRegistry.h"
#include "scene/SceneGlobals.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;

class EditorUiTest : public SceneCommandsTest {
 protected:
  void SetUp() override {
    SceneCommandsTest::SetUp();
    config.SetBool("standalone", false);
    windows.client = platform::WindowRect{0, 0, kWidth, kHeight};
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
    platform.GetEditorUiBackend()->RunFrame(kWidth, kHeight);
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
  EXPECT_EQ(Delivered(), std::vector<int>{40086});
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
