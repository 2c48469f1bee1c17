// GfxDeviceBase: state setters and getters, bindings and state-block recording.
// Every setter checks its arguments, writes a call-log line, then either records
// into the block being recorded or changes the shadow through its Apply function.
// An Apply function that finds the value already in place marks nothing dirty, so
// a replayed state block costs the backend only what really differs.
#include <cstdio>
#include <cstring>

#include "platform/gfx/GfxDeviceBase.h"
#include "platform/gfx/GfxMessages.h"
#include "platform/gfx/GfxStateInfo.h"

namespace platform {
namespace {

// Gives the name a resource prints in the call log, or "null" when no object is passed, so
// unbinding calls still log a readable argument.
std::string ObjectText(const GfxResource* object) { return object ? object->LogName() : "null"; }

// Writes a 4x4 matrix row by row, with spaces between columns and "; " between rows, using %g so
// whole numbers lose their decimals: an identity matrix logs as [1 0 0 0; 0 1 0 0; 0 0 1 0; 0 0 0
// 1].
std::string MatrixText(const GfxMatrix& matrix) {
  std::string text = "[";
  char number[32];
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) {
      std::snprintf(number, sizeof number, "%g", static_cast<double>(matrix.m[row][column]));
      text += number;
      if (column < 3) text += ' ';
    }
    text += row < 3 ? "; " : "]";
  }
  return text;
}

// Formats the four channels as (r g b a) with %g, so opaque red logs as (1 0 0 1); snprintf cuts
// the text short if it ever exceeds the 96-byte buffer.
std::string ColorValueText(const GfxColorValue& c) {
  char text[96];
  std::snprintf(text, sizeof text, "(%g %g %g %g)", static_cast<double>(c.r), static_cast<double>(c.g),
                static_cast<double>(c.b), static_cast<double>(c.a));
  return text;
}

// The light LightEnable gives a slot that was never set: white diffuse, along +z.
GfxLight DefaultLight() {
  // Only type, diffuse and direction are set here; every other member keeps whatever GfxLight's
  // own initialisation gives it.
  GfxLight light;
  light.type = GfxLightType::Directional;
  // The diffuse alpha is 0, not 1.
  light.diffuse = GfxColorValue{1, 1, 1, 0};
  light.direction = GfxVector3{0, 0, 1};
  return light;
}

// Holds the caller reference a getter hands out.
template <class T>
T* HandOut(T* object) {
  // A null object passes through as null; any other object gets one reference added, which the
  // caller of the getter owns and must release.
  if (object) object->AddRef();
  return object;
}

}  // namespace

// ---------------------------------------------------------------------------
// Render, stage and sampler states

GfxResult GfxDeviceBase::SetRenderState(GfxRenderState state, uint32_t value) {
  // The enum is used directly as an index into the shadow array and the record mask, so every
  // range check below compares against kGfxRenderStateCount.
  size_t index = static_cast<size_t>(state);
  // Most calls set what the device holds already, and a value it holds was checked
  // when it was set: those return before the checks.
  if (SetsMayBeSkipped() && index < kGfxRenderStateCount && state_.renderStates[index] == value)
    return GfxResult::Ok;
  // The info lookup comes before the range check because the trace line needs the state's name and
  // value text.
  const GfxStateInfo& info = GetGfxStateInfo(state);
  if (IsTracing()) Trace("SetRenderState(%s, %s)", info.name, GfxStateValueText(info, value).c_str());
  if (index >= kGfxRenderStateCount) return Refuse("SetRenderState", "unknown state %zu", index);
  if (!IsValidGfxStateValue(info, value)) return Refuse("SetRenderState", "%s cannot take %u", info.name, value);
  // While a block is recording, the value goes only into the block, and its mask bit marks it as
  // captured; the live shadow and dirty flags are left untouched until the block is applied.
  if (recording_) {
    recording_->Values().renderStates[index] = value;
    recording_->Mask().renderStates.set(index);
    return GfxResult::Ok;
  }
  // ApplyRenderState updates the shadow and marks dirty only what differs, as the file header
  // describes.
  ApplyRenderState(state, value);
  return GfxResult::Ok;
}

