#pragma once
// The drawn editor on the OpenGL device: opening its window and device, and
// reading back a frame: the window's pixels taken after the interface drew
// over the blitted view and before the swap.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/FrameCommands.h"
#include "app/LinuxPlatform.h"
#include "app/PlayerMenu.h"
#include "platform/SdlWindowSystem.h"
#include "platform/gfx/PresentOverlay.h"
#include "render/device/DirectX9Device.h"

// Opens the side x side main window with the drawn interface on SDL and
// OpenGL, the editor's menus and its frame; false (with a test failure) when
// something would not start.
inline bool OpenGlEditorWindow(LinuxPlatform& platform, platform::WindowSystem& windows, int side) {
  platform.Init(0);
  if (!platform.CreateMainWindow("editor", 0, 0, side, side, PLATFORM_WINDOW_RESIZABLE, 0)) {
    ADD_FAILURE() << "no main window";
    return false;
  }
  platform.StartEditorInterface(platform::CreateSdlGlEditorUiBackend(windows, platform.GetWindowHandle()));
  if (!StartEditorMenus()) {
    ADD_FAILURE() << "no editor menus";
    return false;
  }
  platform.CreateMainFrame();
  return true;
}

// After the panes are set up: the pending window messages, then the OpenGL
// device in the window and the frame laid out around its view; null (with a
// test failure) when the device would not start.
inline std::unique_ptr<DirectX9Device> StartGlEditorDevice(LinuxPlatform& platform, int side) {
  platform.PumpMessages();
  auto device = std::make_unique<DirectX9Device>();
  if (!device->Init(INIT_DEPTH | INIT_STENCIL, platform.GetWindowHandle(), side, side)) {
    ADD_FAILURE() << device->GetLastError();
    return nullptr;
  }
  platform.SetResizeCallback(ResizeMainView);
  platform.RelayoutFrame(0);
  return device;
}

// Runs frames (which present at least once) and returns the window as it
// was at the last present, as 0xAARRGGBB pixels, top row first, with its
// width and height; empty (with a test failure) when nothing could be read.
inline std::vector<uint32_t> CaptureEditorWindow(const std::function<void()>& frames, int& width, int& height) {
  constexpr unsigned kGlRgba = 0x1908;             // GL_RGBA
  constexpr unsigned kGlUnsignedByte = 0x1401;     // GL_UNSIGNED_BYTE
  constexpr unsigned kGlReadFramebuffer = 0x8CA8;  // GL_READ_FRAMEBUFFER
  using ReadPixelsFunction = void (*)(int, int, int, int, unsigned, unsigned, void*);
  using BindFramebufferFunction = void (*)(unsigned, unsigned);
  std::vector<uint32_t> pixels;
  width = height = 0;
  auto readPixels = reinterpret_cast<ReadPixelsFunction>(SDL_GL_GetProcAddress("glReadPixels"));
  auto bindFramebuffer = reinterpret_cast<BindFramebufferFunction>(SDL_GL_GetProcAddress("glBindFramebuffer"));
  platform::PresentOverlay interface = platform::GetPresentOverlay();
  EXPECT_NE(readPixels, nullptr);
  EXPECT_NE(bindFramebuffer, nullptr);
  EXPECT_TRUE(bool(interface));
  if (!readPixels || !bindFramebuffer || !interface) return pixels;
  std::vector<uint8_t> rgba;
  platform::SetPresentOverlay([&](int presentWidth, int presentHeight) {
    interface(presentWidth, presentHeight);
    width = presentWidth;
    height = presentHeight;
    rgba.resize(size_t(width) * size_t(height) * 4);
    bindFramebuffer(kGlReadFramebuffer, 0);  // the window's own
    readPixels(0, 0, width, height, kGlRgba, kGlUnsignedByte, rgba.data());
  });
  frames();
  platform::SetPresentOverlay(interface);
  EXPECT_FALSE(rgba.empty()) << "nothing was presented";
  if (rgba.empty()) return pixels;
  // Rows come bottom first from the window.
  pixels.resize(size_t(width) * size_t(height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = &rgba[(size_t(height - 1 - y) * width + x) * 4];
      pixels[size_t(y) * width + x] = 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
  return pixels;
}

// Presents two frames with the device clearing the view to clearColour (the
// first starts the interface's renderer) and returns the side x side window;
// empty (with a test failure) when it is not that size.
inline std::vector<uint32_t> CaptureEditorFrame(DirectX9Device& device, int side, uint32_t clearColour) {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels = CaptureEditorWindow(
      [&] {
        for (int frame = 0; frame < 2; ++frame) {
          device.BeginScene();
          device.Clear(CLEAR_TARGET, clearColour);
          device.EndScene();
          device.Present();
        }
      },
      width, height);
  EXPECT_EQ(width, side);
  EXPECT_EQ(height, side);
  if (width != side || height != side) pixels.clear();
  return pixels;
}
