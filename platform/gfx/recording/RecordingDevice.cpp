#include "platform/gfx/recording/RecordingDevice.h"

#include <cstring>

#include "platform/gfx/GfxFormats.h"
#include "platform/gfx/GfxMessages.h"
#include "platform/gfx/GfxStateInfo.h"

namespace platform {

GfxResult RecordingControls::TakeFailure(const std::string& call) {
  auto found = failures.find(call);
  if (found == failures.end() || found->second.empty()) return GfxResult::Ok;
  GfxResult code = found->second.front();
  found->second.pop_front();
  return code;
}

// ---------------------------------------------------------------------------
// RecordingSystem

RecordingSystem::RecordingSystem() : controls_(std::make_shared<RecordingControls>()) {}

void RecordingSystem::SetFormatAvailable(GfxFormat format, bool available) {
  if (available) controls_->unavailableFormats.erase(format);
  else controls_->unavailableFormats.insert(format);
}

GfxResult RecordingSystem::GetAdapterDisplayMode(GfxDisplayMode* mode) {
  if (!mode) return GfxResult::InvalidCall;
  *mode = controls_->displayMode;
  return GfxResult::Ok;
}

GfxResult RecordingSystem::GetDeviceCaps(GfxDeviceType type, GfxCaps* caps) {
  controls_->log.Add(std::string("GetDeviceCaps(") + GfxName(type) + ")");
  if (!caps) return GfxResult::InvalidCall;
  GfxResult failure = controls_->TakeFailure("GetDeviceCaps");
  if (!Succeeded(failure)) return failure;
  *caps = controls_->caps;
  return GfxResult::Ok;
}

GfxResult RecordingSystem::CheckDeviceType(GfxDeviceType type, GfxFormat displayFormat, GfxFormat backBufferFormat,
                                           bool windowed) {
  controls_->log.Add(std::string("CheckDeviceType(") + GfxName(type) + ", " + GfxName(displayFormat) + ", " +
                     GfxName(backBufferFormat) + ", " + (windowed ? "windowed" : "full screen") + ")");
  if (controls_->unavailableFormats.count(backBufferFormat) || !IsGfxColorFormat(backBufferFormat))
    return GfxResult::NotAvailable;
  return GfxResult::Ok;
}

GfxResult RecordingSystem::CheckDeviceFormat(GfxDeviceType type, GfxFormat adapterFormat, uint32_t usage,
                                             GfxResourceKind kind, GfxFormat format) {
  controls_->log.Add(std::string("CheckDeviceFormat(") + GfxName(type) + ", " + GfxName(adapterFormat) + ", " +
                     GfxUsageText(usage) + ", " + GfxName(kind) + ", " + GfxName(format) + ")");
  if (controls_->unavailableFormats.count(format)) return GfxResult::NotAvailable;
  bool depth = (usage & GfxUsageDepthStencil) != 0;
  if (depth ? !IsGfxDepthFormat(format) : !IsGfxColorFormat(format)) return GfxResult::NotAvailable;
  return GfxResult::Ok;
}

GfxResult RecordingSystem::CheckDepthStencilMatch(GfxDeviceType type, GfxFormat adapterFormat,
                                                  GfxFormat renderTargetFormat, GfxFormat depthStencilFormat) {
  controls_->log.Add(std::string("CheckDepthStencilMatch(") + GfxName(type) + ", " + GfxName(adapterFormat) + ", " +
                     GfxName(renderTargetFormat) + ", " + GfxName(depthStencilFormat) + ")");
  if (controls_->unavailableFormats.count(depthStencilFormat) || !IsGfxDepthFormat(depthStencilFormat))
    return GfxResult::NotAvailable;
  return GfxResult::Ok;
}

GfxResult RecordingSystem::CreateDevice(GfxDeviceType type, void* window, uint32_t behaviourFlags,
                                        GfxPresentParameters* parameters, GfxDevice** device) {
  if (parameters)
    controls_->log.Add(std::string("CreateDevice(") + GfxName(type) + ", " + std::to_string(behaviourFlags) + ", " +
                       std::to_string(parameters->backBufferWidth) + "x" +
                       std::to_string(parameters->backBufferHeight) + " " + GfxName(parameters->backBufferFormat) +
                       (parameters->windowed ? " windowed" : " full screen") + ")");
  if (!device || !parameters) {
    GfxError("CreateDevice: no place for the device or no present parameters");
    return GfxResult::InvalidCall;
  }
  *device = nullptr;
  GfxResult failure = controls_->TakeFailure("CreateDevice");
  if (!Succeeded(failure)) return failure;
  auto made = std::make_unique<RecordingDevice>(controls_, window ? window : parameters->deviceWindow);
  GfxResult result = made->Initialize(parameters);
  if (!Succeeded(result)) return result;
  *device = made.release();
  return GfxResult::Ok;
}

// ---------------------------------------------------------------------------
// RecordingDevice

RecordingDevice::RecordingDevice(std::shared_ptr<RecordingControls> controls, void* window)
    : GfxDeviceBase(controls->caps, controls->displayMode, window), controls_(std::move(controls)) {
  SetCallLog(&controls_->log);
}

RecordingDevice::~RecordingDevice() { DetachObjects(); }

GfxResult RecordingDevice::InjectedResult(const char* call) { return controls_->TakeFailure(call); }

bool RecordingDevice::SupportsFormat(GfxResourceKind, uint32_t, GfxFormat format) const {
  return controls_->unavailableFormats.count(format) == 0;
}

GfxResult RecordingDevice::OnReset(const GfxPresentParameters&) { return GfxResult::Ok; }

GfxResult RecordingDevice::OnPresent(const GfxRect& source, const GfxRect& destination) {
  lastSource_ = source;
  lastDestination_ = destination;
  return GfxResult::Ok;
}

void RecordingDevice::OnClear(const GfxRect& area, uint32_t flags, uint32_t color, float, uint32_t) {
  GfxSurface* target = CurrentRenderTarget();
  if (!(flags & GfxClearTarget) || !target) return;
  GfxImageResource* image = target->Image();
  uint8_t* bytes = image->KeptBytes(target->Subresource());
  const GfxSubresource& layout = image->GetSubresource(target->Subresource());
  if (!bytes) return;
  // Four-byte colours are stored as the 0xAARRGGBB word; 5-6-5 keeps the top bits.
  uint32_t bits = GetGfxFormatInfo(target->Format()).bitsPerPixel;
  uint16_t packed565 = static_cast<uint16_t>(((color >> 8) & 0xF800) | ((color >> 5) & 0x07E0) | ((color >> 3) & 0x1F));
  for (int32_t y = area.top; y < area.bottom; ++y) {
    uint8_t* row = bytes + size_t(y) * layout.rowPitch;
    for (int32_t x = area.left; x < area.right; ++x) {
      if (bits == 32) std::memcpy(row + size_t(x) * 4, &color, 4);
      else if (target->Format() == GfxFormat::R5G6B5) std::memcpy(row + size_t(x) * 2, &packed565, 2);
    }
  }
}

GfxResult RecordingDevice::OnDraw(const GfxDrawCall& draw) {
  RecordedDraw record;
  record.call = draw;
  if (!draw.indexed && draw.vertices) {
    const auto* bytes = static_cast<const uint8_t*>(draw.vertices);
    record.userVertices.assign(bytes, bytes + size_t(GfxPrimitiveVertexCount(draw.type, draw.primitiveCount)) * draw.stride);
  }
  for (uint32_t stage = 0; stage < GfxMaxTextureStages; ++stage) {
    GfxTexture* texture = State().textures[stage].Get();
    if (!texture) continue;
    record.textureBound[stage] = true;
    const uint8_t* bytes = texture->KeptBytes(0);
    if (bytes && texture->GetSubresource(0).bytes >= 4) std::memcpy(&record.firstTexel[stage], bytes, 4);
  }
  draws_.push_back(record);
  return GfxResult::Ok;
}

namespace {

// Copies with point sampling between surfaces of the same pixel size.
GfxResult CopyPixels(GfxSurface* source, const GfxRect& from, GfxSurface* destination, const GfxRect& to) {
  uint32_t bits = GetGfxFormatInfo(source->Format()).bitsPerPixel;
  if (bits == 0 || bits != GetGfxFormatInfo(destination->Format()).bitsPerPixel) {
    GfxWarning("StretchRect: the recording device copies only between formats of one pixel size");
    return GfxResult::Ok;
  }
  const uint8_t* in = source->Image()->KeptBytes(source->Subresource());
  uint8_t* out = destination->Image()->KeptBytes(destination->Subresource());
  if (!in || !out) return GfxResult::Ok;
  uint32_t inPitch = source->Image()->GetSubresource(source->Subresource()).rowPitch;
  uint32_t outPitch = destination->Image()->GetSubresource(destination->Subresource()).rowPitch;
  uint32_t pixel = bits / 8;
  for (int32_t y = 0; y < to.Height(); ++y) {
    int32_t sy = from.top + int32_t(int64_t(y) * from.Height() / to.Height());
    for (int32_t x = 0; x < to.Width(); ++x) {
      int32_t sx = from.left + int32_t(int64_t(x) * from.Width() / to.Width());
      std::memcpy(out + size_t(to.top + y) * outPitch + size_t(to.left + x) * pixel,
                  in + size_t(sy) * inPitch + size_t(sx) * pixel, pixel);
    }
  }
  return GfxResult::Ok;
}

}  // namespace

GfxResult RecordingDevice::OnStretchRect(GfxSurface* source, const GfxRect& sourceRect, GfxSurface* destination,
                                         const GfxRect& destinationRect, GfxTextureFilter) {
  return CopyPixels(source, sourceRect, destination, destinationRect);
}

GfxResult RecordingDevice::OnGetRenderTargetData(GfxSurface* renderTarget, GfxSurface* destination) {
  GfxRect whole{0, 0, int32_t(renderTarget->Width()), int32_t(renderTarget->Height())};
  return CopyPixels(renderTarget, whole, destination, whole);
}

}  // namespace platform
