#include "platform/gfx/shader/GlslInterface.h"

namespace platform {

namespace {

std::string Varyings(const char* direction, unsigned centroidMask, const uint8_t* widths) {
  std::string text;
  for (int i = 0; i < 2; ++i)
    text += std::string(direction) + " vec4 " + kGlslColor + std::to_string(i) + ";\n";
  for (int i = 0; i < kGlslTexCoordCount; ++i) {
    if (centroidMask & (1u << i)) text += "centroid ";
    text += std::string(direction) + " " + GlslFloatType(widths ? widths[i] : 4) + " " + kGlslTexCoord +
            std::to_string(i) + ";\n";
  }
  text += std::string(direction) + " float " + kGlslFog + ";\n";
  return text;
}

}  // namespace

std::string GlslVertexVaryings(const uint8_t* widths) { return Varyings("out", 0, widths); }

std::string GlslPixelVaryings(unsigned centroidMask, const uint8_t* widths) {
  return Varyings("in", centroidMask, widths);
}

const char* GlslFloatType(int components) {
  static const char* const kTypes[] = {"float", "vec2", "vec3", "vec4"};
  return kTypes[components < 1 ? 0 : (components > 4 ? 3 : components - 1)];
}

namespace {

// alphaCompare: kAlphaFuncUniform (the function in kav_AlphaFunc), 0 no test, or a
// function numbered as kav_AlphaFunc.
constexpr int kAlphaFuncUniform = -1;

std::string Epilogue(int alphaCompare, bool fog) {
  std::string text;
  if (alphaCompare == kAlphaFuncUniform) text += "uniform int kav_AlphaFunc;\n";
  if (alphaCompare != 0) text += "uniform float kav_AlphaRef;\n";
  if (fog) text += "uniform bool kav_FogEnable;\nuniform vec3 kav_FogColor;\n";
  text += "layout(location = 0) out vec4 kav_Target0;\n"
          "void kav_FinishPixel(vec4 color) {\n";
  if (alphaCompare == kAlphaFuncUniform) {
    text += "  float a = color.a, ref = kav_AlphaRef;\n"
            "  bool pass = kav_AlphaFunc == 0 || kav_AlphaFunc == 8 ||\n"
            "              (kav_AlphaFunc == 2 && a < ref) || (kav_AlphaFunc == 3 && a == ref) ||\n"
            "              (kav_AlphaFunc == 4 && a <= ref) || (kav_AlphaFunc == 5 && a > ref) ||\n"
            "              (kav_AlphaFunc == 6 && a != ref) || (kav_AlphaFunc == 7 && a >= ref);\n"
            "  if (!pass) discard;\n";
  } else if (alphaCompare != 0 && alphaCompare != 8) {
    // The uniform form's own comparison for that function, so every pixel passes
    // or fails exactly as there; NEVER (and anything unknown) passes nothing.
    static const char* const kOperators[] = {nullptr, nullptr, "<", "==", "<=", ">", "!=", ">="};
    const char* op = alphaCompare > 1 && alphaCompare < 8 ? kOperators[alphaCompare] : nullptr;
    if (op) text += std::string("  if (!(color.a ") + op + " kav_AlphaRef)) discard;\n";
    else text += "  discard;\n";
  }
  if (fog) text += "  if (kav_FogEnable) color.rgb = mix(kav_FogColor, color.rgb, clamp(kav_Fog, 0.0, 1.0));\n";
  text += "  kav_Target0 = color;\n}\n";
  return text;
}

}  // namespace

std::string GlslPixelEpilogue(bool alphaTest, bool fog) { return Epilogue(alphaTest ? kAlphaFuncUniform : 0, fog); }

std::string GlslFixedAlphaPixelEpilogue(int alphaCompare, bool fog) {
  return Epilogue(alphaCompare, fog);
}

}  // namespace platform
