#include "common/GoldenImageCompare.h"

#include <gtest/gtest.h>
#include <lodepng.h>

#include <algorithm>
#include <cstdlib>

namespace {

bool SameColour(uint32_t a, uint32_t b, int channelDifference) {
  for (int shift = 0; shift < 24; shift += 8)
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > channelDifference) return false;
  return true;
}

// Whether the colour is found at (x, y) or one of its eight neighbours.
bool FoundNear(const std::vector<uint32_t>& image, int width, int height, int x, int y, uint32_t colour,
               int channelDifference) {
  for (int ny = std::max(y - 1, 0); ny <= std::min(y + 1, height - 1); ++ny)
    for (int nx = std::max(x - 1, 0); nx <= std::min(x + 1, width - 1); ++nx)
      if (SameColour(image[size_t(ny) * size_t(width) + size_t(nx)], colour, channelDifference)) return true;
  return false;
}

}  // namespace

GoldenComparison CompareWithGolden(const std::vector<uint32_t>& pixels, const std::vector<uint32_t>& golden,
                                   int width, int height, GoldenTolerance tolerance) {
  GoldenComparison result;
  size_t count = size_t(width) * size_t(height);
  if (pixels.size() != count || golden.size() != count) return result;
  int channel = tolerance.channelDifference;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      size_t i = size_t(y) * size_t(width) + size_t(x);
      if (SameColour(pixels[i], golden[i], channel)) continue;
      // Both ways, so that a line missing from either picture is no step.
      if (FoundNear(golden, width, height, x, y, pixels[i], channel) &&
          FoundNear(pixels, width, height, x, y, golden[i], channel))
        ++result.oneOff;
      else
        ++result.differing;
    }
  int beyond = result.differing + std::max(result.oneOff - tolerance.oneOffPixels, 0);
  result.matches = beyond <= tolerance.differingPixels;
  return result;
}

bool ReadGoldenImage(const std::string& path, std::vector<uint32_t>& pixels, int& width, int& height) {
  std::vector<unsigned char> rgba;
  unsigned readWidth = 0, readHeight = 0;
  if (lodepng::decode(rgba, readWidth, readHeight, path)) return false;
  width = int(readWidth);
  height = int(readHeight);
  pixels.resize(rgba.size() / 4);
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = 0xFF000000u | uint32_t(rgba[i * 4]) << 16 | uint32_t(rgba[i * 4 + 1]) << 8 | uint32_t(rgba[i * 4 + 2]);
  return true;
}

void ExpectMatchesGoldenImage(const std::vector<uint32_t>& pixels, int size, const std::string& folder,
                              const std::string& name) {
  ExpectMatchesGoldenImage(pixels, size, size, folder, name, GoldenTolerance{});
}

void ExpectMatchesGoldenImage(const std::vector<uint32_t>& pixels, int width, int height, const std::string& folder,
                              const std::string& name, GoldenTolerance tolerance) {
  ASSERT_EQ(pixels.size(), size_t(width) * size_t(height)) << name;
  std::vector<uint32_t> golden;
  int goldenWidth = 0, goldenHeight = 0;
  bool read = ReadGoldenImage(folder + "/" + name + ".png", golden, goldenWidth, goldenHeight);
  bool sized = read && goldenWidth == width && goldenHeight == height;
  GoldenComparison comparison;
  if (sized) comparison = CompareWithGolden(pixels, golden, width, height, tolerance);
  if (!comparison.matches) {
    std::vector<unsigned char> rgba(pixels.size() * 4);
    for (size_t i = 0; i < pixels.size(); ++i) {
      rgba[i * 4 + 0] = uint8_t(pixels[i] >> 16);
      rgba[i * 4 + 1] = uint8_t(pixels[i] >> 8);
      rgba[i * 4 + 2] = uint8_t(pixels[i]);
      rgba[i * 4 + 3] = 0xFF;
    }
    lodepng::encode(folder + "/" + name + "_actual.png", rgba, unsigned(width), unsigned(height));
  }
  EXPECT_TRUE(comparison.matches) << name << ": " << (!read ? "no golden image" : sized ? "" : "another size")
                                  << " " << comparison.differing << " pixels differ and " << comparison.oneOff
                                  << " are one pixel off (" << tolerance.differingPixels << " and "
                                  << tolerance.oneOffPixels << " may); the actual image is " << folder << "/" << name
                                  << "_actual.png";
}
