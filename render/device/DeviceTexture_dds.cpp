// The DDS reader of DeviceTexture: 2D textures with or without mip levels and cube
// maps without, in DXT1-DXT5, 24-bit and 32-bit RGB. Nothing in the header is trusted:
// sizes, level counts and the format are checked before anything is made, and a
// refused or short file leaves the texture empty.
#include <cstring>
#include <vector>

#include "core/math/PowerOfTwo.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxFormats.h"
#include "render/device/DeviceTexture.h"
#include "render/device/DirectX9Device.h"
#include "render/device/RenderFormats.h"

using namespace platform;

namespace {

constexpr uint32_t kDdsMagic = 0x20534444;  // "DDS "
constexpr uint32_t kHeaderBytes = 124;
constexpr uint32_t kCapsMipMap = 0x400000;
constexpr uint32_t kCaps2CubeMap = 0x200;
constexpr uint32_t kLargestSide = 16384;

uint32_t ReadLe32(const uint8_t* header, size_t offset) {
  return header[offset] | header[offset + 1] << 8 | header[offset + 2] << 16 | static_cast<uint32_t>(header[offset + 3]) << 24;
}

}  // namespace

bool DeviceTexture::LoadDDS(DdsReadFunction read, void* context) {
  ReleaseObject();
  kind_ = TEXTURE_KIND_NONE;
  width_ = height_ = allocatedWidth_ = allocatedHeight_ = 0;
  formatCode_ = 0;
  levels_ = 0;
  flags_ = 0;

  uint8_t magic[4];
  if (!read || read(magic, 4, context) != 4 || ReadLe32(magic, 0) != kDdsMagic) {
    Fail("Not a DDS file");
    return false;
  }
  uint8_t header[kHeaderBytes];
  if (read(header, kHeaderBytes, context) != kHeaderBytes) {
    Fail("Unexpected end of file.");
    return false;
  }
  uint32_t height = ReadLe32(header, 8), width = ReadLe32(header, 12), mipCount = ReadLe32(header, 24);
  uint32_t fourCC = ReadLe32(header, 80), rgbBits = ReadLe32(header, 84);
  uint32_t caps1 = ReadLe32(header, 104), caps2 = ReadLe32(header, 108);
  bool mipmapped = caps1 & kCapsMipMap, cube = caps2 & kCaps2CubeMap;
  if (mipmapped && cube) {
    Fail("Mipmapped cubemaps are currently not supported");
    return false;
  }

  GfxFormat format;
  const char* code = reinterpret_cast<const char*>(header + 80);
  if (std::memcmp(code, "DXT", 3) == 0) {
    if (code[3] < '1' || code[3] > '5') {
      Fail("Unimplemented DDS format");
      return false;
    }
    format = static_cast<GfxFormat>(static_cast<uint32_t>(GfxFormat::DXT1) + (code[3] - '1'));
  } else if (rgbBits == 24) {
    format = GfxFormat::R8G8B8;
  } else if (rgbBits == 32) {
    format = GfxFormat::A8R8G8B8;
  } else {
    Fail("Unimplemented DDS format");
    return false;
  }
  (void)fourCC;

  // A lying header must not make a texture the file cannot fill.
  if (width == 0 || height == 0 || width > kLargestSide || height > kLargestSide || (cube && width != height)) {
    Fail("Failed to create texture");
    return false;
  }
  uint32_t levelCount = mipmapped ? (mipCount ? mipCount : 1) : (cube ? 6 : 1);
  if (mipmapped && levelCount > GfxFullChainLevels(width, height)) {
    Fail("Failed to create texture");
    return false;
  }

  auto* device = static_cast<DirectX9Device*>(GetRenderDevice());
  GfxDevice* gfx = device ? device->GetGfxDevice() : nullptr;
  GfxTexture* texture = nullptr;
  GfxResult result = GfxResult::InvalidCall;
  if (gfx) {
    result = cube ? gfx->CreateCubeTexture(width, 1, GfxUsageNone, format, GfxPool::Managed, &texture)
                  : gfx->CreateTexture(width, height, levelCount, GfxUsageNone, format, GfxPool::Managed, &texture);
  }
  if (!Succeeded(result) || !texture) {
    Fail("Failed to create texture");
    return false;
  }
  object_ = texture;
  kind_ = cube ? TEXTURE_KIND_CUBE : TEXTURE_KIND_2D;
  levels_ = static_cast<int>(levelCount);
  GfxSurfaceDesc desc;
  texture->GetLevelDesc(0, &desc);
  width_ = static_cast<int>(width);
  height_ = static_cast<int>(height);
  formatCode_ = GetFormatCode(desc.format);
  // The allocated size is the level's own, so a size that is not a power of two keeps
  // its whole picture.
  SetAllocatedSize(desc.width, desc.height);

  if (!ReadDDSLevels(read, context, levelCount, cube, mipmapped)) {
    ReleaseObject();
    kind_ = TEXTURE_KIND_NONE;
    width_ = height_ = allocatedWidth_ = allocatedHeight_ = 0;
    formatCode_ = 0;
    levels_ = 0;
    return false;
  }
  return true;
}

bool DeviceTexture::ReadDDSLevels(DdsReadFunction read, void* context, uint32_t levelCount, bool cube, bool mipmapped) {
  GfxSurfaceDesc desc;
  AsGfxTexture()->GetLevelDesc(0, &desc);
  GfxFormat format = desc.format;
  loadingLevels_ = true;
  for (uint32_t i = 0; i < levelCount; ++i) {
    uint32_t level = cube || !mipmapped ? 0 : i;
    // Each level's bytes come from its own size, in 4x4 blocks for the DXT formats.
    uint32_t levelWidth = GfxLevelSize(static_cast<uint32_t>(width_), level);
    uint32_t levelHeight = GfxLevelSize(static_cast<uint32_t>(height_), level);
    uint32_t rowBytes = GfxRowPitch(format, levelWidth), rows = GfxRowCount(format, levelHeight);
    Lock(TEXTURE_LOCK_WRITE, static_cast<int>(cube ? i : level));
    if (!Locked()) {
      loadingLevels_ = false;
      return false;
    }
    for (uint32_t row = 0; row < rows; ++row) {
      if (read(bits_ + static_cast<ptrdiff_t>(row) * pitch_, rowBytes, context) != rowBytes) {
        Lock(TEXTURE_UNLOCKED, lockedLevel_);
        loadingLevels_ = false;
        Fail("Unexpected end of file.");
        return false;
      }
    }
    Lock(TEXTURE_UNLOCKED, lockedLevel_);
  }
  loadingLevels_ = false;
  return true;
}
