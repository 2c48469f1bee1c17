#pragma once
// The comparison behind every golden-image test: a picture of 0xAARRGGBB
// pixels against "<folder>/<name>.png". A pixel matches when each colour
// channel is within 3 of the golden one. A pixel that does not match is only
// one pixel off when its colour lies within one pixel of it in the golden
// image and the golden colour within one pixel of it in the picture: an edge
// or a line end that another rasteriser steps differently. By default at
// most 32 such pixels pass, and at most 8 others; past 32, the one-pixel-off
// ones count among the others. A failing or missing image writes "<name>_actual.png"
// beside the golden one, which is how a new golden image is made: check the
// actual image by eye, then rename it.
#include <cstdint>
#include <string>
#include <vector>

// How far a picture may stray from its golden image: each colour channel
// within channelDifference; at most oneOffPixels pixels one pixel off (see
// above), and at most differingPixels pixels beyond those.
//
// Why 32: the pixels a rasteriser steps differently are counted by line ends
// and steps, not by area, so the bound is a count, not a share of the picture.
// A whole pane moved by one pixel is one pixel off everywhere, but along both
// of its edges across the move, at least twice its side: any pane, label or
// line more than 20 pixels long (2 x 20 > 32 + 8) that moved therefore fails.
struct GoldenTolerance {
  int channelDifference = 3;
  int differingPixels = 8;
  int oneOffPixels = 32;
};

// How a picture compared with its golden image.
struct GoldenComparison {
  int oneOff = 0;     // pixels one pixel off, before the bound
  int differing = 0;  // the other pixels that do not match
  bool matches = false;
};

// Compares two width x height pictures of 0xAARRGGBB pixels, row by row;
// alpha is not compared.
GoldenComparison CompareWithGolden(const std::vector<uint32_t>& pixels, const std::vector<uint32_t>& golden,
                                   int width, int height, GoldenTolerance tolerance);

// Reads a PNG file as 0xAARRGGBB pixels, row by row, alpha opaque; false
// when it cannot be read.
bool ReadGoldenImage(const std::string& path, std::vector<uint32_t>& pixels, int& width, int& height);

// Adds a test failure unless the size x size picture matches the golden image.
void ExpectMatchesGoldenImage(const std::vector<uint32_t>& pixels, int size, const std::string& folder,
                              const std::string& name);

// The same for a width x height picture and a stated tolerance.
void ExpectMatchesGoldenImage(const std::vector<uint32_t>& pixels, int width, int height, const std::string& folder,
                              const std::string& name, GoldenTolerance tolerance);
