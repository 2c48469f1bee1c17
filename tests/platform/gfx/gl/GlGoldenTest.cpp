// Golden images: 64 x 64 scenes (lit, fogged, fogged with start at end,
// textured) drawn through the generated fixed-function programs and compared
// with stored PNGs, each channel within 3, allowing a few edge pixels to
// differ (rasterisers may split an edge differently). A failing or missing
// image writes "<name>_actual.png" beside the golden ones.
#include <bit>
#include <cmath>
#include <cstring>
#include <string>

#include "GlDeviceFixture.h"
#include "common/GoldenImageCompare.h"

using namespace platform;

namespace {

struct LitVertex {
  float x, y, z, nx, ny, nz;
  uint32_t diffuse;
  float u, v;
};

// An n x n grid over clip space at depth z whose normals bulge towards the camera, as
// on a dome, drawn as one triangle list.
void DrawDome(GfxDevice& device, int n, float x0, float y0, float x1, float y1, float z, uint32_t diffuse) {
  std::vector<LitVertex> vertices;
  auto vertex = [&](int i, int j) {
    float s = float(i) / float(n), t = float(j) / float(n);
    float nx = (s - 0.5f) * 1.5f, ny = (0.5f - t) * 1.5f;
    float length = std::sqrt(nx * nx + ny * ny + 1);
    return LitVertex{x0 + (x1 - x0) * s, y0 + (y1 - y0) * t, z, nx / length, ny / length, -1 / length, diffuse, s, t};
  };
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      vertices.push_back(vertex(i, j));
      vertices.push_back(vertex(i + 1, j));
      vertices.push_back(vertex(i, j + 1));
      vertices.push_back(vertex(i + 1, j));
      vertices.push_back(vertex(i + 1, j + 1));
      vertices.push_back(vertex(i, j + 1));
    }
  device.SetFVF(GfxFvfXyz | GfxFvfNormal | GfxFvfDiffuse | GfxFvfTex(1));
  EXPECT_EQ(device.DrawPrimitiveUP(GfxPrimitive::TriangleList, uint32_t(vertices.size() / 3), vertices.data(),
                                   sizeof(LitVertex)),
            GfxResult::Ok);
}

class GlGoldenTest : public GlDeviceTest {
 protected:
  // Compares the back buffer with the golden image `name`.
  void ExpectGolden(const std::string& name) { ExpectMatchesGoldenImage(ReadBackBuffer(), 64, KAVEL_GL_GOLDEN_DIR, name); }
};

TEST_F(GlGoldenTest, LitDome) {
  GfxLight sun;
  sun.type = GfxLightType::Directional;
  sun.diffuse = {0.8f, 0.8f, 0.7f, 1};
  sun.specular = {1, 1, 1, 1};
  sun.direction = {0.6f, -0.5f, 0.6f};
  device->SetLight(0, sun);
  device->LightEnable(0, true);
  GfxLight lamp;
  lamp.type = GfxLightType::Point;
  lamp.diffuse = {1, 0.2f, 0.1f, 1};
  lamp.position = {0.6f, -0.6f, 0.1f};
  lamp.range = 1.2f;
  lamp.attenuation0 = 0.2f;
  lamp.attenuation1 = 1.0f;
  device->SetLight(1, lamp);
  device->LightEnable(1, true);
  GfxMaterial material;
  material.ambient = {0.2f, 0.2f, 0.3f, 1};
  material.specular = {0.6f, 0.6f, 0.6f, 1};
  material.power = 12;
  device->SetMaterial(material);
  device->SetRenderState(GfxRenderState::Ambient, 0xFF404040u);
  device->SetRenderState(GfxRenderState::SpecularEnable, 1);
  device->SetRenderState(GfxRenderState::NormalizeNormals, 1);
  device->SetTextureStageState(0, GfxStageState::ColorOp, uint32_t(GfxTextureOp::SelectArg1));
  device->SetTextureStageState(0, GfxStageState::ColorArg1, uint32_t(GfxTextureArg::Diffuse));
  device->BeginScene();
  device->Clear(0, nullptr, GfxClearTarget | GfxClearZBuffer, 0xFF101018u, 1.0f, 0);
  DrawDome(*device, 8, -0.9f, 0.9f, 0.9f, -0.9f, 0.5f, 0xFFC0C0C0u);
  device->EndScene();
  ExpectGolden("lit");
}

TEST_F(GlGoldenTest, FoggedStrips) {
  device->SetRenderState(GfxRenderState::Lighting, 0);
  device->SetRenderState(GfxRenderState::FogEnable, 1);
  device->SetRenderState(GfxRenderState::FogColor, 0xFF8090A0u);
  device->SetRenderState(GfxRenderState::FogVertexMode, uint32_t(GfxFogMode::Linear));
  device->SetRenderState(GfxRenderState::FogStart, std::bit_cast<uint32_t>(0.1f));
  device->SetRenderState(GfxRenderState::FogEnd, std::bit_cast<uint32_t>(0.9f));
  device->SetTextureStageState(0, GfxStageState::ColorOp, uint32_t(GfxTextureOp::SelectArg1));
  device->SetTextureStageState(0, GfxStageState::ColorArg1, uint32_t(GfxTextureArg::Diffuse));
  device->BeginScene();
  device->Clear(0, nullptr, GfxClearTarget | GfxClearZBuffer, 0xFF8090A0u, 1.0f, 0);
  // Four strips, each deeper than the last, then one in exp2 fog across them.
  const uint32_t colors[4] = {0xFFE02020u, 0xFF20E020u, 0xFF2020E0u, 0xFFE0E020u};
  for (int i = 0; i < 4; ++i)
    DrawDome(*device, 1, -1 + 0.5f * float(i), 1, -0.5f + 0.5f * float(i), -0.2f, 0.15f + 0.22f * float(i), colors[i]);
  device->SetRenderState(GfxRenderState::FogVertexMode, uint32_t(GfxFogMode::Exp2));
  device->SetRenderState(GfxRenderState::FogDensity, std::bit_cast<uint32_t>(1.5f));
  DrawDome(*device, 1, -1, -0.3f, 1, -1, 0.6f, 0xFFFFFFFFu);
  device->EndScene();
  ExpectGolden("fogged");
}

