#pragma once
// The names by which every GLSL stage of the OpenGL backend meets the others:
// a vertex stage (translated from a vertex program, or generated from the
// fixed-function state) hands the same varyings to any pixel stage
// (translated or generated), so either half may be fixed-function.
//
//   varyings   kav_Color0, kav_Color1   vec4, diffuse and specular, 0-1
//              kav_TexCoord0..7         vec4
//              kav_Fog                  float, the fog factor: 1 unfogged, 0 all fog colour
//   vertex     kav_Input<n>             vec4 attribute for input register v<n>, at the
//                                       location of its declared usage (below)
//              kav_PixelOffset          uniform vec2, added to gl_Position.xy times w: the
//                                       half-pixel shift that puts pixel centres where the
//                                       imitated device has them
//   constants  kav_VsConst[256], kav_VsInt[16], kav_VsBool[16]
//              kav_PsConst[32], kav_PsInt[16], kav_PsBool[16]
//   samplers   kav_Sampler<n>           texture stage / sampler register n, bound to unit n
//   pixel out  kav_Target<n>            colour target n (location n)
//
// A pixel stage ends with kav_FinishPixel(colour), which applies the alpha
// test and fog the same way for generated and translated stages.
#include <cstdint>
#include <string>

#include "platform/gfx/shader/ShaderTokens.h"

namespace platform {

inline constexpr char kGlslVersionLine[] = "#version 450\n";

inline constexpr char kGlslColor[] = "kav_Color";        // + 0 or 1
inline constexpr char kGlslTexCoord[] = "kav_TexCoord";  // + 0..7
inline constexpr char kGlslFog[] = "kav_Fog";
inline constexpr char kGlslInput[] = "kav_Input";        // + register number
inline constexpr char kGlslPixelOffset[] = "kav_PixelOffset";
inline constexpr char kGlslVertexConst[] = "kav_VsConst";
inline constexpr char kGlslVertexInt[] = "kav_VsInt";
inline constexpr char kGlslVertexBool[] = "kav_VsBool";
inline constexpr char kGlslPixelConst[] = "kav_PsConst";
inline constexpr char kGlslPixelInt[] = "kav_PsInt";
inline constexpr char kGlslPixelBool[] = "kav_PsBool";
inline constexpr char kGlslSampler[] = "kav_Sampler";    // + stage
inline constexpr char kGlslTarget[] = "kav_Target";      // + target index
inline constexpr int kGlslTexCoordCount = 8;
inline constexpr int kGlslVertexConstCount = 256;
inline constexpr int kGlslPixelConstCount = 32;

// The generic attribute location of a vertex input declared with a usage (the
// token format's numbers) and index, shared with the OpenGL backend's vertex
// streams; -1 for a usage no stream feeds (the input reads (0, 0, 0, 1)).
constexpr int GlslAttributeLocation(uint8_t usage, uint8_t usageIndex) {
  switch (ShaderUsage(usage)) {
    case ShaderUsage::Position:
    case ShaderUsage::PositionT: return usageIndex == 0 ? 0 : -1;
    case ShaderUsage::Normal: return usageIndex == 0 ? 1 : -1;
    case ShaderUsage::Color: return usageIndex < 2 ? 2 + usageIndex : -1;
    case ShaderUsage::TexCoord: return usageIndex < 8 ? 4 + usageIndex : -1;
    case ShaderUsage::BlendWeight: return usageIndex == 0 ? 12 : -1;
    default: return -1;
  }
}

// Declarations of the varyings as a vertex stage writes them ("out") or a
// pixel stage reads them ("in"); `centroidMask` marks texture coordinates
// interpolated at the centroid. `widths`, when given, holds each texture
// coordinate's component count (1-4) for a pair of stages that agree on them;
// without it every coordinate is a vec4, as translated stages expect.
std::string GlslVertexVaryings(const uint8_t* widths = nullptr);
std::string GlslPixelVaryings(unsigned centroidMask = 0, const uint8_t* widths = nullptr);
// The GLSL type of that many float components ("float", "vec2", ...).
const char* GlslFloatType(int components);

// The shared end of every pixel stage: uniforms kav_AlphaFunc (int, the
// compare function 1 NEVER .. 8 ALWAYS; 0 no test), kav_AlphaRef (float,
// reference / 255), kav_FogEnable (bool), kav_FogColor (vec3), and the
// function kav_FinishPixel(vec4) writing kav_Target0. A stage that knows it runs
// without an alpha test or without fog leaves that part (and its uniforms) out: a
// pixel stage that may discard loses the early depth test on a software renderer.
std::string GlslPixelEpilogue(bool alphaTest = true, bool fog = true);
// The same end for a stage made for one state: alphaCompare is 0 (no test) or the
// compare function, numbered as kav_AlphaFunc, written into the source, so that
// each pixel makes the one comparison its state asks for; only kav_AlphaRef stays
// a uniform.
std::string GlslFixedAlphaPixelEpilogue(int alphaCompare, bool fog);

}  // namespace platform
