// One frame of the script debugger's window in a pane of the drawn editor, on
// the OpenGL device headless on Mesa's software renderer under SDL's
// offscreen driver: a script stopped at its breakpoint shows the mark and the
// current line.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/EditorMenus.h"
#include "app/FrameCommands.h"
#include "app/LinuxPlatform.h"
#include "app/PlayerMenu.h"
#include "app/ScriptDebuggerWindow.h"
#include "common/GoldenImageCompare.h"
#include "editor/ScriptDebuggerModel.h"
#include "platform/SdlWindowSystem.h"
#include "platform/gfx/GfxSystem.h"
#include "platform/gfx/PresentOverlay.h"
#include "render/device/DeviceObjectHooks.h"
#include "render/device/DirectX9Device.h"
#include "scene/ShellServices.h"
#include "script/ScriptNodeFixture.h"

namespace {

constexpr int kSide = 256;
constexpr unsigned kGlRgba = 0x1908;             // GL_RGBA
constexpr unsigned kGlUnsignedByte = 0x1401;     // GL_UNSIGNED_BYTE
constexpr unsigned kGlReadFramebuffer = 0x8CA8;  // GL_READ_FRAMEBUFFER
using ReadPixelsFunction = void (*)(int, int, int, int, unsigned, unsigned, void*);
using BindFramebufferFunction = void (*)(unsigned, unsigned);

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
  ScriptDebuggerModel model;
  ScriptDebuggerWindow window(model);
  model.Show(script);
  ASSERT_TRUE(model.ToggleBreakpoint(4));
  GamePlaying = true;
  script->GotoState("Main");
  script->Update(0.1f, UPDATE_GAME);
  ASSERT_EQ(script->GetState(), SCRIPT_DEBUG);

  std::vector<uint32_t> pixels;
  {
    LinuxPlatform platform(*windows);
    platform.Init(0);
    ASSERT_NE(platform.CreateMainWindow("editor", 0, 0, kSide, kSide, PLATFORM_WINDOW_RESIZABLE, 0), nullptr);
    platform.StartEditorInterface(platform::CreateSdlGlEditorUiBackend(*windows, platform.GetWindowHandle()));
    platform.CreateMainFrame();
    int pane = 0;
    platform.GetMainView()->AddChildPane(&pane, PANE_RIGHT, 200);
    platform.GetEditorUi()->SetPaneContent(&pane, {"ScriptDebugger", [&window] { window.Draw(); }});
    platform.PumpMessages();

    auto device = std::make_unique<DirectX9Device>();
    ASSERT_TRUE(device->Init(INIT_DEPTH | INIT_STENCIL, platform.GetWindowHandle(), kSide, kSide))
        << device->GetLastError();
    platform.SetResizeCallback(ResizeMainView);
    platform.RelayoutFrame(0);

    auto readPixels = reinterpret_cast<ReadPixelsFunction>(SDL_GL_GetProcAddress("glReadPixels"));
    auto bindFramebuffer = reinterpret_cast<BindFramebufferFunction>(SDL_GL_GetProcAddress("glBindFramebuffer"));
    ASSERT_NE(readPixels, nullptr);
    ASSERT_NE(bindFramebuffer, nullptr);
    platform::PresentOverlay interface = platform::GetPresentOverlay();
    ASSERT_TRUE(bool(interface));
    std::vector<uint8_t> rgba;
    platform::SetPresentOverlay([&](int width, int height) {
      interface(width, height);
      if (width != kSide || height != kSide) return;
      rgba.resize(size_t(kSide) * kSide * 4);
      bindFramebuffer(kGlReadFramebuffer, 0);
      readPixels(0, 0, kSide, kSide, kGlRgba, kGlUnsignedByte, rgba.data());
    });
    // Two frames: the first starts the interface's renderer.
    for (int frame = 0; frame < 2; ++frame) {
      device->BeginScene();
      device->Clear(CLEAR_TARGET, 0xFF000000u);
      device->EndScene();
      device->Present();
    }
    ASSERT_EQ(rgba.size(), size_t(kSide) * kSide * 4);
    pixels.resize(size_t(kSide) * kSide);
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        const uint8_t* p = &rgba[(size_t(kSide - 1 - y) * kSide + x) * 4];
        pixels[size_t(y) * kSide + x] = 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
      }
    EXPECT_EQ(window.FindShownText("O>") != nullptr, true);
    device.reset();
  }
  model.Show(nullptr);
  ExpectMatchesGoldenImage(pixels, kSide, KAVEL_APP_GOLDEN_DIR, "script_debugger");
  platform::SelectGfxBackend(previousBackend);
  ResetDeviceObjectHooks();
}

}  // namespace
