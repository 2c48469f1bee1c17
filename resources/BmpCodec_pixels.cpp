// Uncompressed bitmap rows: palette indices of 1 to 8 bits (most significant
// bits first), 16- and 32-bit pixels through channel masks, 24-bit B, G, R.
// Rows are padded to 4 bytes, except that the last one may go without its
// padding; they are stored bottom-up unless the height was negative.
#include <bit>
#include <vector>

#include "resources/BmpCodec.h"

namespace {

// One colour channel of a masked pixel, widened or narrowed to 8 bits.
struct Channel {
  uint32 mask = 0;
  int shift = 0;
  int bits = 0;
  uint8 scale[256] = {};  // channels of up to 8 bits: value -> 0..255, rounded

  explicit Channel(uint32 channelMask) : mask(channelMask) {
    if (mask == 0) return;
    shift = std::countr_zero(mask);
    bits = std::popcount(mask);
    if (bits > 8) return;
    uint32 largest = (1u << bits) - 1;
    for (uint32 value = 0; value <= largest; ++value) scale[value] = uint8((value * 255 + largest / 2) / largest);
  }
  uint32 Read(uint32 pixel) const {
    uint32 value = (pixel & mask) >> shift;
    return bits <= 8 ? scale[value] : value >> (bits - 8);
  }
};

struct MaskedChannels {
  Channel red, green, blue, alpha;
  uint32 Colour(uint32 pixel) const {
    uint32 a = alpha.mask ? alpha.Read(pixel) : 0xFF;
    return a << 24 | red.Read(pixel) << 16 | green.Read(pixel) << 8 | blue.Read(pixel);
  }
};

}  // namespace

bool BmpCodec::LoadUncompressed(const PixelData& data) {
  const int bits = infoHeader_.bitCount;
  const int width = infoHeader_.width;
  const int height = infoHeader_.height;
  const uint64 rowBytes = (uint64(width) * uint64(bits) + 7) / 8;
  const uint64 stride = (rowBytes + 3) & ~uint64(3);
  if (stride * uint64(height - 1) + rowBytes > data.size)
    return Refuse("%d rows of %llu bytes do not fit the %llu bytes of pixel data", height,
                  (unsigned long long)rowBytes, (unsigned long long)data.size);
  auto rowBytesAt = [&](int row) { return data.bytes + stride * uint64(row); };

  // An alpha channel that is zero in every pixel is a byte the writer left
  // unused, not a transparent picture.
  ChannelMasks masks = masks_;
  if (masks.alpha) {
    bool anyAlpha = false;
    for (int row = 0; row < height && !anyAlpha; ++row) {
      const uint8* in = rowBytesAt(row);
      for (int x = 0; x < width && !anyAlpha; ++x)
        anyAlpha = ((bits == 16 ? ReadU16(in + x * 2) : ReadU32(in + x * 4)) & masks.alpha) != 0;
    }
    if (!anyAlpha) masks.alpha = 0;
  }
  const MaskedChannels channels{Channel(masks.red), Channel(masks.green), Channel(masks.blue), Channel(masks.alpha)};

  ImagePixelRows* target = FindPixelRows(data.pixel, data.user, width, height);
  std::vector<uint32> scratch(target ? 0 : size_t(width));
  for (int row = 0; row < height; ++row) {
    const uint8* in = rowBytesAt(row);
    const int y = topDown_ ? row : height - 1 - row;
    uint32* out = target ? target->Row(y) : scratch.data();
    if (bits <= 8) {
      const uint32 indexMask = (1u << bits) - 1;
      for (int x = 0; x < width; ++x) {
        const uint64 bit = uint64(x) * uint64(bits);
        const uint32 index = (in[bit / 8] >> (8 - bits - int(bit % 8))) & indexMask;
        if (index >= data.paletteCount)
          return Refuse("palette index %u at (%d, %d) is past the %u entries", index, x, y, data.paletteCount);
        out[x] = data.palette[index];
      }
    } else if (bits == 24) {
      for (int x = 0; x < width; ++x, in += 3) out[x] = 0xFF000000u | uint32(in[2]) << 16 | uint32(in[1]) << 8 | in[0];
    } else if (bits == 16) {
      for (int x = 0; x < width; ++x) out[x] = channels.Colour(ReadU16(in + x * 2));
    } else {
      for (int x = 0; x < width; ++x) out[x] = channels.Colour(ReadU32(in + x * 4));
    }
    if (!target)
      for (int x = 0; x < width; ++x) data.pixel(x, y, out[x], data.user);
  }
  return true;
}
