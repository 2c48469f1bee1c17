#include "platform/gfx/GfxStateBlock.h"

#include "platform/gfx/GfxDeviceBase.h"

namespace platform {

GfxStateBlock::GfxStateBlock(GfxDeviceBase* device)
    : GfxResource(device, GfxResourceKind::StateBlock, GfxPool::Default) {}

GfxVector4* GfxStateBlock::VertexConstants() {
  if (vertexConstants_.empty()) vertexConstants_.resize(GfxMaxVertexShaderConstants);
  return vertexConstants_.data();
}

GfxVector4* GfxStateBlock::PixelConstants() {
  if (pixelConstants_.empty()) pixelConstants_.resize(GfxMaxPixelShaderConstants);
  return pixelConstants_.data();
}

// Most blocks hold a few dozen states of the thousand a block can hold: each group
// is skipped whole when the block holds none of it.
GfxResult GfxStateBlock::Apply() {
  Trace("Apply()");
  if (!CheckDevice("Apply")) return GfxResult::InvalidCall;
  GfxDeviceBase& device = *GetDevice();
  const GfxDeviceState& v = values_;
  const GfxStateMask& m = mask_;
  if (m.renderStates.any()) {
    for (size_t i = 0; i < kGfxRenderStateCount; ++i)
      if (m.renderStates[i]) device.ApplyRenderState(static_cast<GfxRenderState>(i), v.renderStates[i]);
  }
  if (m.stageStates.any()) {
    for (uint32_t stage = 0; stage < GfxMaxTextureStages; ++stage)
      for (size_t i = 0; i < kGfxStageStateCount; ++i)
        if (m.stageStates[stage * kGfxStageStateCount + i])
          device.ApplyStageState(stage, static_cast<GfxStageState>(i), v.stageStates[stage][i]);
  }
  if (m.samplerStates.any()) {
    for (uint32_t sampler = 0; sampler < GfxMaxSamplers; ++sampler)
      for (size_t i = 0; i < kGfxSamplerStateCount; ++i)
        if (m.samplerStates[sampler * kGfxSamplerStateCount + i])
          device.ApplySamplerState(sampler, static_cast<GfxSamplerState>(i), v.samplerStates[sampler][i]);
  }
  if (m.transforms.any()) {
    for (size_t i = 0; i < kGfxTransformCount; ++i)
      if (m.transforms[i]) device.ApplyTransform(static_cast<GfxTransformState>(i), v.transforms[i]);
  }
  if (m.lights.any() || m.lightEnables.any()) {
    for (uint32_t i = 0; i < GfxMaxLights; ++i) {
      if (m.lights[i]) device.ApplyLight(i, v.lights[i].light);
      if (m.lightEnables[i]) device.ApplyLightEnable(i, v.lights[i].enabled);
    }
  }
  if (m.material) device.ApplyMaterial(v.material);
  for (uint32_t stage = 0; stage < GfxMaxTextureStages; ++stage)
    if (m.textures[stage]) device.ApplyTexture(stage, v.textures[stage].Get());
  for (uint32_t stream = 0; stream < GfxMaxStreams; ++stream)
    if (m.streams[stream])
      device.ApplyStream(stream, v.streams[stream].buffer.Get(), v.streams[stream].offset, v.streams[stream].stride);
  if (m.indices) device.ApplyIndices(v.indices.Get());
  if (m.vertexFormat) {
    if (v.declaration) device.ApplyDeclaration(v.declaration.Get());
    else device.ApplyFvf(v.fvf);
  }
  if (m.vertexShader) device.ApplyVertexShader(v.vertexShader.Get());
  if (m.pixelShader) device.ApplyPixelShader(v.pixelShader.Get());
  if (m.vertexConstants.any()) {
    for (uint32_t i = 0; i < GfxMaxVertexShaderConstants; ++i)
      if (m.vertexConstants[i]) device.ApplyVertexConstant(i, vertexConstants_[i]);
  }
  if (m.pixelConstants.any()) {
    for (uint32_t i = 0; i < GfxMaxPixelShaderConstants; ++i)
      if (m.pixelConstants[i]) device.ApplyPixelConstant(i, pixelConstants_[i]);
  }
  if (m.viewport) device.ApplyViewport(v.viewport);
  return GfxResult::Ok;
}

GfxResult GfxStateBlock::Capture() {
  Trace("Capture()");
  if (!CheckDevice("Capture")) return GfxResult::InvalidCall;
  const GfxDeviceState& s = GetDevice()->State();
  GfxDeviceState& v = values_;
  const GfxStateMask& m = mask_;
  for (size_t i = 0; i < kGfxRenderStateCount; ++i)
    if (m.renderStates[i]) v.renderStates[i] = s.renderStates[i];
  for (uint32_t stage = 0; stage < GfxMaxTextureStages; ++stage)
    for (size_t i = 0; i < kGfxStageStateCount; ++i)
      if (m.stageStates[stage * kGfxStageStateCount + i]) v.stageStates[stage][i] = s.stageStates[stage][i];
  for (uint32_t sampler = 0; sampler < GfxMaxSamplers; ++sampler)
    for (size_t i = 0; i < kGfxSamplerStateCount; ++i)
      if (m.samplerStates[sampler * kGfxSamplerStateCount + i])
        v.samplerStates[sampler][i] = s.samplerStates[sampler][i];
  for (size_t i = 0; i < kGfxTransformCount; ++i)
    if (m.transforms[i]) v.transforms[i] = s.transforms[i];
  for (uint32_t i = 0; i < GfxMaxLights; ++i) {
    if (m.lights[i]) {
      v.lights[i].light = s.lights[i].light;
      v.lights[i].defined = s.lights[i].defined;
    }
    if (m.lightEnables[i]) v.lights[i].enabled = s.lights[i].enabled;
  }
  if (m.material) v.material = s.material;
  for (uint32_t stage = 0; stage < GfxMaxTextureStages; ++stage)
    if (m.textures[stage]) v.textures[stage] = s.textures[stage];
  for (uint32_t stream = 0; stream < GfxMaxStreams; ++stream)
    if (m.streams[stream]) v.streams[stream] = s.streams[stream];
  if (m.indices) v.indices = s.indices;
  if (m.vertexFormat) {
    v.declaration = s.declaration;
    v.fvf = s.fvf;
  }
  if (m.vertexShader) v.vertexShader = s.vertexShader;
  if (m.pixelShader) v.pixelShader = s.pixelShader;
  for (uint32_t i = 0; i < GfxMaxVertexShaderConstants; ++i)
    if (m.vertexConstants[i]) VertexConstants()[i] = GetDevice()->VertexConstants()[i];
  for (uint32_t i = 0; i < GfxMaxPixelShaderConstants; ++i)
    if (m.pixelConstants[i]) PixelConstants()[i] = GetDevice()->PixelConstants()[i];
  if (m.viewport) v.viewport = s.viewport;
  return GfxResult::Ok;
}

}  // namespace platform
