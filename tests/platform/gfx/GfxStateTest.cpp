// Device states: documented defaults through the getters, getters following the
// setters, the call log's exact lines, and state blocks.
#include <gtest/gtest.h>

#include <limits>

#include "RecordingDeviceFixture.h"
#include "platform/gfx/GfxStateInfo.h"

using namespace platform;

namespace {

// One row of the defaults table: a render state and the raw 32-bit value its getter must report.
struct RenderStateDefault {
  GfxRenderState state;
  uint32_t value;
};

}  // namespace

TEST_F(RecordingDeviceTest, RenderStatesStartAtTheDocumentedDefaults) {
  const RenderStateDefault cases[] = {
      {GfxRenderState::ZEnable, 1},  // automatic depth surface
      {GfxRenderState::FillMode, GfxValue(GfxFill::Solid)},
      {GfxRenderState::ZWriteEnable, 1},
      {GfxRenderState::AlphaTestEnable, 0},
      {GfxRenderState::LastPixel, 1},
      {GfxRenderState::SrcBlend, GfxValue(GfxBlend::One)},
      {GfxRenderState::DestBlend, GfxValue(GfxBlend::Zero)},
      {GfxRenderState::CullMode, GfxValue(GfxCull::CCW)},
      {GfxRenderState::ZFunc, GfxValue(GfxCompare::LessEqual)},
      {GfxRenderState::AlphaRef, 0},
      {GfxRenderState::AlphaFunc, GfxValue(GfxCompare::Always)},
      {GfxRenderState::DitherEnable, 0},
      {GfxRenderState::AlphaBlendEnable, 0},
      {GfxRenderState::FogEnable, 0},
      {GfxRenderState::SpecularEnable, 0},
      {GfxRenderState::FogColor, 0},
      {GfxRenderState::FogStart, GfxFloatValue(0.0f)},
      {GfxRenderState::FogEnd, GfxFloatValue(1.0f)},
      {GfxRenderState::FogDensity, GfxFloatValue(1.0f)},
      {GfxRenderState::RangeFogEnable, 0},
      {GfxRenderState::StencilEnable, 0},
      {GfxRenderState::StencilFail, GfxValue(GfxStencilOp::Keep)},
      {GfxRenderState::StencilZFail, GfxValue(GfxStencilOp::Keep)},
      {GfxRenderState::StencilPass, GfxValue(GfxStencilOp::Keep)},
      {GfxRenderState::StencilFunc, GfxValue(GfxCompare::Always)},
      {GfxRenderState::StencilRef, 0},
      {GfxRenderState::StencilMask, 0xFFFFFFFF},
      {GfxRenderState::StencilWriteMask, 0xFFFFFFFF},
      {GfxRenderState::TextureFactor, 0xFFFFFFFF},
      {GfxRenderState::Lighting, 1},
      {GfxRenderState::Ambient, 0},
      {GfxRenderState::FogVertexMode, GfxValue(GfxFogMode::None)},
      {GfxRenderState::ColorVertex, 1},
      {GfxRenderState::LocalViewer, 1},
      {GfxRenderState::NormalizeNormals, 0},
      {GfxRenderState::DiffuseMaterialSource, GfxValue(GfxMaterialSource::Color1)},
      {GfxRenderState::SpecularMaterialSource, GfxValue(GfxMaterialSource::Color2)},
      {GfxRenderState::AmbientMaterialSource, GfxValue(GfxMaterialSource::Material)},
      {GfxRenderState::EmissiveMaterialSource, GfxValue(GfxMaterialSource::Material)},
      {GfxRenderState::BlendOp, GfxValue(GfxBlendOp::Add)},
  };
  // The table must have exactly one row per render state, so a new state added without a default
  // fails here before any value is compared.
  ASSERT_EQ(std::size(cases), static_cast<size_t>(GfxRenderState::Count));
  for (const RenderStateDefault& c : cases) {
    // Seeded with a value no row expects, so a getter that returns Ok without writing is caught.
    uint32_t value = 0xDEADBEEF;
    ASSERT_EQ(device->GetRenderState(c.state, &value), GfxResult::Ok);
    // The state's name goes into the failure message, so the failing row can be found.
    EXPECT_EQ(value, c.value) << GfxName(c.state);
  }
}

// Runs on a device made without an automatic depth surface, so ZEnable must start at 0 rather than
// the 1 of the table above.
TEST_F(RecordingDeviceTest, ZEnableStartsOffWithoutAnAutomaticDepthSurface) {
  GfxPresentParameters parameters = WindowedParameters();
  parameters.enableAutoDepthStencil = false;
  device = MakeDevice(parameters);
  uint32_t value = 1;
  device->GetRenderState(GfxRenderState::ZEnable, &value);
  EXPECT_EQ(value, 0u);
  GfxSurface* depth = nullptr;
  // With no depth surface there is nothing to hand back: the getter reports NotAvailable instead
  // of returning a null surface.
  EXPECT_EQ(device->GetDepthStencilSurface(&depth), GfxResult::NotAvailable);
}

