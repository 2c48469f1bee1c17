// The ARGB sampler against the software renderer: a random 16 x 16 texture
// drawn magnified over the whole view by a screen sprite, with bilinear
// filtering and wrapping coordinates, read back at 1,000 pixels that fall
// between texels and compared with SampleImageBilinearARGB at the same
// coordinates, within 2 per channel. Fails, never skips, without a context.
#include <gtest/gtest.h>

#include <lodepng.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "GlSceneFixture.h"
#include "core/Random.h"
#include "device/GoldenImage.h"
#include "render/Sprite.h"
#include "render/TextureSampling.h"
#include "render/device/DeviceTexture.h"
#include "resources/Texture.h"

namespace {

class TextureSamplingGlTest : public GlSceneTest {
 protected:
  void SetUp() override {
    GlSceneTest::SetUp();
    RegisterSpriteClass();
  }
};

TEST_F(TextureSamplingGlTest, TheSamplerMatchesTheRasterisersBilinearWrappedMagnification) {
  constexpr int kSide = 16;
  RandomSequence random(2024);
  std::vector<unsigned char> rgba;
  for (int i = 0; i < kSide * kSide; ++i)
    rgba.insert(rgba.end(), {static_cast<unsigned char>(random.Next() & 0xFF), static_cast<unsigned char>(random.Next() & 0xFF),
                             static_cast<unsigned char>(random.Next() & 0xFF), 255});
  unsigned char* png = nullptr;
  size_t size = 0;
  ASSERT_EQ(lodepng_encode32(&png, &size, rgba.data(), kSide, kSide), 0u);
  temp.Write("noise.png", std::string(reinterpret_cast<const char*>(png), size));
  std::free(png);

  // Past 1 on both axes, so the texture repeats across the view.
  const float2 minUV(0.3f, 0.2f), maxUV(1.9f, 1.6f);
  auto* sprite = static_cast<Sprite*>(Sprite::ClassRecord->CreateInstance());
  sprite->AttachAsLastChild(root);
  sprite->SetTextureName("noise.png");
  sprite->SetSize({float(kSize), float(kSize)});
  sprite->SetPos({kSize / 2.0f, kSize / 2.0f, 0});
  sprite->SetMinUV(minUV);
  sprite->SetMaxUV(maxUV);
  sprite->SetMatrixMode(MATRIX_SCREEN);
  sprite->SetRenderType(RT_2D);
  sprite->SetRenderFlagBits(RENDER_FOG, false);
  RenderTarget* target = AddTarget();
  ASSERT_TRUE(device->BeginScene());
  target->RenderPass();
  device->EndScene();
  const std::vector<uint32_t> pixels = ReadBackBuffer(*device, kSize);

  DeviceTexture* texture = sprite->GetTexture() ? sprite->GetTexture()->GetDeviceTexture() : nullptr;
  ASSERT_NE(texture, nullptr);
  ASSERT_EQ(texture->GetAllocatedSize(), int2(kSide, kSide));
  ASSERT_TRUE(texture->Lock(TEXTURE_LOCK_READ, 0));
  int compared = 0, worst = 0;
  RandomSequence pick(77);
  while (compared < 1000) {
    // The quad's own edges run through the centres of row and column 0, which the
    // fill rules may leave out.
    const int px = 1 + pick.Next() % (kSize - 1), py = 1 + pick.Next() % (kSize - 1);
    // A pixel's centre in the screen layout lies at its whole number.
    const float u = minUV.x + (maxUV.x - minUV.x) * float(px) / kSize;
    const float v = minUV.y + (maxUV.y - minUV.y) * float(py) / kSize;
    // Within half a texel of the texture's own edge the sampler clamps where the
    // rasteriser wraps: those seams are not compared.
    const float2 at = texture->UVToPixelF(u, v);
    if (at.x < 0.05f || at.x > kSide - 1.05f || at.y < 0.05f || at.y > kSide - 1.05f) continue;
    // Only positions between texels.
    if (at.x - std::floor(at.x) < 0.05f || at.y - std::floor(at.y) < 0.05f) continue;
    const uint32_t expected = SampleImageBilinearARGB(texture, u, v);
    const uint32_t actual = pixels[size_t(py * kSize + px)];
    for (int k = 0; k < 3; ++k) {
      const int difference = std::abs(int((actual >> (8 * k)) & 0xFF) - int((expected >> (8 * k)) & 0xFF));
      worst = std::max(worst, difference);
      EXPECT_LE(difference, 2) << "pixel " << px << "," << py << " uv " << u << "," << v << std::hex << " drawn "
                               << actual << " sampled " << expected;
    }
    ++compared;
  }
  texture->Lock(TEXTURE_UNLOCKED, 0);
  RecordProperty("worst_channel_difference", worst);
}

}  // namespace
