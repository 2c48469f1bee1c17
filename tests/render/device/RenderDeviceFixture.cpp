#include "RenderDeviceFixture.h"

#include <cmath>
#include <cstring>
#include <sstream>

#include "core/GlobalState.h"
#include "render/RenderSubsystem.h"

using namespace platform;

void RenderDeviceTest::SetUp() {
  RegisterRenderSubsystem();
  ResetGlobalState();
  device = std::make_unique<DirectX9Device>();
  device->SetGfxSystemMaker([this] { return std::unique_ptr<GfxSystem>(std::move(pendingSystem)); });
}

void RenderDeviceTest::TearDown() {
  device.reset();
  ResetGlobalState();
}

uint32_t RenderDeviceTest::RenderState(GfxRenderState state) const {
  uint32_t value = 0xDEADBEEF;
  Gfx()->GetRenderState(state, &value);
  return value;
}

uint32_t RenderDeviceTest::StageState(uint32_t stage, GfxStageState state) const {
  uint32_t value = 0xDEADBEEF;
  Gfx()->GetTextureStageState(stage, state, &value);
  return value;
}

uint32_t RenderDeviceTest::SamplerState(uint32_t sampler, GfxSamplerState state) const {
  uint32_t value = 0xDEADBEEF;
  Gfx()->GetSamplerState(sampler, state, &value);
  return value;
}

Matrix4 RenderDeviceTest::DeviceTransform(GfxTransformState state) const {
  GfxMatrix matrix;
  Gfx()->GetTransform(state, &matrix);
  Matrix4 result;
  std::memcpy(result.m, matrix.m, sizeof result.m);
  return result;
}

testing::AssertionResult MatricesNear(const Matrix4& actual, const Matrix4& expected, float tolerance) {
  for (int i = 0; i < 16; ++i) {
    if (std::fabs(actual.m[i] - expected.m[i]) > tolerance) {
      std::ostringstream text;
      text << "element " << i / 4 << "," << i % 4 << " is " << actual.m[i] << ", expected " << expected.m[i]
           << "\nactual:  ";
      for (float v : actual.m) text << v << " ";
      text << "\nexpected: ";
      for (float v : expected.m) text << v << " ";
      return testing::AssertionFailure() << text.str();
    }
  }
  return testing::AssertionSuccess();
}

void RenderDeviceTest::ExpectDefaultStates() const {
  EXPECT_EQ(StageState(0, GfxStageState::ColorOp), GfxValue(GfxTextureOp::Modulate));
  EXPECT_EQ(StageState(0, GfxStageState::ColorArg1), GfxValue(GfxTextureArg::Texture));
  EXPECT_EQ(StageState(0, GfxStageState::ColorArg2), GfxValue(GfxTextureArg::Diffuse));
  EXPECT_EQ(StageState(0, GfxStageState::AlphaOp), GfxValue(GfxTextureOp::Modulate));
  EXPECT_EQ(StageState(0, GfxStageState::AlphaArg1), GfxValue(GfxTextureArg::Texture));
  EXPECT_EQ(StageState(0, GfxStageState::AlphaArg2), GfxValue(GfxTextureArg::TFactor));
  for (uint32_t stage = 1; stage <= 2; ++stage) {
    SCOPED_TRACE(stage);
    EXPECT_EQ(StageState(stage, GfxStageState::ColorOp), GfxValue(GfxTextureOp::Disable));
    EXPECT_EQ(StageState(stage, GfxStageState::AlphaOp), GfxValue(GfxTextureOp::Disable));
    EXPECT_EQ(StageState(stage, GfxStageState::TexCoordIndex), 1u);
    EXPECT_EQ(StageState(stage, GfxStageState::ColorArg1), GfxValue(GfxTextureArg::Current));
    EXPECT_EQ(StageState(stage, GfxStageState::ColorArg2),
              GfxValue(stage == 1 ? GfxTextureArg::TFactor : GfxTextureArg::Texture));
    EXPECT_EQ(StageState(stage, GfxStageState::AlphaArg1), GfxValue(GfxTextureArg::Current));
    EXPECT_EQ(StageState(stage, GfxStageState::AlphaArg2), GfxValue(GfxTextureArg::Current));
  }
  for (uint32_t sampler = 0; sampler <= 2; ++sampler) {
    EXPECT_EQ(SamplerState(sampler, GfxSamplerState::MinFilter), GfxValue(GfxTextureFilter::Linear));
    EXPECT_EQ(SamplerState(sampler, GfxSamplerState::MagFilter), GfxValue(GfxTextureFilter::Linear));
    EXPECT_EQ(SamplerState(sampler, GfxSamplerState::MipFilter), GfxValue(GfxTextureFilter::Linear));
  }
  struct Expected {
    GfxRenderState state;
    uint32_t value;
  };
  const Expected states[] = {
      {GfxRenderState::DitherEnable, 1},
      {GfxRenderState::TextureFactor, 0xFFFFFFFF},
      {GfxRenderState::LastPixel, 0},
      {GfxRenderState::CullMode, GfxValue(GfxCull::CW)},
      {GfxRenderState::ZFunc, GfxValue(GfxCompare::LessEqual)},
      {GfxRenderState::ZEnable, 1},
      {GfxRenderState::AlphaBlendEnable, 1},
      {GfxRenderState::AlphaRef, 1},
      {GfxRenderState::AlphaFunc, GfxValue(GfxCompare::Greater)},
      {GfxRenderState::AlphaTestEnable, 1},
      {GfxRenderState::SpecularMaterialSource, GfxValue(GfxMaterialSource::Material)},
      {GfxRenderState::ColorVertex, 1},
      {GfxRenderState::SpecularEnable, 0},
      {GfxRenderState::LocalViewer, 1},
      {GfxRenderState::Ambient, 0},
      {GfxRenderState::Lighting, 1},
      {GfxRenderState::NormalizeNormals, 1},
      {GfxRenderState::SrcBlend, GfxValue(GfxBlend::SrcAlpha)},
      {GfxRenderState::DestBlend, GfxValue(GfxBlend::InvSrcAlpha)},
      {GfxRenderState::BlendOp, GfxValue(GfxBlendOp::Add)},
  };
  for (const Expected& e : states) EXPECT_EQ(RenderState(e.state), e.value) << static_cast<int>(e.state);
  GfxMaterial material;
  Gfx()->GetMaterial(&material);
  EXPECT_EQ(material.diffuse, (GfxColorValue{1, 1, 1, 1}));
  EXPECT_EQ(material.ambient, (GfxColorValue{1, 1, 1, 1}));
  EXPECT_EQ(material.specular, (GfxColorValue{1, 1, 1, 1}));
  EXPECT_EQ(material.emissive, (GfxColorValue{0, 0, 0, 0}));
  EXPECT_EQ(material.power, 10.0f);
}