TEST_F(RecordingDeviceTest, StageSamplerTransformAndViewportDefaults) {
  uint32_t value = 0;
  // Stage 0 starts enabled, modulating for color and selecting its first argument for alpha.
  device->GetTextureStageState(0, GfxStageState::ColorOp, &value);
  EXPECT_EQ(value, GfxValue(GfxTextureOp::Modulate));
  device->GetTextureStageState(0, GfxStageState::AlphaOp, &value);
  EXPECT_EQ(value, GfxValue(GfxTextureOp::SelectArg1));
  // Every later stage starts disabled for both color and alpha, and its texture coordinate index
  // equals its own stage number.
  for (uint32_t stage = 1; stage < GfxMaxTextureStages; ++stage) {
    device->GetTextureStageState(stage, GfxStageState::ColorOp, &value);
    EXPECT_EQ(value, GfxValue(GfxTextureOp::Disable));
    device->GetTextureStageState(stage, GfxStageState::AlphaOp, &value);
    EXPECT_EQ(value, GfxValue(GfxTextureOp::Disable));
    device->GetTextureStageState(stage, GfxStageState::TexCoordIndex, &value);
    EXPECT_EQ(value, stage);
  }
  // The argument and transform defaults are checked on one later stage only, stage 3.
  device->GetTextureStageState(3, GfxStageState::ColorArg1, &value);
  EXPECT_EQ(value, GfxValue(GfxTextureArg::Texture));
  device->GetTextureStageState(3, GfxStageState::ColorArg2, &value);
  EXPECT_EQ(value, GfxValue(GfxTextureArg::Current));
  device->GetTextureStageState(3, GfxStageState::TextureTransformFlags, &value);
  EXPECT_EQ(value, GfxValue(GfxTextureTransform::Disable));

  // Sampler defaults are read from sampler 2: wrap addressing, point minification and no mip
  // filtering.
  device->GetSamplerState(2, GfxSamplerState::AddressU, &value);
  EXPECT_EQ(value, GfxValue(GfxTextureAddress::Wrap));
  device->GetSamplerState(2, GfxSamplerState::MinFilter, &value);
  EXPECT_EQ(value, GfxValue(GfxTextureFilter::Point));
  device->GetSamplerState(2, GfxSamplerState::MipFilter, &value);
  EXPECT_EQ(value, GfxValue(GfxTextureFilter::None));

  GfxMatrix matrix;
  // Seeded with a nonzero entry, so the equality below proves the getter overwrote the whole
  // matrix.
  matrix.m[0][0] = 5;
  device->GetTransform(GfxTransformState::Projection, &matrix);
  EXPECT_EQ(matrix, GfxMatrix());
  GfxViewport viewport;
  device->GetViewport(&viewport);
  // The default viewport is 640 by 480 at the origin, with depth running from 0 to 1.
  EXPECT_EQ(viewport, (GfxViewport{0, 0, 640, 480, 0.0f, 1.0f}));
  GfxMaterial material;
  // Seeded so that the getter must overwrite the material for it to compare equal to a default
  // one.
  material.power = 3;
  device->GetMaterial(&material);
  EXPECT_EQ(material, GfxMaterial());
  GfxLight light;
  // Reading a light that was never set or enabled is refused. Compare LightEnable below, which
  // does create one.
  EXPECT_EQ(device->GetLight(0, &light), GfxResult::InvalidCall);
}

