#pragma once
// Test helpers for the image codecs: a pixel grid that codecs decode into and
// save from, and builders of BMP and JPEG files made in the test.
#include <string>
#include <utility>
#include <vector>

#include "core/Types.h"

// Pixels row-major from the top; what a decoder delivered outside the grid is
// counted, never stored.
struct PixelGrid {
  int width = 0;
  int height = 0;
  std::vector<uint32> pixels;
  int delivered = 0;
  int outside = 0;

  PixelGrid() = default;
  PixelGrid(int w, int h, uint32 fill = 0) : width(w), height(h), pixels(size_t(w) * size_t(h), fill) {}

  // Checks positions without storing pixels, for images of any size.
  static PixelGrid BoundsOnly(int w, int h) {
    PixelGrid grid;
    grid.width = w;
    grid.height = h;
    return grid;
  }

  uint32 At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
  static void Receive(int x, int y, uint32 colour, void* user);
  static uint32 Supply(int x, int y, void* user);
};

// The fields of a BMP file, written exactly as given: headers, then the
// palette, then the pixel bytes.
struct BmpSpec {
  uint32 infoSize = 40;
  int32 width = 1;
  int32 height = 1;
  uint16 bitCount = 24;
  uint32 compression = 0;
  uint32 clrUsed = 0;
  std::vector<uint32> palette;  // B, G, R, reserved as one little-endian word
  std::string pixels;
  uint8 infoFill = 0;  // the info header's bytes past the 40 standard ones
};
std::string MakeBmp(const BmpSpec& spec);
inline BmpSpec Spec(int32 width, int32 height, uint16 bitCount, uint32 compression = 0, uint32 clrUsed = 0,
                    std::vector<uint32> palette = {}, std::string pixels = {}) {
  BmpSpec spec;
  spec.width = width;
  spec.height = height;
  spec.bitCount = bitCount;
  spec.compression = compression;
  spec.clrUsed = clrUsed;
  spec.palette = std::move(palette);
  spec.pixels = std::move(pixels);
  return spec;
}
// An info header of infoSize bytes, the ones past the standard 40 set to fill.
inline BmpSpec WithInfoHeader(BmpSpec spec, uint32 infoSize, uint8 fill) {
  spec.infoSize = infoSize;
  spec.infoFill = fill;
  return spec;
}

// A baseline JPEG of the grid's pixels (3 components, or 1 when gray, then
// taking the low byte of each pixel; 4 for CMYK, one byte per component from
// the pixel's four bytes).
enum class JpegInput { RGB, GRAY, CMYK };
std::string MakeJpeg(const PixelGrid& grid, JpegInput input, int quality = 95);
