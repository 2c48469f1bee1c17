// The textures' rendering seam (resources/TextureDevice.h) on the current render
// device and its device textures.
#include <algorithm>

#include "platform/gfx/GfxDevice.h"
#include "render/device/DeviceTexture.h"
#include "render/device/DeviceTextureFile.h"
#include "render/device/DirectX9Device.h"
#include "resources/TextureDevice.h"

namespace {

class RenderTextureDevice final : public TextureDevice {
 public:
  const char* GetNativeTextureExtension(int index) override { return ::GetNativeTextureExtension(index); }

  int GetMaxTextureSide() override {
    auto* device = static_cast<DirectX9Device*>(GetRenderDevice());
    platform::GfxDevice* gfx = device ? device->GetGfxDevice() : nullptr;
    platform::GfxCaps caps;
    if (!gfx || !platform::Succeeded(gfx->GetDeviceCaps(&caps))) return 0;
    return int(std::min(caps.maxTextureWidth, caps.maxTextureHeight));
  }

  DeviceTexture* DecodeTexture(const char* path, int format, int mode, uint32 usage, std::string& error) override {
    return ::DecodeTexture(path, format, mode, usage, error);
  }

  bool SaveTextureToFile(const char* path, DeviceTexture* texture, int x, int y, int width, int height) override {
    return ::SaveTextureToFile(path, texture, x, y, width, height);
  }

  DeviceTexture* CreateTexture(int width, int height, int format, int mode, uint32 usage) override {
    RenderDevice* device = GetRenderDevice();
    DeviceTexture* texture = device ? device->CreateTexture() : nullptr;
    if (texture && !texture->Create(width, height, format, mode, usage, 1)) {
      delete texture;
      return nullptr;
    }
    return texture;
  }

  void DeleteTexture(DeviceTexture* texture) override { delete texture; }

  bool Lock(DeviceTexture* texture, int mode) override { return texture && texture->Lock(mode, 0); }
  uint32 GetPixel(DeviceTexture* texture, int x, int y) override { return texture ? texture->GetPixel(x, y) : 0; }
  void SetPixel(DeviceTexture* texture, int x, int y, uint32 colour) override {
    if (texture) texture->SetPixel(x, y, colour);
  }

  int2 GetSize(DeviceTexture* texture) override { return texture ? texture->GetSize() : int2(0, 0); }
  int2 GetAllocatedSize(DeviceTexture* texture) override {
    return texture ? texture->GetAllocatedSize() : int2(0, 0);
  }
  int GetFormat(DeviceTexture* texture) override { return texture ? texture->GetFormat() : 0; }
  int GetMode(DeviceTexture* texture) override { return texture ? texture->GetType() : 0; }
  uint32 GetUsage(DeviceTexture* texture) override { return texture ? texture->TestFlags(~0u) : 0; }
  uint32 GetMemorySize(DeviceTexture* texture) override {
    return texture ? uint32(texture->GetMemorySize()) : 0;
  }

  void DrawQuad(DeviceTexture* texture, float2 texelMin, float2 texelMax, float2 screenMin,
                float2 screenMax) override {
    if (texture)
      texture->DrawQuad(int(texelMin.x), int(texelMin.y), int(texelMax.x), int(texelMax.y), int(screenMin.x),
                        int(screenMin.y), int(screenMax.x), int(screenMax.y));
  }

  void SetRenderTarget(DeviceTexture* texture) override {
    if (RenderDevice* device = GetRenderDevice()) device->SetRenderTarget(texture, false);
  }

  void ReplaceTexture(DeviceTexture* oldTexture, DeviceTexture* newTexture) override {
    if (RenderDevice* device = GetRenderDevice()) device->RefreshTextureUsers(oldTexture, newTexture);
  }
};

RenderTextureDevice g_renderTextureDevice;

}  // namespace

void InstallTextureResourceDevice() { SetTextureDevice(&g_renderTextureDevice); }
