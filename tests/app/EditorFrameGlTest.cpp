// The drawn editor on the OpenGL device, headless on Mesa's software renderer
// under SDL's offscreen driver: the menu bar, the toolbar, two panes docked
// LEFT and BOTTOM with their bars, and the game view cleared by the device,
// read from the window after the interface drew and before the swap.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/EditorMenus.h"
#include "app/FrameCommands.h"
#include "app/LinuxPlatform.h"
#include "app/PlayerMenu.h"
#include "common/GoldenImageCompare.h"
#include "core/GlobalState.h"
#include "platform/SdlWindowSystem.h"
#include "platform/gfx/GfxSystem.h"
#include "platform/gfx/PresentOverlay.h"
#include "render/device/DirectX9Device.h"
#include "render/device/DeviceObjectHooks.h"

namespace {

constexpr int kSide = 256;
constexpr uint32_t kViewColour = 0xFF336699u;
constexpr unsigned kGlRgba = 0x1908;          // GL_RGBA
constexpr unsigned kGlUnsignedByte = 0x1401;  // GL_UNSIGNED_BYTE
constexpr unsigned kGlReadFramebuffer = 0x8CA8;  // GL_READ_FRAMEBUFFER
using ReadPixelsFunction = void (*)(int, int, int, int, unsigned, unsigned, void*);
using BindFramebufferFunction = void (*)(unsigned, unsigned);

TEST(EditorFrameGl, MenuToolbarTwoPanesAndTheClearedView) {
  ResetGlobalState();
  ResetDeviceObjectHooks();
  platform::GfxBackend previousBackend = platform::GetGfxBackend();
  platform::SelectGfxBackend(platform::GfxBackend::OpenGL);
  platform::VideoStartReport report;
  std::unique_ptr<platform::WindowSystem> windows = platform::StartSdlWindowSystem(report);
  ASSERT_NE(windows, nullptr) << report.error;
  std::vector<uint32_t> pixels;
  {
    LinuxPlatform platform(*windows);
    platform.Init(0);
    ASSERT_NE(platform.CreateMainWindow("editor", 0, 0, kSide, kSide, PLATFORM_WINDOW_RESIZABLE, 0), nullptr);
    platform.StartEditorInterface(platform::CreateSdlGlEditorUiBackend(*windows, platform.GetWindowHandle()));
    ASSERT_TRUE(StartEditorMenus());
    platform.CreateMainFrame();
    int left = 0, bottom = 0;
    platform.GetMainView()->AddChildPane(&left, PANE_LEFT, 80);
    platform.GetMainView()->AddChildPane(&bottom, PANE_BOTTOM, 60);
    platform.GetEditorUi()->SetPaneContent(&left, {"Scene", nullptr});
    platform.GetEditorUi()->SetPaneContent(&bottom, {"Log", nullptr});
    platform.PumpMessages();

    auto device = std::make_unique<DirectX9Device>();
    ASSERT_TRUE(device->Init(INIT_DEPTH | INIT_STENCIL, platform.GetWindowHandle(), kSide, kSide))
        << device->GetLastError();
    platform.SetResizeCallback(ResizeMainView);
    platform.RelayoutFrame(0);

    // Reads the window once the interface has drawn over the blitted view.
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
      bindFramebuffer(kGlReadFramebuffer, 0);  // the window's own
      readPixels(0, 0, kSide, kSide, kGlRgba, kGlUnsignedByte, rgba.data());
    });
    // Two frames: the first starts the interface's renderer.
    for (int frame = 0; frame < 2; ++frame) {
      device->BeginScene();
      device->Clear(CLEAR_TARGET, kViewColour);
      device->EndScene();
      device->Present();
    }
    ASSERT_EQ(rgba.size(), size_t(kSide) * kSide * 4);
    // Rows come bottom first from the window.
    pixels.resize(size_t(kSide) * kSide);
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        const uint8_t* p = &rgba[(size_t(kSide - 1 - y) * kSide + x) * 4];
        pixels[size_t(y) * kSide + x] = 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
      }
    // The view's middle is the device's clear colour.
    int2 view = platform.GetClientPosition(), size = platform.GetClientSize();
    EXPECT_EQ(pixels[size_t(view.y + size.y / 2) * kSide + size_t(view.x + size.x / 2)], kViewColour);
    device.reset();
    ClearMenuItems();
    UnloadMainMenu();
  }
  ExpectMatchesGoldenImage(pixels, kSide, KAVEL_APP_GOLDEN_DIR, "editor_frame");
  platform::SelectGfxBackend(previousBackend);
  ResetDeviceObjectHooks();
  ResetGlobalState();
}

}  // namespace
