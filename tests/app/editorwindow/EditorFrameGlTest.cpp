// The drawn editor on the OpenGL device, headless on Mesa's software renderer
// under SDL's offscreen driver: the menu bar, the toolbar, two panes docked
// LEFT and BOTTOM with their bars, and the game view cleared by the device,
// read from the window after the interface drew and before the swap.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../EditorGlCapture.h"
#include "app/EditorMenus.h"
#include "app/FrameCommands.h"
#include "app/LinuxPlatform.h"
#include "app/PlayerMenu.h"
#include "app/editorwindow/EditorUi.h"
#include "app/editorwindow/PaneWindow.h"
#include "common/GoldenImageCompare.h"
#include "core/GlobalState.h"
#include "platform/SdlWindowSystem.h"
#include "platform/gfx/GfxSystem.h"
#include "platform/gfx/PresentOverlay.h"
#include "render/device/DeviceObjectHooks.h"
#include "render/device/DirectX9Device.h"

namespace {

constexpr int kFrameSide = 256;
constexpr uint32_t kFrameViewColour = 0xFF336699u;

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
    ASSERT_TRUE(OpenGlEditorWindow(platform, *windows, kFrameSide));
    int left = 0, bottom = 0;
    platform.GetMainView()->AddChildPane(&left, PANE_LEFT, 80);
    platform.GetMainView()->AddChildPane(&bottom, PANE_BOTTOM, 60);
    platform.GetEditorUi()->SetPaneContent(&left, {"Scene", nullptr});
    platform.GetEditorUi()->SetPaneContent(&bottom, {"Log", nullptr});
    std::unique_ptr<DirectX9Device> device = StartGlEditorDevice(platform, kFrameSide);
    ASSERT_NE(device, nullptr);

    pixels = CaptureEditorFrame(*device, kFrameSide, kFrameViewColour);
    ASSERT_EQ(pixels.size(), size_t(kFrameSide) * kFrameSide);
    // The view's middle is the device's clear colour.
    int2 view = platform.GetClientPosition(), size = platform.GetClientSize();
    EXPECT_EQ(pixels[size_t(view.y + size.y / 2) * kFrameSide + size_t(view.x + size.x / 2)], kFrameViewColour);
    device.reset();
    ClearMenuItems();
    UnloadMainMenu();
  }
  ExpectMatchesGoldenImage(pixels, kFrameSide, KAVEL_APP_GOLDEN_DIR, "editor_frame");
  platform::SelectGfxBackend(previousBackend);
  ResetDeviceObjectHooks();
  ResetGlobalState();
}

}  // namespace
