#pragma once
// The comparison behind every golden-image test: a size x size picture of
// 0xAARRGGBB pixels against "<folder>/<name>.png", each colour channel within
// 3 and at most 8 pixels (edges a rasteriser may split differently) allowed to
// differ. A failing or missing image writes "<name>_actual.png" beside the
// golden one, which is how a new golden image is made: check the actual image
// by eye, then rename it.
#include <cstdint>
#include <string>
#include <vector>

// Adds a test failure unless the picture matches the golden image.
void ExpectMatchesGoldenImage(const std::vector<uint32_t>& pixels, int size, const std::string& folder,
                              const std::string& name);

// How far a picture may stray from its golden image: each colour channel
// within channelDifference, and at most differingPixels pixels beyond that.
struct GoldenTolerance {
  int channelDifference = 3;
  int differingPixels = 8;
};

// The same for a width x height picture and a stated tolerance.
void ExpectMatchesGoldenImage(const std::vector<uint32_t>& pixels, int width, int height, const std::string& folder,
                              const std::string& name, GoldenTolerance tolerance);
