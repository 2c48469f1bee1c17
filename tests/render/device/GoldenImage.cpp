#include "GoldenImage.h"

#include <gtest/gtest.h>

#include "common/GoldenImageCompare.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxTexture.h"
#include "render/device/DirectX9Device.h"

using namespace platform;

std::vector<uint32_t> ReadBackBuffer(DirectX9Device& device, int size) { return ReadBackBuffer(device, size, size); }

std::vector<uint32_t> ReadBackBuffer(DirectX9Device& device, int width, int height) {
  GfxDevice* gfx = device.GetGfxDevice();
  std::vector<uint32_t> pixels;
  GfxSurface* back = nullptr;
  EXPECT_EQ(gfx->GetBackBuffer(0, 0, &back), GfxResult::Ok);
  if (!back) return pixels;
  GfxSurface* copy = nullptr;
  gfx->CreateOffscreenPlainSurface(back->Width(), back->Height(), back->Format(), GfxPool::SystemMem, &copy);
  if (copy && Succeeded(gfx->GetRenderTargetData(back, copy))) {
    GfxLockedRect locked;
    if (Succeeded(copy->LockRect(&locked, nullptr, GfxLockReadOnly))) {
      for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(locked.bits) + y * locked.pitch);
        pixels.insert(pixels.end(), row, row + width);
      }
      copy->UnlockRect();
    }
  }
  if (copy) copy->Release();
  back->Release();
  return pixels;
}

void ExpectGoldenImage(const std::vector<uint32_t>& pixels, int size, const std::string& name) {
  ExpectMatchesGoldenImage(pixels, size, KAVEL_RENDER_GOLDEN_DIR, name);
}
