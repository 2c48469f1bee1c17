// One frame of the script debugger's window in a pane of the drawn editor, on
// the OpenGL device headless on Mesa's software renderer under SDL's
// offscreen driver: the ScriptDebugger node docks itself right of the view at
// half its width, the editor draws it as a dialog in its pane, and a script
// stopped at its breakpoint shows the mark and the current line.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../EditorGlCapture.h"
#include "app/EditorMenus.h"
#include "app/FrameCommands.h"
#include "app/LinuxPlatform.h"
#include "app/PlayerMenu.h"
#include "app/editorwindow/EditorUi.h"
#include "app/editorwindow/ScriptDebugger.h"
#include "app/editorwindow/ScriptDebuggerWindow.h"
#include "common/GoldenImageCompare.h"
#include "editor/ScriptDebuggerModel.h"
#include "platform/SdlWindowSystem.h"
#include "platform/gfx/GfxSystem.h"
#include "render/device/DeviceObjectHooks.h"
#include "render/device/DirectX9Device.h"
#include "scene/ShellServices.h"
#include "script/ScriptNodeFixture.h"

namespace {

constexpr int kDebuggerSide = 512;

class ScriptDebuggerGl : public ScriptNodeTest {
 protected:
  void TearDown() override {
    SetGamePaused(false);
    ScriptNodeTest::TearDown();
  }
};

TEST_F(ScriptDebuggerGl, TheStoppedScriptsBreakpointAndCurrentLine) {
  ResetDeviceObjectHooks();
  platform::GfxBackend previousBackend = platform::GetGfxBackend();
  platform::SelectGfxBackend(platform::GfxBackend::OpenGL);
  platform::VideoStartReport report;
  std::unique_ptr<platform::WindowSystem> windows = platform::StartSdlWindowSystem(report);
  ASSERT_NE(windows, nullptr) << report.error;

  Script* script = Load("gl.script", "int count\nstate void Main()\n{\n  count = 1\n  count = 2\n  sleep\n}\n");
  RegisterScriptDebuggerClass();

  std::vector<uint32_t> pixels;
  {
    LinuxPlatform platform(*windows);
    ASSERT_TRUE(OpenGlEditorWindow(platform, *windows, kDebuggerSide));
    auto* debugger = static_cast<ScriptDebugger*>(ScriptDebugger::ClassRecord->CreateInstance());
    ASSERT_NE(debugger->GetPane(), nullptr);
    EXPECT_EQ(debugger->GetSplitSide(), DIALOG_SPLIT_RIGHT);
    ScriptDebuggerModel& model = debugger->GetModel();
    model.Show(script);
    ASSERT_TRUE(model.ToggleBreakpoint(4));
    GamePlaying = true;
    script->GotoState("Main");
    script->Update(0.1f, UPDATE_GAME);
    ASSERT_EQ(script->GetState(), SCRIPT_DEBUG);
    std::unique_ptr<DirectX9Device> device = StartGlEditorDevice(platform, kDebuggerSide);
    ASSERT_NE(device, nullptr);

    pixels = CaptureEditorFrame(*device, kDebuggerSide, 0xFF000000u);
    ASSERT_EQ(pixels.size(), size_t(kDebuggerSide) * kDebuggerSide);
    EXPECT_NE(platform.GetEditorUi()->FindShownText("ScriptDebugger"), nullptr);
    device.reset();
    debugger->Destroy();
    ClearMenuItems();
    UnloadMainMenu();
  }
  ExpectMatchesGoldenImage(pixels, kDebuggerSide, KAVEL_APP_GOLDEN_DIR, "script_debugger");
  platform::SelectGfxBackend(previousBackend);
  ResetDeviceObjectHooks();
}

}  // namespace
