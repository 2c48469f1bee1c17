// The OpenGL backend drawing headless on Mesa's software renderer: pixel probes with
// values worked out by hand (tolerance 2 per channel).
#include <cstring>

#include "GlDeviceFixture.h"

using namespace platform;

TEST_F(GlDeviceTest, ClearCoversOnlyTheViewport) {
  device->BeginScene();
  device->Clear(0, nullptr, GfxClearTarget, 0xFF102030u, 1.0f, 0);
  device->SetViewport(GfxViewport{8, 4, 16, 8, 0.0f, 1.0f});
  device->Clear(0, nullptr, GfxClearTarget, 0xFFC08040u, 1.0f, 0);
  device->EndScene();
  std::vector<uint32_t> pixels = ReadBackBuffer();
  ASSERT_EQ(pixels.size(), 64u * 64u);
  auto at = [&](int x, int y) { return pixels[y * 64 + x]; };
  EXPECT_TRUE(NearColor(at(8, 4), 0xFFC08040u)) << std::hex << at(8, 4);
  EXPECT_TRUE(NearColor(at(23, 11), 0xFFC08040u));
  EXPECT_TRUE(NearColor(at(7, 4), 0xFF102030u));
  EXPECT_TRUE(NearColor(at(24, 11), 0xFF102030u));
  EXPECT_TRUE(NearColor(at(8, 3), 0xFF102030u));   // row 3 lies above the viewport
  EXPECT_TRUE(NearColor(at(8, 12), 0xFF102030u));  // row 12 below it
}

TEST_F(GlDeviceTest, PreTransformedQuadReproducesEveryTexelOfAPointSampledTexture) {
  GfxTexture* texture = nullptr;
  ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, GfxFormat::A8R8G8B8, GfxPool::Managed, &texture), GfxResult::Ok);
  GfxLockedRect locked;
  ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), GfxResult::Ok);
  auto texelOf = [](uint32_t x, uint32_t y) { return 0xFF000000u | (x * 60 + 10) << 16 | (y * 60 + 20) << 8 | (x + y * 4) * 15; };
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 4; ++x) {
      uint32_t texel = texelOf(x, y);
      std::memcpy(static_cast<uint8_t*>(locked.bits) + y * locked.pitch + x * 4, &texel, 4);
    }
  texture->UnlockRect(0);
  device->SetTexture(0, texture);
  device->BeginScene();
  device->Clear(0, nullptr, GfxClearTarget | GfxClearZBuffer, 0xFF000000u, 1.0f, 0);
  DrawQuad(-0.5f, -0.5f, 3.5f, 3.5f, 0.5f, 0xFFFFFFFFu);
  device->EndScene();
  std::vector<uint32_t> pixels = ReadBackBuffer();
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 4; ++x)
      EXPECT_TRUE(NearColor(pixels[y * 64 + x], texelOf(x, y))) << x << "," << y << ": " << std::hex << pixels[y * 64 + x];
  EXPECT_EQ(pixels[4], 0xFF000000u);       // the quad stops after column 3
  EXPECT_EQ(pixels[4 * 64], 0xFF000000u);  // and after row 3
  texture->Release();
}

TEST_F(GlDeviceTest, NearerDepthHidesFartherInEitherOrder) {
  for (bool nearFirst : {true, false}) {
    device->BeginScene();
    device->Clear(0, nullptr, GfxClearTarget | GfxClearZBuffer | GfxClearStencil, 0xFF000000u, 1.0f, 0);
    if (nearFirst) {
      DrawQuad(0, 0, 16, 16, 0.25f, 0xFFFF0000u);
      DrawQuad(0, 0, 16, 16, 0.75f, 0xFF00FF00u);
    } else {
      DrawQuad(0, 0, 16, 16, 0.75f, 0xFF00FF00u);
      DrawQuad(0, 0, 16, 16, 0.25f, 0xFFFF0000u);
    }
    device->EndScene();
    std::vector<uint32_t> pixels = ReadBackBuffer();
    EXPECT_TRUE(NearColor(pixels[8 * 64 + 8], 0xFFFF0000u)) << nearFirst << std::hex << " " << pixels[8 * 64 + 8];
    EXPECT_NEAR(device->ReadDepth(8, 8), 0.25f, 0.001f);
  }
}

TEST_F(GlDeviceTest, ClearSetsTheStencilValue) {
  device->BeginScene();
  device->Clear(0, nullptr, GfxClearStencil | GfxClearZBuffer, 0, 0.5f, 0x5A);
  device->EndScene();
  EXPECT_EQ(device->ReadStencil(3, 3), 0x5Au);
  EXPECT_NEAR(device->ReadDepth(3, 3), 0.5f, 0.001f);
}

TEST_F(GlDeviceTest, DefaultCullingHidesCounterClockwiseTrianglesOnScreen) {
  struct Vertex {
    float x, y, z, rhw;
    uint32_t diffuse;
  };
  // Clockwise on screen (y grows downwards): drawn. The mirror image: culled.
  const Vertex clockwise[3] = {{0, 0, 0.5f, 1, 0xFFFFFFFF}, {16, 0, 0.5f, 1, 0xFFFFFFFF}, {0, 16, 0.5f, 1, 0xFFFFFFFF}};
  const Vertex counter[3] = {{32, 0, 0.5f, 1, 0xFFFFFFFF}, {32, 16, 0.5f, 1, 0xFFFFFFFF}, {48, 0, 0.5f, 1, 0xFFFFFFFF}};
  device->SetFVF(GfxFvfXyzRhw | GfxFvfDiffuse);
  device->BeginScene();
  device->Clear(0, nullptr, GfxClearTarget | GfxClearZBuffer, 0xFF000000u, 1.0f, 0);
  device->DrawPrimitiveUP(GfxPrimitive::TriangleList, 1, clockwise, sizeof(Vertex));
  device->DrawPrimitiveUP(GfxPrimitive::TriangleList, 1, counter, sizeof(Vertex));
  device->EndScene();
  std::vector<uint32_t> pixels = ReadBackBuffer();
  EXPECT_EQ(pixels[2 * 64 + 2], 0xFFFFFFFFu);
  EXPECT_EQ(pixels[2 * 64 + 34], 0xFF000000u);
}

TEST_F(GlDeviceTest, PresentCountsHeadlessAndClipsItsSourceToTheBackBuffer) {
  GfxRect source{0, 0, 800, 600}, destination{0, 0, 800, 600};
  EXPECT_EQ(device->Present(&source, &destination), GfxResult::Ok);
  EXPECT_EQ(device->Present(nullptr, nullptr), GfxResult::Ok);
  EXPECT_EQ(device->PresentCount(), 2u);
}
