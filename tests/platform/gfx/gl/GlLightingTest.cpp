// The generated vertex stage on Mesa's software renderer: lights and vertex fog,
// probed against values worked out by hand (tolerance 2 per channel).
//
// Every case draws one quad with corners (+-1, +-1) at camera-space depth `z` and
// the normal (0, 0, -1) (facing the camera), with identity world, view and
// projection, so the quad fills the 64 x 64 target. Lighting is computed at the
// corners; the cases place lights symmetrically, so all four corners (and every
// pixel between them) get the same value.
#include <bit>
#include <cmath>
#include <numbers>

#include "GlDeviceFixture.h"

using namespace platform;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

class GlLightingTest : public GlDeviceTest {
 protected:
  uint32_t DrawFacingQuad(float z, uint32_t diffuse = 0xFFFFFFFFu) {
    struct Vertex {
      float x, y, z, nx, ny, nz;
      uint32_t diffuse;
    };
    const Vertex quad[4] = {{-1, 1, z, 0, 0, -1, diffuse},
                            {1, 1, z, 0, 0, -1, diffuse},
                            {-1, -1, z, 0, 0, -1, diffuse},
                            {1, -1, z, 0, 0, -1, diffuse}};
    device->BeginScene();
    device->Clear(0, nullptr, GfxClearTarget | GfxClearZBuffer, 0xFF000000u, 1.0f, 0);
    device->SetFVF(GfxFvfXyz | GfxFvfNormal | GfxFvfDiffuse);
    EXPECT_EQ(device->DrawPrimitiveUP(GfxPrimitive::TriangleStrip, 2, quad, sizeof(Vertex)), GfxResult::Ok);
    device->EndScene();
    std::vector<uint32_t> pixels = ReadBackBuffer();
    EXPECT_TRUE(NearColor(pixels[10 * 64 + 10], pixels[32 * 64 + 32]));  // the quad is even
    return pixels[32 * 64 + 32];
  }

  void UseLight(const GfxLight& light) {
    ASSERT_EQ(device->SetLight(0, light), GfxResult::Ok);
    ASSERT_EQ(device->LightEnable(0, true), GfxResult::Ok);
  }

  static GfxLight WhiteLight(GfxLightType type) {
    GfxLight light;
    light.type = type;
    light.diffuse = {1, 1, 1, 1};
    light.range = 100;
    light.attenuation0 = 1;
    return light;
  }

  static uint32_t Grey(float value) {
    uint32_t v = uint32_t(std::lround(value * 255.0f));
    return 0xFF000000u | v << 16 | v << 8 | v;
  }
};

TEST_F(GlLightingTest, DirectionalLightAtSixtyDegreesGivesHalfTheDiffuse) {
  GfxLight light = WhiteLight(GfxLightType::Directional);
  // The light travels at 60 degrees to the normal: N . L = cos 60 = 0.5.
  light.direction = {std::sin(kPi / 3), 0, std::cos(kPi / 3)};
  UseLight(light);
  uint32_t pixel = DrawFacingQuad(0.5f);
  EXPECT_TRUE(NearColor(pixel, 0xFF808080u)) << std::hex << pixel;
}

TEST_F(GlLightingTest, PointLightReachesInsideItsRangeAndNothingBeyond) {
  // Light at the eye, corners at (+-1, +-1, 0.5): d = 1.5, N . L = 0.5 / 1.5 = 1/3.
  struct Case {
    float range, a0, a1, a2;
    float expected;
  };
  const Case cases[] = {
      {2.0f, 1, 0, 0, 1.0f / 3},                     // inside, no attenuation: 85
      {2.0f, 0, 1, 0, 1.0f / 3 / 1.5f},              // 1 / d: 57
      {2.0f, 0, 0, 0.5f, 1.0f / 3 / (0.5f * 2.25f)},  // 1 / (0.5 d^2): 76
      {1.4f, 1, 0, 0, 0.0f},                          // beyond the range: black
  };
  for (const Case& c : cases) {
    GfxLight light = WhiteLight(GfxLightType::Point);
    light.range = c.range;
    light.attenuation0 = c.a0, light.attenuation1 = c.a1, light.attenuation2 = c.a2;
    UseLight(light);
    uint32_t pixel = DrawFacingQuad(0.5f);
    EXPECT_TRUE(NearColor(pixel, Grey(c.expected))) << c.range << " " << std::hex << pixel;
  }
}

TEST_F(GlLightingTest, SpotLightFallsOffBetweenThetaAndPhi) {
  // Light at the eye pointing down +z. Each corner lies acos(1/3) = 70.5 degrees off
  // the axis (rho = 1/3), and N . L = 1/3.
  const float rho = 1.0f / 3;
  struct Case {
    float thetaDegrees, phiDegrees, falloff;
    float expected;
  };
  const float cosOuter = std::cos(80.0f * kPi / 180), cosInner = std::cos(60.0f * kPi / 180);
  const Case cases[] = {
      {160, 170, 1, rho},                                                       // inside Theta: 85
      {120, 160, 1, rho * (rho - cosOuter) / (cosInner - cosOuter)},            // between, falloff 1: 42
      {120, 160, 2, rho * std::pow((rho - cosOuter) / (cosInner - cosOuter), 2.0f)},  // falloff 2: 20
      {100, 120, 1, 0.0f},                                                      // outside Phi: black
  };
  for (const Case& c : cases) {
    GfxLight light = WhiteLight(GfxLightType::Spot);
    light.direction = {0, 0, 1};
    light.theta = c.thetaDegrees * kPi / 180;
    light.phi = c.phiDegrees * kPi / 180;
    light.falloff = c.falloff;
    UseLight(light);
    uint32_t pixel = DrawFacingQuad(0.5f);
    EXPECT_TRUE(NearColor(pixel, Grey(c.expected))) << c.thetaDegrees << "/" << c.phiDegrees << " " << std::hex << pixel;
  }
}

