// The OpenGL device on the window system's main window: the window's own handle is
// the device's window, and Present blits the back buffer into it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/SdlWindowSystem.h"
#include "platform/gfx/gl/GlDevice.h"
#include "platform/gfx/gl/GlSystem.h"

using namespace platform;

TEST(GlWindow, DeviceDrawsIntoTheMainWindowAndPresents) {
  VideoStartReport report;
  std::unique_ptr<WindowSystem> windows = StartSdlWindowSystem(report);
  ASSERT_NE(windows, nullptr) << report.error;
  std::string error;
  void* window = windows->CreateMainWindow("gfx", 96, 64, 0, error);
  ASSERT_NE(window, nullptr) << error;
  {
    GlSystem system;
    ASSERT_TRUE(system.IsUsable());
    GfxPresentParameters parameters;
    parameters.backBufferWidth = 96;
    parameters.backBufferHeight = 64;
    parameters.presentationInterval = GfxPresentInterval::Immediate;
    GfxDevice* made = nullptr;
    ASSERT_EQ(system.CreateDevice(GfxDeviceType::Hardware, window, 0, &parameters, &made), GfxResult::Ok);
    std::unique_ptr<GlDevice> device(static_cast<GlDevice*>(made));
    EXPECT_FALSE(device->IsHeadless());
    device->BeginScene();
    EXPECT_EQ(device->Clear(0, nullptr, GfxClearTarget, 0xFF336699u, 1.0f, 0), GfxResult::Ok);
    device->EndScene();
    GfxRect source{0, 0, 96, 64}, destination{0, 0, 96, 64};
    EXPECT_EQ(device->Present(&source, &destination), GfxResult::Ok);
    EXPECT_EQ(device->PresentCount(), 1u);
  }
}
