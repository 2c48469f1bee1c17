// The golden-image rule (common/GoldenImageCompare.h) on pictures changed on
// purpose: what another library version draws differently passes (a line
// stepped a pixel earlier, a separator one pixel shorter, the whole Mesa 25
// rendering of a golden picture), while what a user would see as wrong fails
// (a pane's colour, a missing separator or label, a whole pane moved by one
// pixel). First on a small drawn picture, then on the editor's real golden
// frame. No GPU: the pictures are made and changed in memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/GoldenImageCompare.h"

namespace {

// A small picture: pixels of 0xAARRGGBB, row by row.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;

  uint32_t& At(int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
  uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
  void Fill(int x0, int y0, int x1, int y1, uint32_t colour) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) At(x, y) = colour;
  }
};

GoldenComparison Compare(const Picture& picture, const Picture& golden) {
  return CompareWithGolden(picture.pixels, golden.pixels, golden.width, golden.height, GoldenTolerance{});
}

constexpr uint32_t kBack = 0xFF111111u;
constexpr uint32_t kPane = 0xFF24242Cu;
constexpr uint32_t kSeparator = 0xFF3F3F48u;
constexpr uint32_t kText = 0xFFF0F0F0u;
constexpr uint32_t kLine = 0xFFFF80FFu;
// The pane is 40 pixels high: moved sideways by one pixel, its two side
// edges alone are 80 pixels one pixel off, past the 32 + 8 the rule allows.
constexpr int kPaneLeft = 8, kPaneTop = 4, kPaneRight = 40, kPaneBottom = 44;
constexpr int kSeparatorRow = 12, kSeparatorLeft = 10, kSeparatorRight = 38;
constexpr int kLabelLeft = 12, kLabelTop = 16;
// A line falling one row every kLineStep pixels, right of the pane.
constexpr int kLineLeft = 44, kLineRight = 62, kLineTop = 30, kLineStep = 5;

// A pane with a separator under its title row and a label below, beside a
// shallow line, on a dark background.
Picture DrawnPicture() {
  Picture picture{64, 48, std::vector<uint32_t>(64 * 48, kBack)};
  picture.Fill(kPaneLeft, kPaneTop, kPaneRight, kPaneBottom, kPane);
  picture.Fill(kSeparatorLeft, kSeparatorRow, kSeparatorRight, kSeparatorRow + 1, kSeparator);
  // "LT" in a 5 x 7 font.
  const char* glyphs[] = {"X.....XXXXX", "X.......X..", "X.......X..", "X.......X..",
                          "X.......X..", "X.......X..", "XXXXX...X.."};
  for (int row = 0; row < 7; ++row)
    for (int column = 0; glyphs[row][column]; ++column)
      if (glyphs[row][column] == 'X') picture.At(kLabelLeft + column, kLabelTop + row) = kText;
  for (int x = kLineLeft; x < kLineRight; ++x) picture.At(x, kLineTop + (x - kLineLeft) / kLineStep) = kLine;
  return picture;
}

struct Change {
  const char* what;
  std::function<void(Picture&)> apply;
  bool passes;
};

// Applies each change to a copy of the golden picture and expects the rule
// to pass it or not, as the change says.
template <size_t count>
void ExpectEachChange(const Picture& golden, const Change (&changes)[count]) {
  for (const Change& change : changes) {
    Picture picture = golden;
    change.apply(picture);
    GoldenComparison comparison = Compare(picture, golden);
    EXPECT_EQ(comparison.matches, change.passes)
        << change.what << ": " << comparison.differing << " differing, " << comparison.oneOff << " one pixel off";
  }
}

