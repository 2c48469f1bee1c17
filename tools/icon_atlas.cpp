// Build tool: draws the editor's annotation icons ("res://icon_atlas.png") and
// writes the picture, as a byte array, into the marked block of
// core/EmbeddedFiles.cpp. The icons are plain geometry, so the tool needs no
// input besides the target, and the generated block is committed.
//
//   icon_atlas [--check] EMBEDDED_FILES_CPP
//
// The picture is 64 x 64: a 4 x 4 grid of 16 x 16 cells, icon i in column
// i & 3 and row i >> 2, in the order of the ICON_* constants (square, circle,
// frame, ring, arrow, arrow tip, move, rotate, cross, plus, minus, dimmed
// frame, joint); the last three cells are empty. Every pixel is white, the
// icon's coverage (4 x 4 samples a pixel) is its alpha, so the annotation's
// colour tints it. Arrows point right (+x), the direction of angle 0.
//
// Without --check the block is rewritten when it differs; with --check
// nothing is written and the exit status says whether the block is current.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include <lodepng.h>

#include "MarkedBlock.h"

namespace {

const char kBegin[] = "// BEGIN ICON ATLAS";
const char kEnd[] = "// END ICON ATLAS";

constexpr int kCell = 16;
constexpr int kGrid = 4;
constexpr int kSide = kCell * kGrid;
constexpr int kSamples = 4;  // per pixel and axis
constexpr float kPi = std::numbers::pi_v<float>;

// Whether a point of the cell (0..16 on both axes, y down) is inside the icon.
using Shape = std::function<bool(float x, float y)>;

struct Icon {
  Shape inside;
  float opacity;
};

float SegmentDistance(float x, float y, float ax, float ay, float bx, float by) {
  const float dx = bx - ax, dy = by - ay;
  const float t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
  return std::hypot(x - (ax + t * dx), y - (ay + t * dy));
}

bool InBox(float x, float y, float x0, float y0, float x1, float y1) { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }

bool InTriangle(float x, float y, float ax, float ay, float bx, float by, float cx, float cy) {
  const auto side = [&](float px, float py, float qx, float qy) { return (qx - px) * (y - py) - (qy - py) * (x - px); };
  const float a = side(ax, ay, bx, by), b = side(bx, by, cx, cy), c = side(cx, cy, ax, ay);
  return (a >= 0 && b >= 0 && c >= 0) || (a <= 0 && b <= 0 && c <= 0);
}

float Radius(float x, float y) { return std::hypot(x - 8.0f, y - 8.0f); }

bool InRing(float x, float y, float radius, float width) { return std::fabs(Radius(x, y) - radius) <= width / 2; }

bool InFrame(float x, float y) { return InBox(x, y, 2, 2, 14, 14) && !InBox(x, y, 3.5f, 3.5f, 12.5f, 12.5f); }

// An arrow head pointing from (x0, y0) towards its tip (x1, y1), as wide as it is long.
bool InHead(float x, float y, float x0, float y0, float x1, float y1) {
  const float nx = -(y1 - y0) / 2, ny = (x1 - x0) / 2;
  return InTriangle(x, y, x0 + nx, y0 + ny, x1, y1, x0 - nx, y0 - ny);
}

std::vector<Icon> Icons() {
  return {
      {[](float x, float y) { return InBox(x, y, 3, 3, 13, 13); }, 1.0f},                   // square
      {[](float x, float y) { return Radius(x, y) <= 5.5f; }, 1.0f},                        // circle
      {[](float x, float y) { return InFrame(x, y); }, 1.0f},                               // frame
      {[](float x, float y) { return InRing(x, y, 5.5f, 1.6f); }, 1.0f},                    // ring
      {[](float x, float y) {                                                               // arrow
         return InBox(x, y, 2, 7, 10, 9) || InHead(x, y, 9, 8, 14.5f, 8);
       },
       1.0f},
      {[](float x, float y) { return InTriangle(x, y, 3, 2, 14, 8, 3, 14); }, 1.0f},  // arrow tip
      {[](float x, float y) {                                                         // move
         return InBox(x, y, 4, 7, 12, 9) || InBox(x, y, 7, 4, 9, 12) || InHead(x, y, 11, 8, 15, 8) ||
                InHead(x, y, 5, 8, 1, 8) || InHead(x, y, 8, 11, 8, 15) || InHead(x, y, 8, 5, 8, 1);
       },
       1.0f},
      {[](float x, float y) {  // rotate: three quarters of a ring, a head at its top end pointing left
         const float angle = std::atan2(y - 8.0f, x - 8.0f);
         const bool arc = InRing(x, y, 5.0f, 1.6f) && !(angle < -kPi / 2 + 0.05f && angle > -kPi);
         return arc || InHead(x, y, 9.0f, 3.0f, 4.5f, 3.0f);
       },
       1.0f},
      {[](float x, float y) {  // cross
         return SegmentDistance(x, y, 3, 3, 13, 13) <= 1.0f || SegmentDistance(x, y, 13, 3, 3, 13) <= 1.0f;
       },
       1.0f},
      {[](float x, float y) { return InBox(x, y, 2, 7, 14, 9) || InBox(x, y, 7, 2, 9, 14); }, 1.0f},  // plus
      {[](float x, float y) { return InBox(x, y, 2, 7, 14, 9); }, 1.0f},                              // minus
      {[](float x, float y) { return InFrame(x, y); }, 0.5f},  // dimmed frame
      {[](float x, float y) { return InRing(x, y, 6.0f, 1.5f) || Radius(x, y) <= 2.5f; }, 1.0f},  // joint
  };
}

// The RGBA picture: white, alpha from each icon's coverage.
std::vector<unsigned char> Draw() {
  std::vector<unsigned char> rgba(size_t(kSide) * kSide * 4, 0);
  for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = rgba[i + 1] = rgba[i + 2] = 255;
  const std::vector<Icon> icons = Icons();
  for (size_t i = 0; i < icons.size(); ++i) {
    const int left = int(i & 3) * kCell, top = int(i >> 2) * kCell;
    for (int py = 0; py < kCell; ++py)
      for (int px = 0; px < kCell; ++px) {
        int covered = 0;
        for (int sy = 0; sy < kSamples; ++sy)
          for (int sx = 0; sx < kSamples; ++sx)
            if (icons[i].inside(float(px) + (float(sx) + 0.5f) / kSamples, float(py) + (float(sy) + 0.5f) / kSamples))
              ++covered;
        const float alpha = icons[i].opacity * float(covered) / float(kSamples * kSamples);
        rgba[(size_t(top + py) * kSide + size_t(left + px)) * 4 + 3] = (unsigned char)std::lround(alpha * 255.0f);
      }
  }
  return rgba;
}

}  // namespace

int main(int argc, char** argv) {
  MarkedBlockRun run;
  run.tool = "icon_atlas";
  int status = 0;
  if (!run.Start(argc, argv, 0, 0, "", kBegin, kEnd, "icon-atlas", status)) return status;
  const std::vector<unsigned char> rgba = Draw();
  unsigned char* encoded = nullptr;
  size_t encodedSize = 0;
  if (lodepng_encode32(&encoded, &encodedSize, rgba.data(), kSide, kSide) != 0) {
    std::fprintf(stderr, "icon_atlas: cannot encode the picture\n");
    return 1;
  }
  const std::vector<unsigned char> png(encoded, encoded + encodedSize);
  free(encoded);
  std::string block = "// icon_atlas.png\n";
  AppendByteArray("kIconAtlasPng", png, block);
  return run.Finish(block, "update_embedded_icons");
}
