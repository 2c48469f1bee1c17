// GlDevice: the generated program of the current fixed-function state, and its
// uniforms. Uniforms are sent when their part of the state changed, or all of them
// when another program is bound (uniforms belong to the program).
#include <bit>
#include <cassert>
#include <cmath>
#include <iterator>
#include <tuple>

#include "platform/gfx/GfxMessages.h"
#include "platform/gfx/gl/GlDevice.h"
#include "platform/gfx/gl/GlFunctions.h"
#include "platform/gfx/gl/GlPrograms.h"

namespace platform {
namespace {

// A row vector (x, y, z, w) times a row-major matrix.
void Transform(const GfxMatrix& m, const float in[4], float out[4]) {
  for (int j = 0; j < 4; ++j) out[j] = in[0] * m.m[0][j] + in[1] * m.m[1][j] + in[2] * m.m[2][j] + in[3] * m.m[3][j];
}

void ColorOf(uint32_t argb, float out[4]) {
  out[0] = float((argb >> 16) & 0xFF) / 255.0f;
  out[1] = float((argb >> 8) & 0xFF) / 255.0f;
  out[2] = float(argb & 0xFF) / 255.0f;
  out[3] = float(argb >> 24) / 255.0f;
}

// A test that no pixel alpha can fail (alpha lies in [0, 1]: at least 0, at most
// 255 / 255 = 1) discards nothing, so the program leaves it out: the draw keeps the
// early depth test. Every other reference keeps the test, and with it the discard
// of the pixels it fails (they write no depth).
bool AlphaTestAlwaysPasses(uint32_t function, uint32_t reference) {
  reference &= 0xFF;
  switch (GfxCompare(function)) {
    case GfxCompare::Always: return true;
    case GfxCompare::GreaterEqual: return reference == 0;
    case GfxCompare::LessEqual: return reference == 0xFF;
    default: return false;
  }
}

GlTextureKind KindOf(const GfxTexture* texture) {
  if (!texture) return GlTextureKind::None;
  switch (texture->GetKind()) {
    case GfxResourceKind::CubeTexture: return GlTextureKind::Cube;
    case GfxResourceKind::VolumeTexture: return GlTextureKind::Volume;
    default: return GlTextureKind::Flat;
  }
}

// The render states KeyOfState reads (the texture factor aside).
constexpr GfxRenderState kKeyRenderStates[] = {
    GfxRenderState::Lighting,          GfxRenderState::SpecularEnable,         GfxRenderState::LocalViewer,
    GfxRenderState::NormalizeNormals,  GfxRenderState::ColorVertex,            GfxRenderState::DiffuseMaterialSource,
    GfxRenderState::SpecularMaterialSource, GfxRenderState::AmbientMaterialSource, GfxRenderState::EmissiveMaterialSource,
    GfxRenderState::FogEnable,         GfxRenderState::FogVertexMode,          GfxRenderState::RangeFogEnable,
    GfxRenderState::AlphaTestEnable,   GfxRenderState::AlphaFunc,              GfxRenderState::AlphaRef};
static_assert(std::size(kKeyRenderStates) + 1 == std::tuple_size_v<GlKeyRenderStates>);

[[maybe_unused]] bool IsKeyRenderState(GfxRenderState state) {
  for (GfxRenderState s : kKeyRenderStates)
    if (s == state) return true;
  return false;
}

// Which parts of a texture factor are exactly 1: all the key takes of it.
uint8_t FactorOnes(uint32_t factor) {
  return ((factor & 0xFFFFFF) == 0xFFFFFF ? kGlFactorColorOne : 0) | ((factor >> 24) == 0xFF ? kGlFactorAlphaOne : 0);
}

}  // namespace

GlKeyRenderStates GlDevice::KeyRenderStatesOfState() const {
  const auto& states = State().renderStates;
  GlKeyRenderStates out;
  for (size_t i = 0; i < std::size(kKeyRenderStates); ++i) out[i] = states[size_t(kKeyRenderStates[i])];
  out.back() = FactorOnes(states[size_t(GfxRenderState::TextureFactor)]);
  return out;
}

void GlDevice::KeyOfState(bool pretransformed, bool allCoordinates, GlProgramKey* out) {
  const GfxDeviceState& state = State();
  // A state read here and missing from kKeyRenderStates would leave a stale key bound.
  auto rs = [&state](GfxRenderState s) {
    assert(IsKeyRenderState(s));
    return state.renderStates[size_t(s)];
  };
  GlProgramKey& key = *out;
  key = GlProgramKey();
  key.pretransformed = pretransformed;
  key.allCoordinates = allCoordinates;
  key.worldViewInput = !pretransformed && worldViewInput_;
  key.lighting = !pretransformed && rs(GfxRenderState::Lighting);
  key.specular = rs(GfxRenderState::SpecularEnable) != 0;
  if (key.lighting) {
    key.localViewer = rs(GfxRenderState::LocalViewer) != 0;
    key.normalizeNormals = rs(GfxRenderState::NormalizeNormals) != 0;
    // A material source names a vertex colour only while COLORVERTEX is on and the
    // vertices carry that colour; otherwise the material's own colour is read.
    auto source = [&](GfxRenderState s) -> uint8_t {
      uint32_t value = rs(s);
      if (!rs(GfxRenderState::ColorVertex)) return uint8_t(GfxMaterialSource::Material);
      if (value == uint32_t(GfxMaterialSource::Color1) && !(enabledAttributes_ & (1u << GlAttributeColor0)))
        return uint8_t(GfxMaterialSource::Material);
      if (value == uint32_t(GfxMaterialSource::Color2) && !(enabledAttributes_ & (1u << GlAttributeColor1)))
        return uint8_t(GfxMaterialSource::Material);
      return uint8_t(value);
    };
    key.diffuseSource = source(GfxRenderState::DiffuseMaterialSource);
    key.specularSource = source(GfxRenderState::SpecularMaterialSource);
    key.ambientSource = source(GfxRenderState::AmbientMaterialSource);
    key.emissiveSource = source(GfxRenderState::EmissiveMaterialSource);
    for (uint32_t i = 0; i < GfxMaxLights; ++i)
      if (state.lights[i].enabled) key.lightKinds[i] = uint8_t(1 + uint32_t(state.lights[i].light.type));
  }
  if (!pretransformed && rs(GfxRenderState::FogEnable)) {
    key.fogMode = uint8_t(rs(GfxRenderState::FogVertexMode));
    key.rangeFog = rs(GfxRenderState::RangeFogEnable) != 0;
    key.pixelFog = 1;
  }
  // The function goes into the key, numbered 1 (NEVER) to 8 as the uniform of
  // translated stages numbers it; an unknown one passes nothing, as there.
  if (rs(GfxRenderState::AlphaTestEnable) &&
      !AlphaTestAlwaysPasses(rs(GfxRenderState::AlphaFunc), rs(GfxRenderState::AlphaRef))) {
    uint32_t function = rs(GfxRenderState::AlphaFunc);
    key.alphaTest = function <= uint32_t(GfxCompare::Always) ? uint8_t(function + 1) : 1;
  }
  bool cascade = true;
  for (uint32_t i = 0; i < GfxMaxTextureStages; ++i) {
    const auto& s = state.stageStates[i];
    GlStageKey& stage = key.stages[i];
    if (cascade) {
      stage.colorOp = uint8_t(s[size_t(GfxStageState::ColorOp)]);
      cascade = stage.colorOp != uint8_t(GfxTextureOp::Disable);  // the cascade ends here
      if (!cascade && !allCoordinates) break;
    }
    if (cascade) {
      stage.colorArg1 = uint8_t(s[size_t(GfxStageState::ColorArg1)]);
      stage.colorArg2 = uint8_t(s[size_t(GfxStageState::ColorArg2)]);
      stage.alphaOp = uint8_t(s[size_t(GfxStageState::AlphaOp)]);
      stage.alphaArg1 = uint8_t(s[size_t(GfxStageState::AlphaArg1)]);
      stage.alphaArg2 = uint8_t(s[size_t(GfxStageState::AlphaArg2)]);
      stage.textureKind = KindOf(state.textures[i].Get());
    }
    uint32_t index = s[size_t(GfxStageState::TexCoordIndex)];
    stage.coordSource = (index & GfxTexCoordCameraSpaceReflection) ? kGlCoordReflection : uint8_t(index & 7);
    if (stage.coordSource != kGlCoordReflection) stage.coordComponents = texCoordComponents_[stage.coordSource];
    stage.transformCount3 =
        s[size_t(GfxStageState::TextureTransformFlags)] == uint32_t(GfxTextureTransform::Count3) ? 1 : 0;
  }
  // A factor part of 255 reads as exactly 1 (255 / 255), so the program may use the
  // constant. Only a generated pixel stage reads the factor, and a key is told only
  // of the parts its cascade reads, so factors split no programs that ignore them.
  if (!allCoordinates) {
    key.factorOne = FactorOnes(state.renderStates[size_t(GfxRenderState::TextureFactor)]) & GlFactorReads(key);
  }
}

const GlProgram* GlDevice::ProgramOfState(bool pretransformed) {
  GlProgramKey key;
  KeyOfState(pretransformed, false, &key);
  // The bound program draws the same pixels when it differs only in reading from its
  // varying factor parts that are now exactly 1: it stays, so that draws whose factors
  // alternate between 1 and not switch programs (each switch costs the software
  // renderer many draws) at most once per clear; the first key after a clear takes the
  // program with every part of 1 folded.
  const GlProgram* bound = programs_->Last();
  if (!factorFoldAfresh_ && bound && bound == currentProgram_) {
    const GlProgramKey& boundKey = programs_->LastKey();
    GlProgramKey kept = key;
    kept.factorOne = boundKey.factorOne;
    if ((boundKey.factorOne & ~key.factorOne) == 0 && kept == boundKey) return bound;
  }
  factorFoldAfresh_ = false;
  return programs_->Get(key);
}

bool GlDevice::SendProgram(bool pretransformed, uint32_t changed) {
  const GfxDeviceState& state = State();
  if (state.vertexShader.Get() || state.pixelShader.Get()) {
    // A program with a translated half takes the generated one's place; the
    // generated one is bound and sent whole again at the next draw without programs.
    currentProgram_ = nullptr;
    return SendShaderProgram(pretransformed, changed);
  }
  // The key is made again only when a part of the state it is made from changed.
  const GlProgram* program = static_cast<const GlProgram*>(currentProgram_);
  const bool keyInputsChanged = !program || programStale_ || pretransformed != keyPretransformed_ ||
                                vertexInputKeyChanged_ ||
                                (changed & (GfxDirtyStageStates | GfxDirtyTextures | GfxDirtyLights));
  if (keyInputsChanged || (changed & GfxDirtyRenderStates)) {
    // Render states the key does not read (a texture factor's colour, blending) leave
    // the key, and so the program ProgramOfState would choose, as they were; after a
    // clear the fold of the factor is chosen afresh.
    const GlKeyRenderStates keyStates = KeyRenderStatesOfState();
    if (keyInputsChanged || factorFoldAfresh_ || keyStates != keyRenderStates_) {
      // A refused or failed key leaves the last good program bound and draws nothing.
      program = ProgramOfState(pretransformed);
      keyRenderStates_ = keyStates;
      programStale_ = !program;
      vertexInputKeyChanged_ = false;
      if (!program) return false;
      keyPretransformed_ = pretransformed;
    }
  }
  bool all = program != currentProgram_;
  if (all) {
    gl_->UseProgram(program->name);
    currentProgram_ = program;
  }
  SendProgramUniforms(*program, pretransformed, changed, all);
  return true;
}

// Uniforms a program does not have sit at location -1, which GL ignores, so one
// sender serves generated programs and those with a translated half.
void GlDevice::SendProgramUniforms(const GlProgram& program, bool pretransformed, uint32_t changed, bool all) {
  if (all || (changed & GfxDirtyTransforms)) SendTransformUniforms(program, all, changed);
  // Most draws of a scene change only the world: the other uniforms' code is not run.
  const bool lighting = !pretransformed && State().renderStates[size_t(GfxRenderState::Lighting)];
  if (all || lighting || (changed & (GfxDirtyViewport | GfxDirtyLights | GfxDirtyMaterial | GfxDirtyRenderStates)))
    SendStateUniforms(program, pretransformed, changed, all);
}

void GlDevice::SendTransformUniforms(const GlProgram& programUniforms, bool all, uint32_t changed) {
  const GlProgram* program = &programUniforms;
  const GlFunctions& gl = *gl_;
  const auto& t = State().transforms;
  // Matrices go only when they differ from what this program last received.
  // A program reading the matrix from its vertices has no uniform to send.
  if (program->worldView >= 0) {
    GfxMatrix worldView = GfxMatrixProduct(t[size_t(GfxTransformState::World)], t[size_t(GfxTransformState::View)]);
    // Row-major rows go in as GL columns, so the program's M * v is v x M here.
    if (all || !GfxSameMatrixBits(worldView, sentWorldView_)) {
      gl.UniformMatrix4fv(program->worldView, 1, GL_FALSE, &worldView.m[0][0]);
      sentWorldView_ = worldView;
    }
  }
  // The copies below are read only while a program with the uniforms stays bound,
  // which had them sent whole when bound, and were taken at every draw since that
  // saw a camera transform change: while only the world changed they are current.
  if (!all && !(changed & GfxDirtyCameraTransforms)) return;
  // A projection that did not change is not copied again.
  const GfxMatrix& projection = t[size_t(GfxTransformState::Projection)];
  if (program->projection >= 0 && (all || !GfxSameMatrixBits(projection, sentProjection_))) {
    gl.UniformMatrix4fv(program->projection, 1, GL_FALSE, &projection.m[0][0]);
    sentProjection_ = projection;
  }
  // Only the stages whose matrix the program declares; a program without the
  // uniform needs no copy: another program is sent whole.
  for (uint32_t stages = program->textureMatrixStages; stages; stages &= stages - 1) {
    uint32_t i = uint32_t(std::countr_zero(stages));
    const GfxMatrix& matrix = t[size_t(GfxTransformState::Texture0) + i];
    if (!all && GfxSameMatrixBits(matrix, sentTextureMatrices_[i])) continue;
    gl.UniformMatrix4fv(program->textureMatrices[i], 1, GL_FALSE, &matrix.m[0][0]);
    sentTextureMatrices_[i] = matrix;
  }
}

void GlDevice::SendStateUniforms(const GlProgram& programUniforms, bool pretransformed, uint32_t changed, bool all) {
  const GlProgram* program = &programUniforms;
  const GfxDeviceState& state = State();
  auto rs = [&state](GfxRenderState s) { return state.renderStates[size_t(s)]; };
  const bool lighting = !pretransformed && rs(GfxRenderState::Lighting);
  const GlFunctions& gl = *gl_;
  const auto& t = state.transforms;
  if (all || (changed & GfxDirtyViewport)) {
    const GfxViewport& v = state.viewport;
    if (program->viewport >= 0) gl.Uniform4f(program->viewport, float(v.x), float(v.y), float(v.width), float(v.height));
    // Half a pixel left and up in clip space (y grows downwards on screen).
    if (program->pixelOffset >= 0)
      gl.Uniform2f(program->pixelOffset, v.width ? 1.0f / float(v.width) : 0.0f, v.height ? -1.0f / float(v.height) : 0.0f);
  }
  // Lights live in camera space: they follow the view matrix, which is compared
  // only where lights are sent.
  const GfxMatrix& view = t[size_t(GfxTransformState::View)];
  if (lighting && (all || (changed & GfxDirtyLights) || view != sentView_)) {
    sentView_ = view;
    float diffuse[8][4] = {}, specular[8][4] = {}, ambient[8][4] = {}, position[8][4] = {}, direction[8][4] = {};
    float attenuation[8][4] = {}, spot[8][4] = {};
    for (uint32_t i = 0; i < GfxMaxLights; ++i) {
      const GfxLight& light = state.lights[i].light;
      auto copy = [](const GfxColorValue& c, float out[4]) {
        out[0] = c.r, out[1] = c.g, out[2] = c.b, out[3] = c.a;
      };
      copy(light.diffuse, diffuse[i]);
      copy(light.specular, specular[i]);
      copy(light.ambient, ambient[i]);
      float p[4] = {light.position.x, light.position.y, light.position.z, 1}, d[4] = {light.direction.x, light.direction.y, light.direction.z, 0};
      Transform(view, p, position[i]);
      Transform(view, d, direction[i]);
      float length = std::sqrt(direction[i][0] * direction[i][0] + direction[i][1] * direction[i][1] +
                               direction[i][2] * direction[i][2]);
      for (int k = 0; k < 3 && length > 0; ++k) direction[i][k] /= length;
      position[i][3] = light.range;
      direction[i][3] = light.falloff;
      attenuation[i][0] = light.attenuation0, attenuation[i][1] = light.attenuation1, attenuation[i][2] = light.attenuation2;
      spot[i][0] = std::cos(light.theta / 2), spot[i][1] = std::cos(light.phi / 2);
    }
    gl.Uniform4fv(program->lightDiffuse, 8, &diffuse[0][0]);
    gl.Uniform4fv(program->lightSpecular, 8, &specular[0][0]);
    gl.Uniform4fv(program->lightAmbient, 8, &ambient[0][0]);
    gl.Uniform4fv(program->lightPosition, 8, &position[0][0]);
    gl.Uniform4fv(program->lightDirection, 8, &direction[0][0]);
    gl.Uniform4fv(program->lightAttenuation, 8, &attenuation[0][0]);
    gl.Uniform4fv(program->lightSpot, 8, &spot[0][0]);
  }
  if (lighting && (all || (changed & (GfxDirtyMaterial | GfxDirtyRenderStates)))) {
    const GfxMaterial& m = state.material;
    gl.Uniform4f(program->materialDiffuse, m.diffuse.r, m.diffuse.g, m.diffuse.b, m.diffuse.a);
    gl.Uniform4f(program->materialAmbient, m.ambient.r, m.ambient.g, m.ambient.b, m.ambient.a);
    gl.Uniform4f(program->materialSpecular, m.specular.r, m.specular.g, m.specular.b, m.specular.a);
    gl.Uniform4f(program->materialEmissive, m.emissive.r, m.emissive.g, m.emissive.b, m.emissive.a);
    gl.Uniform1f(program->materialPower, m.power);
    float color[4];
    ColorOf(rs(GfxRenderState::Ambient), color);
    gl.Uniform4fv(program->ambient, 1, color);
  }
  if (all || (changed & GfxDirtyRenderStates)) {
    // Each group goes only when its render states differ from what this program has.
    const auto& states = state.renderStates;
    auto differs = [&](std::initializer_list<GfxRenderState> group) {
      for (GfxRenderState s : group)
        if (states[size_t(s)] != sentUniformStates_[size_t(s)]) return true;
      return all;
    };
    using S = GfxRenderState;
    float color[4];
    if (program->textureFactor >= 0 && differs({S::TextureFactor})) {
      ColorOf(rs(S::TextureFactor), color);
      gl.Uniform4fv(program->textureFactor, 1, color);
    }
    if (differs({S::FogEnable, S::FogColor, S::FogStart, S::FogEnd, S::FogDensity}) || pretransformed != sentPretransformed_) {
      bool fog = rs(S::FogEnable) != 0 && !pretransformed;
      if (program->fogEnable >= 0) gl.Uniform1i(program->fogEnable, fog ? 1 : 0);
      ColorOf(rs(S::FogColor), color);
      if (program->fogColor >= 0) gl.Uniform3fv(program->fogColor, 1, color);
      if (program->fogParams >= 0)
        gl.Uniform4f(program->fogParams, GfxValueAsFloat(rs(S::FogStart)), GfxValueAsFloat(rs(S::FogEnd)),
                     GfxValueAsFloat(rs(S::FogDensity)), 0);
    }
    // A lean program (no alpha test in its key) has neither uniform; a generated one
    // with a test has its function in the source and only the reference.
    if ((program->alphaFunc >= 0 || program->alphaRef >= 0) && differs({S::AlphaTestEnable, S::AlphaFunc, S::AlphaRef})) {
      // The shared pixel end numbers compare functions 1 (NEVER) to 8 (ALWAYS), 0 no test.
      bool alphaTest = rs(S::AlphaTestEnable) != 0;
      if (program->alphaFunc >= 0) gl.Uniform1i(program->alphaFunc, alphaTest ? GLint(rs(S::AlphaFunc)) + 1 : 0);
      if (program->alphaRef >= 0) gl.Uniform1f(program->alphaRef, float(rs(S::AlphaRef) & 0xFF) / 255.0f);
    }
    sentUniformStates_ = states;
    sentPretransformed_ = pretransformed;
  }
}

}  // namespace platform
