#include "render/device/DxtBlock.h"

#include <algorithm>

namespace {

uint32_t Mix(uint32_t a, uint32_t b, int wa, int wb, int total) {
  uint32_t result = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    uint32_t channel = (((a >> shift) & 0xFF) * wa + ((b >> shift) & 0xFF) * wb) / total;
    result |= channel << shift;
  }
  return result;
}

void ColourPalette(int kind, const uint8_t* colourBlock, uint32_t palette[4]) {
  uint16_t c0 = static_cast<uint16_t>(colourBlock[0] | colourBlock[1] << 8);
  uint16_t c1 = static_cast<uint16_t>(colourBlock[2] | colourBlock[3] << 8);
  uint32_t e0 = ExpandR5G6B5(c0) & 0xFFFFFF, e1 = ExpandR5G6B5(c1) & 0xFFFFFF;
  palette[0] = e0 | 0xFF000000;
  palette[1] = e1 | 0xFF000000;
  if (kind == 1 && c0 <= c1) {
    palette[2] = Mix(e0, e1, 1, 1, 2) | 0xFF000000;
    palette[3] = 0;
  } else {
    palette[2] = Mix(e0, e1, 2, 1, 3) | 0xFF000000;
    palette[3] = Mix(e0, e1, 1, 2, 3) | 0xFF000000;
  }
}

// The alpha of the 16 pixels, already in the top byte (<< 24).
void AlphaValues(int kind, const uint8_t* alphaBlock, uint32_t alpha[16]) {
  if (kind == 2 || kind == 3) {
    for (int i = 0; i < 16; ++i) alpha[i] = (((alphaBlock[i / 2] >> ((i & 1) * 4)) & 0xF) * 0x11) << 24;
    return;
  }
  uint32_t a0 = alphaBlock[0], a1 = alphaBlock[1];
  uint32_t table[8] = {a0, a1};
  if (a0 > a1) {
    for (int i = 1; i < 7; ++i) table[i + 1] = ((7 - i) * a0 + i * a1) / 7;
  } else {
    for (int i = 1; i < 5; ++i) table[i + 1] = ((5 - i) * a0 + i * a1) / 5;
    table[6] = 0;
    table[7] = 255;
  }
  for (uint32_t& value : table) value <<= 24;
  uint64_t bits = 0;
  for (int i = 0; i < 6; ++i) bits |= static_cast<uint64_t>(alphaBlock[2 + i]) << (8 * i);
  for (int i = 0; i < 16; ++i) alpha[i] = table[(bits >> (3 * i)) & 7];
}

// The block's pixels written in place: four rows of four, `stride` pixels
// apart. A whole image decodes through this straight into its rows.
inline void DecodeBlockRows(int kind, const uint8_t* block, uint32_t* out, size_t stride) {
  const uint8_t* colourBlock = kind == 1 ? block : block + 8;
  uint32_t palette[4];
  ColourPalette(kind, colourBlock, palette);
  uint32_t indices = colourBlock[4] | colourBlock[5] << 8 | colourBlock[6] << 16 | static_cast<uint32_t>(colourBlock[7]) << 24;
  if (kind == 1) {
    for (int y = 0; y < 4; ++y, indices >>= 8, out += stride)
      for (int x = 0; x < 4; ++x) out[x] = palette[(indices >> (2 * x)) & 3];
    return;
  }
  uint32_t alpha[16];
  AlphaValues(kind, block, alpha);
  for (uint32_t& colour : palette) colour &= 0xFFFFFF;
  for (int y = 0; y < 4; ++y, indices >>= 8, out += stride)
    for (int x = 0; x < 4; ++x) out[x] = palette[(indices >> (2 * x)) & 3] | alpha[4 * y + x];
}

}  // namespace

uint32_t ExpandR5G6B5(uint16_t color) {
  uint32_t r = (color >> 11) & 0x1F, g = (color >> 5) & 0x3F, b = color & 0x1F;
  r = (r << 3) | (r >> 2);
  g = (g << 2) | (g >> 4);
  b = (b << 3) | (b >> 2);
  return 0xFF000000 | r << 16 | g << 8 | b;
}

void DecodeDxtBlock(int kind, const uint8_t* block, uint32_t out[16]) { DecodeBlockRows(kind, block, out, 4); }

uint32_t DecodeDxtPixel(int kind, const uint8_t* block, int x, int y) {
  uint32_t pixels[16];
  DecodeDxtBlock(kind, block, pixels);
  return pixels[(y & 3) * 4 + (x & 3)];
}

void DecodeDxtImage(int kind, const uint8_t* blocks, size_t pitch, int width, int height, uint32_t* out) {
  uint32_t bytes = DxtBlockBytes(kind);
  uint32_t pixels[16];
  for (int by = 0; by < height; by += 4) {
    const uint8_t* row = blocks + (by / 4) * pitch;
    int rows = std::min(4, height - by);
    for (int bx = 0; bx < width; bx += 4) {
      const uint8_t* block = row + (bx / 4) * bytes;
      uint32_t* corner = out + static_cast<size_t>(by) * width + bx;
      int columns = std::min(4, width - bx);
      if (rows == 4 && columns == 4) {
        DecodeBlockRows(kind, block, corner, static_cast<size_t>(width));
        continue;
      }
      // A block cut by the image's edge goes through a copy.
      DecodeBlockRows(kind, block, pixels, 4);
      for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) corner[static_cast<size_t>(y) * width + x] = pixels[y * 4 + x];
    }
  }
}