// Reads the shadow, which holds values applied outside recording; a value captured only into a
// block being recorded is not visible here.
GfxResult GfxDeviceBase::GetRenderState(GfxRenderState state, uint32_t* value) {
  size_t index = static_cast<size_t>(state);
  if (!value || index >= kGfxRenderStateCount) return Refuse("GetRenderState", "unknown state or no place");
  *value = state_.renderStates[index];
  return GfxResult::Ok;
}

// Same flow as SetRenderState, but the shadow is two-dimensional, so stage and state are both
// range-checked before the early-skip comparison reads the array.
GfxResult GfxDeviceBase::SetTextureStageState(uint32_t stage, GfxStageState state, uint32_t value) {
  size_t index = static_cast<size_t>(state);
  if (SetsMayBeSkipped() && stage < GfxMaxTextureStages && index < kGfxStageStateCount &&
      state_.stageStates[stage][index] == value)
    return GfxResult::Ok;
  const GfxStateInfo& info = GetGfxStateInfo(state);
  if (IsTracing()) Trace("SetTextureStageState(%u, %s, %s)", stage, info.name, GfxStateValueText(info, value).c_str());
  if (stage >= GfxMaxTextureStages || index >= kGfxStageStateCount)
    return Refuse("SetTextureStageState", "no stage %u or state %zu", stage, index);
  if (!IsValidGfxStateValue(info, value)) return Refuse("SetTextureStageState", "%s cannot take %u", info.name, value);
  if (recording_) {
    recording_->Values().stageStates[stage][index] = value;
    // The mask is one flat bitset, so stage and state are folded into a single bit: if
    // kGfxStageStateCount were 10, stage 2 with state 3 would set bit 23.
    recording_->Mask().stageStates.set(stage * kGfxStageStateCount + index);
    return GfxResult::Ok;
  }
  ApplyStageState(stage, state, value);
  return GfxResult::Ok;
}

GfxResult GfxDeviceBase::GetTextureStageState(uint32_t stage, GfxStageState state, uint32_t* value) {
  size_t index = static_cast<size_t>(state);
  if (!value || stage >= GfxMaxTextureStages || index >= kGfxStageStateCount)
    return Refuse("GetTextureStageState", "no such stage or state");
  *value = state_.stageStates[stage][index];
  return GfxResult::Ok;
}

// Same skip, check, record-or-apply sequence as the texture stage setter, with samplers in place
// of stages.
GfxResult GfxDeviceBase::SetSamplerState(uint32_t sampler, GfxSamplerState state, uint32_t value) {
  size_t index = static_cast<size_t>(state);
  if (SetsMayBeSkipped() && sampler < GfxMaxSamplers && index < kGfxSamplerStateCount &&
      state_.samplerStates[sampler][index] == value)
    return GfxResult::Ok;
  const GfxStateInfo& info = GetGfxStateInfo(state);
  if (IsTracing()) Trace("SetSamplerState(%u, %s, %s)", sampler, info.name, GfxStateValueText(info, value).c_str());
  if (sampler >= GfxMaxSamplers || index >= kGfxSamplerStateCount)
    return Refuse("SetSamplerState", "no sampler %u or state %zu", sampler, index);
  if (!IsValidGfxStateValue(info, value)) return Refuse("SetSamplerState", "%s cannot take %u", info.name, value);
  if (recording_) {
    recording_->Values().samplerStates[sampler][index] = value;
    // Flattened like the stage mask: sampler times kGfxSamplerStateCount plus the state index
    // picks the bit.
    recording_->Mask().samplerStates.set(sampler * kGfxSamplerStateCount + index);
    return GfxResult::Ok;
  }
  ApplySamplerState(sampler, state, value);
  return GfxResult::Ok;
}

GfxResult GfxDeviceBase::GetSamplerState(uint32_t sampler, GfxSamplerState state, uint32_t* value) {
  size_t index = static_cast<size_t>(state);
  if (!value || sampler >= GfxMaxSamplers || index >= kGfxSamplerStateCount)
    return Refuse("GetSamplerState", "no such sampler or state");
  *value = state_.samplerStates[sampler][index];
  return GfxResult::Ok;
}

// ---------------------------------------------------------------------------
// Transforms, lights, material

