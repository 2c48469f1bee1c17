// The script debugger's window on the null interface backend: CPU-only ImGui
// frames driven by hand. The window shows the model's texts, a click in the
// margin toggles that line's breakpoint and a stopped task marks its line.
#include <gtest/gtest.h>
#include <imgui.h>

#include <memory>

#include "app/editorwindow/ScriptDebugger.h"
#include "app/editorwindow/ScriptDebuggerWindow.h"
#include "editor/ScriptDebuggerModel.h"
#include "platform/EditorUiBackend.h"
#include "scene/NamedEvents.h"
#include "scene/ShellServices.h"
#include "script/ScriptNodeFixture.h"

namespace {

constexpr int kDebuggerWidth = 640, kHeight = 480;
const char* const kSource = "int count\nstate void Main()\n{\n  count = 1\n  count = 2\n  sleep\n}\n";

class ScriptDebuggerWindowTest : public ScriptNodeTest {
 protected:
  void SetUp() override {
    ScriptNodeTest::SetUp();
    backend = platform::CreateNullEditorUiBackend();
    backend->SetBuild([this] {
      ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
      ImGui::SetNextWindowSize(ImVec2(float(kDebuggerWidth), float(kHeight)));
      ImGui::Begin("ScriptDebugger");
      window.Draw();
      ImGui::End();
    });
  }
  void TearDown() override {
    backend.reset();
    // The view's program goes before the script system does.
    model.Show(nullptr);
    SetGamePaused(false);
    ScriptNodeTest::TearDown();
  }
  void Frame(float x, float y, bool down) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(x, y);
    io.MouseDown[0] = down;
    backend->RunFrame(kDebuggerWidth, kHeight);
  }
  void Click(float x, float y) {
    Frame(x, y, false);
    Frame(x, y, true);
    Frame(x, y, false);
  }
  // The marks shown left of the text of a line.
  std::string MarksBefore(const std::string& line) {
    const ScriptDebuggerWindow::ShownText* text = window.FindShownText(line);
    if (!text) return "<no line>";
    for (const ScriptDebuggerWindow::ShownText& shown : window.GetShownTexts())
      if (shown.y == text->y && shown.x < text->x && shown.text.size() == 2) return shown.text;
    return "<no marks>";
  }

  ScriptDebuggerModel model;
  ScriptDebuggerWindow window{model};
  std::unique_ptr<platform::EditorUiBackend> backend;
};

TEST_F(ScriptDebuggerWindowTest, ShowsTheStatusAndTheSource) {
  Frame(0, 0, false);
  EXPECT_NE(window.FindShownText("No script"), nullptr);
  model.Show(Load("win.script", kSource));
  Frame(0, 0, false);
  EXPECT_NE(window.FindShownText("Script: win"), nullptr);
  EXPECT_NE(window.FindShownText("Status: Not running"), nullptr);
  EXPECT_NE(window.FindShownText("  count = 2"), nullptr);
  EXPECT_EQ(MarksBefore("  count = 2"), "  ");
  EXPECT_NE(window.FindShownText("count"), nullptr);  // the variables
}

TEST_F(ScriptDebuggerWindowTest, AMarginClickTogglesAndTheStopMarksTheLine) {
  Script* script = Load("win.script", kSource);
  model.Show(script);
  Frame(0, 0, false);
  const ScriptDebuggerWindow::ShownText* line = window.FindShownText("  count = 2");
  ASSERT_NE(line, nullptr);
  float y = line->y + 4.0f;
  Click(line->x - 12.0f, y);
  EXPECT_EQ(script->GetProgram()->GetBreakpointCount(), 1);
  Frame(0, 0, false);
  EXPECT_EQ(MarksBefore("  count = 2"), "O ");
  GamePlaying = true;
  script->GotoState("Main");
  script->Update(0.1f, UPDATE_GAME);
  ASSERT_EQ(script->GetState(), SCRIPT_DEBUG);
  Frame(0, 0, false);
  EXPECT_EQ(MarksBefore("  count = 2"), "O>");
  EXPECT_NE(window.FindShownText("1"), nullptr);  // count's value at the stop
}

TEST_F(ScriptDebuggerWindowTest, TheDebuggerNodeFollowsTheSelectionAndAsksForRedraws) {
  RegisterScriptDebuggerClass();
  auto* debugger = static_cast<ScriptDebugger*>(ScriptDebugger::ClassRecord->CreateInstance());
  Script* script = Load("win.script", kSource);
  SendEvent("selectionhaschanged", script, false);
  EXPECT_EQ(debugger->GetModel().GetScript(), script);
  // A node that is not a Script, or an empty selection, keeps the shown one.
  SendEvent("selectionhaschanged", MakeNode(7), false);
  SendEvent("selectionhaschanged", nullptr, false);
  EXPECT_EQ(debugger->GetModel().GetScript(), script);
  debugger->Update(0.1f, UPDATE_EDITOR);
  EXPECT_FALSE(debugger->redrawRequested);
  ASSERT_TRUE(debugger->GetModel().ToggleBreakpoint(4));
  GamePlaying = true;
  script->GotoState("Main");
  script->Update(0.1f, UPDATE_GAME);
  ASSERT_EQ(script->GetState(), SCRIPT_DEBUG);
  debugger->Update(0.1f, UPDATE_EDITOR);
  EXPECT_TRUE(debugger->redrawRequested);
  debugger->Destroy();
}

}  // namespace

namespace {

// A source of a hundred assignments: far taller than the code view.
std::string LongSource() {
  std::string source = "int count\nstate void Main()\n{\n";
  for (int i = 0; i < 100; ++i) source += "  count = " + std::to_string(i) + "\n";
  return source + "  sleep\n}\n";
}

}  // namespace

// The code view scrolls to the task's line when the task stops there, and
// when a stopped script is first shown.
TEST_F(ScriptDebuggerWindowTest, TheCodeViewScrollsToTheStoppedLine) {
  Script* script = Load("long.script", LongSource());
  model.Show(script);
  Frame(0, 0, false);
  ASSERT_NE(window.FindShownText("  count = 90"), nullptr);
  EXPECT_GT(window.FindShownText("  count = 90")->y, float(kHeight));
  ASSERT_TRUE(model.ToggleBreakpoint(3 + 90));
  GamePlaying = true;
  script->GotoState("Main");
  script->Update(0.1f, UPDATE_GAME);
  ASSERT_EQ(script->GetState(), SCRIPT_DEBUG);
  Frame(0, 0, false);  // the scroll takes effect in the frame after
  Frame(0, 0, false);
  const ScriptDebuggerWindow::ShownText* stopped = window.FindShownText("  count = 90");
  ASSERT_NE(stopped, nullptr);
  EXPECT_GT(stopped->y, 0.0f);
  EXPECT_LT(stopped->y, float(kHeight));
  EXPECT_LT(window.FindShownText("int count")->y, 0.0f);

  // A second window over the same stopped script starts at its line.
  ScriptDebuggerModel other;
  ScriptDebuggerWindow otherWindow{other};
  other.Show(script);
  backend->SetBuild([&otherWindow] {
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(float(kDebuggerWidth), float(kHeight)));
    ImGui::Begin("Other");
    otherWindow.Draw();
    ImGui::End();
  });
  Frame(0, 0, false);
  Frame(0, 0, false);
  ASSERT_NE(otherWindow.FindShownText("  count = 90"), nullptr);
  EXPECT_LT(otherWindow.FindShownText("  count = 90")->y, float(kHeight));
  other.Show(nullptr);
}
