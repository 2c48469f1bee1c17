// The generated pixel stage and the framebuffer states on Mesa's software renderer:
// stage operations without textures, alpha test, blending, stencil and culling,
// probed against values worked out by hand (tolerance 2 per channel).
#include "GlDeviceFixture.h"

#include <string>

#include "platform/gfx/gl/GlCallCounter.h"
#include "platform/gfx/gl/GlPrograms.h"

using namespace platform;

namespace {

constexpr int kCentre = 32 * 64 + 32;

class GlPixelStateTest : public GlDeviceTest {
 protected:
  // Clears to `background` (stencil to `stencil`) and draws one pre-transformed quad
  // over the whole target; the pixel at the centre.
  uint32_t DrawOver(uint32_t background, uint32_t diffuse, uint32_t stencil = 0) {
    device->BeginScene();
    device->Clear(0, nullptr, GfxClearTarget | GfxClearZBuffer | GfxClearStencil, background, 1.0f, stencil);
    DrawQuad(0, 0, 64, 64, 0.5f, diffuse);
    device->EndScene();
    return ReadBackBuffer()[kCentre];
  }
  void Set(GfxRenderState state, uint32_t value) { ASSERT_EQ(device->SetRenderState(state, value), GfxResult::Ok); }
  void Set(uint32_t stage, GfxStageState state, uint32_t value) {
    ASSERT_EQ(device->SetTextureStageState(stage, state, value), GfxResult::Ok);
  }
};

TEST_F(GlPixelStateTest, EveryStageOperationReadsTheTextureFactorWithoutATexture) {
  // Diffuse (0x40, 0x80, 0xC0), factor (0x80, 0x40, 0x20); argument 1 is the factor.
  struct Case {
    GfxTextureOp op;
    uint32_t expected;
  };
  const Case cases[] = {
      {GfxTextureOp::SelectArg1, 0xFF804020u},
      {GfxTextureOp::SelectArg2, 0xFF4080C0u},
      {GfxTextureOp::Modulate, 0xFF202018u},   // 128 x 64 / 255 = 32, 32 x 192 / 255 = 24
      {GfxTextureOp::Add, 0xFFC0C0E0u},
      {GfxTextureOp::AddSigned, 0xFF414161u},  // a + b - 0.5: 64.5, 64.5, 96.5
      {GfxTextureOp::Subtract, 0xFF400000u},   // below zero clamps to zero
  };
  Set(GfxRenderState::TextureFactor, 0xFF804020u);
  Set(0, GfxStageState::ColorArg1, uint32_t(GfxTextureArg::TFactor));
  Set(0, GfxStageState::ColorArg2, uint32_t(GfxTextureArg::Diffuse));
  for (const Case& c : cases) {
    Set(0, GfxStageState::ColorOp, uint32_t(c.op));
    uint32_t pixel = DrawOver(0xFF000000u, 0xFF4080C0u);
    EXPECT_TRUE(NearColor(pixel, c.expected)) << int(c.op) << " " << std::hex << pixel;
  }
}

TEST_F(GlPixelStateTest, AFactorChangedBetweenDrawsReachesEachDrawAlone) {
  // The factor travels from the vertex stage to the pixel stage; two draws of one
  // scene that differ only in it must each show their own, the later draw not the
  // earlier one's and the earlier not the later's.
  Set(0, GfxStageState::ColorOp, uint32_t(GfxTextureOp::SelectArg1));
  Set(0, GfxStageState::ColorArg1, uint32_t(GfxTextureArg::TFactor));
  device->BeginScene();
  device->Clear(0, nullptr, GfxClearTarget | GfxClearZBuffer, 0xFF000000u, 1.0f, 0);
  Set(GfxRenderState::TextureFactor, 0xFF804020u);
  DrawQuad(0, 0, 32, 64, 0.5f, 0xFFFFFFFFu);
  Set(GfxRenderState::TextureFactor, 0xFF2040C0u);
  DrawQuad(32, 0, 64, 64, 0.5f, 0xFFFFFFFFu);
  device->EndScene();
  std::vector<uint32_t> pixels = ReadBackBuffer();
  EXPECT_TRUE(NearColor(pixels[32 * 64 + 16], 0xFF804020u)) << std::hex << pixels[32 * 64 + 16];
  EXPECT_TRUE(NearColor(pixels[32 * 64 + 48], 0xFF2040C0u)) << std::hex << pixels[32 * 64 + 48];
}

TEST_F(GlPixelStateTest, FactorsWithAndWithoutPartsOfExactlyOneDrawnInTurnEachShowTheirOwn) {
  // A factor part of 255 is read as the constant 1 by a program of its own, so some
  // of these draws switch programs and some keep the bound one with the new factor;
  // each strip must still show its own factor, its colour blended over black by its
  // alpha.
  Set(0, GfxStageState::ColorOp, uint32_t(GfxTextureOp::SelectArg1));
  Set(0, GfxStageState::ColorArg1, uint32_t(GfxTextureArg::TFactor));
  Set(0, GfxStageState::AlphaOp, uint32_t(GfxTextureOp::Modulate));
  Set(0, GfxStageState::AlphaArg1, uint32_t(GfxTextureArg::TFactor));
  Set(0, GfxStageState::AlphaArg2, uint32_t(GfxTextureArg::Diffuse));
  Set(GfxRenderState::AlphaBlendEnable, 1);
  Set(GfxRenderState::SrcBlend, uint32_t(GfxBlend::SrcAlpha));
  Set(GfxRenderState::DestBlend, uint32_t(GfxBlend::InvSrcAlpha));
  struct Case {
    uint32_t factor, pixel;
  };
  const Case cases[] = {{0xFF804020u, 0xFF804020u}, {0xFFFFFFFFu, 0xFFFFFFFFu}, {0x80FFFFFFu, 0xFF808080u},
                        {0x802040C0u, 0xFF102060u}, {0xFFFFFFFFu, 0xFFFFFFFFu}, {0x40FFFFFFu, 0xFF404040u}};
  device->BeginScene();
  device->Clear(0, nullptr, GfxClearTarget | GfxClearZBuffer, 0xFF000000u, 1.0f, 0);
  for (int i = 0; i < 6; ++i) {
    Set(GfxRenderState::TextureFactor, cases[i].factor);
    DrawQuad(float(i * 10), 0, float(i * 10 + 10), 64, 0.5f, 0xFFFFFFFFu);
  }
  device->EndScene();
  std::vector<uint32_t> pixels = ReadBackBuffer();
  for (int i = 0; i < 6; ++i) {
    uint32_t pixel = pixels[32 * 64 + i * 10 + 5];
    EXPECT_TRUE(NearColor(pixel, cases[i].pixel)) << i << " " << std::hex << pixel;
  }
}

TEST_F(GlPixelStateTest, FactorsAlternatingBetweenOneAndNotSwitchProgramsOnceAFrame) {
  // A bound program reading the factor from its varying draws a white factor as well
  // as the one that folds it; only the first draw after the clear takes the folded one.
  // The first frame makes the programs, the second is counted: two binds, not eight.
  Set(0, GfxStageState::ColorOp, uint32_t(GfxTextureOp::Modulate));
  Set(0, GfxStageState::ColorArg1, uint32_t(GfxTextureArg::TFactor));
  Set(0, GfxStageState::ColorArg2, uint32_t(GfxTextureArg::Diffuse));
  for (int frame = 0; frame < 2; ++frame) {
    GlCallCounter counter(*device);
    device->BeginScene();
    device->Clear(0, nullptr, GfxClearTarget | GfxClearZBuffer, 0xFF000000u, 1.0f, 0);
    for (int i = 0; i < 8; ++i) {
      Set(GfxRenderState::TextureFactor, i % 2 ? 0xFF804020u : 0xFFFFFFFFu);
      DrawQuad(float(i * 8), 0, float(i * 8 + 8), 64, 0.5f, 0xFFFFFFFFu);
    }
    device->EndScene();
    if (frame == 1) { EXPECT_EQ(counter.Count("UseProgram"), 2u); }
    std::vector<uint32_t> pixels = ReadBackBuffer();
    for (int i = 0; i < 8; ++i)
      EXPECT_TRUE(NearColor(pixels[32 * 64 + i * 8 + 4], i % 2 ? 0xFF804020u : 0xFFFFFFFFu)) << i;
  }
}

TEST(GlProgramSource, TheFactorVaryingCarriesOnlyThePartsThatAreNotExactlyOne) {
  struct Case {
    uint8_t factorOne;
    const char* varying;  // null: none
  };
  const Case cases[] = {{0, "flat in vec4 kav_FlatTextureFactor;"},
                        {kGlFactorColorOne, "flat in float kav_FlatTextureFactor;"},
                        {kGlFactorAlphaOne, "flat in vec3 kav_FlatTextureFactor;"},
                        {kGlFactorColorOne | kGlFactorAlphaOne, nullptr}};
  GlProgramKey key;
  key.stages[0].colorOp = key.stages[0].alphaOp = uint8_t(GfxTextureOp::Modulate);
  key.stages[0].colorArg1 = key.stages[0].alphaArg1 = uint8_t(GfxTextureArg::Diffuse);
  key.stages[0].colorArg2 = key.stages[0].alphaArg2 = uint8_t(GfxTextureArg::TFactor);
  for (const Case& c : cases) {
    key.factorOne = c.factorOne;
    std::string pixel = GlPixelSource(key, true), vertex = GlVertexSource(key, true);
    if (c.varying) {
      EXPECT_NE(pixel.find(c.varying), std::string::npos) << pixel;
      EXPECT_NE(vertex.find(std::string(c.varying).replace(5, 2, "out")), std::string::npos) << vertex;
    } else {
      EXPECT_EQ(pixel.find(kGlFlatTextureFactor), std::string::npos) << pixel;
      EXPECT_EQ(vertex.find(kGlFlatTextureFactor), std::string::npos) << vertex;
    }
  }
}

// Only parts of the factor a stage really reads count: an alpha argument under a
// disabled alpha operation, or past the end of the cascade, reads nothing.
TEST(GlProgramSource, FactorReadsAreThePartsTheCascadeUses) {
  struct Case {
    const char* what;
    uint8_t colorArg, alphaOp, alphaArg;
    bool secondStageOn;
    uint8_t reads;
  };
  const uint8_t factor = uint8_t(GfxTextureArg::TFactor), diffuse = uint8_t(GfxTextureArg::Diffuse);
  const uint8_t modulate = uint8_t(GfxTextureOp::Modulate), off = uint8_t(GfxTextureOp::Disable);
  const Case cases[] = {
      {"colour and alpha", factor, modulate, factor, false, kGlFactorColorOne | kGlFactorAlphaOne},
      {"colour, alpha off", factor, off, factor, false, kGlFactorColorOne},
      {"alpha only", diffuse, modulate, factor, false, kGlFactorAlphaOne},
      {"none", diffuse, modulate, diffuse, false, 0},
      {"in a stage after the cascade's end", diffuse, modulate, diffuse, true, 0},
  };
  for (const Case& c : cases) {
    GlProgramKey key;
    key.stages[0].colorOp = modulate;
    key.stages[0].colorArg1 = key.stages[0].alphaArg1 = diffuse;
    key.stages[0].colorArg2 = c.colorArg;
    key.stages[0].alphaOp = c.alphaOp;
    key.stages[0].alphaArg2 = c.alphaArg;
    if (c.secondStageOn) {
      key.stages[2].colorOp = key.stages[2].alphaOp = modulate;
      key.stages[2].colorArg1 = key.stages[2].alphaArg1 = factor;
    }
    EXPECT_EQ(GlFactorReads(key), c.reads) << c.what;
  }
}

TEST_F(GlPixelStateTest, LaterStagesWithoutTexturesContinueTheCascade) {
  // Stage 0 takes the diffuse colour, stage 1 adds the factor to it, stage 2 is off.
  Set(GfxRenderState::TextureFactor, 0xFF102030u);
  Set(0, GfxStageState::ColorOp, uint32_t(GfxTextureOp::SelectArg1));
  Set(0, GfxStageState::ColorArg1, uint32_t(GfxTextureArg::Diffuse));
  Set(1, GfxStageState::ColorOp, uint32_t(GfxTextureOp::Add));
  Set(1, GfxStageState::ColorArg1, uint32_t(GfxTextureArg::Current));
  Set(1, GfxStageState::ColorArg2, uint32_t(GfxTextureArg::TFactor));
  uint32_t pixel = DrawOver(0xFF000000u, 0xFF405060u);
  EXPECT_TRUE(NearColor(pixel, 0xFF507090u)) << std::hex << pixel;
}

TEST_F(GlPixelStateTest, AlphaTestComparesAtTheReference) {
  // The diffuse alpha reaches the test through stage 0's alpha.
  Set(0, GfxStageState::AlphaArg1, uint32_t(GfxTextureArg::Diffuse));
  Set(GfxRenderState::AlphaTestEnable, 1);
  struct Case {
    GfxCompare function;
    uint32_t reference, alpha;
    bool drawn;
  };
  const Case cases[] = {
      {GfxCompare::Greater, 1, 1, false}, {GfxCompare::Greater, 1, 2, true},     {GfxCompare::Greater, 1, 0, false},
      {GfxCompare::Less, 254, 254, false}, {GfxCompare::Less, 254, 253, true},  {GfxCompare::Less, 254, 255, false},
      {GfxCompare::Equal, 128, 128, true}, {GfxCompare::NotEqual, 128, 128, false}, {GfxCompare::Never, 0, 255, false},
      {GfxCompare::LessEqual, 128, 128, true}, {GfxCompare::LessEqual, 128, 129, false},
      {GfxCompare::GreaterEqual, 128, 128, true}, {GfxCompare::GreaterEqual, 128, 127, false},
      {GfxCompare::Equal, 128, 127, false}, {GfxCompare::NotEqual, 128, 127, true},
  };
  for (const Case& c : cases) {
    Set(GfxRenderState::AlphaFunc, uint32_t(c.function));
    Set(GfxRenderState::AlphaRef, c.reference);
    uint32_t pixel = DrawOver(0xFF000000u, c.alpha << 24 | 0x00FFFFFFu);
    EXPECT_EQ(pixel == 0xFFFFFFFFu, c.drawn) << int(c.function) << " " << c.reference << " " << c.alpha;
  }
}

TEST_F(GlPixelStateTest, TheAlphaTestComesBackAfterDrawsWithoutIt) {
  // Programs without a test that can fail have no discard; switching between them
  // and tested ones must keep each draw's own test and reference.
  Set(0, GfxStageState::AlphaArg1, uint32_t(GfxTextureArg::Diffuse));
  Set(GfxRenderState::AlphaRef, 1);
  Set(GfxRenderState::AlphaFunc, uint32_t(GfxCompare::Greater));
  struct Case {
    uint32_t enable;
    GfxCompare function;
    bool drawn;
  };
  const Case cases[] = {{1, GfxCompare::Greater, false}, {0, GfxCompare::Greater, true}, {1, GfxCompare::Greater, false},
                        {1, GfxCompare::Always, true},   {1, GfxCompare::Never, false},  {0, GfxCompare::Never, true}};
  for (const Case& c : cases) {
    Set(GfxRenderState::AlphaTestEnable, c.enable);
    Set(GfxRenderState::AlphaFunc, uint32_t(c.function));
    uint32_t pixel = DrawOver(0xFF000000u, 0x00FFFFFFu);  // alpha 0
    EXPECT_EQ(pixel != 0xFF000000u, c.drawn) << c.enable << " " << int(c.function);
  }
}

TEST_F(GlPixelStateTest, RenderStatesChangedBetweenDrawsOfOneFrameEachTakeEffect) {
  // Without a clear between them, a draw whose render states change what its program
  // is made from (the alpha test) gets a program of its own, while one whose change the
  // program only reads (the factor) keeps the bound one and shows the new value.
  // Every strip has alpha 0: a test that can fail discards it.
  Set(0, GfxStageState::ColorOp, uint32_t(GfxTextureOp::SelectArg1));
  Set(0, GfxStageState::ColorArg1, uint32_t(GfxTextureArg::TFactor));
  Set(0, GfxStageState::AlphaOp, uint32_t(GfxTextureOp::SelectArg1));
  Set(0, GfxStageState::AlphaArg1, uint32_t(GfxTextureArg::Diffuse));
  Set(GfxRenderState::AlphaRef, 1);
  struct Case {
    uint32_t factor, testEnable;
    GfxCompare function;
    uint32_t reference, pixel;
    bool bindsProgram;
  };
  const uint32_t a = 0xFF804020u, b = 0xFF2040C0u, black = 0xFF000000u;
  const Case cases[] = {
      {a, 0, GfxCompare::Greater, 1, a, true},         {a, 1, GfxCompare::Greater, 1, black, true},
      {b, 1, GfxCompare::Greater, 1, black, false},    {b, 1, GfxCompare::Always, 1, b, true},
      {b, 1, GfxCompare::Greater, 1, black, true},     {b, 1, GfxCompare::GreaterEqual, 0, b, true},
      {a, 1, GfxCompare::GreaterEqual, 0, a, false},   {a, 0, GfxCompare::Greater, 1, a, false},
  };
  for (int frame = 0; frame < 2; ++frame) {  // the second frame finds every program made
    device->BeginScene();
    device->Clear(0, nullptr, GfxClearTarget | GfxClearZBuffer, black, 1.0f, 0);
    for (int i = 0; i < 8; ++i) {
      const Case& c = cases[i];
      Set(GfxRenderState::TextureFactor, c.factor);
      Set(GfxRenderState::AlphaTestEnable, c.testEnable);
      Set(GfxRenderState::AlphaFunc, uint32_t(c.function));
      Set(GfxRenderState::AlphaRef, c.reference);
      GlCallCounter counter(*device);
      DrawQuad(float(i * 8), 0, float(i * 8 + 8), 64, 0.5f, 0x00FFFFFFu);
      if (frame == 1 && i > 0) { EXPECT_EQ(counter.Count("UseProgram") != 0, c.bindsProgram) << i; }
    }
    device->EndScene();
    std::vector<uint32_t> pixels = ReadBackBuffer();
    for (int i = 0; i < 8; ++i) {
      uint32_t pixel = pixels[32 * 64 + i * 8 + 4] | 0xFF000000u;
      EXPECT_TRUE(NearColor(pixel, cases[i].pixel)) << frame << " " << i << " " << std::hex << pixel;
    }
  }
}

TEST_F(GlPixelStateTest, AlphaZeroPixelsWriteDepthExactlyWhenTheirTestPasses) {
  // A white quad of alpha 0 at depth 0.5, then an opaque red one behind it at 0.7:
  // red shows only where the alpha test kept the first from writing depth, whether
  // the test is in the program or was left out because it cannot fail.
  Set(0, GfxStageState::AlphaArg1, uint32_t(GfxTextureArg::Diffuse));
  Set(GfxRenderState::ZEnable, 1);
  Set(GfxRenderState::ZWriteEnable, 1);
  Set(GfxRenderState::ZFunc, uint32_t(GfxCompare::LessEqual));
  Set(GfxRenderState::AlphaTestEnable, 1);
  struct Case {
    GfxCompare function;
    uint32_t reference;
    uint32_t pixel;
  };
  const Case cases[] = {
      {GfxCompare::Greater, 1, 0xFFFF0000u},         // the engine's default test: alpha 0 fails
      {GfxCompare::GreaterEqual, 1, 0xFFFF0000u},    {GfxCompare::GreaterEqual, 0, 0xFFFFFFFFu},
      {GfxCompare::LessEqual, 255, 0xFFFFFFFFu},     {GfxCompare::LessEqual, 254, 0xFFFFFFFFu},
      {GfxCompare::Always, 1, 0xFFFFFFFFu},          {GfxCompare::Greater, 0, 0xFFFF0000u},
      {GfxCompare::GreaterEqual, 0x100, 0xFFFFFFFFu},  // the reference is a byte
  };
  for (const Case& c : cases) {
    Set(GfxRenderState::AlphaFunc, uint32_t(c.function));
    Set(GfxRenderState::AlphaRef, c.reference);
    device->BeginScene();
    device->Clear(0, nullptr, GfxClearTarget | GfxClearZBuffer, 0xFF000000u, 1.0f, 0);
    DrawQuad(0, 0, 64, 64, 0.5f, 0x00FFFFFFu);
    DrawQuad(0, 0, 64, 64, 0.7f, 0xFFFF0000u);
    device->EndScene();
    EXPECT_EQ(ReadBackBuffer()[kCentre], c.pixel) << int(c.function) << " " << c.reference;
  }
}

TEST(GlProgramSource, OnlyAKeyWithATestOrFogGetsThemInItsPixelStage) {
  struct Case {
    uint8_t alphaTest, pixelFog;
  };
  for (Case c : {Case{0, 0}, Case{1, 0}, Case{0, 1}, Case{1, 1}}) {
    GlProgramKey key;
    key.alphaTest = c.alphaTest;
    key.pixelFog = c.pixelFog;
    std::string source = GlPixelSource(key, true);
    EXPECT_EQ(source.find("discard") != std::string::npos, c.alphaTest != 0) << source;
    EXPECT_EQ(source.find("kav_FogColor") != std::string::npos, c.pixelFog != 0) << source;
  }
}

TEST(GlProgramSource, AGeneratedPixelStageMakesOnlyTheComparisonItsAlphaTestAsksFor) {
  struct Case {
    GfxCompare function;
    const char* test;
  };
  const Case cases[] = {{GfxCompare::Greater, "if (!(color.a > kav_AlphaRef)) discard;"},
                        {GfxCompare::LessEqual, "if (!(color.a <= kav_AlphaRef)) discard;"},
                        {GfxCompare::NotEqual, "if (!(color.a != kav_AlphaRef)) discard;"},
                        {GfxCompare::Never, "{\n  discard;\n"}};
  for (const Case& c : cases) {
    GlProgramKey key;
    key.alphaTest = uint8_t(uint32_t(c.function) + 1);
    std::string source = GlPixelSource(key, true);
    EXPECT_NE(source.find(c.test), std::string::npos) << source;
    EXPECT_EQ(source.find("kav_AlphaFunc"), std::string::npos) << source;
  }
}

TEST(GlProgramSource, GeneratedStagesPassCoordinatesAsWideAsThePixelStageReadsThem) {
  GlProgramKey key;
  const GlTextureKind kinds[] = {GlTextureKind::Flat, GlTextureKind::Cube, GlTextureKind::None};
  for (int i = 0; i < 3; ++i) {
    key.stages[i].colorOp = uint8_t(GfxTextureOp::Modulate);
    key.stages[i].colorArg1 = uint8_t(GfxTextureArg::Texture);
    key.stages[i].textureKind = kinds[i];
  }
  key.stages[0].coordComponents = 4;
  for (const std::string& source : {GlVertexSource(key, true), GlPixelSource(key, true)}) {
    EXPECT_NE(source.find(" vec2 kav_TexCoord0;"), std::string::npos) << source;
    EXPECT_NE(source.find(" vec3 kav_TexCoord1;"), std::string::npos) << source;
    EXPECT_NE(source.find(" float kav_TexCoord2;"), std::string::npos) << source;
    EXPECT_NE(source.find(" vec4 kav_TexCoord3;"), std::string::npos) << source;
  }
  // Beside a translated stage every coordinate stays whole.
  for (const std::string& source : {GlVertexSource(key, false), GlPixelSource(key, false)})
    for (int i = 0; i < 8; ++i)
      EXPECT_NE(source.find(" vec4 kav_TexCoord" + std::to_string(i) + ";"), std::string::npos) << source;
}

// A stage's result is clamped unless it cannot leave 0-1: a selection or product of
// the clamped running colour, the factor or a missing texture's white. Interpolated
// vertex colours and texels are not known to lie in 0-1, nor is a sum.
TEST(GlProgramSource, AStageClampsItsResultOnlyWhereItCouldLeaveZeroToOne) {
  using Op = GfxTextureOp;
  using Arg = GfxTextureArg;
  struct Case {
    const char* what;
    Op op;
    Arg arg1, arg2;
    GlTextureKind kind;
    bool clamped;
  };
  const Case cases[] = {
      {"the running colour by the factor", Op::Modulate, Arg::Current, Arg::TFactor, GlTextureKind::None, false},
      {"the running colour alone", Op::SelectArg1, Arg::Current, Arg::Diffuse, GlTextureKind::None, false},
      {"by a missing texture's white", Op::Modulate, Arg::Current, Arg::Texture, GlTextureKind::None, false},
      {"by a texel", Op::Modulate, Arg::Current, Arg::Texture, GlTextureKind::Flat, true},
      {"by the vertex colour", Op::Modulate, Arg::Current, Arg::Diffuse, GlTextureKind::None, true},
      {"the vertex colour alone", Op::SelectArg2, Arg::TFactor, Arg::Diffuse, GlTextureKind::None, true},
      {"a sum", Op::Add, Arg::Current, Arg::TFactor, GlTextureKind::None, true},
      {"a difference", Op::Subtract, Arg::TFactor, Arg::Current, GlTextureKind::None, true},
  };
  for (const Case& c : cases) {
    GlProgramKey key;
    // Stage 0 modulates the vertex colour by a texel, which it must clamp.
    key.stages[0].colorOp = key.stages[0].alphaOp = uint8_t(Op::Modulate);
    key.stages[0].colorArg1 = key.stages[0].alphaArg1 = uint8_t(Arg::Diffuse);
    key.stages[0].colorArg2 = key.stages[0].alphaArg2 = uint8_t(Arg::Texture);
    key.stages[0].textureKind = GlTextureKind::Flat;
    GlStageKey& stage = key.stages[1];
    stage.colorOp = stage.alphaOp = uint8_t(c.op);
    stage.colorArg1 = stage.alphaArg1 = uint8_t(c.arg1);
    stage.colorArg2 = stage.alphaArg2 = uint8_t(c.arg2);
    stage.textureKind = c.kind;
    const std::string source = GlPixelSource(key, true);
    const size_t second = source.find("vec4 texel1");
    ASSERT_NE(second, std::string::npos) << source;
    EXPECT_LT(source.find("vec3 color = clamp("), second) << c.what << "\n" << source;
    EXPECT_LT(source.find("float alpha = clamp("), second) << c.what << "\n" << source;
    EXPECT_EQ(source.find("vec3 color = clamp(", second) != std::string::npos, c.clamped) << c.what << "\n" << source;
    EXPECT_EQ(source.find("float alpha = clamp(", second) != std::string::npos, c.clamped) << c.what << "\n" << source;
  }
}

TEST_F(GlPixelStateTest, AStageAfterASaturatedOneModulatesTheClampedColour) {
  // Stage 0 adds the factor to the diffuse colour, past 1 (192 + 128); stage 1
  // modulates the clamped 1 by the factor: 128, where the unclamped sum would give 160.
  Set(GfxRenderState::TextureFactor, 0xFF808080u);
  Set(0, GfxStageState::ColorOp, uint32_t(GfxTextureOp::Add));
  Set(0, GfxStageState::ColorArg1, uint32_t(GfxTextureArg::Diffuse));
  Set(0, GfxStageState::ColorArg2, uint32_t(GfxTextureArg::TFactor));
  Set(1, GfxStageState::ColorOp, uint32_t(GfxTextureOp::Modulate));
  Set(1, GfxStageState::ColorArg1, uint32_t(GfxTextureArg::Current));
  Set(1, GfxStageState::ColorArg2, uint32_t(GfxTextureArg::TFactor));
  uint32_t pixel = DrawOver(0xFF000000u, 0xFFC0C0C0u);
  EXPECT_TRUE(NearColor(pixel, 0xFF808080u)) << std::hex << pixel;
}

TEST_F(GlPixelStateTest, EachBlendModeOfTheMeshTableOverAKnownDestination) {
  // Destination (64, 128, 192), source (192, 128, 64) with alpha 128 (a = 0.502).
  using B = GfxBlend;
  using O = GfxBlendOp;
  struct Case {
    O op;
    B source, destination;
    uint32_t expected;
  };
  const Case cases[] = {
      {O::Add, B::SrcAlpha, B::InvSrcAlpha, 0xFF808080u},          // normal
      {O::Add, B::SrcAlpha, B::One, 0xFFA0C0E0u},                  // add
      {O::RevSubtract, B::SrcAlpha, B::One, 0xFF0040A0u},          // filter, subtract
      {O::Add, B::DestColor, B::Zero, 0xFF304030u},                // multiply: S x D
      {O::Max, B::SrcAlpha, B::InvSrcAlpha, 0xFFC080C0u},          // lighten: factors unused
      {O::Min, B::SrcAlpha, B::InvSrcAlpha, 0xFF408040u},          // darken
      {O::Subtract, B::SrcAlpha, B::SrcAlpha, 0xFF400000u},        // invert: (S - D) a
      {O::Add, B::One, B::Zero, 0xFFC08040u},                      // opaque
      {O::Add, B::Zero, B::One, 0xFF4080C0u},                      // invisible
      {O::Add, B::InvSrcColor, B::InvSrcAlpha, 0xFF4F8090u},       // negative: S(1-S) + D(1-a)
      {O::Add, B::SrcColor, B::InvSrcColor, 0xFFA080A0u},          // colour as alpha: S S + D(1-S)
      {O::Add, B::DestColor, B::SrcColor, 0xFF608060u},            // add signed: 2 S D
      {O::Add, B::SrcColor, B::Zero, 0xFF914010u},                 // power 2: S S
      {O::Add, B::InvSrcAlpha, B::SrcAlpha, 0xFF808080u},          // normal, inverted alpha
      {O::Add, B::InvSrcAlpha, B::One, 0xFFA0C0E0u},               // add, inverted alpha
      {O::RevSubtract, B::InvSrcAlpha, B::One, 0xFF0040A0u},       // subtract and filter, inverted alpha
  };
  Set(0, GfxStageState::AlphaArg1, uint32_t(GfxTextureArg::Diffuse));
  Set(0, GfxStageState::ColorArg1, uint32_t(GfxTextureArg::Diffuse));
  Set(0, GfxStageState::ColorOp, uint32_t(GfxTextureOp::SelectArg1));
  Set(GfxRenderState::AlphaBlendEnable, 1);
  for (const Case& c : cases) {
    Set(GfxRenderState::BlendOp, uint32_t(c.op));
    Set(GfxRenderState::SrcBlend, uint32_t(c.source));
    Set(GfxRenderState::DestBlend, uint32_t(c.destination));
    uint32_t pixel = DrawOver(0xFF4080C0u, 0x80C08040u);
    EXPECT_TRUE(NearColor(pixel, c.expected)) << int(c.op) << " " << int(c.source) << " " << int(c.destination)
                                              << " " << std::hex << pixel;
  }
}

TEST_F(GlPixelStateTest, StencilWriteThenDrawOnlyWhereMarked) {
  device->BeginScene();
  device->Clear(0, nullptr, GfxClearTarget | GfxClearZBuffer | GfxClearStencil, 0xFF000000u, 1.0f, 0);
  // Writing the stencil: always pass, increment on pass, colour and depth untouched.
  Set(GfxRenderState::StencilEnable, 1);
  Set(GfxRenderState::StencilFunc, uint32_t(GfxCompare::Always));
  Set(GfxRenderState::StencilFail, uint32_t(GfxStencilOp::Keep));
  Set(GfxRenderState::StencilZFail, uint32_t(GfxStencilOp::Keep));
  Set(GfxRenderState::StencilPass, uint32_t(GfxStencilOp::Incr));
  Set(GfxRenderState::StencilWriteMask, 0xFFFFFFFFu);
  Set(GfxRenderState::CullMode, uint32_t(GfxCull::CW));
  Set(GfxRenderState::AlphaBlendEnable, 1);
  Set(GfxRenderState::SrcBlend, uint32_t(GfxBlend::Zero));
  Set(GfxRenderState::DestBlend, uint32_t(GfxBlend::One));
  Set(GfxRenderState::ZWriteEnable, 0);
  DrawQuad(32, 0, 0, 64, 0.5f, 0xFFFFFFFFu);  // mirrored: counter-clockwise, not culled
  // Back to plain drawing, then drawing only where the stencil is set.
  Set(GfxRenderState::CullMode, uint32_t(GfxCull::CCW));
  Set(GfxRenderState::StencilEnable, 0);
  Set(GfxRenderState::ZWriteEnable, 1);
  Set(GfxRenderState::SrcBlend, uint32_t(GfxBlend::SrcAlpha));
  Set(GfxRenderState::DestBlend, uint32_t(GfxBlend::InvSrcAlpha));
  Set(GfxRenderState::ZEnable, 0);
  Set(GfxRenderState::StencilEnable, 1);
  Set(GfxRenderState::StencilFunc, uint32_t(GfxCompare::NotEqual));
  Set(GfxRenderState::StencilPass, uint32_t(GfxStencilOp::Keep));
  Set(GfxRenderState::StencilRef, 0);
  DrawQuad(0, 0, 64, 64, 0.5f, 0xFFFF0000u);
  device->EndScene();
  std::vector<uint32_t> pixels = ReadBackBuffer();
  EXPECT_EQ(device->ReadStencil(10, 32), 1u);
  EXPECT_EQ(device->ReadStencil(50, 32), 0u);
  EXPECT_TRUE(NearColor(pixels[32 * 64 + 10], 0xFFFF0000u)) << std::hex << pixels[32 * 64 + 10];
  EXPECT_EQ(pixels[32 * 64 + 50], 0xFF000000u);
}

TEST_F(GlPixelStateTest, StencilIncrementAndDecrementWrapWhileTheSaturatingOnesClamp) {
  struct Case {
    GfxStencilOp op;
    uint32_t before, after;
  };
  const Case cases[] = {
      {GfxStencilOp::Incr, 255, 0},    {GfxStencilOp::Decr, 0, 255},   {GfxStencilOp::IncrSat, 255, 255},
      {GfxStencilOp::DecrSat, 0, 0},   {GfxStencilOp::Incr, 7, 8},     {GfxStencilOp::Invert, 0x0F, 0xF0},
      {GfxStencilOp::Replace, 3, 0x5A}, {GfxStencilOp::Zero, 9, 0},
  };
  Set(GfxRenderState::StencilEnable, 1);
  Set(GfxRenderState::StencilFunc, uint32_t(GfxCompare::Always));
  Set(GfxRenderState::StencilRef, 0x5A);
  for (const Case& c : cases) {
    Set(GfxRenderState::StencilPass, uint32_t(c.op));
    DrawOver(0xFF000000u, 0xFFFFFFFFu, c.before);
    EXPECT_EQ(device->ReadStencil(32, 32), c.after) << int(c.op) << " from " << c.before;
  }
}

TEST_F(GlPixelStateTest, CullingNamesTheWindingOnScreen) {
  // DrawQuad's corners run clockwise on screen; mirrored they run counter-clockwise.
  struct Case {
    GfxCull cull;
    bool mirrored, drawn;
  };
  const Case cases[] = {{GfxCull::CW, false, false}, {GfxCull::CW, true, true},    {GfxCull::CCW, false, true},
                        {GfxCull::CCW, true, false}, {GfxCull::None, false, true}, {GfxCull::None, true, true}};
  for (const Case& c : cases) {
    Set(GfxRenderState::CullMode, uint32_t(c.cull));
    device->BeginScene();
    device->Clear(0, nullptr, GfxClearTarget | GfxClearZBuffer, 0xFF000000u, 1.0f, 0);
    if (c.mirrored) DrawQuad(64, 0, 0, 64, 0.5f, 0xFFFFFFFFu);
    else DrawQuad(0, 0, 64, 64, 0.5f, 0xFFFFFFFFu);
    device->EndScene();
    EXPECT_EQ(ReadBackBuffer()[kCentre] == 0xFFFFFFFFu, c.drawn) << int(c.cull) << " " << c.mirrored;
  }
}

}  // namespace