GfxResult GfxDeviceBase::SetTransform(GfxTransformState state, const GfxMatrix& matrix) {
  // Matrices are not compared with the shadow here, and no early skip is tried; only the transform
  // index is validated.
  size_t index = static_cast<size_t>(state);
  if (IsTracing()) Trace("SetTransform(%s, %s)", GfxName(state), MatrixText(matrix).c_str());
  if (index >= kGfxTransformCount) return Refuse("SetTransform", "unknown transform %zu", index);
  if (recording_) {
    recording_->Values().transforms[index] = matrix;
    recording_->Mask().transforms.set(index);
    return GfxResult::Ok;
  }
  ApplyTransform(state, matrix);
  return GfxResult::Ok;
}

GfxResult GfxDeviceBase::GetTransform(GfxTransformState state, GfxMatrix* matrix) {
  size_t index = static_cast<size_t>(state);
  if (!matrix || index >= kGfxTransformCount) return Refuse("GetTransform", "unknown transform or no place");
  *matrix = state_.transforms[index];
  return GfxResult::Ok;
}

// The trace line is built only when tracing, since it formats every member of the light.
GfxResult GfxDeviceBase::SetLight(uint32_t index, const GfxLight& light) {
  if (IsTracing())
    Trace("SetLight(%u, %s, diffuse %s, specular %s, pos (%g %g %g), dir (%g %g %g), range %g, att %g %g %g, "
          "theta %g, phi %g, falloff %g)",
          index, GfxName(light.type), ColorValueText(light.diffuse).c_str(), ColorValueText(light.specular).c_str(),
          double(light.position.x), double(light.position.y), double(light.position.z), double(light.direction.x),
          double(light.direction.y), double(light.direction.z), double(light.range), double(light.attenuation0),
          double(light.attenuation1), double(light.attenuation2), double(light.theta), double(light.phi),
          double(light.falloff));
  if (index >= GfxMaxLights) return Refuse("SetLight", "light %u beyond the %u slots", index, GfxMaxLights);
  // Types are compared as unsigned numbers against Directional, so any value numbered above
  // Directional is refused.
  if (static_cast<uint32_t>(light.type) > static_cast<uint32_t>(GfxLightType::Directional))
    return Refuse("SetLight", "unknown light type");
  if (recording_) {
    // The recorded slot is marked defined, so applying the block makes the light readable through
    // GetLight.
    recording_->Values().lights[index].light = light;
    recording_->Values().lights[index].defined = true;
    recording_->Mask().lights.set(index);
    return GfxResult::Ok;
  }
  ApplyLight(index, light);
  return GfxResult::Ok;
}

// Unlike the state setters, this writes and marks lights dirty without comparing against the light
// already in the slot.
void GfxDeviceBase::ApplyLight(uint32_t index, const GfxLight& light) {
  state_.lights[index].light = light;
  state_.lights[index].defined = true;
  dirty_ |= GfxDirtyLights;
}

GfxResult GfxDeviceBase::GetLight(uint32_t index, GfxLight* light) {
  // A slot index in range is not enough; GetLight also refuses slots that neither SetLight nor
  // LightEnable has defined.
  if (!light || index >= GfxMaxLights) return Refuse("GetLight", "no light slot %u", index);
  if (!state_.lights[index].defined) return Refuse("GetLight", "light %u was never set", index);
  *light = state_.lights[index].light;
  return GfxResult::Ok;
}

// Only the enabled flag is recorded; the recorded light stays undefined unless SetLight was also
// recorded for that slot.
GfxResult GfxDeviceBase::LightEnable(uint32_t index, bool enable) {
  Trace("LightEnable(%u, %s)", index, enable ? "true" : "false");
  if (index >= GfxMaxLights) return Refuse("LightEnable", "light %u beyond the %u slots", index, GfxMaxLights);
  if (recording_) {
    recording_->Values().lights[index].enabled = enable;
    recording_->Mask().lightEnables.set(index);
    return GfxResult::Ok;
  }
  ApplyLightEnable(index, enable);
  return GfxResult::Ok;
}