TEST(GoldenImageRule, PassesWhatAnotherVersionStepsDifferentlyAndFailsWhatAUserWouldSee) {
  const Picture golden = DrawnPicture();
  const Change changes[] = {
      {"nothing", [](Picture&) {}, true},
      // Every channel of every colour drawn is at least 3.
      {"every channel 3 darker",
       [](Picture& p) {
         for (uint32_t& pixel : p.pixels) pixel -= 0x030303u;
       },
       true},
      {"the separator one pixel shorter at each end",
       [](Picture& p) {
         p.At(kSeparatorLeft, kSeparatorRow) = kPane;
         p.At(kSeparatorRight - 1, kSeparatorRow) = kPane;
       },
       true},
      {"the line stepping one pixel earlier",
       [](Picture& p) {
         for (int x = kLineLeft; x < kLineRight; ++x) {
           p.At(x, kLineTop + (x - kLineLeft) / kLineStep) = kBack;
           p.At(x, kLineTop + (x - kLineLeft + 1) / kLineStep) = kLine;
         }
       },
       true},
      {"the pane's colour", [](Picture& p) { std::replace(p.pixels.begin(), p.pixels.end(), kPane, 0xFF2C2C34u); },
       false},
      {"the separator missing",
       [](Picture& p) { p.Fill(kSeparatorLeft, kSeparatorRow, kSeparatorRight, kSeparatorRow + 1, kPane); }, false},
      // Only the picture has it: found in neither direction's neighbourhood.
      {"a separator more",
       [](Picture& p) { p.Fill(kSeparatorLeft, kSeparatorRow + 20, kSeparatorRight, kSeparatorRow + 21, kSeparator); },
       false},
      {"the label missing", [](Picture& p) { std::replace(p.pixels.begin(), p.pixels.end(), kText, kPane); }, false},
      {"the whole pane one pixel to the right",
       [](Picture& p) {
         Picture moved = p;
         for (int y = kPaneTop; y < kPaneBottom; ++y)
           for (int x = kPaneLeft; x <= kPaneRight; ++x) moved.At(x, y) = p.At(x - 1, y);
         p = moved;
       },
       false},
      {"the whole pane one pixel lower",
       [](Picture& p) {
         Picture moved = p;
         for (int y = kPaneTop; y <= kPaneBottom; ++y)
           for (int x = kPaneLeft; x < kPaneRight; ++x) moved.At(x, y) = p.At(x, y - 1);
         p = moved;
       },
       false},
  };
  ExpectEachChange(golden, changes);
}

// One pixel off at each of n line ends passes up to the bound and the free
// pixels together; a stray pixel counts among the free ones.
TEST(GoldenImageRule, OneOffPixelsPastTheirBoundCountAmongTheFreeOnes) {
  Picture golden{64, 128, std::vector<uint32_t>(64 * 128, kBack)};
  for (int row = 0; row < 60; ++row) golden.Fill(8, row * 2 + 1, 40, row * 2 + 2, kSeparator);
  GoldenTolerance tolerance;
  int allowed = tolerance.oneOffPixels + tolerance.differingPixels;
  auto shortened = [&](int lines, bool stray) {
    Picture picture = golden;
    for (int row = 0; row < lines; ++row) picture.At(39, row * 2 + 1) = kBack;
    if (stray) picture.At(60, 0) = kText;
    return CompareWithGolden(picture.pixels, golden.pixels, golden.width, golden.height, tolerance);
  };
  GoldenComparison most = shortened(allowed, false);
  EXPECT_EQ(most.oneOff, allowed);
  EXPECT_EQ(most.differing, 0);
  EXPECT_TRUE(most.matches);
  EXPECT_FALSE(shortened(allowed + 1, false).matches);
  GoldenComparison withStray = shortened(allowed - 1, true);
  EXPECT_EQ(withStray.differing, 1);
  EXPECT_TRUE(withStray.matches);
  EXPECT_FALSE(shortened(allowed, true).matches);
}

// An empty picture when the file cannot be read.
Picture LoadGolden(const std::string& path) {
  Picture picture;
  if (!ReadGoldenImage(path, picture.pixels, picture.width, picture.height)) return Picture{};
  return picture;
}

// The editor's golden frame: the left pane (its border at x 0 and 61, the
// splitter from 62) under the toolbar, titled "Scene" above a separator.
constexpr uint32_t kFrameSeparator = 0xFF3F3F48u;
constexpr uint32_t kFrameBack = 0xFF111111u;
constexpr int kLeftPaneTop = 50, kLeftPaneRight = 62, kLeftPaneTitleBottom = 70;