TEST_F(RecordingDeviceTest, GettersFollowSetters) {
  device->SetRenderState(GfxRenderState::CullMode, GfxCull::CW);
  // A float goes in as a float. The getter hands back its raw bits, which GfxValueAsFloat turns
  // back into 12.5.
  device->SetRenderState(GfxRenderState::FogStart, 12.5f);
  // A bool is stored and read back as 1.
  device->SetRenderState(GfxRenderState::AlphaBlendEnable, true);
  // A coordinate index with a flag OR'd in is stored and returned whole, index and flag together.
  device->SetTextureStageState(1, GfxStageState::TexCoordIndex, 1 | GfxTexCoordCameraSpaceReflection);
  device->SetSamplerState(1, GfxSamplerState::AddressV, GfxTextureAddress::Clamp);
  GfxMatrix world;
  world.m[3][0] = 7;
  device->SetTransform(GfxTransformState::World, world);
  GfxLight light;
  light.type = GfxLightType::Spot;
  light.range = 40;
  device->SetLight(3, light);
  device->LightEnable(3, true);
  const float constant[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Eight floats fill two four-float registers, 10 and 11. The read-back of the same two registers
  // must return all eight.
  device->SetVertexShaderConstantF(10, constant, 2);

  uint32_t value = 0;
  device->GetRenderState(GfxRenderState::CullMode, &value);
  EXPECT_EQ(value, GfxValue(GfxCull::CW));
  device->GetRenderState(GfxRenderState::FogStart, &value);
  EXPECT_EQ(GfxValueAsFloat(value), 12.5f);
  device->GetRenderState(GfxRenderState::AlphaBlendEnable, &value);
  EXPECT_EQ(value, 1u);
  device->GetTextureStageState(1, GfxStageState::TexCoordIndex, &value);
  EXPECT_EQ(value, 1 | GfxTexCoordCameraSpaceReflection);
  device->GetSamplerState(1, GfxSamplerState::AddressV, &value);
  EXPECT_EQ(value, GfxValue(GfxTextureAddress::Clamp));
  GfxMatrix matrix;
  device->GetTransform(GfxTransformState::World, &matrix);
  EXPECT_EQ(matrix, world);
  GfxLight read;
  ASSERT_EQ(device->GetLight(3, &read), GfxResult::Ok);
  EXPECT_EQ(read, light);
  bool enabled = false;
  device->GetLightEnable(3, &enabled);
  EXPECT_TRUE(enabled);
  float back[8] = {};
  device->GetVertexShaderConstantF(10, back, 2);
  EXPECT_EQ(std::vector<float>(back, back + 8), std::vector<float>(constant, constant + 8));
}

TEST_F(RecordingDeviceTest, LightEnableOnANeverSetLightGivesTheDefaultLight) {
  // Enabling a light index that was never set must succeed and create a light. Its defaults are a
  // directional light with white diffuse (alpha 0) pointing along +z.
  ASSERT_EQ(device->LightEnable(5, true), GfxResult::Ok);
  GfxLight light;
  ASSERT_EQ(device->GetLight(5, &light), GfxResult::Ok);
  EXPECT_EQ(light.type, GfxLightType::Directional);
  EXPECT_EQ(light.diffuse, (GfxColorValue{1, 1, 1, 0}));
  EXPECT_EQ(light.direction, (GfxVector3{0, 0, 1}));
}

TEST_F(RecordingDeviceTest, AValueOutsideItsStateIsRefusedAndTheOldValueStays) {
  struct Case {
    GfxRenderState state;
    uint32_t bad;
  } cases[] = {{GfxRenderState::CullMode, 3}, {GfxRenderState::Lighting, 2}, {GfxRenderState::BlendOp, 99}};
  for (const Case& c : cases) {
    // Seeded with different values, so before and after can only compare equal if both getter
    // calls wrote them.
    uint32_t before = 0, after = 1;
    device->GetRenderState(c.state, &before);
    EXPECT_EQ(device->SetRenderState(c.state, c.bad), GfxResult::InvalidCall) << GfxName(c.state);
    device->GetRenderState(c.state, &after);
    EXPECT_EQ(before, after);
  }
  // Stage 8, light 8 and pixel constant registers 223 and 224 are all refused by the device. Only
  // the CullMode refusal's log line is checked below.
  EXPECT_EQ(device->SetTextureStageState(8, GfxStageState::ColorOp, GfxTextureOp::Add), GfxResult::InvalidCall);
  EXPECT_EQ(device->SetLight(8, GfxLight()), GfxResult::InvalidCall);
  float constant[4] = {};
  EXPECT_EQ(device->SetPixelShaderConstantF(223, constant, 2), GfxResult::InvalidCall);
  EXPECT_TRUE(messages.Caught("CullMode cannot take 3"));
}

TEST_F(RecordingDeviceTest, CallLogWritesExactLines) {
  GfxRect source{0, 0, 640, 480}, destination{10, 20, 650, 500};
  // Marks the log so that LinesSince compares only the lines written by the calls after it.
  size_t mark = Mark();
  device->SetRenderState(GfxRenderState::CullMode, GfxCull::CW);
  device->SetRenderState(GfxRenderState::TextureFactor, 0xFF102030u);
  device->SetRenderState(GfxRenderState::FogEnd, 250.0f);
  device->SetTextureStageState(1, GfxStageState::ColorArg2, GfxTextureArg::TFactor);
  device->SetTextureStageState(2, GfxStageState::TexCoordIndex, 2 | GfxTexCoordCameraSpaceReflection);
  device->SetSamplerState(0, GfxSamplerState::MinFilter, GfxTextureFilter::Linear);
  device->BeginScene();
  // A Clear with no rectangles is logged as clearing the viewport, with its flags joined by '|'.
  device->Clear(0, nullptr, GfxClearTarget | GfxClearZBuffer | GfxClearStencil, 0xFF00FF00u, 1.0f, 0);
  device->EndScene();
  device->Present(&source, &destination);
  // Each line shows how an argument is printed: enums by name, TextureFactor in hex, the FogEnd
  // float as 250, and flag bits by name after the index.
  std::vector<std::string> expected = {
      "SetRenderState(CullMode, CW)",
      "SetRenderState(TextureFactor, 0xFF102030)",
      "SetRenderState(FogEnd, 250)",
      "SetTextureStageState(1, ColorArg2, TFactor)",
      "SetTextureStageState(2, TexCoordIndex, 2|CameraSpaceReflection)",
      "SetSamplerState(0, MinFilter, Linear)",
      "BeginScene()",
      "Clear(viewport, Target|ZBuffer|Stencil, 0xFF00FF00, 1, 0)",
      "EndScene()",
      "Present(0,0,640,480 -> 10,20,650,500)",
  };
  EXPECT_EQ(LinesSince(mark), expected);
  // The device also keeps the last Present destination for tests to read back.
  EXPECT_EQ(device->LastPresentDestination(), destination);
}

TEST_F(RecordingDeviceTest, StateBlockRecordsWithoutChangingTheDeviceAndApplyRestores) {
  // A texture bound only while recording, to show the block holds object bindings as well as plain
  // values.
  GfxTexture* texture = MakeFilledTexture(4, 4);
  GfxMatrix world;
  world.m[3][1] = 2;
  ASSERT_EQ(device->BeginStateBlock(), GfxResult::Ok);
  device->SetRenderState(GfxRenderState::CullMode, GfxCull::None);
  device->SetTextureStageState(0, GfxStageState::ColorOp, GfxTextureOp::SelectArg2);
  device->SetTexture(0, texture);
  device->SetTransform(GfxTransformState::World, world);
  GfxStateBlock* block = nullptr;
  ASSERT_EQ(device->EndStateBlock(&block), GfxResult::Ok);
  ASSERT_NE(block, nullptr);

  // Recording left the device alone.
  uint32_t value = 0;
  // Recording left the device alone: CullMode still reads its CCW default, and texture 0 reads
  // back as null.
  device->GetRenderState(GfxRenderState::CullMode, &value);
  EXPECT_EQ(value, GfxValue(GfxCull::CCW));
  // Seeded with the texture, so reading back null proves the getter wrote it.
  GfxTexture* bound = texture;
  device->GetTexture(0, &bound);
  EXPECT_EQ(bound, nullptr);

  // CullMode is one of the block's states and ZFunc is not. Apply must set the first back and
  // leave the second as set here.
  device->SetRenderState(GfxRenderState::CullMode, GfxCull::CW);
  device->SetRenderState(GfxRenderState::ZFunc, GfxCompare::Always);
  ASSERT_EQ(block->Apply(), GfxResult::Ok);
  device->GetRenderState(GfxRenderState::CullMode, &value);
  EXPECT_EQ(value, GfxValue(GfxCull::None));
  device->GetTextureStageState(0, GfxStageState::ColorOp, &value);
  EXPECT_EQ(value, GfxValue(GfxTextureOp::SelectArg2));
  GfxMatrix matrix;
  device->GetTransform(GfxTransformState::World, &matrix);
  EXPECT_EQ(matrix, world);
  device->GetTexture(0, &bound);
  // GetTexture hands back a reference of the caller's, which is released on the next line.
  EXPECT_EQ(bound, texture);
  bound->Release();
  // What the block does not hold is left as it was.
  device->GetRenderState(GfxRenderState::ZFunc, &value);
  EXPECT_EQ(value, GfxValue(GfxCompare::Always));

  // Capture takes the current values of what the block holds.
  device->SetRenderState(GfxRenderState::CullMode, GfxCull::CW);
  // Captures CW into the block. Setting CCW next and applying again then shows the captured value,
  // not the recorded None, is what applies.
  block->Capture();
  device->SetRenderState(GfxRenderState::CullMode, GfxCull::CCW);
  block->Apply();
  device->GetRenderState(GfxRenderState::CullMode, &value);
  EXPECT_EQ(value, GfxValue(GfxCull::CW));

  // Apply writes its own log line under the block's name.
  EXPECT_TRUE(Logged(block->LogName() + ".Apply()"));
  block->Release();
  texture->Release();
}

TEST_F(RecordingDeviceTest, StateBlockRecordingCannotNest) {
  ASSERT_EQ(device->BeginStateBlock(), GfxResult::Ok);
  // A second Begin while recording is refused, and the recording already under way can still end
  // normally.
  EXPECT_EQ(device->BeginStateBlock(), GfxResult::InvalidCall);
  GfxStateBlock* block = nullptr;
  ASSERT_EQ(device->EndStateBlock(&block), GfxResult::Ok);
  GfxStateBlock* second = block;
  // Ending with no recording under way is refused and writes null to the out pointer. It was
  // seeded with the old block to prove the write.
  EXPECT_EQ(device->EndStateBlock(&second), GfxResult::InvalidCall);
  EXPECT_EQ(second, nullptr);
  block->Release();
}

// A block holding one of every kind of state sets each of them back, and Capture
// takes every kind from the device, objects included.
TEST_F(RecordingDeviceTest, StateBlockAppliesAndCapturesEveryKindOfState) {
  GfxTexture* texture = MakeFilledTexture(4, 4);
  GfxVertexBuffer* vertices = BindVertices(8);
  GfxIndexBuffer* indices = BindIndices({0, 1, 2});
  GfxMatrix matrix;
  matrix.m[2][0] = 5;
  GfxLight light;
  light.type = GfxLightType::Point;
  light.range = 7;
  GfxMaterial material;
  material.power = 3;
  const float vertexConstant[4] = {1, 2, 3, 4}, pixelConstant[4] = {5, 6, 7, 8};
  const GfxViewport viewport{10, 20, 100, 50, 0.25f, 0.75f};
  // Sets one value of each kind a block can hold. true gives the values to record and false gives
  // another set, mostly defaults, so the two sets differ in every kind.
  auto setAll = [&](bool recorded) {
    device->SetRenderState(GfxRenderState::ZFunc, recorded ? GfxCompare::Greater : GfxCompare::Less);
    device->SetTextureStageState(2, GfxStageState::ColorArg1, recorded ? GfxTextureArg::TFactor : GfxTextureArg::Current);
    device->SetSamplerState(3, GfxSamplerState::AddressV, recorded ? GfxTextureAddress::Clamp : GfxTextureAddress::Wrap);
    device->SetTransform(GfxTransformState::Texture1, recorded ? matrix : GfxMatrix());
    device->SetLight(2, recorded ? light : GfxLight());
    device->LightEnable(2, recorded);
    device->SetMaterial(recorded ? material : GfxMaterial());
    device->SetTexture(1, recorded ? texture : nullptr);
    // Stream 1 gets offset 16 and stride 32, or no buffer with both at 0, so offset and stride are
    // checked as well as the buffer.
    device->SetStreamSource(1, recorded ? vertices : nullptr, recorded ? 16 : 0, recorded ? 32 : 0);
    device->SetIndices(recorded ? indices : nullptr);
    device->SetFVF(recorded ? GfxFvfXyz | GfxFvfTex(1) : GfxFvfXyz);
    const float zero[4] = {};
    device->SetVertexShaderConstantF(5, recorded ? vertexConstant : zero, 1);
    device->SetPixelShaderConstantF(7, recorded ? pixelConstant : zero, 1);
    device->SetViewport(recorded ? viewport : GfxViewport{0, 0, 640, 480, 0, 1});
  };
  // Reads back every kind of state setAll wrote and checks that each matches the chosen set.
  auto expectAll = [&](bool recorded) {
    uint32_t value = 0;
    device->GetRenderState(GfxRenderState::ZFunc, &value);
    EXPECT_EQ(value, GfxValue(recorded ? GfxCompare::Greater : GfxCompare::Less));
    device->GetTextureStageState(2, GfxStageState::ColorArg1, &value);
    EXPECT_EQ(value, GfxValue(recorded ? GfxTextureArg::TFactor : GfxTextureArg::Current));
    device->GetSamplerState(3, GfxSamplerState::AddressV, &value);
    EXPECT_EQ(value, GfxValue(recorded ? GfxTextureAddress::Clamp : GfxTextureAddress::Wrap));
    GfxMatrix gotMatrix;
    device->GetTransform(GfxTransformState::Texture1, &gotMatrix);
    EXPECT_EQ(gotMatrix, recorded ? matrix : GfxMatrix());
    GfxLight gotLight;
    device->GetLight(2, &gotLight);
    EXPECT_EQ(gotLight, recorded ? light : GfxLight());
    // Seeded with the opposite of the expected value, so the check holds only if the getter wrote
    // it.
    bool enabled = !recorded;
    device->GetLightEnable(2, &enabled);
    EXPECT_EQ(enabled, recorded);
    GfxMaterial gotMaterial;
    device->GetMaterial(&gotMaterial);
    EXPECT_EQ(gotMaterial, recorded ? material : GfxMaterial());
    GfxTexture* gotTexture = nullptr;
    device->GetTexture(1, &gotTexture);
    EXPECT_EQ(gotTexture, recorded ? texture : nullptr);
    // Each object getter adds a reference, which is released here so that the counts stay
    // balanced.
    if (gotTexture) gotTexture->Release();
    GfxVertexBuffer* gotVertices = nullptr;
    // Seeded with 1 so that the zeros of the second set show the getter wrote them.
    uint32_t offset = 1, stride = 1;
    device->GetStreamSource(1, &gotVertices, &offset, &stride);
    EXPECT_EQ(gotVertices, recorded ? vertices : nullptr);
    EXPECT_EQ(offset, recorded ? 16u : 0u);
    EXPECT_EQ(stride, recorded ? 32u : 0u);
    if (gotVertices) gotVertices->Release();
    GfxIndexBuffer* gotIndices = nullptr;
    device->GetIndices(&gotIndices);
    EXPECT_EQ(gotIndices, recorded ? indices : nullptr);
    if (gotIndices) gotIndices->Release();
    device->GetFVF(&value);
    EXPECT_EQ(value, recorded ? GfxFvfXyz | GfxFvfTex(1) : uint32_t(GfxFvfXyz));
    float constant[4] = {};
    device->GetVertexShaderConstantF(5, constant, 1);
    EXPECT_EQ(constant[3], recorded ? 4.0f : 0.0f);
    device->GetPixelShaderConstantF(7, constant, 1);
    EXPECT_EQ(constant[0], recorded ? 5.0f : 0.0f);
    GfxViewport gotViewport;
    device->GetViewport(&gotViewport);
    EXPECT_EQ(gotViewport, recorded ? viewport : (GfxViewport{0, 0, 640, 480, 0, 1}));
  };

  ASSERT_EQ(device->BeginStateBlock(), GfxResult::Ok);
  setAll(true);
  GfxStateBlock* block = nullptr;
  ASSERT_EQ(device->EndStateBlock(&block), GfxResult::Ok);
  // Overwrites every recorded value, and the expectAll that follows confirms the overwrite took
  // hold before Apply.
  setAll(false);
  expectAll(false);
  ASSERT_EQ(block->Apply(), GfxResult::Ok);
  expectAll(true);

  // Captured from the device, applied over the recorded values.
  setAll(false);
  // Capture replaces every recorded value with the device's second set. Setting the recorded set
  // again and applying must then bring the captured set back.
  ASSERT_EQ(block->Capture(), GfxResult::Ok);
  setAll(true);
  ASSERT_EQ(block->Apply(), GfxResult::Ok);
  expectAll(false);
  block->Release();
  texture->Release();
  vertices->Release();
  indices->Release();
}

// A mesh's block, after its shared states, holds its world, layer textures, stream 0,
// indices and vertex format, and is applied without walking its list; blocks of
// other shapes are walked. Each shape applies what it recorded over other values, and after a
// Capture what it captured.
TEST_F(RecordingDeviceTest, StateBlockOfEveryTailShapeAppliesAndCapturesItsBindings) {
  // One shape of mesh-style block: which bindings it records and at which stage. Each shape runs
  // the same record, apply, capture and apply sequence.
  struct Shape {
    const char* name;
    bool textured, declared, secondStream;
    uint32_t textureStage;
    bool secondLayer;  // the next stage's texture too (none in the first set, as an empty layer)
  };
  const Shape shapes[] = {
      {"world, texture, stream, indices, declaration", true, true, false, 0, false},
      {"two layers, the second empty", true, true, false, 0, true},
      {"untextured", false, true, false, 0, false},
      {"flexible format", true, false, false, 0, false},
      {"texture of stage 1", true, true, false, 1, true},
      {"a second stream", true, true, true, 0, true},
  };
  // One full set of bindings. sets[0] is recorded and sets[1] is the set applied over it, and the
  // roles swap after Capture.
  struct Values {
    GfxMatrix world;
    GfxTexture* texture = nullptr;
    GfxTexture* second = nullptr;
    GfxVertexBuffer* vertices = nullptr;
    uint32_t offset = 0, stride = 0;
    GfxIndexBuffer* indices = nullptr;
    GfxVertexDeclaration* declaration = nullptr;
    uint32_t fvf = 0;
  };
  // Two two-element declarations: the first keeps position and texture coordinates in stream 0, 12
  // bytes apart; the second reads its texture coordinates from stream 1.
  const GfxVertexElement elements[2][2] = {
      {{0, 0, GfxDeclType::Float3, GfxDeclUsage::Position, 0}, {0, 12, GfxDeclType::Float2, GfxDeclUsage::TexCoord, 0}},
      {{0, 0, GfxDeclType::Float3, GfxDeclUsage::Position, 0}, {1, 0, GfxDeclType::Float2, GfxDeclUsage::TexCoord, 0}}};
  Values sets[2];
  for (int k = 0; k < 2; ++k) {
    Values& v = sets[k];
    // The two worlds differ in two entries, 1 against 2 and 0 against 10.
    v.world.m[3][0] = float(k + 1);
    v.world.m[0][1] = float(10 * k);
    v.texture = MakeFilledTexture(4, 4);
    // The second layer is empty in set 0 and holds the same texture in set 1, so a shape with a
    // second layer records an unbound stage.
    v.second = k ? v.texture : nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(4096, 0, 0, GfxPool::Managed, &v.vertices), GfxResult::Ok);
    ASSERT_EQ(device->CreateIndexBuffer(64, 0, GfxFormat::Index16, GfxPool::Managed, &v.indices), GfxResult::Ok);
    // Offsets are 0 and 16 and strides 20 and 24, so each stream field differs between the sets.
    v.offset = 16u * uint32_t(k);
    v.stride = 20u + 4u * uint32_t(k);
    v.fvf = k ? uint32_t(GfxFvfXyz | GfxFvfDiffuse) : uint32_t(GfxFvfXyz | GfxFvfTex(1));
  }
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    // Declarations are made again for each shape, because the secondStream flag picks the element
    // table. The previous pair is released first.
    for (int k = 0; k < 2; ++k) {
      if (sets[k].declaration) sets[k].declaration->Release();
      sets[k].declaration = nullptr;
      if (shape.declared) {
        ASSERT_EQ(device->CreateVertexDeclaration(elements[shape.secondStream ? 1 : 0], 2, &sets[k].declaration),
                  GfxResult::Ok);
      }
    }
    auto set = [&](const Values& v) {
      device->SetTransform(GfxTransformState::World, v.world);
      if (shape.textured) device->SetTexture(shape.textureStage, v.texture);
      if (shape.secondLayer) device->SetTexture(shape.textureStage + 1, v.second);
      device->SetStreamSource(0, v.vertices, v.offset, v.stride);
      // Stream 1 is bound with the same buffer, offset and stride in both sets, so only its buffer
      // is compared.
      if (shape.secondStream) device->SetStreamSource(1, v.vertices, 0, 8);
      device->SetIndices(v.indices);
      if (shape.declared) device->SetVertexDeclaration(v.declaration);
      else device->SetFVF(v.fvf);
    };
    auto expect = [&](const Values& v) {
      const GfxDeviceState& s = device->State();
      // The worlds are compared bit for bit, not by float value.
      EXPECT_TRUE(GfxSameMatrixBits(s.transforms[size_t(GfxTransformState::World)], v.world));
      if (shape.textured) { EXPECT_EQ(s.textures[shape.textureStage].Get(), v.texture); }
      if (shape.secondLayer) { EXPECT_EQ(s.textures[shape.textureStage + 1].Get(), v.second); }
      EXPECT_EQ(s.streams[0].buffer.Get(), v.vertices);
      EXPECT_EQ(s.streams[0].offset, v.offset);
      EXPECT_EQ(s.streams[0].stride, v.stride);
      if (shape.secondStream) { EXPECT_EQ(s.streams[1].buffer.Get(), v.vertices); }
      EXPECT_EQ(s.indices.Get(), v.indices);
      // These two checks require a declaration and a flexible format to exclude each other. A
      // declared shape must leave fvf at 0, and a flexible-format shape must show no declaration
      // even though the shape before it left one bound.
      EXPECT_EQ(s.declaration.Get(), shape.declared ? v.declaration : nullptr);
      EXPECT_EQ(s.fvf, shape.declared ? 0u : v.fvf);
    };
    ASSERT_EQ(device->BeginStateBlock(), GfxResult::Ok);
    set(sets[0]);
    GfxStateBlock* block = nullptr;
    ASSERT_EQ(device->EndStateBlock(&block), GfxResult::Ok);
    set(sets[1]);
    // Set 1 was applied over the recording, so applying the block must bring back every binding of
    // set 0.
    ASSERT_EQ(block->Apply(), GfxResult::Ok);
    expect(sets[0]);
    set(sets[1]);
    // Captures set 1 into the block. Set 0 is then bound and the block applied, which must bring
    // set 1 back.
    ASSERT_EQ(block->Capture(), GfxResult::Ok);
    set(sets[0]);
    ASSERT_EQ(block->Apply(), GfxResult::Ok);
    expect(sets[1]);
    block->Release();
  }
  for (Values& v : sets) {
    if (v.declaration) v.declaration->Release();
    // Each set's second layer is either null or its own texture, so releasing the texture once
    // covers both.
    v.texture->Release();
    v.vertices->Release();
    v.indices->Release();
  }
}