void GfxDeviceBase::ApplyLightEnable(uint32_t index, bool enable) {
  GfxLightSlot& slot = state_.lights[index];
  // Enabling or disabling a slot that was never set fills it with DefaultLight and marks it
  // defined, so GetLight and GetLightEnable succeed for it afterwards.
  if (!slot.defined) {
    slot.light = DefaultLight();
    slot.defined = true;
  }
  slot.enabled = enable;
  dirty_ |= GfxDirtyLights;
}

GfxResult GfxDeviceBase::GetLightEnable(uint32_t index, bool* enabled) {
  // Like GetLight, this refuses a slot that was never defined, even though its enabled flag
  // exists.
  if (!enabled || index >= GfxMaxLights) return Refuse("GetLightEnable", "no light slot %u", index);
  if (!state_.lights[index].defined) return Refuse("GetLightEnable", "light %u was never set", index);
  *enabled = state_.lights[index].enabled;
  return GfxResult::Ok;
}

// No check is made on the material's values; any colours and power are accepted.
GfxResult GfxDeviceBase::SetMaterial(const GfxMaterial& material) {
  if (IsTracing())
    Trace("SetMaterial(diffuse %s, ambient %s, specular %s, emissive %s, power %g)",
          ColorValueText(material.diffuse).c_str(), ColorValueText(material.ambient).c_str(),
          ColorValueText(material.specular).c_str(), ColorValueText(material.emissive).c_str(),
          static_cast<double>(material.power));
  // The material has a single mask flag, so the whole material is captured at once.
  if (recording_) {
    recording_->Values().material = material;
    recording_->Mask().material = true;
    return GfxResult::Ok;
  }
  ApplyMaterial(material);
  return GfxResult::Ok;
}

void GfxDeviceBase::ApplyMaterial(const GfxMaterial& material) {
  state_.material = material;
  dirty_ |= GfxDirtyMaterial;
}

GfxResult GfxDeviceBase::GetMaterial(GfxMaterial* material) {
  if (!material) return Refuse("GetMaterial", "no place for the material");
  *material = state_.material;
  return GfxResult::Ok;
}

// ---------------------------------------------------------------------------
// Bindings

GfxResult GfxDeviceBase::SetTexture(uint32_t stage, GfxTexture* texture) {
  // A null texture is allowed and unbinds the stage; the ownership and usage checks apply only to
  // a real texture.
  if (IsTracing()) Trace("SetTexture(%u, %s)", stage, ObjectText(texture).c_str());
  if (stage >= GfxMaxTextureStages) return Refuse("SetTexture", "no stage %u", stage);
  if (texture && !Owns(texture)) return Refuse("SetTexture", "the texture belongs to another device");
  // Textures created with the depth-stencil usage bit can be rendered to but are refused as
  // sampling inputs.
  if (texture && (texture->GetUsage() & GfxUsageDepthStencil))
    return Refuse("SetTexture", "a depth texture cannot be sampled");
  if (recording_) {
    // The block's slot now holds the texture, so applying the block later binds this texture even
    // if the caller releases its own reference.
    recording_->Values().textures[stage].Reset(texture);
    recording_->Mask().textures.set(stage);
    return GfxResult::Ok;
  }
  ApplyTexture(stage, texture);
  return GfxResult::Ok;
}

GfxResult GfxDeviceBase::GetTexture(uint32_t stage, GfxTexture** texture) {
  // The returned texture, if any, carries a reference added by HandOut that the caller must
  // release.
  if (!texture || stage >= GfxMaxTextureStages) return Refuse("GetTexture", "no stage %u", stage);
  *texture = HandOut(state_.textures[stage].Get());
  return GfxResult::Ok;
}

GfxResult GfxDeviceBase::SetStreamSource(uint32_t stream, GfxVertexBuffer* buffer, uint32_t offset, uint32_t stride) {
  if (IsTracing()) Trace("SetStreamSource(%u, %s, %u, %u)", stream, ObjectText(buffer).c_str(), offset, stride);
  if (stream >= GfxMaxStreams) return Refuse("SetStreamSource", "no stream %u", stream);
  if (buffer && !Owns(buffer)) return Refuse("SetStreamSource", "the buffer belongs to another device");
  if (recording_) {
    // Buffer, offset and stride are recorded together under one mask bit, so a block restores the
    // whole stream binding or none of it.
    recording_->Values().streams[stream].buffer.Reset(buffer);
    recording_->Values().streams[stream].offset = offset;
    recording_->Values().streams[stream].stride = stride;
    recording_->Mask().streams.set(stream);
    return GfxResult::Ok;
  }
  ApplyStream(stream, buffer, offset, stride);
  return GfxResult::Ok;
}

