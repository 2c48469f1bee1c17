#include "common/GoldenImageCompare.h"

#include <gtest/gtest.h>
#include <lodepng.h>

#include <cstdlib>

void ExpectMatchesGoldenImage(const std::vector<uint32_t>& pixels, int size, const std::string& folder,
                              const std::string& name) {
  ExpectMatchesGoldenImage(pixels, size, size, folder, name, GoldenTolerance{});
}

void ExpectMatchesGoldenImage(const std::vector<uint32_t>& pixels, int width, int height, const std::string& folder,
                              const std::string& name, GoldenTolerance tolerance) {
  ASSERT_EQ(pixels.size(), size_t(width) * size_t(height)) << name;
  std::vector<unsigned char> rgba(pixels.size() * 4);
  for (size_t i = 0; i < pixels.size(); ++i) {
    rgba[i * 4 + 0] = uint8_t(pixels[i] >> 16);
    rgba[i * 4 + 1] = uint8_t(pixels[i] >> 8);
    rgba[i * 4 + 2] = uint8_t(pixels[i]);
    rgba[i * 4 + 3] = 0xFF;
  }
  std::vector<unsigned char> golden;
  unsigned goldenWidth = 0, goldenHeight = 0;
  unsigned error = lodepng::decode(golden, goldenWidth, goldenHeight, folder + "/" + name + ".png");
  bool sized = !error && goldenWidth == unsigned(width) && goldenHeight == unsigned(height);
  int differing = 0;
  if (sized) {
    for (size_t i = 0; i < rgba.size(); i += 4)
      for (int c = 0; c < 3; ++c)
        if (std::abs(int(rgba[i + c]) - int(golden[i + c])) > tolerance.channelDifference) {
          ++differing;
          break;
        }
  }
  bool same = sized && differing <= tolerance.differingPixels;
  if (!same) lodepng::encode(folder + "/" + name + "_actual.png", rgba, unsigned(width), unsigned(height));
  EXPECT_TRUE(same) << name << ": " << (error ? "no golden image" : "") << " " << differing
                    << " pixels differ; the actual image is " << folder << "/" << name << "_actual.png";
}