// Linear fog whose start equals its end over a quad that runs from depth 0 at
// its left edge to depth 1 at its right: clear up to start (0.5, the middle
// column), all fog beyond it, with no blend across the quad.
TEST_F(GlGoldenTest, FogStartingAtItsEndSplitsAQuadSharply) {
  struct Vertex {
    float x, y, z;
    uint32_t diffuse;
  };
  const uint32_t quadColour = 0xFFE0E020u, fogColour = 0xFF2040A0u;
  const Vertex quad[4] = {{-1, 1, 0, quadColour}, {1, 1, 1, quadColour}, {-1, -1, 0, quadColour}, {1, -1, 1, quadColour}};
  device->SetRenderState(GfxRenderState::Lighting, 0);
  device->SetRenderState(GfxRenderState::FogEnable, 1);
  device->SetRenderState(GfxRenderState::FogColor, fogColour);
  device->SetRenderState(GfxRenderState::FogVertexMode, uint32_t(GfxFogMode::Linear));
  device->SetRenderState(GfxRenderState::FogStart, std::bit_cast<uint32_t>(0.5f));
  device->SetRenderState(GfxRenderState::FogEnd, std::bit_cast<uint32_t>(0.5f));
  device->SetTextureStageState(0, GfxStageState::ColorOp, uint32_t(GfxTextureOp::SelectArg1));
  device->SetTextureStageState(0, GfxStageState::ColorArg1, uint32_t(GfxTextureArg::Diffuse));
  device->BeginScene();
  device->Clear(0, nullptr, GfxClearTarget | GfxClearZBuffer, 0xFF000000u, 1.0f, 0);
  device->SetFVF(GfxFvfXyz | GfxFvfDiffuse);
  EXPECT_EQ(device->DrawPrimitiveUP(GfxPrimitive::TriangleStrip, 2, quad, sizeof(Vertex)), GfxResult::Ok);
  device->EndScene();
  std::vector<uint32_t> pixels = ReadBackBuffer();
  for (int y : {1, 20, 40, 62}) {
    for (int x = 0; x < 64; ++x) {
      if (x == 31 || x == 32) continue;  // the column at start itself may go either way
      uint32_t expected = x < 32 ? quadColour : fogColour;
      EXPECT_TRUE(NearColor(pixels[size_t(y) * 64 + size_t(x)], expected))
          << x << ", " << y << ": " << std::hex << pixels[size_t(y) * 64 + size_t(x)];
    }
  }
  ExpectGolden("fogged-start-at-end");
}

TEST_F(GlGoldenTest, TexturedCascade) {
  GfxTexture* texture = nullptr;
  ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, GfxFormat::A8R8G8B8, GfxPool::Managed, &texture), GfxResult::Ok);
  GfxLockedRect locked;
  ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), GfxResult::Ok);
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 4; ++x) {
      uint32_t texel = ((x + y) & 1) ? 0xFFF0F0F0u : 0xFF303060u;
      std::memcpy(static_cast<uint8_t*>(locked.bits) + y * locked.pitch + x * 4, &texel, 4);
    }
  texture->UnlockRect(0);
  device->SetRenderState(GfxRenderState::Lighting, 0);
  device->SetTexture(0, texture);
  device->SetSamplerState(0, GfxSamplerState::MagFilter, uint32_t(GfxTextureFilter::Linear));
  device->SetSamplerState(0, GfxSamplerState::MinFilter, uint32_t(GfxTextureFilter::Linear));
  // Stage 0: texture x diffuse; stage 1: plus the texture factor.
  device->SetTextureStageState(0, GfxStageState::ColorOp, uint32_t(GfxTextureOp::Modulate));
  device->SetTextureStageState(1, GfxStageState::ColorOp, uint32_t(GfxTextureOp::Add));
  device->SetTextureStageState(1, GfxStageState::ColorArg1, uint32_t(GfxTextureArg::Current));
  device->SetTextureStageState(1, GfxStageState::ColorArg2, uint32_t(GfxTextureArg::TFactor));
  device->SetRenderState(GfxRenderState::TextureFactor, 0xFF201000u);
  GfxMatrix spin;  // a quarter turn of the coordinates with a small shift
  spin.m[0][0] = 0, spin.m[0][1] = 1, spin.m[1][0] = -1, spin.m[1][1] = 0, spin.m[2][0] = 0.25f;
  device->SetTransform(GfxTransformState::Texture0, spin);
  device->SetTextureStageState(0, GfxStageState::TextureTransformFlags, uint32_t(GfxTextureTransform::Count3));
  device->BeginScene();
  device->Clear(0, nullptr, GfxClearTarget | GfxClearZBuffer, 0xFF000000u, 1.0f, 0);
  DrawDome(*device, 2, -0.95f, 0.95f, 0.95f, -0.95f, 0.5f, 0xFFFFC080u);
  device->EndScene();
  ExpectGolden("textured");
  device->SetTexture(0, nullptr);
  texture->Release();
}

}  // namespace
