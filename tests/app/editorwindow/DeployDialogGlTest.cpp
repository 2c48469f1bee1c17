// The "Deploy Game" dialog drawn in the editor on the OpenGL device, headless
// on Mesa's software renderer under SDL's offscreen driver: "Deploy..." opens
// it as a modal window in the middle of the editor, over the menu bar,
// toolbar, panes and view, with every control filled from the settings.
#include <gtest/gtest.h>
#include <imgui.h>

#include <memory>
#include <vector>

#include "../EditorGlCapture.h"
#include "app/AppSubsystem.h"
#include "app/DeployDialog.h"
#include "app/EditorMenus.h"
#include "app/EditorState.h"
#include "app/FrameCommands.h"
#include "app/LinuxPlatform.h"
#include "app/PlayerMenu.h"
#include "common/GoldenImageCompare.h"
#include "core/GlobalState.h"
#include "platform/SdlWindowSystem.h"
#include "platform/gfx/GfxSystem.h"
#include "render/device/DeviceObjectHooks.h"
#include "render/device/DirectX9Device.h"

namespace {

constexpr int kSide = 640;
constexpr uint32_t kViewColour = 0xFF336699u;

TEST(DeployDialogGl, TheOpenDialogDrawnOverTheEditor) {
  // What earlier tests registered (toolbar buttons, renderer services) goes
  // with the global reset.
  RegisterAppSubsystem();
  ResetGlobalState();
  ResetDeviceObjectHooks();
  ResetDeploy();
  platform::GfxBackend previousBackend = platform::GetGfxBackend();
  platform::SelectGfxBackend(platform::GfxBackend::OpenGL);
  platform::VideoStartReport report;
  std::unique_ptr<platform::WindowSystem> windows = platform::StartSdlWindowSystem(report);
  ASSERT_NE(windows, nullptr) << report.error;
  std::vector<uint32_t> pixels;
  {
    LinuxPlatform platform(*windows);
    ASSERT_TRUE(OpenGlEditorWindow(platform, *windows, kSide));
    std::unique_ptr<DirectX9Device> device = StartGlEditorDevice(platform, kSide);
    ASSERT_NE(device, nullptr);
    // The editor behind a modal window darkens over a tenth of a second of
    // the wall clock; the picture leaves that out.
    ImGui::GetStyle().Colors[ImGuiCol_ModalWindowDimBg].w = 0.0f;

    InitDeploySettings();
    DeploySettings& settings = GetDeploySettings();
    settings.title = "Coin Bowl";
    settings.gameFolder.Assign("demo/");
    settings.targetFolder.Assign("/home/player/games/coin_bowl/");
    settings.packAsZip = true;
    ShowDeployDialog();  // what "Deploy..." runs
    ASSERT_NE(GetOpenDeployDialog(), nullptr);
    EXPECT_EQ(GetModalDialogDepth(), 1);

    // The first frames place the window and fit it to its contents.
    int width = 0, height = 0;
    pixels = CaptureEditorWindow(
        [&] {
          for (int frame = 0; frame < 4; ++frame) {
            device->BeginScene();
            device->Clear(CLEAR_TARGET, kViewColour);
            device->EndScene();
            device->Present();
          }
        },
        width, height);
    ASSERT_EQ(width, kSide);
    ASSERT_EQ(height, kSide);

    // Cancel, clicked in the window, closes it from the message pump.
    GetOpenDeployDialog()->Post(DeployDialog::kCancel);
    platform.PumpMessages();
    EXPECT_EQ(GetOpenDeployDialog(), nullptr);
    EXPECT_EQ(GetModalDialogDepth(), 0);
    device.reset();
    ClearMenuItems();
    UnloadMainMenu();
  }
  ExpectMatchesGoldenImage(pixels, kSide, KAVEL_APP_GOLDEN_DIR, "deploy_dialog");
  ResetDeploy();
  platform::SelectGfxBackend(previousBackend);
  ResetDeviceObjectHooks();
  ResetGlobalState();
}

}  // namespace
