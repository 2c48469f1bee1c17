#include "platform/gfx/gl/GlSystem.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <string>

#include "platform/SdlWindowSystem.h"
#include "platform/gfx/GfxFormats.h"
#include "platform/gfx/GfxMessages.h"
#include "platform/gfx/gl/GlDevice.h"
#include "platform/gfx/gl/GlFormats.h"

namespace platform {

GlSystem::GlSystem() {
  // The window system may have started video already (SDL counts the starts); if
  // not, the driver is chosen as it would choose it.
  if (!SDL_WasInit(SDL_INIT_VIDEO)) {
    std::string driver =
        ChooseVideoDriver(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"), std::getenv("SDL_VIDEODRIVER"));
    if (!driver.empty()) SDL_SetHint(SDL_HINT_VIDEODRIVER, driver.c_str());
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    GfxError("OpenGL: SDL's video subsystem does not start: %s", SDL_GetError());
    return;
  }
  started_ = true;
  // What the backend offers. Shader programs are translated to GLSL: versions 2.0
  // with the extended 2.0 capabilities of GfxCaps' defaults, so 2_x programs run.
  caps_.hardwareTransformAndLight = true;
  caps_.vertexShaderVersion = 0xFFFE0200;
  caps_.pixelShaderVersion = 0xFFFF0200;
  caps_.cubeMaps = true;
  caps_.volumeMaps = true;
  caps_.presentIntervalOne = true;
  caps_.presentIntervalImmediate = true;
  caps_.maxActiveLights = 8;
  caps_.maxVertexIndex = 0xFFFFFF;
  caps_.maxTextureWidth = caps_.maxTextureHeight = 8192;
}

GlSystem::~GlSystem() {
  if (started_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

GfxResult GlSystem::GetAdapterDisplayMode(GfxDisplayMode* mode) {
  if (!mode) return GfxResult::InvalidCall;
  SDL_DisplayMode desktop{};
  if (!started_ || SDL_GetDesktopDisplayMode(0, &desktop) != 0 || desktop.w <= 0) {
    desktop.w = 1024;
    desktop.h = 768;
    desktop.refresh_rate = 60;
  }
  *mode = GfxDisplayMode{uint32_t(desktop.w), uint32_t(desktop.h), uint32_t(desktop.refresh_rate),
                         GfxFormat::X8R8G8B8};
  return GfxResult::Ok;
}

GfxResult GlSystem::GetDeviceCaps(GfxDeviceType type, GfxCaps* caps) {
  if (!caps) return GfxResult::InvalidCall;
  if (type != GfxDeviceType::Hardware) return GfxResult::NotAvailable;
  *caps = caps_;
  return GfxResult::Ok;
}

GfxResult GlSystem::CheckDeviceType(GfxDeviceType type, GfxFormat, GfxFormat backBufferFormat, bool) {
  if (type != GfxDeviceType::Hardware) return GfxResult::NotAvailable;
  bool usable = backBufferFormat == GfxFormat::X8R8G8B8 || backBufferFormat == GfxFormat::A8R8G8B8 ||
                backBufferFormat == GfxFormat::Unknown;
  return usable ? GfxResult::Ok : GfxResult::NotAvailable;
}

GfxResult GlSystem::CheckDeviceFormat(GfxDeviceType type, GfxFormat, uint32_t usage, GfxResourceKind kind,
                                      GfxFormat format) {
  if (type != GfxDeviceType::Hardware) return GfxResult::NotAvailable;
  const GlFormat* gl = FindGlFormat(format);
  if (!gl) return GfxResult::NotAvailable;
  if (usage & GfxUsageDepthStencil) return gl->depth ? GfxResult::Ok : GfxResult::NotAvailable;
  if (gl->depth) return GfxResult::NotAvailable;
  if ((usage & GfxUsageRenderTarget) && !gl->renderable) return GfxResult::NotAvailable;
  if (kind == GfxResourceKind::VolumeTexture && gl->compressed) return GfxResult::NotAvailable;
  return GfxResult::Ok;
}

GfxResult GlSystem::CheckDepthStencilMatch(GfxDeviceType type, GfxFormat, GfxFormat, GfxFormat depthStencilFormat) {
  if (type != GfxDeviceType::Hardware) return GfxResult::NotAvailable;
  const GlFormat* gl = FindGlFormat(depthStencilFormat);
  return gl && gl->depth ? GfxResult::Ok : GfxResult::NotAvailable;
}

GfxResult GlSystem::CreateDevice(GfxDeviceType type, void* window, uint32_t, GfxPresentParameters* parameters,
                                 GfxDevice** device) {
  if (!device || !parameters) {
    GfxError("CreateDevice: no place for the device or no present parameters");
    return GfxResult::InvalidCall;
  }
  *device = nullptr;
  if (!started_ || type != GfxDeviceType::Hardware) return GfxResult::NotAvailable;
  if (parameters->backBufferFormat != GfxFormat::Unknown && !FindGlFormat(parameters->backBufferFormat)) {
    GfxError("CreateDevice: back buffers of %d are not offered", int(parameters->backBufferFormat));
    return GfxResult::NotAvailable;
  }
  GfxDisplayMode mode;
  GetAdapterDisplayMode(&mode);
  GlDevice* made = nullptr;
  GfxResult result = GlDevice::Create(caps_, mode, window ? window : parameters->deviceWindow, parameters, &made);
  *device = made;
  return result;
}

}  // namespace platform
