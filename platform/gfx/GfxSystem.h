#pragma once
// The 3D system: what the one display adapter offers (display mode, capabilities,
// format, device-type and depth-match checks) and the factory of devices.
//
// SelectGfxBackend picks the implementation CreateGfxSystem makes: OpenGL by default,
// Recording (plain memory, a call log, test controls) in tests. The choice is made
// once, before the render device starts.
#include <memory>

#include "platform/gfx/GfxDevice.h"

namespace platform {

class GfxSystem {
 public:
  virtual ~GfxSystem() = default;

  virtual GfxResult GetAdapterDisplayMode(GfxDisplayMode* mode) = 0;
  virtual GfxResult GetDeviceCaps(GfxDeviceType type, GfxCaps* caps) = 0;
  // Ok when a device of the type can show backBufferFormat on displayFormat.
  virtual GfxResult CheckDeviceType(GfxDeviceType type, GfxFormat displayFormat, GfxFormat backBufferFormat,
                                    bool windowed) = 0;
  // Ok when a resource of the kind and usage can have the format.
  virtual GfxResult CheckDeviceFormat(GfxDeviceType type, GfxFormat adapterFormat, uint32_t usage,
                                      GfxResourceKind kind, GfxFormat format) = 0;
  virtual GfxResult CheckDepthStencilMatch(GfxDeviceType type, GfxFormat adapterFormat, GfxFormat renderTargetFormat,
                                           GfxFormat depthStencilFormat) = 0;
  // `window` is the platform window's opaque handle; null for no window of the caller's.
  // On success *device is a new device the caller deletes (before this system).
  // `parameters` receives the back-buffer format and count really obtained.
  virtual GfxResult CreateDevice(GfxDeviceType type, void* window, uint32_t behaviourFlags,
                                 GfxPresentParameters* parameters, GfxDevice** device) = 0;
};

enum class GfxBackend { OpenGL, Recording };

void SelectGfxBackend(GfxBackend backend);
GfxBackend GetGfxBackend();
// The system of the selected backend; null (logged) when that backend is unavailable.
std::unique_ptr<GfxSystem> CreateGfxSystem();

}  // namespace platform
