// The bilinear samplers on device textures of the recording backend: texel
// centres, blends between texels, the edges with and without a border, alpha,
// coordinate clamping, and textures that cannot be read (none, empty,
// unlocked) or coordinates that are not numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "core/Random.h"
#include "device/RenderDeviceFixture.h"
#include "render/TextureSampling.h"
#include "render/device/DeviceObjectHooks.h"
#include "render/device/DeviceTexture.h"
#include "render/device/RenderFormats.h"

namespace {

class TextureSamplingTest : public RenderDeviceTest {
 protected:
  void SetUp() override {
    RenderDeviceTest::SetUp();
    ASSERT_TRUE(Init(6, 640, 480));
    InstallDeviceTextureHooks();
  }
  // A width x height texture of seeded colours (alpha included), left locked for reading.
  std::unique_ptr<DeviceTexture> Make(int width, int height, uint32_t seed = 5) {
    // Each call makes a new A8R8G8B8 texture and fills it from the seed, so two textures with the
    // same seed hold equal pixels.
    auto texture = std::unique_ptr<DeviceTexture>(device->CreateTexture());
    EXPECT_TRUE(texture->Create(width, height, FORMAT_A8R8G8B8, TEXTURE_KIND_2D, 0, 1));
    EXPECT_TRUE(texture->Lock(TEXTURE_LOCK_WRITE, 0));
    RandomSequence random(seed);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        texture->SetPixel(x, y, uint32_t(random.Next()) << 17 ^ uint32_t(random.Next()) << 2 ^ uint32_t(random.Next()));
    texture->Lock(TEXTURE_UNLOCKED, 0);
    // The samplers read only while the texture is locked for reading; an unlocked texture reads as
    // nothing at all.
    EXPECT_TRUE(texture->Lock(TEXTURE_LOCK_READ, 0));
    return texture;
  }
};

int Channel(uint32_t c, int k) { return int((c >> (8 * k)) & 0xFF); }

void ExpectColourNear(uint32_t actual, uint32_t expected, int tolerance) {
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(Channel(actual, k), Channel(expected, k), tolerance) << std::hex << actual;
}

float4 Scaled(const float4& a, float s) { return float4(a.x * s, a.y * s, a.z * s, a.w * s); }
float4 Sum(const float4& a, const float4& b) { return float4(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w); }

void ExpectFloat4Near(const float4& a, const float4& b, float tolerance = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
  EXPECT_NEAR(a.w, b.w, tolerance);
}

TEST_F(TextureSamplingTest, ATexelCentreGivesThatTexelWithAlwaysOpaqueARGB) {
  auto texture = Make(4, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 4; ++x) {
      const float u = (x + 0.5f) / 4, v = (y + 0.5f) / 8;
      // At a texel centre no blend occurs. The ARGB sampler forces alpha to 0xFF, while the float
      // sampler keeps the texel's own alpha.
      EXPECT_EQ(SampleImageBilinearARGB(texture.get(), u, v), texture->GetPixel(x, y) | 0xFF000000u) << x << "," << y;
      float4 out;
      ExpectFloat4Near(SampleImageBilinear(out, texture.get(), u, v), texture->GetPixelFloat(x, y));
    }
}

TEST_F(TextureSamplingTest, BetweenTexelsTheFourAreBlendedByTheFractions) {
  auto texture = Make(4, 4);
  // A quarter of the way from texel (1, 2) to (2, 2) and three quarters down to row 3.
  const float u = (1 + 0.25f + 0.5f) / 4, v = (2 + 0.75f + 0.5f) / 4;
  const float4 t00 = texture->GetPixelFloat(1, 2), t10 = texture->GetPixelFloat(2, 2);
  const float4 t01 = texture->GetPixelFloat(1, 3), t11 = texture->GetPixelFloat(2, 3);
  const float4 expected = Sum(Scaled(Sum(Scaled(t00, 0.75f), Scaled(t10, 0.25f)), 0.25f),
                              Scaled(Sum(Scaled(t01, 0.75f), Scaled(t11, 0.25f)), 0.75f));
  float4 out;
  ExpectFloat4Near(SampleImageBilinear(out, texture.get(), u, v), expected);
  const uint32_t argb = SampleImageBilinearARGB(texture.get(), u, v);
  // Each channel is rounded as value * 255 + 0.5, within 1 of the sampler's own rounding.
  const uint32_t rounded = 0xFF000000u | uint32_t(expected.x * 255 + 0.5f) << 16 | uint32_t(expected.y * 255 + 0.5f) << 8 |
                           uint32_t(expected.z * 255 + 0.5f);
  ExpectColourNear(argb, rounded, 1);
  // Whole repeats of the texture read the same.
  EXPECT_EQ(SampleImageBilinearARGB(texture.get(), u + 3, v + 1), argb);
}

TEST_F(TextureSamplingTest, LeftOfTheImageGivesTheEdgeTexelOrFadesToTransparentBlack) {
  auto texture = Make(4, 4);
  // x = -0.3: 30 % of the way from the missing texel -1 to texel 0, on row 1's centre.
  const float u = (-0.3f + 0.5f) / 4, v = 1.5f / 4;
  const float4 edge = texture->GetPixelFloat(0, 1);
  EXPECT_EQ(SampleImageBilinearARGB(texture.get(), u, v), texture->GetPixel(0, 1) | 0xFF000000u);
  float4 out;
  ExpectFloat4Near(SampleImageBilinear(out, texture.get(), u, v, true), edge);
  ExpectFloat4Near(SampleImageBilinear(out, texture.get(), u, v, false), Scaled(edge, 0.7f), 1e-4f);
}

TEST_F(TextureSamplingTest, ClampingSaysWhetherACoordinateMoved) {
  auto texture = Make(5, 3);
  struct Case {
    PixelCoord in;
    int x, y;
    bool moved;
  };
  // Each PixelCoord holds x, y and the border flag. Clamping to columns 0 to 4 and rows 0 to 2
  // reports whether it moved the coordinate. Fetching a moved coordinate without the border flag
  // gives zero; otherwise it gives the clamped texel.
  const Case cases[] = {
      {{2, 1, 1}, 2, 1, false}, {{-1, 1, 1}, 0, 1, true},  {{5, 1, 0}, 4, 1, true},
      {{4, 2, 0}, 4, 2, false}, {{7, -9, 1}, 4, 0, true},
  };
  for (const Case& c : cases) {
    PixelCoord p = c.in;
    EXPECT_EQ(ClampPixelCoord(texture.get(), p), c.moved) << c.in.x << "," << c.in.y;
    EXPECT_EQ(p.x, c.x);
    EXPECT_EQ(p.y, c.y);
    float4 out;
    FetchTexelFloat(out, texture.get(), c.in);
    ExpectFloat4Near(out, c.moved && !c.in.border ? float4(0, 0, 0, 0) : texture->GetPixelFloat(c.x, c.y));
  }
}

TEST_F(TextureSamplingTest, UnreadableTexturesAndCoordinatesThatAreNoNumbers) {
  auto locked = Make(4, 4);
  auto unlocked = Make(4, 4);
  unlocked->Lock(TEXTURE_UNLOCKED, 0);
  auto empty = std::unique_ptr<DeviceTexture>(device->CreateTexture());
  const DeviceTexture* unreadable[] = {nullptr, unlocked.get(), empty.get()};
  for (const DeviceTexture* texture : unreadable) {
    // Null, unlocked and never-created textures all give opaque black from the ARGB sampler and
    // zeros from the float sampler. FetchTexelFloat overwrites the ones already in out.
    EXPECT_EQ(SampleImageBilinearARGB(texture, 0.3f, 0.6f), 0xFF000000u);
    float4 out(1, 1, 1, 1);
    ExpectFloat4Near(SampleImageBilinear(out, texture, 0.3f, 0.6f), float4(0, 0, 0, 0));
    FetchTexelFloat(out = float4(1, 1, 1, 1), texture, PixelCoord{0, 0, 1});
    ExpectFloat4Near(out, float4(0, 0, 0, 0));
  }
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const uint32_t atZero = SampleImageBilinearARGB(locked.get(), 0.0f, 0.0f);
  // NaN and infinities sample as if the coordinate were 0.
  EXPECT_EQ(SampleImageBilinearARGB(locked.get(), nan, 0.0f), atZero);
  EXPECT_EQ(SampleImageBilinearARGB(locked.get(), 0.0f, inf), atZero);
  EXPECT_EQ(SampleImageBilinearARGB(locked.get(), 3e38f, -3e38f), SampleImageBilinearARGB(locked.get(), 0.0f, 0.0f))
      << "huge values are whole numbers, so they wrap to 0";
  float4 a, b;
  ExpectFloat4Near(SampleImageBilinear(a, locked.get(), nan, -inf), SampleImageBilinear(b, locked.get(), 0, 0));
}

}  // namespace
