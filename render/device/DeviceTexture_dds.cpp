// The DDS reader of DeviceTexture: 2D textures and cube maps, with or without mip
// levels, in DXT1-DXT5, 32-bit and 24-bit RGB in either channel order, the 16-bit
// formats of the device (R5G6B5, A1R5G5B5, X1R5G5B5, A4R4G4B4, X4R4G4B4), and 8-bit
// luminance, luminance with alpha and alpha alone. The format comes from the pixel
// format's masks, not from the bit count alone; files without masks (bit count only)
// read as R8G8B8 or A8R8G8B8. Channel orders and luminance/alpha formats the device
// has no format for are converted row by row into A8R8G8B8 (or X8R8G8B8, R8G8B8)
// with the values the format defines for sampling (luminance in red, green and blue;
// alpha alone over black).
//
// Nothing in the header is trusted: its size, the sizes, level counts and the format
// are checked before anything is made, and a refused or short file leaves the texture
// empty.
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
// Offsets in the header (behind the magic).
constexpr size_t kSizeAt = 0, kHeightAt = 8, kWidthAt = 12, kMipCountAt = 24;
constexpr size_t kPixelFlagsAt = 76, kFourCCAt = 80, kRgbBitsAt = 84;
constexpr size_t kRedMaskAt = 88, kGreenMaskAt = 92, kBlueMaskAt = 96, kAlphaMaskAt = 100;
constexpr size_t kCaps1At = 104, kCaps2At = 108;
constexpr uint32_t kPixelAlphaPixels = 0x1;  // the alpha mask is used
constexpr uint32_t kPixelAlphaOnly = 0x2;
constexpr uint32_t kPixelLuminance = 0x20000;
constexpr uint32_t kCapsMipMap = 0x400000;
constexpr uint32_t kCaps2CubeMap = 0x200;
constexpr uint32_t kCubeFaces = 6;
constexpr uint32_t kLargestSide = 16384;

uint32_t ReadLe32(const uint8_t* bytes, size_t offset) {
  return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 | static_cast<uint32_t>(bytes[offset + 3]) << 24;
}

// How a file pixel becomes a texture pixel.
enum class DdsConversion { Copy, SwapRedBlue, Luminance, LuminanceAlpha, AlphaOnly };

// One uncompressed pixel format by its bit count and masks (alpha 0: none).
struct MaskedFormat {
  uint32_t bits, red, green, blue, alpha;
  GfxFormat format;
  DdsConversion conversion;
};
constexpr MaskedFormat kMaskedFormats[] = {
    {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, GfxFormat::A8R8G8B8, DdsConversion::Copy},
    {32, 0xFF0000, 0xFF00, 0xFF, 0, GfxFormat::X8R8G8B8, DdsConversion::Copy},
    {32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, GfxFormat::A8R8G8B8, DdsConversion::SwapRedBlue},
    {32, 0xFF, 0xFF00, 0xFF0000, 0, GfxFormat::X8R8G8B8, DdsConversion::SwapRedBlue},
    {24, 0xFF0000, 0xFF00, 0xFF, 0, GfxFormat::R8G8B8, DdsConversion::Copy},
    {24, 0xFF, 0xFF00, 0xFF0000, 0, GfxFormat::R8G8B8, DdsConversion::SwapRedBlue},
    {16, 0xF800, 0x07E0, 0x001F, 0, GfxFormat::R5G6B5, DdsConversion::Copy},
    {16, 0x7C00, 0x03E0, 0x001F, 0x8000, GfxFormat::A1R5G5B5, DdsConversion::Copy},
    {16, 0x7C00, 0x03E0, 0x001F, 0, GfxFormat::X1R5G5B5, DdsConversion::Copy},
    {16, 0x0F00, 0x00F0, 0x000F, 0xF000, GfxFormat::A4R4G4B4, DdsConversion::Copy},
    {16, 0x0F00, 0x00F0, 0x000F, 0, GfxFormat::X4R4G4B4, DdsConversion::Copy},
};

}  // namespace

struct DdsLayout {
  GfxFormat format = GfxFormat::Unknown;
  DdsConversion conversion = DdsConversion::Copy;
  uint32_t fileBytesPerPixel = 0;  // for conversions
};

