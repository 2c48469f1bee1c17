// The generated pixel stage: the texture-stage cascade, the specular colour after it,
// then the shared end of every pixel stage (alpha test and fog).
#include <string>

#include "platform/gfx/GfxMessages.h"
#include "platform/gfx/gl/GlPrograms.h"
#include "platform/gfx/shader/GlslInterface.h"

namespace platform {
namespace {

std::string N(int value) { return std::to_string(value); }

// How the pixel stage reads each part of the texture factor: the constant 1 where the
// key says the part is exactly 1, else the uniform or the vertex stage's flat varying.
struct FactorText {
  std::string color, alpha;
};

FactorText FactorOf(const GlProgramKey& key, bool narrowCoordinates) {
  if (!narrowCoordinates) {
    return {key.factorOne & kGlFactorColorOne ? "vec3(1.0)" : "kav_TextureFactor.rgb",
            key.factorOne & kGlFactorAlphaOne ? "1.0" : "kav_TextureFactor.a"};
  }
  // The varying is as wide as the parts it carries.
  std::string name = kGlFlatTextureFactor;
  switch (GlFactorWidth(key)) {
    case 4: return {name + ".rgb", name + ".a"};
    case 3: return {name, "1.0"};
    case 1: return {"vec3(1.0)", name};
  }
  return {"vec3(1.0)", "1.0"};
}

// An argument's `part` (".rgb" or ".a").
std::string ArgumentText(uint8_t arg, int stage, const char* part, const FactorText& factor) {
  switch (static_cast<GfxTextureArg>(arg)) {
    case GfxTextureArg::Diffuse: return std::string(kGlslColor) + "0" + part;
    case GfxTextureArg::Current: return std::string("current") + part;  // stage 0 starts from the diffuse colour
    case GfxTextureArg::Texture: return "texel" + N(stage) + part;
    case GfxTextureArg::TFactor: return part[1] == 'a' ? factor.alpha : factor.color;
  }
  return std::string("current") + part;
}

// The operation on two arguments, `part` selecting ".rgb" or ".a".
std::string OperationText(uint8_t op, uint8_t arg1, uint8_t arg2, int stage, const char* part, const FactorText& factor) {
  std::string a = ArgumentText(arg1, stage, part, factor), b = ArgumentText(arg2, stage, part, factor);
  switch (static_cast<GfxTextureOp>(op)) {
    case GfxTextureOp::Disable: return std::string("current") + part;
    case GfxTextureOp::SelectArg1: return a;
    case GfxTextureOp::SelectArg2: return b;
    case GfxTextureOp::Modulate: return a + " * " + b;
    case GfxTextureOp::Add: return a + " + " + b;
    case GfxTextureOp::AddSigned: return a + " + " + b + " - 0.5";
    case GfxTextureOp::Subtract: return a + " - " + b;
  }
  return a;
}

std::string TexelText(const GlStageKey& stage, int i) {
  std::string sampler = kGlslSampler + N(i), coord = kGlslTexCoord + N(i);
  switch (stage.textureKind) {
    case GlTextureKind::Flat: return "  vec4 texel" + N(i) + " = texture(" + sampler + ", " + coord + ".xy);\n";
    case GlTextureKind::Cube:
    case GlTextureKind::Volume: return "  vec4 texel" + N(i) + " = texture(" + sampler + ", " + coord + ".xyz);\n";
    // A stage without a texture reads opaque white, and may still read TFACTOR or
    // DIFFUSE.
    case GlTextureKind::None: break;
  }
  return "  vec4 texel" + N(i) + " = vec4(1.0);\n";
}

// Whether an argument lies in [0, 1] whatever the draw: the running colour once a
// stage has clamped it, the texture factor (bytes over 255) and the white of a stage
// without a texture. Interpolated vertex colours may stray past the ends, and a texel
// of a float format may lie anywhere.
bool InUnitRange(uint8_t arg, const GlStageKey& stage, bool currentInRange) {
  switch (static_cast<GfxTextureArg>(arg)) {
    case GfxTextureArg::Current: return currentInRange;
    case GfxTextureArg::TFactor: return true;
    case GfxTextureArg::Texture: return stage.textureKind == GlTextureKind::None;
    case GfxTextureArg::Diffuse: break;
  }
  return false;
}

// Whether the operation's result is its own clamp to [0, 1]: a selection of such an
// argument, or a product of two (a float product of factors in 0-1 never rounds above
// either, and 0-1 holds no NaN). Those stages leave the clamp out, the same
// pixels for less work per pixel: a cascade's later stages mostly modulate the
// clamped colour by the factor.
bool StaysInUnitRange(uint8_t op, uint8_t arg1, uint8_t arg2, const GlStageKey& stage, bool currentInRange) {
  switch (static_cast<GfxTextureOp>(op)) {
    case GfxTextureOp::Disable: return currentInRange;
    case GfxTextureOp::SelectArg1: return InUnitRange(arg1, stage, currentInRange);
    case GfxTextureOp::SelectArg2: return InUnitRange(arg2, stage, currentInRange);
    case GfxTextureOp::Modulate:
      return InUnitRange(arg1, stage, currentInRange) && InUnitRange(arg2, stage, currentInRange);
    default: break;
  }
  return false;
}

// `operation` clamped to [0, 1] unless it stays there by itself.
std::string Clamped(const std::string& operation, bool staysInRange) {
  return staysInRange ? operation : "clamp(" + operation + ", 0.0, 1.0)";
}

}  // namespace

bool IsValidGlProgramKey(const GlProgramKey& key) {
  for (uint32_t i = 0; i < GfxMaxTextureStages; ++i) {
    const GlStageKey& s = key.stages[i];
    if (s.colorOp > uint8_t(GfxTextureOp::Subtract) || s.alphaOp > uint8_t(GfxTextureOp::Subtract)) {
      GfxError("OpenGL: texture stage %u has an unknown operation (%u, %u)", i, s.colorOp, s.alphaOp);
      return false;
    }
    for (uint8_t arg : {s.colorArg1, s.colorArg2, s.alphaArg1, s.alphaArg2})
      if (arg > uint8_t(GfxTextureArg::TFactor)) {
        GfxError("OpenGL: texture stage %u has an unknown argument %u", i, arg);
        return false;
      }
  }
  if (key.fogMode > uint8_t(GfxFogMode::Linear)) {
    GfxError("OpenGL: unknown fog mode %u", key.fogMode);
    return false;
  }
  for (uint8_t source : {key.diffuseSource, key.specularSource, key.ambientSource, key.emissiveSource})
    if (source > uint8_t(GfxMaterialSource::Color2)) {
      GfxError("OpenGL: unknown material source %u", source);
      return false;
    }
  for (uint8_t kind : key.lightKinds)
    if (kind > 1 + uint8_t(GfxLightType::Directional)) {
      GfxError("OpenGL: unknown light type %u", kind - 1);
      return false;
    }
  return true;
}

void GlCoordinateWidths(const GlProgramKey& key, bool narrow, uint8_t widths[kGlslTexCoordCount]) {
  bool cascade = true;
  for (int i = 0; i < kGlslTexCoordCount; ++i) {
    cascade = cascade && key.stages[i].colorOp != uint8_t(GfxTextureOp::Disable);
    widths[i] = 4;
    if (!narrow || !cascade) continue;
    switch (key.stages[i].textureKind) {
      case GlTextureKind::Flat: widths[i] = 2; break;
      case GlTextureKind::Cube:
      case GlTextureKind::Volume: widths[i] = 3; break;
      case GlTextureKind::None: widths[i] = 1; break;  // not read
    }
  }
}

uint8_t GlFactorReads(const GlProgramKey& key) {
  uint8_t reads = 0;
  for (const GlStageKey& stage : key.stages) {
    if (stage.colorOp == uint8_t(GfxTextureOp::Disable)) break;
    auto factor = [](uint8_t arg) { return arg == uint8_t(GfxTextureArg::TFactor); };
    if (factor(stage.colorArg1) || factor(stage.colorArg2)) reads |= kGlFactorColorOne;
    if (stage.alphaOp != uint8_t(GfxTextureOp::Disable) && (factor(stage.alphaArg1) || factor(stage.alphaArg2)))
      reads |= kGlFactorAlphaOne;
  }
  return reads;
}

int GlFactorWidth(const GlProgramKey& key) {
  const uint8_t reads = GlFactorReads(key) & uint8_t(~key.factorOne);
  return (reads & kGlFactorColorOne ? 3 : 0) + (reads & kGlFactorAlphaOne ? 1 : 0);
}

std::string GlPixelSource(const GlProgramKey& key, bool narrowCoordinates) {
  uint8_t widths[kGlslTexCoordCount];
  GlCoordinateWidths(key, narrowCoordinates, widths);
  std::string s = kGlslVersionLine;
  s += GlslPixelVaryings(0, widths);
  const FactorText factor = FactorOf(key, narrowCoordinates);
  if (!narrowCoordinates) s += "uniform vec4 kav_TextureFactor;\n";
  else if (int width = GlFactorWidth(key))
    s += std::string("flat in ") + GlslFloatType(width) + " " + kGlFlatTextureFactor + ";\n";
  int stages = 0;
  while (stages < int(GfxMaxTextureStages) && key.stages[stages].colorOp != uint8_t(GfxTextureOp::Disable)) ++stages;
  for (int i = 0; i < stages; ++i) {
    switch (key.stages[i].textureKind) {
      case GlTextureKind::Flat: s += "uniform sampler2D " + std::string(kGlslSampler) + N(i) + ";\n"; break;
      case GlTextureKind::Cube: s += "uniform samplerCube " + std::string(kGlslSampler) + N(i) + ";\n"; break;
      case GlTextureKind::Volume: s += "uniform sampler3D " + std::string(kGlslSampler) + N(i) + ";\n"; break;
      case GlTextureKind::None: break;
    }
  }
  s += GlslFixedAlphaPixelEpilogue(key.alphaTest, key.pixelFog != 0);
  s += "void main() {\n";
  s += std::string("  vec4 current = ") + kGlslColor + "0;\n";
  // Each stage's result lies in 0-1, as the fixed pipeline's registers do (clamped
  // where it could leave). The first disabled colour operation ends the cascade.
  bool currentInRange = false;  // the diffuse colour is not known to
  for (int i = 0; i < stages; ++i) {
    const GlStageKey& stage = key.stages[i];
    s += TexelText(stage, i);
    s += "  {\n    vec3 color = " +
         Clamped(OperationText(stage.colorOp, stage.colorArg1, stage.colorArg2, i, ".rgb", factor),
                 StaysInUnitRange(stage.colorOp, stage.colorArg1, stage.colorArg2, stage, currentInRange)) +
         ";\n";
    s += "    float alpha = " +
         Clamped(OperationText(stage.alphaOp, stage.alphaArg1, stage.alphaArg2, i, ".a", factor),
                 StaysInUnitRange(stage.alphaOp, stage.alphaArg1, stage.alphaArg2, stage, currentInRange)) +
         ";\n";
    s += "    current = vec4(color, alpha);\n  }\n";
    currentInRange = true;
  }
  if (key.specular) s += std::string("  current.rgb = clamp(current.rgb + ") + kGlslColor + "1.rgb, 0.0, 1.0);\n";
  s += "  kav_FinishPixel(current);\n}\n";
  return s;
}

}  // namespace platform