GfxResult GfxDeviceBase::GetStreamSource(uint32_t stream, GfxVertexBuffer** buffer, uint32_t* offset,
                                         uint32_t* stride) {
  // All three output pointers must be given; the buffer comes back with an added reference, or
  // null if the stream is unbound.
  if (!buffer || !offset || !stride || stream >= GfxMaxStreams) return Refuse("GetStreamSource", "no stream %u", stream);
  const GfxStreamBinding& binding = state_.streams[stream];
  *buffer = HandOut(binding.buffer.Get());
  *offset = binding.offset;
  *stride = binding.stride;
  return GfxResult::Ok;
}

GfxResult GfxDeviceBase::SetIndices(GfxIndexBuffer* buffer) {
  if (IsTracing()) Trace("SetIndices(%s)", ObjectText(buffer).c_str());
  // A null buffer unbinds the index buffer; only a real buffer is checked for ownership.
  if (buffer && !Owns(buffer)) return Refuse("SetIndices", "the buffer belongs to another device");
  if (recording_) {
    recording_->Values().indices.Reset(buffer);
    recording_->Mask().indices = true;
    return GfxResult::Ok;
  }
  ApplyIndices(buffer);
  return GfxResult::Ok;
}

GfxResult GfxDeviceBase::GetIndices(GfxIndexBuffer** buffer) {
  if (!buffer) return Refuse("GetIndices", "no place for the buffer");
  *buffer = HandOut(state_.indices.Get());
  return GfxResult::Ok;
}

GfxResult GfxDeviceBase::SetVertexDeclaration(GfxVertexDeclaration* declaration) {
  if (IsTracing()) Trace("SetVertexDeclaration(%s)", ObjectText(declaration).c_str());
  if (declaration && !Owns(declaration)) return Refuse("SetVertexDeclaration", "it belongs to another device");
  if (recording_) {
    // Declaration and FVF share the vertexFormat mask bit, so recording a declaration clears the
    // recorded FVF; whichever of the two is recorded last is what the block restores.
    recording_->Values().declaration.Reset(declaration);
    recording_->Values().fvf = 0;
    recording_->Mask().vertexFormat = true;
    return GfxResult::Ok;
  }
  ApplyDeclaration(declaration);
  return GfxResult::Ok;
}

GfxResult GfxDeviceBase::GetVertexDeclaration(GfxVertexDeclaration** declaration) {
  if (!declaration) return Refuse("GetVertexDeclaration", "no place for the declaration");
  *declaration = HandOut(state_.declaration.Get());
  return GfxResult::Ok;
}

GfxResult GfxDeviceBase::SetFVF(uint32_t fvf) {
  if (IsTracing()) Trace("SetFVF(%s)", GfxFvfText(fvf).c_str());
  // Zero skips the validity test, so SetFVF(0) is accepted and leaves no fixed vertex format.
  if (fvf != 0 && !IsValidGfxFvf(fvf)) return Refuse("SetFVF", "unusable vertex format 0x%X", fvf);
  if (recording_) {
    // The mirror of SetVertexDeclaration: recording an FVF clears the recorded declaration under
    // the same mask bit.
    recording_->Values().declaration.Reset(nullptr);
    recording_->Values().fvf = fvf;
    recording_->Mask().vertexFormat = true;
    return GfxResult::Ok;
  }
  ApplyFvf(fvf);
  return GfxResult::Ok;
}

void GfxDeviceBase::ApplyFvf(uint32_t fvf) {
  // Returns early only when no declaration is bound and the FVF already matches; with a
  // declaration bound, even the same FVF drops it and rebuilds the vertex input.
  if (!state_.declaration && state_.fvf == fvf) return;
  state_.declaration.Reset(nullptr);
  state_.fvf = fvf;
  dirty_ |= GfxDirtyVertexFormat;
  // The vertex input is rebuilt right away rather than at draw time, after the shadow already
  // holds the new format.
  RebuildVertexInput();
}