// A mesh's block marks the world for sending only when its bits differ from the
// device's: a zero of the other sign is another world, a NaN of the same bits is not.
TEST_F(RecordingDeviceTest, MeshBlockMarksTheWorldOnlyWhenItsBitsDiffer) {
  GfxMatrix recorded;
  recorded.m[3][0] = 0.0f;
  // A NaN never compares equal to itself. A check by value would mark this world on every apply,
  // while a check by bits marks it only when the bits change.
  recorded.m[3][1] = std::numeric_limits<float>::quiet_NaN();
  GfxVertexBuffer* vertices = nullptr;
  GfxIndexBuffer* indices = nullptr;
  ASSERT_EQ(device->CreateVertexBuffer(4096, 0, 0, GfxPool::Managed, &vertices), GfxResult::Ok);
  ASSERT_EQ(device->CreateIndexBuffer(64, 0, GfxFormat::Index16, GfxPool::Managed, &indices), GfxResult::Ok);
  ASSERT_EQ(device->BeginStateBlock(), GfxResult::Ok);
  device->SetTransform(GfxTransformState::World, recorded);
  device->SetStreamSource(0, vertices, 0, 16);
  device->SetIndices(indices);
  device->SetFVF(GfxFvfXyz | GfxFvfDiffuse);
  GfxStateBlock* block = nullptr;
  ASSERT_EQ(device->EndStateBlock(&block), GfxResult::Ok);

  struct Case {
    const char* name;
    float m30;
    bool marked;
  };
  const Case cases[] = {
      {"the same bits", 0.0f, false},
      {"a negative zero", -0.0f, true},
      {"another value", 1.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GfxMatrix before = recorded;
    // Only m[3][0] is varied; the NaN entry keeps the recorded bits in every case.
    before.m[3][0] = c.m30;
    device->SetTransform(GfxTransformState::World, before);
    // Clears the marks left by the SetTransform above, so the next TakeDirty returns only what
    // Apply marked.
    device->TakeDirty();
    ASSERT_EQ(block->Apply(), GfxResult::Ok);
    const uint32_t dirty = device->TakeDirty();
    EXPECT_EQ((dirty & GfxDirtyTransforms) != 0, c.marked);
    // Applying a world must never mark the camera transforms.
    EXPECT_EQ(dirty & GfxDirtyCameraTransforms, 0u);
    // Whether marked or not, the device ends up holding the recorded world's exact bits.
    EXPECT_TRUE(GfxSameMatrixBits(device->State().transforms[size_t(GfxTransformState::World)], recorded));
  }
  block->Release();
  vertices->Release();
  indices->Release();
}

// A block keeps the objects it holds alive after their callers let go, including
// one taken by Capture, and lets go of the one Capture replaced. A block of many
// constants (longer than a mesh's few dozen states) captures and applies them all.
TEST_F(RecordingDeviceTest, StateBlockHoldsItsObjectsAndAppliesManyConstants) {
  GfxTexture* first = MakeFilledTexture(4, 4);
  GfxTexture* second = MakeFilledTexture(4, 4);
  // One hundred four-float registers holding 0 through 399, far more entries than a mesh block
  // holds.
  std::vector<float> constants(4 * 100);
  for (size_t i = 0; i < constants.size(); ++i) constants[i] = float(i);
  std::vector<float> zeros(4 * 100, 0.0f);
  ASSERT_EQ(device->BeginStateBlock(), GfxResult::Ok);
  device->SetTexture(0, first);
  device->SetVertexShaderConstantF(0, zeros.data(), 100);
  GfxStateBlock* block = nullptr;
  ASSERT_EQ(device->EndStateBlock(&block), GfxResult::Ok);

  device->SetTexture(0, second);
  device->SetVertexShaderConstantF(0, constants.data(), 100);
  // The block now holds `second` and the captured constants, and the texture it recorded is no
  // longer held by it.
  ASSERT_EQ(block->Capture(), GfxResult::Ok);
  device->SetTexture(0, nullptr);
  // Capture let go of `first`: it goes with its caller's reference. The block alone
  // holds `second`.
  uint32_t live = device->LiveObjectCount();
  // Release returning 0 and the live count dropping show that nothing else held `first`.
  EXPECT_EQ(first->Release(), 0u);
  uint32_t withoutFirst = device->LiveObjectCount();
  EXPECT_LT(withoutFirst, live);
  EXPECT_EQ(second->Release(), 0u);
  // The live count does not change even though the caller's Release reported 0, so the block's
  // hold alone keeps `second` alive.
  EXPECT_EQ(device->LiveObjectCount(), withoutFirst);
  // Zeros are set first, so the comparison below proves Apply wrote the captured constants.
  device->SetVertexShaderConstantF(0, zeros.data(), 100);
  ASSERT_EQ(block->Apply(), GfxResult::Ok);
  GfxTexture* bound = nullptr;
  device->GetTexture(0, &bound);
  EXPECT_EQ(bound, second);
  if (bound) bound->Release();
  std::vector<float> got(4 * 100);
  device->GetVertexShaderConstantF(0, got.data(), 100);
  EXPECT_EQ(got, constants);
  // The device holds `second` after the block has gone, until it binds another.
  block->Release();
  // Releasing the block removes only the block itself. `second` stays live because the device
  // still binds it.
  EXPECT_EQ(device->LiveObjectCount(), withoutFirst - 1);
  device->SetTexture(0, nullptr);
  // Unbinding drops the device's hold, and `second` goes with it.
  EXPECT_LT(device->LiveObjectCount(), withoutFirst - 1);
}