namespace {

// The texture format and conversion for the header's pixel format; false when none fits.
bool ChooseLayout(const uint8_t* header, DdsLayout* layout) {
  const char* code = reinterpret_cast<const char*>(header + kFourCCAt);
  if (std::memcmp(code, "DXT", 3) == 0) {
    if (code[3] < '1' || code[3] > '5') return false;
    layout->format = static_cast<GfxFormat>(static_cast<uint32_t>(GfxFormat::DXT1) + (code[3] - '1'));
    return true;
  }
  uint32_t flags = ReadLe32(header, kPixelFlagsAt), bits = ReadLe32(header, kRgbBitsAt);
  uint32_t red = ReadLe32(header, kRedMaskAt), green = ReadLe32(header, kGreenMaskAt);
  uint32_t blue = ReadLe32(header, kBlueMaskAt);
  uint32_t alpha = flags & (kPixelAlphaPixels | kPixelAlphaOnly) ? ReadLe32(header, kAlphaMaskAt) : 0;
  auto converted = [&](DdsConversion conversion, uint32_t fileBytes) {
    layout->format = GfxFormat::A8R8G8B8;
    layout->conversion = conversion;
    layout->fileBytesPerPixel = fileBytes;
    return true;
  };
  if (flags & kPixelLuminance) {
    if (bits == 8 && red == 0xFF && alpha == 0) return converted(DdsConversion::Luminance, 1);
    if (bits == 16 && red == 0xFF && alpha == 0xFF00) return converted(DdsConversion::LuminanceAlpha, 2);
    return false;
  }
  if (flags & kPixelAlphaOnly) return bits == 8 && alpha == 0xFF && converted(DdsConversion::AlphaOnly, 1);
  // Files that give a bit count and no masks.
  if (red == 0 && green == 0 && blue == 0 && alpha == 0) {
    if (bits != 24 && bits != 32) return false;
    layout->format = bits == 24 ? GfxFormat::R8G8B8 : GfxFormat::A8R8G8B8;
    return true;
  }
  for (const MaskedFormat& row : kMaskedFormats) {
    if (row.bits == bits && row.red == red && row.green == green && row.blue == blue && row.alpha == alpha) {
      layout->format = row.format;
      layout->conversion = row.conversion;
      layout->fileBytesPerPixel = bits / 8;
      return true;
    }
  }
  return false;
}

// One row of file pixels into the texture's format.
void ConvertRow(const DdsLayout& layout, const uint8_t* in, uint8_t* out, uint32_t width) {
  const uint32_t step = layout.fileBytesPerPixel;
  for (uint32_t x = 0; x < width; ++x, in += step) {
    switch (layout.conversion) {
      case DdsConversion::SwapRedBlue:
        out[0] = in[2], out[1] = in[1], out[2] = in[0];
        if (step == 4) out[3] = in[3];
        out += step;
        break;
      case DdsConversion::Luminance:
        out[0] = out[1] = out[2] = in[0], out[3] = 0xFF;
        out += 4;
        break;
      case DdsConversion::LuminanceAlpha:
        out[0] = out[1] = out[2] = in[0], out[3] = in[1];
        out += 4;
        break;
      case DdsConversion::AlphaOnly:
        out[0] = out[1] = out[2] = 0, out[3] = in[0];
        out += 4;
        break;
      case DdsConversion::Copy:
        std::memcpy(out, in, step);
        out += step;
        break;
    }
  }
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
  // A header of another size is not one this reader knows where to find fields in.
  if (read(header, kHeaderBytes, context) != kHeaderBytes || ReadLe32(header, kSizeAt) != kHeaderBytes) {
    Fail("Unexpected end of file.");
    return false;
  }
  uint32_t height = ReadLe32(header, kHeightAt), width = ReadLe32(header, kWidthAt);
  uint32_t mipCount = ReadLe32(header, kMipCountAt);
  bool mipmapped = ReadLe32(header, kCaps1At) & kCapsMipMap, cube = ReadLe32(header, kCaps2At) & kCaps2CubeMap;

  DdsLayout layout;
  if (!ChooseLayout(header, &layout)) {
    Fail("Unimplemented DDS format");
    return false;
  }

  // A lying header must not make a texture the file cannot fill.
  if (width == 0 || height == 0 || width > kLargestSide || height > kLargestSide || (cube && width != height)) {
    Fail("Failed to create texture");
    return false;
  }
  uint32_t mips = mipmapped ? (mipCount ? mipCount : 1) : 1;
  if (mips > GfxFullChainLevels(width, height)) {
    Fail("Failed to create texture");
    return false;
  }

  auto* device = static_cast<DirectX9Device*>(GetRenderDevice());
  GfxDevice* gfx = device ? device->GetGfxDevice() : nullptr;
  GfxTexture* texture = nullptr;
  GfxResult result = GfxResult::InvalidCall;
  if (gfx) {
    result = cube ? gfx->CreateCubeTexture(width, mips, GfxUsageNone, layout.format, GfxPool::Managed, &texture)
                  : gfx->CreateTexture(width, height, mips, GfxUsageNone, layout.format, GfxPool::Managed, &texture);
  }
  if (!Succeeded(result) || !texture) {
    Fail("Failed to create texture");
    return false;
  }
  object_ = texture;
  kind_ = cube ? TEXTURE_KIND_CUBE : TEXTURE_KIND_2D;
  // A cube counts its faces, which Lock addresses; a 2D texture its mip levels.
  levels_ = static_cast<int>(cube ? kCubeFaces : mips);
  GfxSurfaceDesc desc;
  texture->GetLevelDesc(0, &desc);
  width_ = static_cast<int>(width);
  height_ = static_cast<int>(height);
  formatCode_ = GetFormatCode(desc.format);
  // The allocated size is the level's own, so a size that is not a power of two keeps
  // its whole picture.
  SetAllocatedSize(desc.width, desc.height);

  if (!ReadDDSLevels(read, context, layout, cube ? kCubeFaces : 1, mips)) {
    ReleaseObject();
    kind_ = TEXTURE_KIND_NONE;
    width_ = height_ = allocatedWidth_ = allocatedHeight_ = 0;
    formatCode_ = 0;
    levels_ = 0;
    return false;
  }
  return true;
}

// Faces one after another (+X, -X, +Y, -Y, +Z, -Z), each with all its mip levels;
// every level locked on the device texture itself, so that lower levels come from the
// file and are never generated over.
bool DeviceTexture::ReadDDSLevels(DdsReadFunction read, void* context, const DdsLayout& layout, uint32_t faces,
                                  uint32_t mips) {
  GfxTexture* texture = AsGfxTexture();
  const bool cube = kind_ == TEXTURE_KIND_CUBE;
  std::vector<uint8_t> fileRow;
  for (uint32_t face = 0; face < faces; ++face) {
    for (uint32_t mip = 0; mip < mips; ++mip) {
      // Each level's bytes come from its own size, in 4x4 blocks for the DXT formats.
      uint32_t levelWidth = GfxLevelSize(static_cast<uint32_t>(width_), mip);
      uint32_t levelHeight = GfxLevelSize(static_cast<uint32_t>(height_), mip);
      uint32_t rows = GfxRowCount(layout.format, levelHeight);
      uint32_t rowBytes = layout.conversion == DdsConversion::Copy ? GfxRowPitch(layout.format, levelWidth)
                                                                    : levelWidth * layout.fileBytesPerPixel;
      fileRow.resize(rowBytes);
      GfxLockedRect locked;
      GfxResult result = cube ? texture->LockRect(static_cast<GfxCubeFace>(face), mip, &locked, nullptr, GfxLockNone)
                              : texture->LockRect(mip, &locked, nullptr, GfxLockNone);
      if (!Succeeded(result) || !locked.bits) {
        Fail("Failed to create texture");
        return false;
      }
      bool complete = true;
      for (uint32_t row = 0; row < rows && complete; ++row) {
        uint8_t* target = static_cast<uint8_t*>(locked.bits) + static_cast<ptrdiff_t>(row) * locked.pitch;
        if (layout.conversion == DdsConversion::Copy) {
          complete = read(target, rowBytes, context) == rowBytes;
        } else {
          complete = read(fileRow.data(), rowBytes, context) == rowBytes;
          if (complete) ConvertRow(layout, fileRow.data(), target, levelWidth);
        }
      }
      if (cube) {
        texture->UnlockRect(static_cast<GfxCubeFace>(face), mip);
      } else {
        texture->UnlockRect(mip);
      }
      if (!complete) {
        Fail("Unexpected end of file.");
        return false;
      }
    }
  }
  return true;
}