// After a declaration is applied, this returns whatever FVF value the shadow still holds, which
// ApplyFvf does not clear.
GfxResult GfxDeviceBase::GetFVF(uint32_t* fvf) {
  if (!fvf) return Refuse("GetFVF", "no place for the format");
  *fvf = state_.fvf;
  return GfxResult::Ok;
}

GfxResult GfxDeviceBase::SetVertexShader(GfxShader* shader) {
  if (IsTracing()) Trace("SetVertexShader(%s)", ObjectText(shader).c_str());
  // Both ownership and kind are checked, so a pixel shader, or a shader from another device,
  // cannot be bound as a vertex shader.
  if (shader && (!Owns(shader) || shader->GetKind() != GfxResourceKind::VertexShader))
    return Refuse("SetVertexShader", "not a vertex shader of this device");
  if (recording_) {
    recording_->Values().vertexShader.Reset(shader);
    recording_->Mask().vertexShader = true;
    return GfxResult::Ok;
  }
  ApplyVertexShader(shader);
  return GfxResult::Ok;
}

void GfxDeviceBase::ApplyVertexShader(GfxShader* shader) {
  // Compares pointers only: binding the same shader object again marks nothing dirty.
  if (state_.vertexShader.Get() == shader) return;
  state_.vertexShader.Reset(shader);
  dirty_ |= GfxDirtyShaders;
}

GfxResult GfxDeviceBase::GetVertexShader(GfxShader** shader) {
  if (!shader) return Refuse("GetVertexShader", "no place for the shader");
  *shader = HandOut(state_.vertexShader.Get());
  return GfxResult::Ok;
}

GfxResult GfxDeviceBase::SetPixelShader(GfxShader* shader) {
  if (IsTracing()) Trace("SetPixelShader(%s)", ObjectText(shader).c_str());
  // Same checks as SetVertexShader, with the kind required to be PixelShader.
  if (shader && (!Owns(shader) || shader->GetKind() != GfxResourceKind::PixelShader))
    return Refuse("SetPixelShader", "not a pixel shader of this device");
  if (recording_) {
    recording_->Values().pixelShader.Reset(shader);
    recording_->Mask().pixelShader = true;
    return GfxResult::Ok;
  }
  ApplyPixelShader(shader);
  return GfxResult::Ok;
}

void GfxDeviceBase::ApplyPixelShader(GfxShader* shader) {
  // Shares the GfxDirtyShaders flag with the vertex shader, so a change of either stage marks the
  // same bit.
  if (state_.pixelShader.Get() == shader) return;
  state_.pixelShader.Reset(shader);
  dirty_ |= GfxDirtyShaders;
}

GfxResult GfxDeviceBase::GetPixelShader(GfxShader** shader) {
  if (!shader) return Refuse("GetPixelShader", "no place for the shader");
  *shader = HandOut(state_.pixelShader.Get());
  return GfxResult::Ok;
}

// ---------------------------------------------------------------------------
// Shader constants

GfxResult GfxDeviceBase::SetVertexShaderConstantF(uint32_t start, const float* values, uint32_t vector4Count) {
  Trace("SetVertexShaderConstantF(%u, %u)", start, vector4Count);
  // start is checked first so that the subtraction cannot underflow, and comparing count with the
  // registers left avoids overflow in start plus count; start equal to the limit with count zero
  // passes and writes nothing.
  if (!values || start > GfxMaxVertexShaderConstants || vector4Count > GfxMaxVertexShaderConstants - start)
    return Refuse("SetVertexShaderConstantF", "registers %u to %u do not exist", start, start + vector4Count);
  for (uint32_t i = 0; i < vector4Count; ++i) {
    GfxVector4 value;
    // Each register is copied as four floats from the caller's array, so values must hold 4 times
    // vector4Count floats.
    std::memcpy(value.data(), values + 4 * i, sizeof value);
    // Recording is checked per register, but it cannot change inside the loop; every register goes
    // either wholly into the block or wholly into the shadow.
    if (recording_) {
      recording_->VertexConstants()[start + i] = value;
      recording_->Mask().vertexConstants.set(start + i);
    } else {
      ApplyVertexConstant(start + i, value);
    }
  }
  return GfxResult::Ok;
}

