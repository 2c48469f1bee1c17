#pragma once
// The recording backend: a GfxSystem and GfxDevice in plain memory. Nothing is
// rasterised; every object holds its real bytes, clears fill the target's bytes,
// copies (StretchRect, GetRenderTargetData) copy them, draws are recorded. Every call
// goes to the system's call log. It is the main test backend: the engine states its
// expectations as device calls and values, and the tests read them back here.
//
// Test controls (on RecordingSystem): the capabilities and display mode devices are
// made with, which formats are available, and the next failure of a named call
// ("CreateDevice", "CreateTexture", "Present", "Lock", ...) with a chosen code.
// Device loss is simulated on the device (GfxDevice::SimulateDeviceLoss).
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/gfx/GfxDeviceBase.h"
#include "platform/gfx/GfxSystem.h"
#include "platform/gfx/recording/GfxCallLog.h"

namespace platform {

// What a system and the devices it made share.
struct RecordingControls {
  GfxCaps caps;
  GfxDisplayMode displayMode{1024, 768, 60, GfxFormat::X8R8G8B8};
  std::set<GfxFormat> unavailableFormats;
  std::map<std::string, std::deque<GfxResult>> failures;
  GfxCallLog log;

  // The queued failure of `call`, or Ok.
  GfxResult TakeFailure(const std::string& call);
};

class RecordingSystem : public GfxSystem {
 public:
  RecordingSystem();

  // --- Test controls ---
  GfxCaps& Caps() { return controls_->caps; }
  void SetDisplayMode(const GfxDisplayMode& mode) { controls_->displayMode = mode; }
  void SetFormatAvailable(GfxFormat format, bool available);
  // The next call of that name fails with `code` (calls queue up in order).
  void FailNextCall(const std::string& call, GfxResult code) { controls_->failures[call].push_back(code); }
  GfxCallLog& CallLog() { return controls_->log; }
  const GfxCallLog& CallLog() const { return controls_->log; }

  // --- GfxSystem ---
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
  std::shared_ptr<RecordingControls> controls_;
};

// One draw as the recording device saw it.
struct RecordedDraw {
  GfxDrawCall call;
  // The first four bytes of level 0 of the texture on each stage (0 without one):
  // proof that what was bound could be read at draw time.
  uint32_t firstTexel[GfxMaxTextureStages] = {};
  bool textureBound[GfxMaxTextureStages] = {};
  // The vertices a draw from user memory read (call.vertices points at the
  // caller's memory, which is gone after the call); empty for indexed draws.
  std::vector<uint8_t> userVertices;
};

class RecordingDevice : public GfxDeviceBase {
 public:
  RecordingDevice(std::shared_ptr<RecordingControls> controls, void* window);
  ~RecordingDevice() override;
  using GfxDeviceBase::Initialize;

  const std::vector<RecordedDraw>& Draws() const { return draws_; }
  // The rectangles of the last Present that reached the backend.
  GfxRect LastPresentSource() const { return lastSource_; }
  GfxRect LastPresentDestination() const { return lastDestination_; }
  GfxResult InjectedResult(const char* call) override;

 protected:
  GfxResult OnReset(const GfxPresentParameters& parameters) override;
  GfxResult OnPresent(const GfxRect& source, const GfxRect& destination) override;
  void OnClear(const GfxRect& area, uint32_t flags, uint32_t color, float z, uint32_t stencil) override;
  GfxResult OnDraw(const GfxDrawCall& draw) override;
  GfxResult OnStretchRect(GfxSurface* source, const GfxRect& sourceRect, GfxSurface* destination,
                          const GfxRect& destinationRect, GfxTextureFilter filter) override;
  GfxResult OnGetRenderTargetData(GfxSurface* renderTarget, GfxSurface* destination) override;
  bool SupportsFormat(GfxResourceKind kind, uint32_t usage, GfxFormat format) const override;

 private:
  std::shared_ptr<RecordingControls> controls_;
  std::vector<RecordedDraw> draws_;
  GfxRect lastSource_, lastDestination_;
};

}  // namespace platform
