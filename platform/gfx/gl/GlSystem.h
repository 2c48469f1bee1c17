#pragma once
// The OpenGL backend's GfxSystem: starts SDL's video subsystem (driver chosen as the
// window system chooses it: "offscreen" when there is no display and none was
// named), answers the adapter questions from
// what the backend offers, and makes GlDevices.
#include "platform/gfx/GfxSystem.h"

namespace platform {

class GlSystem : public GfxSystem {
 public:
  GlSystem();
  ~GlSystem() override;
  // False when SDL's video subsystem could not start (logged).
  bool IsUsable() const { return started_; }

  GfxResult GetAdapterDisplayMode(GfxDisplayMode* mode) override;
  GfxResult GetDeviceCaps(GfxDeviceType type, GfxCaps* caps) override;
  GfxResult CheckDeviceType(GfxDeviceType type, GfxFormat displayFormat, GfxFormat backBufferFormat,
                            bool windowed) override;
  GfxResult CheckDeviceFormat(GfxDeviceType type, GfxFormat adapterFormat, uint32_t usage, GfxResourceKind kind,
                              GfxFormat format) override;
  GfxResult CheckDepthStencilMatch(GfxDeviceType type, GfxFormat adapterFormat, GfxFormat renderTargetFormat,
                                   GfxFormat depthStencilFormat) override;
  GfxResult CreateDevice(GfxDeviceType type, void* window, uint32_t behaviourFlags, GfxPresentParameters* parameters,
                         GfxDevice** device) override;

 private:
  GfxCaps caps_;
  bool started_ = false;
};

}  // namespace platform