// The separators of the frame: runs of their colour one pixel high, also at
// their ends (a pane's border of the same colour turns down at its corners).
struct LineRun {
  int y, x0, x1;
};
std::vector<LineRun> Separators(const Picture& frame) {
  std::vector<LineRun> runs;
  for (int y = 1; y + 1 < frame.height; ++y)
    for (int x = 0; x < frame.width;) {
      int end = x;
      while (end < frame.width && frame.At(end, y) == kFrameSeparator) ++end;
      auto alone = [&](int at) {
        return frame.At(at, y - 1) != kFrameSeparator && frame.At(at, y + 1) != kFrameSeparator;
      };
      if (end - x >= 16 && alone(x) && alone(end - 1)) runs.push_back({y, x, end});
      x = end > x ? end : x + 1;
    }
  return runs;
}

TEST(GoldenImageRule, OnTheEditorsGoldenFrame) {
  const Picture golden = LoadGolden(KAVEL_APP_GOLDEN_DIR "/editor_frame.png");
  ASSERT_EQ(golden.width, 256);
  ASSERT_EQ(golden.height, 256);
  const std::vector<LineRun> separators = Separators(golden);
  // Under the titles of the three panes along the top and of the log's pane.
  ASSERT_EQ(separators.size(), 4u);
  auto leftPanes = std::find_if(separators.begin(), separators.end(), [](const LineRun& run) {
    return run.y == kLeftPaneTitleBottom && run.x0 < kLeftPaneRight;
  });
  ASSERT_NE(leftPanes, separators.end());
  const Change changes[] = {
      {"every separator one pixel shorter at each end",
       [&](Picture& p) {
         for (const LineRun& run : separators) {
           p.At(run.x0, run.y) = p.At(run.x0, run.y - 1);
           p.At(run.x1 - 1, run.y) = p.At(run.x1 - 1, run.y - 1);
         }
       },
       true},
      {"the left pane's separator missing",
       [&](Picture& p) {
         const LineRun& run = *leftPanes;
         for (int x = run.x0; x < run.x1; ++x) p.At(x, run.y) = p.At(x, run.y - 1);
       },
       false},
      {"the left pane's title missing",
       [](Picture& p) { p.Fill(1, kLeftPaneTop + 1, kLeftPaneRight - 1, kLeftPaneTitleBottom, kFrameBack); }, false},
      {"the left pane's background",
       [](Picture& p) {
         for (int y = kLeftPaneTop + 1; y < p.height - 1; ++y)
           for (int x = 1; x < kLeftPaneRight - 1; ++x)
             if (p.At(x, y) == kFrameBack) p.At(x, y) = 0xFF181818u;
       },
       false},
      {"the left pane one pixel to the right",
       [](Picture& p) {
         for (int y = kLeftPaneTop; y < p.height; ++y)
           for (int x = kLeftPaneRight; x > 0; --x) p.At(x, y) = p.At(x - 1, y);
       },
       false},
  };
  ExpectEachChange(golden, changes);
}

// Mesa 25 draws the 2D debug writers' picture with a few line pixels stepped
// one row apart from Mesa 22's, and one text pixel lighter.
TEST(GoldenImageRule, PassesMesa25sSteppingOfTheDebugLines) {
  Picture picture = LoadGolden(KAVEL_RENDER_GOLDEN_DIR "/debug_draw_2d.png");
  ASSERT_EQ(picture.width, 128);
  const Picture golden = picture;
  constexpr uint32_t kClear = 0xFF202830u, kMagenta = 0xFFFF80FFu, kCyan = 0xFF00FFFFu;
  const struct {
    int x, y;
    uint32_t colour;
  } mesa25[] = {
      {25, 70, kClear},         {25, 71, kMagenta},       {35, 71, kClear},   {35, 72, kMagenta},
      {45, 72, kClear},         {45, 73, kMagenta},       {55, 73, kClear},   {55, 74, kMagenta},
      {106, 102, kCyan},        {106, 103, kClear},       {78, 107, kCyan},   {78, 108, kClear},
      {50, 112, 0xFF11FFFFu},   {50, 113, 0xFFF0F1F1u},   {22, 117, kCyan},   {22, 118, kClear},
  };
  for (const auto& pixel : mesa25) picture.At(pixel.x, pixel.y) = pixel.colour;
  GoldenComparison comparison = Compare(picture, golden);
  EXPECT_TRUE(comparison.matches) << comparison.differing << " differing, " << comparison.oneOff << " one pixel off";
  EXPECT_GE(comparison.oneOff, 14);
}

}  // namespace