// Writes and marks dirty without comparing against the register's current value.
void GfxDeviceBase::ApplyVertexConstant(uint32_t index, const GfxVector4& value) {
  vertexConstants_[index] = value;
  dirty_ |= GfxDirtyVertexConstants;
}

GfxResult GfxDeviceBase::GetVertexShaderConstantF(uint32_t start, float* values, uint32_t vector4Count) {
  if (!values || start > GfxMaxVertexShaderConstants || vector4Count > GfxMaxVertexShaderConstants - start)
    return Refuse("GetVertexShaderConstantF", "registers %u to %u do not exist", start, start + vector4Count);
  // The shadow registers are contiguous GfxVector4 values, so one copy fills 4 floats per register
  // into the caller's array.
  std::memcpy(values, vertexConstants_.data() + start, sizeof(GfxVector4) * vector4Count);
  return GfxResult::Ok;
}

GfxResult GfxDeviceBase::SetPixelShaderConstantF(uint32_t start, const float* values, uint32_t vector4Count) {
  Trace("SetPixelShaderConstantF(%u, %u)", start, vector4Count);
  // Same bounds rule as the vertex constants, checked against the pixel shader register limit.
  if (!values || start > GfxMaxPixelShaderConstants || vector4Count > GfxMaxPixelShaderConstants - start)
    return Refuse("SetPixelShaderConstantF", "registers %u to %u do not exist", start, start + vector4Count);
  for (uint32_t i = 0; i < vector4Count; ++i) {
    GfxVector4 value;
    std::memcpy(value.data(), values + 4 * i, sizeof value);
    if (recording_) {
      recording_->PixelConstants()[start + i] = value;
      recording_->Mask().pixelConstants.set(start + i);
    } else {
      ApplyPixelConstant(start + i, value);
    }
  }
  return GfxResult::Ok;
}

void GfxDeviceBase::ApplyPixelConstant(uint32_t index, const GfxVector4& value) {
  pixelConstants_[index] = value;
  dirty_ |= GfxDirtyPixelConstants;
}

GfxResult GfxDeviceBase::GetPixelShaderConstantF(uint32_t start, float* values, uint32_t vector4Count) {
  // Same range rule as the setter, so a read never runs past the end of the pixel register array.
  if (!values || start > GfxMaxPixelShaderConstants || vector4Count > GfxMaxPixelShaderConstants - start)
    return Refuse("GetPixelShaderConstantF", "registers %u to %u do not exist", start, start + vector4Count);
  std::memcpy(values, pixelConstants_.data() + start, sizeof(GfxVector4) * vector4Count);
  return GfxResult::Ok;
}

// ---------------------------------------------------------------------------
// State blocks

GfxResult GfxDeviceBase::BeginStateBlock() {
  Trace("BeginStateBlock()");
  // Recordings do not nest; a second BeginStateBlock before EndStateBlock is refused and the
  // current recording carries on.
  if (recording_) return Refuse("BeginStateBlock", "a state block is being recorded already");
  // An injected result for this call name that is not a success is returned as is, and no
  // recording starts.
  GfxResult injected = InjectedResult("BeginStateBlock");
  if (!Succeeded(injected)) return injected;
  // From here on every setter writes into this block instead of the shadow; the device holds it in
  // recording_ until EndStateBlock hands it out.
  recording_ = new GfxStateBlock(this);
  return GfxResult::Ok;
}

GfxResult GfxDeviceBase::EndStateBlock(GfxStateBlock** block) {
  if (!block) return Refuse("EndStateBlock", "no place for the block");
  *block = nullptr;
  if (!recording_) {
    Trace("EndStateBlock()");
    return Refuse("EndStateBlock", "no state block is being recorded");
  }
  if (IsTracing()) Trace("EndStateBlock() -> %s", recording_->LogName().c_str());
  // Recording is finished before the block is handed out, and clearing recording_ afterwards sends
  // later setter calls back to the live shadow.
  recording_->FinishRecording();
  *block = recording_;
  recording_ = nullptr;
  return GfxResult::Ok;
}

}  // namespace platform
