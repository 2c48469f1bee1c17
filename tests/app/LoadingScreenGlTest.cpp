// The loading screen on the OpenGL backend, headless on Mesa's software
// renderer, drawn through the renderer's debug answers: the bar half full and
// the status text in the default font, compared with a golden PNG (see
// render/device/GoldenImage.h). Fails, never skips, without a context.
#include <gtest/gtest.h>

#include <memory>

#include "app/LoadingScreen.h"
#include "common/FileSystemFixture.h"
#include "common/LogRecorder.h"
#include "core/GlobalState.h"
#include "core/Settings.h"
#include "core/SettingsStores.h"
#include "platform/gfx/GfxSystem.h"
#include "render/DebugDraw.h"
#include "render/DefaultFont.h"
#include "render/FontNew.h"
#include "render/RendererServices.h"
#include "render/device/DeviceObjectHooks.h"
#include "render/device/DeviceObjectKinds.h"
#include "render/device/DirectX9Device.h"
#include "render/device/GoldenImage.h"
#include "resources/TextureDevice.h"
#include "scene/RenderServices.h"
#include "scene/SceneSubsystem.h"

using namespace platform;

namespace {

constexpr int kSize = 128;

uint64 ReadNoTicks() { return 0; }

class LoadingScreenGl : public FileSystemFixture {
 protected:
  void SetUp() override {
    FileSystemFixture::SetUp();
    RegisterSceneSubsystem();
    ResetGlobalState();
    ResetDeviceObjectHooks();
    previousBackend_ = GetGfxBackend();
    SelectGfxBackend(GfxBackend::OpenGL);
    ASSERT_TRUE(device->Init(INIT_DEPTH | INIT_STENCIL, nullptr, kSize, kSize)) << device->GetLastError();
    InstallDeviceObjectKinds();
    RegisterFontNewClass();
    InstallRendererServices();
    ASSERT_TRUE(InitDebugDraw());
    CreateDefaultFont();
    ConfigurationStore = &config;
    SetLoadingScreenTickSource(&ReadNoTicks);
    ResetLoadingScreen();
  }
  void TearDown() override {
    ResetLoadingScreen();
    SetLoadingScreenTickSource(nullptr);
    ConfigurationStore = nullptr;
    ReleaseDebugDrawResources();
    ReleaseDebugDraw();
    SetRenderServices(nullptr);
    ResetGlobalState();
    SetTextureDevice(nullptr);
    device.reset();
    ResetDeviceObjectHooks();
    SelectGfxBackend(previousBackend_);
    FileSystemFixture::TearDown();
  }

  LogRecorder log;
  std::unique_ptr<DirectX9Device> device = std::make_unique<DirectX9Device>();
  Settings config;

 private:
  GfxBackend previousBackend_ = GfxBackend::OpenGL;
};

TEST_F(LoadingScreenGl, HalfFullBarWithItsStatusText) {
  config.SetString("loadscreen_color_bg", "0xFF102030");
  config.SetString("loadscreen_color_bar_empty", "0xFF505050");
  config.SetString("loadscreen_color_bar_full", "0xFFE04020");
  config.SetString("loadscreen_color_text", "0xFFFFFFFF");
  config.SetString("loadscreen_show_text", "true");
  ShowLoadingScreen(0.5f, "Loading 50%");
  ExpectGoldenImage(ReadBackBuffer(*device, kSize), kSize, "loading_screen_half");
}

}  // namespace
