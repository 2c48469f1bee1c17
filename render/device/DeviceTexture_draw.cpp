// The quad blit, surface copies and the hooks that plug textures into the device.
#include "platform/gfx/GfxDevice.h"
#include "render/device/DeviceObjectHooks.h"
#include "render/device/DeviceTexture.h"
#include "render/device/DirectX9Device.h"
#include "render/device/RenderFormats.h"

using namespace platform;

namespace {

GfxDevice* DrawingGfx() {
  auto* device = static_cast<DirectX9Device*>(GetRenderDevice());
  return device ? device->GetGfxDevice() : nullptr;
}

struct QuadVertex {
  float x, y, z, rhw, u, v;
};
static_assert(sizeof(QuadVertex) == 24);

template <typename State>
uint32_t U(State value) {
  return static_cast<uint32_t>(value);
}

}  // namespace

bool DeviceTexture::DrawQuad(int sx0, int sy0, int sx1, int sy1, int dx0, int dy0, int dx1, int dy1) {
  GfxDevice* gfx = DrawingGfx();
  if (kind_ != TEXTURE_KIND_2D || !object_ || !gfx) return false;
  float x0 = dx0 - 0.5f, y0 = dy0 - 0.5f, x1 = dx1 - 0.5f, y1 = dy1 - 0.5f;
  float u0 = static_cast<float>(sx0) / allocatedWidth_, v0 = static_cast<float>(sy0) / allocatedHeight_;
  float u1 = static_cast<float>(sx1) / allocatedWidth_, v1 = static_cast<float>(sy1) / allocatedHeight_;
  // Counter-clockwise on screen, so the default clockwise culling keeps both triangles.
  const QuadVertex vertices[6] = {
      {x0, y0, 0, 1, u0, v0}, {x0, y1, 0, 1, u0, v1}, {x1, y1, 0, 1, u1, v1},
      {x0, y0, 0, 1, u0, v0}, {x1, y1, 0, 1, u1, v1}, {x1, y0, 0, 1, u1, v0},
  };
  gfx->SetTexture(0, AsGfxTexture());
  gfx->SetRenderState(GfxRenderState::BlendOp, U(GfxBlendOp::Add));
  gfx->SetRenderState(GfxRenderState::SrcBlend, U(GfxBlend::One));
  gfx->SetRenderState(GfxRenderState::DestBlend, U(GfxBlend::Zero));
  gfx->SetTextureStageState(0, GfxStageState::ColorOp, U(GfxTextureOp::SelectArg1));
  gfx->SetTextureStageState(0, GfxStageState::ColorArg1, U(GfxTextureArg::Texture));
  gfx->SetTextureStageState(0, GfxStageState::ColorArg2, U(GfxTextureArg::TFactor));
  gfx->SetTextureStageState(1, GfxStageState::ColorOp, U(GfxTextureOp::Disable));
  gfx->SetTextureStageState(1, GfxStageState::AlphaOp, U(GfxTextureOp::Disable));
  gfx->SetRenderState(GfxRenderState::TextureFactor, 0xFFFF0000);
  gfx->SetFVF(GfxFvfXyzRhw | GfxFvfTex(1));
  return Succeeded(gfx->DrawPrimitiveUP(GfxPrimitive::TriangleList, 2, vertices, sizeof(QuadVertex)));
}

bool DeviceTexture::CopyTo(DeviceTexture* target) {
  GfxDevice* gfx = DrawingGfx();
  if (!gfx || !target) return false;
  GfxSurface* source = GetLevelSurface(0);
  GfxSurface* destination = target->GetLevelSurface(0);
  bool copied = false;
  if (source && destination) {
    const bool readBack =
        TestFlags(TEXTURE_FLAG_RENDER_TARGET) && !target->TestFlags(TEXTURE_FLAG_RENDER_TARGET);
    GfxResult result = readBack
                           ? gfx->GetRenderTargetData(source, destination)
                           : gfx->StretchRect(source, nullptr, destination, nullptr, GfxTextureFilter::Point);
    copied = Succeeded(result);
  }
  if (source) source->Release();
  if (destination) destination->Release();
  return copied;
}

namespace {

DeviceTexture* NewTexture() { return new DeviceTexture(); }

DeviceTexture* NewRenderTarget(int width, int height, int formatCode) {
  auto* texture = new DeviceTexture();
  if (texture->Create(width, height, formatCode, TEXTURE_KIND_2D, TEXTURE_FLAG_RENDER_TARGET, 1)) return texture;
  delete texture;
  return nullptr;
}

// A screenshot keeps a system-memory copy, since the back buffer itself cannot be
// locked and changes with the next frame.
DeviceTexture* NewFromSurface(GfxSurface* surface) {
  GfxDevice* gfx = DrawingGfx();
  if (!surface || !gfx) return nullptr;
  GfxSurface* copy = nullptr;
  if (!Succeeded(gfx->CreateOffscreenPlainSurface(surface->Width(), surface->Height(), surface->Format(),
                                                  GfxPool::SystemMem, &copy)))
    return nullptr;
  GfxResult result = surface->IsRenderTarget() ? gfx->GetRenderTargetData(surface, copy)
                                               : gfx->StretchRect(surface, nullptr, copy, nullptr, GfxTextureFilter::Point);
  if (!Succeeded(result)) {
    copy->Release();
    return nullptr;
  }
  auto* texture = new DeviceTexture();
  texture->MakeFromSurface(copy);
  copy->Release();
  return texture;
}

void DestroyTexture(DeviceTexture* texture) { delete texture; }
GfxTexture* TextureOf(DeviceTexture* texture) { return texture ? texture->GetGfxTexture() : nullptr; }
void DrawTextureQuad(DeviceTexture* texture, int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh) {
  if (texture) texture->DrawQuad(sx, sy, sx + sw, sy + sh, dx, dy, dx + dw, dy + dh);
}

}  // namespace

void InstallDeviceTextureHooks() {
  DeviceObjectFactories factories = GetDeviceObjectFactories();
  factories.createTexture = NewTexture;
  SetDeviceObjectFactories(factories);
  DeviceTextureServices services = GetDeviceTextureServices();
  services.createRenderTarget = NewRenderTarget;
  services.createFromSurface = NewFromSurface;
  services.destroy = DestroyTexture;
  services.gfxTexture = TextureOf;
  services.drawQuad = DrawTextureQuad;
  SetDeviceTextureServices(services);
  DeviceObjectResetSteps steps;
  steps.release = DeviceTexture::ReleaseRenderTargets;
  steps.restore = DeviceTexture::RestoreRenderTargets;
  steps.deviceGone = DeviceTexture::ReleaseAllForGoneDevice;
  SetDeviceObjectResetSteps(DeviceObjectKind::Texture, steps);
  InstallTextureResourceDevice();
}
