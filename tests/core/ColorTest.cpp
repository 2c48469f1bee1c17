/*
 * Checks the colour helpers against hand-worked values. It covers float-to-packed ARGB with
 * clamping and truncation, the reverse division by 255, the 16-bit packed forms, integer and float
 * interpolation, per-channel multiply and saturating add. Each test stands alone and states only
 * expected outputs.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/Color.h"

TEST(ColorHelpers, ColorToARGBTruncatesAndClamps) {
  // Channels are given in r, g, b, a order, while the expected word holds alpha, red, green and
  // blue from the top byte down. In the second case 1.2 clamps to 0xFF and -0.1 to 0.
  struct Case {
    float r, g, b, a;
    uint32_t expected;
  } cases[] = {
      {1, 0.5f, 0, 1, 0xFFFF7F00u},       // 127.5 truncates to 127
      {1.2f, -0.1f, 0.999f, 0, 0x00FF00FEu},  // 0.999 x 255 = 254.7
      {0.25f, 0.75f, 1, 0.5f, 0x7F3FBFFFu},
      {-5, 100, 0, 0.002f, 0x0000FF00u},   // 0.51 truncates to 0
      {NAN, 0, 0, 1, 0xFF000000u},
  };
  // The NaN case expects red to come out as 0.
  for (const Case& c : cases) EXPECT_EQ(ColorToARGB(c.r, c.g, c.b, c.a), c.expected) << std::hex << c.expected;
}

TEST(ColorHelpers, ARGBToColorDividesBy255) {
  // 0x80FF4000 splits into alpha 0x80 = 128, red 0xFF, green 0x40 = 64 and blue 0. The last check
  // shows that converting back truncates to the same word.
  float4 color = ARGBToColor(0x80FF4000u);
  EXPECT_FLOAT_EQ(color.x, 1.0f);
  EXPECT_FLOAT_EQ(color.y, 64 / 255.0f);
  EXPECT_FLOAT_EQ(color.z, 0.0f);
  EXPECT_FLOAT_EQ(color.w, 128 / 255.0f);
  EXPECT_EQ(ColorToARGB(color.x, color.y, color.z, color.w), 0x80FF4000u);
}

TEST(ColorHelpers, SixteenBitForms) {
  EXPECT_EQ(ARGBToRGB565(0xFFFFFFFFu), 0xFFFF);
  // Each channel keeps its top bits: red 0xF8 >> 3 = 31, green 0x1C >> 2 = 7, blue 0x08 >> 3 = 1.
  // Alpha is dropped, as the next check shows.
  EXPECT_EQ(ARGBToRGB565(0x00F81C08u), 0xF8E1);  // 31 << 11 | 7 << 5 | 1
  EXPECT_EQ(ARGBToRGB565(0x12FF0000u), 0xF800);
  // Widening fills the low bits with zeros, so white comes back as 0xF8FCF8, and alpha is 0xFF in
  // each case here.
  EXPECT_EQ(RGB565ToARGB(0xF8E1), 0xFFF81C08u);
  EXPECT_EQ(RGB565ToARGB(0xFFFF), 0xFFF8FCF8u);
  EXPECT_EQ(RGB555ToARGB(0x7FFF), 0xFFF8F8F8u);
  EXPECT_EQ(RGB555ToARGB(0xFC00), 0xFFF80000u);  // the unused top bit is ignored
  EXPECT_EQ(RGB555ToARGB(0x0021), 0xFF000808u);
  // Each nibble is repeated into a full byte, so 0x8 becomes 0x88, and alpha survives.
  EXPECT_EQ(ARGB4444ToARGB(0xF0F0), 0xFF00FF00u);
  EXPECT_EQ(ARGB4444ToARGB(0x8421), 0x88442211u);
  EXPECT_EQ(ARGB4444ToARGB(0x0000), 0x00000000u);
}

TEST(ColorHelpers, LerpARGB) {
  // t is out of 256 and weighs c0. Both input alphas are ignored and every case expects 0xFF. For
  // blue at t = 128: (0x40 x 128 + 0x00 x 128) >> 8 = 0x20.
  const uint32_t c0 = 0x10203040u, c1 = 0x00FF8000u;
  struct Case {
    int t;
    uint32_t expected;
  } cases[] = {
      {256, 0xFF203040u},  // c0 with alpha 0xFF
      {0, 0xFFFF8000u},    // c1 with alpha 0xFF
      {128, 0xFF8F5820u},  // (0x20 + 0xFF) / 2 = 0x8F, (0x30 + 0x80) / 2 = 0x58
      {64, 0xFFC76C10u},   // (0x20 x 64 + 0xFF x 192) >> 8 = 0xC7
      {300, 0xFF203040u},  // clamped to 256
      {-5, 0xFFFF8000u},   // clamped to 0
  };
  for (const Case& c : cases) EXPECT_EQ(LerpARGB(c0, c1, c.t), c.expected) << c.t;
}

TEST(ColorHelpers, LerpColorEndpoints) {
  // At 0.25 green is 0.5 x 0.25 + 0.25 x 0.75 = 0.3125; these values are exact in float, so
  // EXPECT_EQ holds.
  const float4 a(1, 0.5f, 0, 1), b(0, 0.25f, 1, 0);
  float4 out;
  LerpColor(out, a, b, 1);
  EXPECT_EQ(out, a);
  LerpColor(out, a, b, 0);
  EXPECT_EQ(out, b);
  LerpColor(out, a, b, 0.25f);
  EXPECT_EQ(out, float4(0.25f, 0.3125f, 0.75f, 0.25f));
}

TEST(ColorHelpers, ModulateARGB) {
  // Channels multiply as x * y / 255, truncated; alpha comes back 0xFF even when both inputs have
  // alpha 0.
  EXPECT_EQ(ModulateARGB(0x12345678u, 0xFFFFFFFFu), 0xFF345678u);
  EXPECT_EQ(ModulateARGB(0x00808080u, 0x00808080u), 0xFF404040u);  // 128 x 128 / 255 = 64.25
  EXPECT_EQ(ModulateARGB(0xFFFF0000u, 0xFF00FF00u), 0xFF000000u);
}

TEST(ColorHelpers, AddARGBSaturatedKeepsChannelsApart) {
  // Each byte sums and caps at 0xFF on its own, so an overflow never carries into its neighbour,
  // and alpha takes part too.
  EXPECT_EQ(AddARGBSaturated(0xFF808080u, 0xFF808080u), 0xFFFFFFFFu);
  EXPECT_EQ(AddARGBSaturated(0x01102030u, 0x02030405u), 0x03132435u);
  EXPECT_EQ(AddARGBSaturated(0x00FF0000u, 0x00010000u), 0x00FF0000u);  // red stays, green untouched
  EXPECT_EQ(AddARGBSaturated(0u, 0u), 0u);
}
