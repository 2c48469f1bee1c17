// The frame (scene begin and end, clear, present), render targets and the
// back buffer, and the recovery from a lost device.
#include "render/device/DirectX9Device.h"

#include "core/Log.h"
#include "render/device/DeviceObjectHooks.h"

using namespace platform;

void DirectX9Device::SetViewport(int x, int y, int width, int height) {
  if (!device_) return;
  GfxViewport viewport;
  viewport.x = static_cast<uint32_t>(x);
  viewport.y = static_cast<uint32_t>(y);
  viewport.width = static_cast<uint32_t>(width);
  viewport.height = static_cast<uint32_t>(height);
  viewport.minZ = 0.0f;
  viewport.maxZ = 1.0f;
  device_->SetViewport(viewport);
  viewportX_ = x;
  viewportY_ = y;
  viewportWidth_ = width;
  viewportHeight_ = height;
}

bool DirectX9Device::BeginScene() {
  statistics_ = RenderStatistics();
  if (!device_ || !Succeeded(device_->BeginScene())) return false;
  if (resultTarget_) SetRenderTarget(resultTarget_, false);
  return true;
}

bool DirectX9Device::EndScene() {
  if (!device_) return true;
  if (resultTarget_) {
    SetRenderTarget(nullptr, true);
    if (auto drawQuad = GetDeviceTextureServices().drawQuad)
      drawQuad(resultTarget_, 0, 0, viewportWidth_, viewportHeight_, 0, 0, viewportWidth_, viewportHeight_);
    std::swap(resultTarget_, tempTarget_);
  }
  device_->EndScene();
  return true;
}

void DirectX9Device::SetPresentRect(int x, int y, int width, int height) {
  presentX_ = x;
  presentY_ = y;
  presentWidth_ = width;
  presentHeight_ = height;
}

GfxResult DirectX9Device::Present() {
  if (!device_) return GfxResult::Ok;
  GfxResult result;
  if (!(flags_ & INIT_FULLSCREEN)) {
    GfxRect source{0, 0, viewportWidth_, viewportHeight_};
    GfxRect destination{presentX_, presentY_, presentX_ + presentWidth_, presentY_ + presentHeight_};
    result = device_->Present(&source, &destination);
  } else {
    result = device_->Present(nullptr, nullptr);
  }
  if (result == GfxResult::DeviceLost) state_ = DEVICE_LOST;
  ++frameNumber_;
  return result;
}

bool DirectX9Device::Clear(uint32_t flags, uint32_t colour) {
  if (!device_) return true;
  uint32_t clear = 0;
  if (flags & CLEAR_TARGET) clear |= GfxClearTarget;
  if (flags & CLEAR_DEPTH) clear |= GfxClearZBuffer;
  if (flags & CLEAR_STENCIL) clear |= GfxClearStencil;
  device_->Clear(0, nullptr, clear, colour, 1.0f, 0);
  return true;
}

// Switching targets resets the device's viewport; the kept one is set again.
void DirectX9Device::SwitchTarget(GfxSurface* surface) {
  int x = viewportX_, y = viewportY_, width = viewportWidth_, height = viewportHeight_;
  device_->SetRenderTarget(0, surface);
  SetViewport(x, y, width, height);
}

void DirectX9Device::SetRenderTarget(DeviceTexture* texture, bool backBuffer) {
  if (!device_) return;
  if (!texture && !backBuffer && resultTarget_) texture = resultTarget_;
  if (!texture) {
    GfxSurface* back = nullptr;
    GfxSurface* current = nullptr;
    device_->GetBackBuffer(0, 0, &back);
    device_->GetRenderTarget(0, &current);
    if (back != current) SwitchTarget(back);
    if (back) back->Release();
    if (current) current->Release();
    return;
  }
  auto gfxTexture = GetDeviceTextureServices().gfxTexture;
  GfxTexture* platformTexture = gfxTexture ? gfxTexture(texture) : nullptr;
  GfxSurface* surface = nullptr;
  if (!platformTexture || !Succeeded(platformTexture->GetSurfaceLevel(0, &surface)) || !surface) {
    LogPrintf("RenderDevice::SetRenderTarget: the texture has no surface to draw into");
    return;
  }
  SwitchTarget(surface);
  surface->Release();
}

DeviceTexture* DirectX9Device::CaptureBackBuffer() {
  if (!device_) return nullptr;
  GfxSurface* back = nullptr;
  if (!Succeeded(device_->GetBackBuffer(0, 0, &back)) || !back) return nullptr;
  auto createFromSurface = GetDeviceTextureServices().createFromSurface;
  DeviceTexture* texture = createFromSurface ? createFromSurface(back) : nullptr;
  back->Release();
  return texture;
}

void DirectX9Device::CopyBackBuffer(DeviceTexture* texture) {
  if (!device_ || !texture) return;
  auto gfxTexture = GetDeviceTextureServices().gfxTexture;
  GfxTexture* platformTexture = gfxTexture ? gfxTexture(texture) : nullptr;
  GfxSurface* back = nullptr;
  GfxSurface* level = nullptr;
  device_->GetBackBuffer(0, 0, &back);
  if (platformTexture) platformTexture->GetSurfaceLevel(0, &level);
  if (back && level) {
    GfxRect source{viewportX_, viewportY_, viewportX_ + viewportWidth_, viewportY_ + viewportHeight_};
    GfxRect destination{0, 0, viewportWidth_, viewportHeight_};
    device_->StretchRect(back, &source, level, &destination, GfxTextureFilter::Point);
  }
  if (back) back->Release();
  if (level) level->Release();
}

bool DirectX9Device::ResetDevice() {
  if (state_ != DEVICE_LOST) return true;
  if (!device_) return false;
  // Ok: a reset went through but its objects did not all come back; go again.
  GfxResult level = device_->TestCooperativeLevel();
  if (level != GfxResult::DeviceNotReset && level != GfxResult::Ok) return false;
  ReleaseDepthStencilSurface();
  ReleaseDeviceObjectMemory();
  if (!Init(flags_, window_, viewportWidth_, viewportHeight_)) return false;
  bool restored = RestoreDeviceObjectMemory();
  ReleaseAllBatches();
  // Objects that failed to come back stay lost: the next frame tries again.
  if (!restored) state_ = DEVICE_LOST;
  return restored;
}
