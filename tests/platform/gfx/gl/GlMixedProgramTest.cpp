// One translated half with one generated from the fixed-function state, drawn on
// llvmpipe: a vertex program's outputs through the texture-stage cascade, a pixel
// program fed by the generated vertex stage (pre-transformed or through the
// transforms, every stage's coordinates written), and the alpha test, which every
// pixel stage applies in its shared end.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "GlDeviceFixture.h"
#include "platform/gfx/GfxShader.h"

using namespace platform;

namespace {

const uint32_t kMixedClear = 0xFF000000;

class GlMixedProgramTest : public GlDeviceTest {
 protected:
  void SetUp() override {
    GlDeviceTest::SetUp();
    device->SetRenderState(GfxRenderState::Lighting, false);
    device->SetRenderState(GfxRenderState::CullMode, GfxCull::None);
  }
  void TearDown() override {
    for (GfxShader* shader : shaders)
      if (shader) shader->Release();
    GlDeviceTest::TearDown();
  }
  GfxShader* Make(const std::string& text) {
    GfxShader* shader = MakeShader(text);
    shaders.push_back(shader);
    return shader;
  }
  // Clears, runs `draw` in a scene and reads the back buffer.
  template <class Draw>
  std::vector<uint32_t> Frame(Draw draw) {
    device->BeginScene();
    device->Clear(0, nullptr, GfxClearTarget | GfxClearZBuffer, kMixedClear, 1.0f, 0);
    draw();
    device->EndScene();
    return ReadBackBuffer();
  }
  // A triangle covering the whole target in clip space, untransformed.
  void DrawCoveringTriangle() {
    const float triangle[] = {-1, -1, 0.5f, -1, 3, 0.5f, 3, -1, 0.5f};
    device->SetFVF(GfxFvfXyz);
    EXPECT_EQ(device->DrawPrimitiveUP(GfxPrimitive::TriangleList, 1, triangle, 12), GfxResult::Ok);
  }
  std::vector<GfxShader*> shaders;
};

uint32_t Red(uint32_t argb) { return (argb >> 16) & 0xFF; }

TEST_F(GlMixedProgramTest, VertexProgramFeedsTheTextureStageCascade) {
  device->SetVertexShader(Make("vs_2_0\ndcl_position v0\nmov oPos, v0\nmov oD0, c0\n"));
  const float diffuse[4] = {0.0f, 1.0f, 0.0f, 1.0f};
  device->SetVertexShaderConstantF(0, diffuse, 1);
  struct Case {
    const char* what;
    GfxTextureOp op;
    GfxTextureArg arg1, arg2;
    uint32_t expected;
  };
  const Case cases[] = {
      {"the texture factor alone", GfxTextureOp::SelectArg1, GfxTextureArg::TFactor, GfxTextureArg::Diffuse, 0xFFFF0000},
      {"the program's diffuse alone", GfxTextureOp::SelectArg2, GfxTextureArg::TFactor, GfxTextureArg::Diffuse,
       0xFF00FF00},
      {"their sum", GfxTextureOp::Add, GfxTextureArg::TFactor, GfxTextureArg::Diffuse, 0xFFFFFF00},
  };
  device->SetRenderState(GfxRenderState::TextureFactor, 0xFFFF0000u);
  for (const Case& c : cases) {
    device->SetTextureStageState(0, GfxStageState::ColorOp, c.op);
    device->SetTextureStageState(0, GfxStageState::ColorArg1, c.arg1);
    device->SetTextureStageState(0, GfxStageState::ColorArg2, c.arg2);
    std::vector<uint32_t> pixels = Frame([&] { DrawCoveringTriangle(); });
    EXPECT_TRUE(NearColor(pixels[32 * 64 + 32], c.expected)) << c.what << ": " << std::hex << pixels[32 * 64 + 32];
  }
}

TEST_F(GlMixedProgramTest, PixelProgramGetsEveryStagesCoordinatesAndTheDiffuse) {
  // Stage 0 disabled ends the cascade, yet stage 1's coordinates (set 0) reach t1.
  device->SetTextureStageState(0, GfxStageState::ColorOp, GfxTextureOp::Disable);
  device->SetTextureStageState(1, GfxStageState::TexCoordIndex, 0u);
  device->SetPixelShader(Make("ps_2_0\ndcl t1\nmov oC0, t1\n"));
  std::vector<uint32_t> pixels = Frame([&] { DrawQuad(0, 0, 64, 64, 0.5f, 0xFF0000FF); });
  // u runs from 0 at the left edge to 1 at the right.
  EXPECT_LT(Red(pixels[32 * 64 + 2]), 16u);
  EXPECT_GT(Red(pixels[32 * 64 + 61]), 240u);
  EXPECT_NEAR(double(Red(pixels[32 * 64 + 32])), 130.0, 6.0);

  device->SetPixelShader(Make("ps_2_0\ndcl v0\nmov oC0, v0\n"));
  pixels = Frame([&] { DrawQuad(0, 0, 32, 32, 0.5f, 0xFF0000FF); });
  EXPECT_EQ(pixels[10 * 64 + 10], 0xFF0000FFu);
  EXPECT_EQ(pixels[40 * 64 + 40], kMixedClear);
}

TEST_F(GlMixedProgramTest, PixelProgramDrawsThroughTheTransforms) {
  device->SetPixelShader(Make("ps_2_0\nmov oC0, c0\n"));
  const float colour[4] = {1.0f, 1.0f, 0.0f, 1.0f};
  device->SetPixelShaderConstantF(0, colour, 1);
  // A quad over the left half of clip space, moved right by the world matrix.
  const float quad[] = {-1, 1, 0.5f, 0, 1, 0.5f, -1, -1, 0.5f, 0, -1, 0.5f};
  auto draw = [&] {
    device->SetFVF(GfxFvfXyz);
    EXPECT_EQ(device->DrawPrimitiveUP(GfxPrimitive::TriangleStrip, 2, quad, 12), GfxResult::Ok);
  };
  std::vector<uint32_t> pixels = Frame(draw);
  EXPECT_EQ(pixels[32 * 64 + 10], 0xFFFFFF00u);
  EXPECT_EQ(pixels[32 * 64 + 50], kMixedClear);
  GfxMatrix world;
  world.m[3][0] = 1;
  device->SetTransform(GfxTransformState::World, world);
  pixels = Frame(draw);
  EXPECT_EQ(pixels[32 * 64 + 10], kMixedClear);
  EXPECT_EQ(pixels[32 * 64 + 50], 0xFFFFFF00u);
}

TEST_F(GlMixedProgramTest, AlphaTestAppliesToEveryPixelStage) {
  const char* vertex = "vs_2_0\ndcl_position v0\nmov oPos, v0\nmov oD0, c0\n";
  const char* pixel = "ps_2_0\nmov oC0, c0\n";
  const float halfAlpha[4] = {1.0f, 1.0f, 1.0f, 0.5f};
  device->SetVertexShaderConstantF(0, halfAlpha, 1);
  device->SetPixelShaderConstantF(0, halfAlpha, 1);
  device->SetTextureStageState(0, GfxStageState::AlphaOp, GfxTextureOp::SelectArg1);
  device->SetTextureStageState(0, GfxStageState::AlphaArg1, GfxTextureArg::Diffuse);
  device->SetRenderState(GfxRenderState::AlphaBlendEnable, false);
  device->SetRenderState(GfxRenderState::AlphaTestEnable, true);
  device->SetRenderState(GfxRenderState::AlphaFunc, GfxCompare::Greater);
  struct Case {
    const char* what;
    bool vertexProgram, pixelProgram;
  };
  const Case cases[] = {{"vertex program, generated pixel stage", true, false},
                        {"generated vertex stage, pixel program", false, true},
                        {"both programs", true, true}};
  for (const Case& c : cases) {
    device->SetVertexShader(c.vertexProgram ? Make(vertex) : nullptr);
    device->SetPixelShader(c.pixelProgram ? Make(pixel) : nullptr);
    device->SetRenderState(GfxRenderState::AlphaRef, 0x40u);
    std::vector<uint32_t> pixels = Frame([&] { DrawCoveringTriangle(); });
    EXPECT_EQ(pixels[32 * 64 + 32] & 0xFFFFFF, 0xFFFFFFu) << c.what << ": alpha 0.5 passes above 0x40";
    device->SetRenderState(GfxRenderState::AlphaRef, 0xC0u);
    pixels = Frame([&] { DrawCoveringTriangle(); });
    EXPECT_EQ(pixels[32 * 64 + 32], kMixedClear) << c.what << ": alpha 0.5 fails above 0xC0";
  }
}

// Linear vertex fog from depth 0.5 towards blue.
void SetLinearFog(GfxDevice* device, float start, float end) {
  device->SetRenderState(GfxRenderState::FogEnable, 1);
  device->SetRenderState(GfxRenderState::FogColor, 0xFF0000FFu);
  device->SetRenderState(GfxRenderState::FogVertexMode, uint32_t(GfxFogMode::Linear));
  device->SetRenderState(GfxRenderState::FogStart, std::bit_cast<uint32_t>(start));
  device->SetRenderState(GfxRenderState::FogEnd, std::bit_cast<uint32_t>(end));
}

TEST_F(GlMixedProgramTest, VertexProgramWithoutFogOutputIsAllFog) {
  const float white[4] = {1, 1, 1, 1};
  device->SetVertexShaderConstantF(0, white, 1);
  SetLinearFog(device.get(), 0, 1);
  device->SetVertexShader(Make("vs_1_1\ndcl_position v0\nmov oPos, v0\nmov oD0, c0\n"));
  std::vector<uint32_t> pixels = Frame([&] { DrawCoveringTriangle(); });
  EXPECT_TRUE(NearColor(pixels[32 * 64 + 32], 0xFF0000FFu)) << std::hex << pixels[32 * 64 + 32];
  // The same program writing a factor of 1 keeps its colour.
  device->SetVertexShader(Make("vs_1_1\ndcl_position v0\nmov oPos, v0\nmov oD0, c0\nmov oFog.x, c0.x\n"));
  pixels = Frame([&] { DrawCoveringTriangle(); });
  EXPECT_TRUE(NearColor(pixels[32 * 64 + 32], 0xFFFFFFFFu)) << std::hex << pixels[32 * 64 + 32];
  device->SetVertexShader(nullptr);
}

TEST_F(GlMixedProgramTest, LinearFogWithStartAtEndUnderAPixelProgram) {
  device->SetPixelShader(Make("ps_2_0\nmov oC0, c0\n"));
  const float white[4] = {1, 1, 1, 1};
  device->SetPixelShaderConstantF(0, white, 1);
  // The triangle lies at camera depth 0.5.
  SetLinearFog(device.get(), 0.25f, 0.25f);
  std::vector<uint32_t> pixels = Frame([&] { DrawCoveringTriangle(); });
  EXPECT_TRUE(NearColor(pixels[32 * 64 + 32], 0xFF0000FFu)) << std::hex << pixels[32 * 64 + 32];
  SetLinearFog(device.get(), 0.75f, 0.75f);
  pixels = Frame([&] { DrawCoveringTriangle(); });
  EXPECT_TRUE(NearColor(pixels[32 * 64 + 32], 0xFFFFFFFFu)) << std::hex << pixels[32 * 64 + 32];
  device->SetPixelShader(nullptr);
}

// texcrd of a two-component set reads z 0 and w 1, so cnd on its blue picks the
// third source; its red (u) still grows across the quad.
TEST_F(GlMixedProgramTest, TexcrdOfTwoComponentsReadsZeroInBlue) {
  device->SetPixelShader(Make("ps_1_4\ndef c0, 1, 0, 0, 1\ndef c1, 0, 1, 0, 1\ntexcrd r0.xyz, t0\n"
                              "cnd r1, r0.b, c0, c1\nmov r0, r1\n"));
  std::vector<uint32_t> pixels = Frame([&] { DrawQuad(0, 0, 64, 64, 0.5f, 0xFFFFFFFF); });
  EXPECT_EQ(pixels[32 * 64 + 32], 0xFF00FF00u) << std::hex << pixels[32 * 64 + 32];
  device->SetPixelShader(Make("ps_1_4\ntexcrd r0.xyz, t0\nmov r0.a, r0.b\n"));
  pixels = Frame([&] { DrawQuad(0, 0, 64, 64, 0.5f, 0xFFFFFFFF); });
  EXPECT_EQ(pixels[32 * 64 + 2] & 0xFF, 0u) << "blue is z";
  EXPECT_GT(Red(pixels[32 * 64 + 61]), 240u);
  device->SetPixelShader(nullptr);
}

// texdepth gives the pixel the depth r5.r / r5.g (1 where r5.g is 0): a green quad
// at z 0.9 that writes depth 0.25 hides a red quad drawn after it at z 0.5.
TEST_F(GlMixedProgramTest, TexdepthWritesTheDepthOfR5) {
  device->SetRenderState(GfxRenderState::ZEnable, 1);
  device->SetRenderState(GfxRenderState::ZFunc, GfxCompare::Less);
  struct Case {
    const char* r5;
    uint32_t expected;
  };
  const Case cases[] = {{"0.5, 2, 0, 0", 0xFF00FF00u}, {"0.5, 0, 0, 0", 0xFFFF0000u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.r5);
    GfxShader* program = Make(std::string("ps_1_4\ndef c0, ") + c.r5 +
                              "\ndef c1, 0, 1, 0, 1\nmov r5, c0\nphase\ntexdepth r5\nmov r0, c1\n");
    std::vector<uint32_t> pixels = Frame([&] {
      device->SetPixelShader(program);
      DrawQuad(0, 0, 64, 64, 0.9f, 0xFFFFFFFF);
      device->SetPixelShader(nullptr);
      DrawQuad(0, 0, 64, 64, 0.5f, 0xFFFF0000);
    });
    EXPECT_EQ(pixels[32 * 64 + 32], c.expected) << std::hex << pixels[32 * 64 + 32];
  }
}

}  // namespace
