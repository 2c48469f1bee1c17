// The generated vertex stage: transforms, lighting, vertex fog and texture coordinates,
// all in camera space as the imitated device computes them.
#include <string>

#include "platform/gfx/gl/GlPrograms.h"
#include "platform/gfx/shader/GlslInterface.h"

namespace platform {
namespace {

std::string IntText(int value) { return std::to_string(value); }

// The world-view matrix the stage reads: the uniform, or the local one main builds
// from the vertex's columns.
std::string WorldView(const GlProgramKey& key) { return key.worldViewInput ? "worldView" : "kav_WorldView"; }

// The colour a material source reads: the material's own, or a vertex colour.
std::string SourceText(uint8_t source, const char* material) {
  switch (static_cast<GfxMaterialSource>(source)) {
    case GfxMaterialSource::Color1: return "inColor0";
    case GfxMaterialSource::Color2: return "inColor1";
    case GfxMaterialSource::Material: break;
  }
  return material;
}

// One light's contribution, added to ambientSum, diffuseSum and specularSum.
std::string LightText(const GlProgramKey& key, int i) {
  auto kind = static_cast<GfxLightType>(key.lightKinds[i] - 1);
  const std::string l = std::string("[").append(IntText(i)).append("]");
  std::string s = "  {\n    vec3 toLight;\n    float factor = 1.0;\n";
  if (kind == GfxLightType::Directional) {
    s += "    toLight = -kav_LightDirection" + l + ".xyz;\n";
  } else {
    // Nothing reaches beyond the range; inside it the light falls off as
    // 1 / (a0 + a1 d + a2 d^2).
    s += "    vec3 offset = kav_LightPosition" + l + ".xyz - eye;\n";
    s += "    float d = length(offset);\n";
    s += "    toLight = d > 0.0 ? offset / d : vec3(0.0, 0.0, -1.0);\n";
    s += "    vec3 a = kav_LightAttenuation" + l + ".xyz;\n";
    s += "    float denominator = a.x + a.y * d + a.z * d * d;\n";
    s += "    factor = d > kav_LightPosition" + l + ".w ? 0.0 : (denominator > 0.0 ? 1.0 / denominator : 1.0);\n";
  }
  if (kind == GfxLightType::Spot) {
    // Full inside the inner cone (Theta), none outside the outer (Phi), between them
    // ((rho - cos(Phi/2)) / (cos(Theta/2) - cos(Phi/2))) ^ Falloff.
    s += "    float rho = dot(kav_LightDirection" + l + ".xyz, -toLight);\n";
    s += "    vec2 cone = kav_LightSpot" + l + ".xy;\n";
    s += "    float spot = rho > cone.x ? 1.0 : (rho <= cone.y ? 0.0 :\n";
    s += "        pow(clamp((rho - cone.y) / max(cone.x - cone.y, 1e-6), 0.0, 1.0), kav_LightDirection" + l + ".w));\n";
    s += "    factor *= spot;\n";
  }
  s += "    ambientSum += kav_LightAmbient" + l + ".rgb * factor;\n";
  s += "    float lambert = dot(normal, toLight);\n";
  s += "    if (lambert > 0.0) {\n";
  s += "      diffuseSum += kav_LightDiffuse" + l + ".rgb * lambert * factor;\n";
  if (key.specular) {
    s += key.localViewer ? "      vec3 halfway = normalize(normalize(-eye) + toLight);\n"
                         : "      vec3 halfway = normalize(vec3(0.0, 0.0, -1.0) + toLight);\n";
    s += "      float shine = max(dot(normal, halfway), 0.0);\n";
    s += "      if (shine > 0.0) specularSum += kav_LightSpecular" + l + ".rgb * pow(shine, kav_MaterialPower) * factor;\n";
  }
  s += "    }\n  }\n";
  return s;
}

std::string LightingText(const GlProgramKey& key) {
  std::string s;
  s += "  vec3 normal = transpose(inverse(mat3(" + WorldView(key) + "))) * inNormal;\n";
  if (key.normalizeNormals) s += "  if (dot(normal, normal) > 0.0) normal = normalize(normal);\n";
  s += "  vec4 mDiffuse = " + SourceText(key.diffuseSource, "kav_MaterialDiffuse") + ";\n";
  s += "  vec4 mAmbient = " + SourceText(key.ambientSource, "kav_MaterialAmbient") + ";\n";
  s += "  vec4 mSpecular = " + SourceText(key.specularSource, "kav_MaterialSpecular") + ";\n";
  s += "  vec4 mEmissive = " + SourceText(key.emissiveSource, "kav_MaterialEmissive") + ";\n";
  s += "  vec3 ambientSum = kav_Ambient.rgb, diffuseSum = vec3(0.0), specularSum = vec3(0.0);\n";
  for (int i = 0; i < int(GfxMaxLights); ++i)
    if (key.lightKinds[i]) s += LightText(key, i);
  s += "  kav_Color0 = clamp(vec4(mEmissive.rgb + mAmbient.rgb * ambientSum + mDiffuse.rgb * diffuseSum, mDiffuse.a), 0.0, 1.0);\n";
  s += "  kav_Color1 = clamp(vec4(mSpecular.rgb * specularSum, mSpecular.a), 0.0, 1.0);\n";
  return s;
}

std::string FogText(const GlProgramKey& key) {
  // Fog runs on camera-space depth (or distance with range fog); the factor is 1 for
  // no fog and 0 for all fog colour.
  std::string s = key.rangeFog ? "  float fogDistance = length(eye);\n" : "  float fogDistance = eye.z;\n";
  switch (static_cast<GfxFogMode>(key.fogMode)) {
    case GfxFogMode::Linear:
      // Start equal to end is the limit of a range closing on start: clear up to
      // start, all fog beyond it, decided per pixel. A factor of 0 or 1 per vertex
      // would blend across a triangle that spans start, so the vertex hands on a
      // ramp a millionth of start wide (at least a millionth of a unit), left
      // unclamped: interpolated, it crosses from 1 to 0 exactly at start, and the
      // pixel stage clamps it.
      s += "  float fogRange = kav_FogParams.y - kav_FogParams.x;\n";
      s += "  kav_Fog = fogRange != 0.0\n";
      s += "      ? clamp((kav_FogParams.y - fogDistance) / fogRange, 0.0, 1.0)\n";
      s += "      : 1.0 + (kav_FogParams.x - fogDistance) / (max(abs(kav_FogParams.x), 1.0) * 1e-6);\n";
      return s;
    case GfxFogMode::Exp: s += "  kav_Fog = exp(-kav_FogParams.z * fogDistance);\n"; break;
    case GfxFogMode::Exp2: s += "  kav_Fog = exp(-(kav_FogParams.z * fogDistance) * (kav_FogParams.z * fogDistance));\n"; break;
    case GfxFogMode::None: return "";
  }
  s += "  kav_Fog = clamp(kav_Fog, 0.0, 1.0);\n";
  return s;
}

// The coordinates of stage i: an input set or the reflection vector, through the
// stage's texture transform when it has one.
std::string CoordinateText(const GlProgramKey& key, int i, int width) {
  const GlStageKey& stage = key.stages[i];
  std::string out = std::string("  ") + kGlslTexCoord + IntText(i);
  std::string s;
  if (stage.coordSource == kGlCoordReflection && !key.pretransformed) {
    // The view ray from the eye through the vertex, mirrored about the normal.
    s += "  {\n    vec3 n = normalize(transpose(inverse(mat3(" + WorldView(key) + "))) * inNormal);\n";
    s += "    vec3 ray = normalize(eye);\n";
    s += "    vec4 c = vec4(ray - 2.0 * dot(n, ray) * n, 1.0);\n";
  } else {
    int set = stage.coordSource & 7;
    // A set of fewer than four components reads 0 in its missing y and z and 1 in
    // its missing w (the attribute's defaults). Through a texture transform a
    // two-component set takes the matrix's third row as its translation.
    s += "  {\n    vec4 c = inTexCoord" + IntText(set) + ";\n";
    if (stage.transformCount3 && !key.pretransformed && stage.coordComponents <= 2)
      s += "    c = vec4(c.xy, 1.0, 0.0);\n";
  }
  if (stage.transformCount3 && !key.pretransformed) s += "    c = vec4((kav_TextureMatrix" + IntText(i) + " * c).xyz, 1.0);\n";
  static const char* const kParts[] = {".x", ".xy", ".xyz", ""};
  s += "  " + out + " = c" + kParts[width - 1] + ";\n  }\n";
  return s;
}

}  // namespace

std::string GlVertexSource(const GlProgramKey& key, bool narrowCoordinates) {
  uint8_t widths[kGlslTexCoordCount];
  GlCoordinateWidths(key, narrowCoordinates, widths);
  std::string s = kGlslVersionLine;
  s += "layout(location = 0) in vec4 inPosition;\n";
  s += "layout(location = 1) in vec3 inNormal;\n";
  s += "layout(location = 2) in vec4 inColor0;\n";
  s += "layout(location = 3) in vec4 inColor1;\n";
  for (int set = 0; set < 8; ++set)
    s += "layout(location = " + IntText(GlAttributeTexCoord0 + set) + ") in vec4 inTexCoord" + IntText(set) + ";\n";
  if (key.worldViewInput)
    for (int column = 0; column < 3; ++column)
      s += "layout(location = " + IntText(GlAttributeWorldView0 + column) + ") in vec4 inWorldView" + IntText(column) + ";\n";
  s += GlslVertexVaryings(widths);
  s += "uniform mat4 kav_WorldView;\nuniform mat4 kav_Projection;\n";
  s += "uniform vec4 kav_Viewport;\n";  // x, y, width, height in pixels
  s += std::string("uniform vec2 ") + kGlslPixelOffset + ";\n";
  // Only the transforms in use are declared: the software renderer copies the whole
  // uniform block of a program whenever one value in it changes.
  for (int i = 0; i < int(GfxMaxTextureStages); ++i)
    if (key.stages[i].transformCount3 && !key.pretransformed) s += "uniform mat4 kav_TextureMatrix" + IntText(i) + ";\n";
  s += "uniform vec4 kav_FogParams;\n";  // start, end, density
  const int factorWidth = narrowCoordinates ? GlFactorWidth(key) : 0;
  if (factorWidth)
    s += std::string("uniform vec4 kav_TextureFactor;\nflat out ") + GlslFloatType(factorWidth) + " " +
         kGlFlatTextureFactor + ";\n";
  if (key.lighting && !key.pretransformed) {
    s += "uniform vec4 kav_Ambient;\nuniform vec4 kav_MaterialDiffuse;\nuniform vec4 kav_MaterialAmbient;\n";
    s += "uniform vec4 kav_MaterialSpecular;\nuniform vec4 kav_MaterialEmissive;\nuniform float kav_MaterialPower;\n";
    // Camera space; position.w is the range, direction.w the falloff, spot.xy the
    // cosines of half Theta and half Phi.
    s += "uniform vec4 kav_LightDiffuse[8];\nuniform vec4 kav_LightSpecular[8];\nuniform vec4 kav_LightAmbient[8];\n";
    s += "uniform vec4 kav_LightPosition[8];\nuniform vec4 kav_LightDirection[8];\n";
    s += "uniform vec4 kav_LightAttenuation[8];\nuniform vec4 kav_LightSpot[8];\n";
  }
  s += "void main() {\n";
  if (key.worldViewInput) {
    // The matrix the uniform would hold, element for element (its fourth column is
    // (0, 0, 0, 1)), so every product below is the uniform's to the bit.
    s += "  mat4 worldView = mat4(vec4(inWorldView0.x, inWorldView1.x, inWorldView2.x, 0.0),\n";
    s += "                        vec4(inWorldView0.y, inWorldView1.y, inWorldView2.y, 0.0),\n";
    s += "                        vec4(inWorldView0.z, inWorldView1.z, inWorldView2.z, 0.0),\n";
    s += "                        vec4(inWorldView0.w, inWorldView1.w, inWorldView2.w, 1.0));\n";
  }
  for (int i = 0; i < kGlslTexCoordCount; ++i)
    s += std::string("  ") + kGlslTexCoord + IntText(i) + " = " + GlslFloatType(widths[i]) + "(0.0);\n";
  s += std::string("  ") + kGlslFog + " = 1.0;\n";
  if (factorWidth) {
    static const char* const kParts[] = {"", ".a", "", ".rgb", ""};
    s += std::string("  ") + kGlFlatTextureFactor + " = kav_TextureFactor" + kParts[factorWidth] + ";\n";
  }
  if (key.pretransformed) {
    // Pixel x lands on GL's pixel centre x + 0.5; row 0 is the top (upper-left origin).
    s += "  float w = inPosition.w != 0.0 ? 1.0 / inPosition.w : 1.0;\n";
    s += "  vec2 ndc = vec2((inPosition.x + 0.5 - kav_Viewport.x) / kav_Viewport.z * 2.0 - 1.0,\n";
    s += "                  1.0 - (inPosition.y + 0.5 - kav_Viewport.y) / kav_Viewport.w * 2.0);\n";
    s += "  gl_Position = vec4(ndc * w, inPosition.z * w, w);\n";
    s += "  vec3 eye = vec3(0.0);\n";
  } else {
    s += "  vec3 eye = (" + WorldView(key) + " * vec4(inPosition.xyz, 1.0)).xyz;\n";
    s += "  vec4 p = kav_Projection * vec4(eye, 1.0);\n";
    s += std::string("  p.xy += ") + kGlslPixelOffset + " * p.w;\n";
    s += "  gl_Position = p;\n";
  }
  if (key.lighting && !key.pretransformed) s += LightingText(key);
  else s += "  kav_Color0 = inColor0;\n  kav_Color1 = inColor1;\n";
  if (!key.pretransformed) s += FogText(key);
  for (int i = 0; i < int(GfxMaxTextureStages); ++i) {
    if (!key.allCoordinates && key.stages[i].colorOp == uint8_t(GfxTextureOp::Disable)) break;
    s += CoordinateText(key, i, widths[i]);
  }
  s += "}\n";
  return s;
}

}  // namespace platform