TEST_F(GlLightingTest, AmbientStateTimesMaterialAmbientAndEmissiveAddUp) {
  GfxMaterial material;
  material.ambient = {0.5f, 1.0f, 0.0f, 1};
  material.emissive = {0.25f, 0, 0, 0};
  ASSERT_EQ(device->SetMaterial(material), GfxResult::Ok);
  device->SetRenderState(GfxRenderState::Ambient, 0xFF808080u);  // ~0.5
  // No light enabled: 0.25 + 0.5 x 0.5 = 0.5 red, 1 x 0.5 = 0.5 green, no blue.
  uint32_t pixel = DrawFacingQuad(0.5f);
  EXPECT_TRUE(NearColor(pixel, 0xFF808000u)) << std::hex << pixel;
}

TEST_F(GlLightingTest, SpecularFollowsTheViewerModelAndIsAddedAfterTheStages) {
  // The light shines from behind the eye along +z (L = (0, 0, -1)); the vertices are
  // black, so only the specular colour shows. Material specular 0.5, power 2.
  GfxLight light = WhiteLight(GfxLightType::Directional);
  light.specular = {1, 1, 1, 1};
  light.direction = {0, 0, 1};
  UseLight(light);
  GfxMaterial material;
  material.specular = {0.5f, 0.5f, 0.5f, 1};
  material.power = 2;
  ASSERT_EQ(device->SetMaterial(material), GfxResult::Ok);
  device->SetRenderState(GfxRenderState::SpecularEnable, 1);
  // A distant viewer looks along (0, 0, -1) from every vertex: H = (0, 0, -1), N . H = 1.
  device->SetRenderState(GfxRenderState::LocalViewer, 0);
  uint32_t pixel = DrawFacingQuad(0.5f, 0xFF000000u);
  EXPECT_TRUE(NearColor(pixel, 0xFF808080u)) << std::hex << pixel;
  // A local viewer: the corner's eye vector (-+1, -+1, -0.5) / 1.5 plus L normalises to
  // N . H = 1.333 / 1.633 = 0.816; squared 0.667, times 0.5 gives 85.
  device->SetRenderState(GfxRenderState::LocalViewer, 1);
  pixel = DrawFacingQuad(0.5f, 0xFF000000u);
  EXPECT_TRUE(NearColor(pixel, 0xFF555555u)) << std::hex << pixel;
  // Without SPECULARENABLE nothing is added.
  device->SetRenderState(GfxRenderState::SpecularEnable, 0);
  pixel = DrawFacingQuad(0.5f, 0xFF000000u);
  EXPECT_TRUE(NearColor(pixel, 0xFF000000u)) << std::hex << pixel;
}

TEST_F(GlLightingTest, UnlitVerticesKeepTheirColour) {
  device->SetRenderState(GfxRenderState::Lighting, 0);
  uint32_t pixel = DrawFacingQuad(0.5f, 0xFF204060u);
  EXPECT_TRUE(NearColor(pixel, 0xFF204060u)) << std::hex << pixel;
}

TEST_F(GlLightingTest, VertexFogBlendsTheFogColourByCameraDepth) {
  device->SetRenderState(GfxRenderState::Lighting, 0);
  device->SetRenderState(GfxRenderState::FogEnable, 1);
  device->SetRenderState(GfxRenderState::FogColor, 0xFF0000FFu);
  struct Case {
    GfxFogMode mode;
    float start, end, density;
    bool range;
    uint32_t expected;
  };
  const Case cases[] = {
      // Linear at depth 0.5 between 0 and 1: factor 0.5, half white, half blue.
      {GfxFogMode::Linear, 0, 1, 1, false, 0xFF8080FFu},
      // Range fog uses the corners' distance 1.5: between 0 and 3 the factor is 0.5.
      {GfxFogMode::Linear, 0, 3, 1, true, 0xFF8080FFu},
      // The same without range fog: depth 0.5 gives 0.833 of white (213).
      {GfxFogMode::Linear, 0, 3, 1, false, 0xFFD5D5FFu},
      // exp2 at depth 0.5 with density 2: exp(-1) = 0.368 of white (94).
      {GfxFogMode::Exp2, 0, 1, 2, false, 0xFF5E5EFFu},
      // exp with density 2: exp(-1) as well.
      {GfxFogMode::Exp, 0, 1, 2, false, 0xFF5E5EFFu},
      // Start equal to end: all fog beyond start, none before it.
      {GfxFogMode::Linear, 0.25f, 0.25f, 1, false, 0xFF0000FFu},
      {GfxFogMode::Linear, 0.75f, 0.75f, 1, false, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    device->SetRenderState(GfxRenderState::FogVertexMode, uint32_t(c.mode));
    device->SetRenderState(GfxRenderState::RangeFogEnable, c.range ? 1 : 0);
    device->SetRenderState(GfxRenderState::FogStart, std::bit_cast<uint32_t>(c.start));
    device->SetRenderState(GfxRenderState::FogEnd, std::bit_cast<uint32_t>(c.end));
    device->SetRenderState(GfxRenderState::FogDensity, std::bit_cast<uint32_t>(c.density));
    uint32_t pixel = DrawFacingQuad(0.5f);
    EXPECT_TRUE(NearColor(pixel, c.expected)) << int(c.mode) << " " << std::hex << pixel;
  }
}

}  // namespace
