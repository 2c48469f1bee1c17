// The GLSL a program turns into, checked as text: each case names the lines
// that carry the token format's semantics.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gfx/shader/GlslTranslator.h"
#include "platform/gfx/shader/ShaderAssembly.h"
#include "platform/gfx/shader/ShaderReader.h"

using namespace platform;

namespace {

GlslTranslation Translate(const std::string& assembly, const GlslTranslateOptions& options = {}) {
  std::vector<uint32_t> tokens;
  std::string error;
  EXPECT_TRUE(AssembleShader(assembly, tokens, error)) << error;
  ShaderProgram program;
  EXPECT_TRUE(ReadShaderProgram(tokens.data(), tokens.size() * 4, program, error)) << error;
  return TranslateShaderToGlsl(program, options);
}

struct Case {
  const char* what;
  const char* assembly;
  std::vector<const char*> lines;  // each must appear in the output, in this order
};

void ExpectLinesInOrder(const Case& c) {
  std::string glsl = Translate(c.assembly).source;
  size_t at = 0;
  for (const char* line : c.lines) {
    size_t found = glsl.find(line, at);
    EXPECT_NE(found, std::string::npos) << c.what << ": missing (or out of order) \"" << line << "\" in\n" << glsl;
    if (found != std::string::npos) at = found + 1;
  }
}

}  // namespace

TEST(GlslTranslator, InstructionSemantics) {
  const Case cases[] = {
      {"rcp, rsq and log of 0 give FLT_MAX; rsq and log take the absolute value",
       "vs_2_0\ndcl_position v0\nrcp r0, v0.x\nrsq r1, v0.y\nlog r2, v0.z\n",
       {"float kav_rcp(float f) { return f == 1.0 ? 1.0 : (f == 0.0 ? kav_FltMax : 1.0 / f); }",
        "float kav_rsq(float f) { f = abs(f); return f == 1.0 ? 1.0 : (f == 0.0 ? kav_FltMax : inversesqrt(f)); }",
        "float kav_log(float f) { f = abs(f); return f != 0.0 ? log2(f) : -kav_FltMax; }",
        "r0 = vec4(kav_rcp(((kav_Input0).xxxx).x));", "r1 = vec4(kav_rsq(((kav_Input0).yyyy).x));",
        "r2 = vec4(kav_log(((kav_Input0).zzzz).x));"}},
      {"lit clamps its power",
       "vs_1_1\ndcl_position v0\nlit oD0, v0\n",
       {"float power = clamp(s.w, -127.9961, 127.9961);", "if (s.x > 0.0) {", "if (s.y > 0.0) d.z = kav_pow(s.y, power);",
        "kav_oD0 = kav_lit(kav_Input0);"}},
      {"mov a0 floors, mova rounds",
       "vs_2_0\ndcl_position v0\nmov a0.x, v0.x\nmova a0.y, v0.y\n",
       {"a0.x = (ivec4(floor((kav_Input0).xxxx))).x;", "a0.y = (ivec4(floor((kav_Input0).yyyy + 0.5))).y;"}},
      {"a relative constant outside the register file reads zero; defined constants come first",
       "vs_1_1\ndcl_position v0\ndef c5, 1, 2, 3, 4\nmov a0.x, v0.x\nmov oPos, c[a0.x + 3]\n",
       {"vec4 kav_ReadConst(int i) {", "if (i == 5) return kav_Def5;",
        "return (i >= 0 && i < 256) ? kav_VsConst[i] : vec4(0.0);", "kav_oPos = kav_ReadConst(a0.x + 3);"}},
      {"matrices read consecutive registers, relative ones too",
       "vs_2_0\ndcl_position v0\nm4x4 oPos, v0, c4\nm3x2 r0.xy, v0, c[aL.x + 1]\n",
       {"kav_oPos = vec4(dot(kav_Input0, kav_VsConst[4]), dot(kav_Input0, kav_VsConst[5]), "
        "dot(kav_Input0, kav_VsConst[6]), dot(kav_Input0, kav_VsConst[7]));",
        "r0.xy = (vec4(dot((kav_Input0).xyz, (kav_ReadConst(aL + 1)).xyz), "
        "dot((kav_Input0).xyz, (kav_ReadConst(aL + 2)).xyz), 0.0, 0.0)).xy;"}},
      {"vertex outputs: half-pixel offset, colours clamped, fog",
       "vs_1_1\ndcl_position v0\nmov oPos, v0\nmov oD0, v0\nmov oFog.x, v0.z\n",
       {"gl_Position = kav_oPos;", "gl_Position.xy += kav_PixelOffset * kav_oPos.w;",
        "kav_Color0 = clamp(kav_oD0, 0.0, 1.0);", "kav_Fog = kav_oFog.x;"}},
      {"dst, sincos, crs, dp2add, nrm, pow",
       "ps_2_0\ndef c0, 1, 2, 3, 4\nsincos r0.xy, c0.x, c1, c2\ncrs r1.xyz, c0, c1\ndp2add r2, c0, c1, c2.z\n"
       "nrm r3, c0\npow r4, c0.x, c1.y\n",
       {"r0.xy = (vec4(cos(((kav_Def0).xxxx).x), sin(((kav_Def0).xxxx).x), 0.0, 0.0)).xy;",
        "r1.xyz = (vec4(cross((kav_Def0).xyz, (kav_PsConst[1]).xyz), 0.0)).xyz;",
        "r2 = vec4(dot((kav_Def0).xy, (kav_PsConst[1]).xy) + ((kav_PsConst[2]).zzzz).x);",
        "r3 = (kav_Def0) * kav_rsq(dot((kav_Def0).xyz, (kav_Def0).xyz));",
        "r4 = vec4(kav_pow(((kav_Def0).xxxx).x, ((kav_PsConst[1]).yyyy).x));"}},
  };
  for (const Case& c : cases) ExpectLinesInOrder(c);
}

TEST(GlslTranslator, SourceAndResultModifiers) {
  struct Modifier {
    const char* source;
    const char* expression;
  } modifiers[] = {
      {"r1", "r1"},
      {"-r1", "(-r1)"},
      {"r1_bias", "(r1 - 0.5)"},
      {"-r1_bias", "(0.5 - r1)"},
      {"r1_bx2", "(2.0 * r1 - 1.0)"},
      {"-r1_bx2", "(1.0 - 2.0 * r1)"},
      {"1-r1", "(1.0 - r1)"},
      {"r1_x2", "(2.0 * r1)"},
      {"-r1_x2", "(-2.0 * r1)"},
      {"r1.wzyx", "(r1).wzyx"},
      {"-r1.y", "(-(r1).yyyy)"},
  };
  for (const Modifier& m : modifiers) {
    std::string glsl = Translate(std::string("ps_1_4\nmov r0, ") + m.source + "\n").source;
    EXPECT_NE(glsl.find(std::string("r0 = ") + m.expression + ";"), std::string::npos) << m.source << "\n" << glsl;
  }
  struct Result {
    const char* instruction;
    const char* line;
  } results[] = {
      {"mov_sat r0, r1", "r0 = clamp(r1, 0.0, 1.0);"},
      {"mov_x2 r0, r1", "r0 = (r1) * 2.0;"},
      {"mov_x4_sat r0.xy, r1", "r0.xy = (clamp((r1) * 4.0, 0.0, 1.0)).xy;"},
      {"mov_x8 r0, r1", "r0 = (r1) * 8.0;"},
      {"mov_d2 r0, r1", "r0 = (r1) * 0.5;"},
      {"mov_d4 r0, r1", "r0 = (r1) * 0.25;"},
      {"mov_d8 r0, r1", "r0 = (r1) * 0.125;"},
  };
  for (const Result& r : results) {
    std::string glsl = Translate(std::string("ps_1_4\n") + r.instruction + "\n").source;
    EXPECT_NE(glsl.find(r.line), std::string::npos) << r.instruction << "\n" << glsl;
  }
  // _dz and _dw divide the coordinates for pixel 1.4's texld and texcrd.
  std::string glsl = Translate("ps_1_4\ntexcrd r0.xyz, t0_dw\ntexld r1, t1_dz\n").source;
  EXPECT_NE(glsl.find("r0.xyz = (vec4((kav_DivideByW(kav_TexCoord0)).xyz, 1.0)).xyz;"), std::string::npos) << glsl;
  EXPECT_NE(glsl.find("r1 = texture(kav_Sampler1, (kav_DivideByZ(kav_TexCoord1)).xy);"), std::string::npos) << glsl;
}

TEST(GlslTranslator, Pixel1xRegisters) {
  ExpectLinesInOrder(
      {"constants clamp to [-1, 1], tex samples stage n at coordinates n, texcoord clamps, r0 is the colour",
       "ps_1_1\ndef c0, 2, 0.5, 0, 1\ntex t0\ntexcoord t1\ntexkill t1\nadd r0, t0, c0\nmul r1, t1, c1\n",
       {"layout(binding = 0) uniform sampler2D kav_Sampler0;", "const vec4 kav_Def0 = vec4(2e+00, 5e-01, 0e+00, 1e+00);",
        "t0 = texture(kav_Sampler0, (kav_TexCoord0).xy);", "t1 = clamp(vec4(kav_TexCoord1.xyz, 1.0), 0.0, 1.0);",
        "if (kav_TexCoord1.x < 0.0 || kav_TexCoord1.y < 0.0 || kav_TexCoord1.z < 0.0) discard;",
        "r0 = t0 + clamp(kav_Def0, -1.0, 1.0);", "r1 = t1 * clamp(kav_PsConst[1], -1.0, 1.0);",
        "kav_FinishPixel(clamp(r0, 0.0, 1.0));"}});
  ExpectLinesInOrder({"cnd on r0.a, cmp against zero",
                      "ps_1_3\ncnd r0, r0.w, t0, t1\ncmp r1, r0, t0, t1\n",
                      {"r0 = mix(t1, t0, greaterThan((r0).wwww, vec4(0.5)));",
                       "r1 = mix(t1, t0, greaterThanEqual(r0, vec4(0.0)));"}});
  // Texture kinds of undeclared pixel 1.x stages come from the caller.
  GlslTranslateOptions options;
  options.stageTextures[2] = ShaderTextureType::Cube;
  std::string glsl = Translate("ps_1_4\ntexld r2, t0\nphase\ntexld r0, r2\n", options).source;
  EXPECT_NE(glsl.find("layout(binding = 2) uniform samplerCube kav_Sampler2;"), std::string::npos) << glsl;
  EXPECT_NE(glsl.find("r2 = texture(kav_Sampler2, (kav_TexCoord0).xyz);"), std::string::npos) << glsl;
  EXPECT_NE(glsl.find("r0 = texture(kav_Sampler0, (r2).xy);"), std::string::npos) << glsl;
}

TEST(GlslTranslator, CoissuedInstructionsReadBeforeEitherWrites) {
  ExpectLinesInOrder({"the alpha half reads r0.x before the colour half writes it",
                      "ps_1_1\nmul r0.xyz, v0, v1\n+mov r0.w, r0.x\n",
                      {"vec4 kav_pair0 = kav_Color0 * kav_Color1;", "vec4 kav_pair1 = (r0).xxxx;",
                       "r0.xyz = (kav_pair0).xyz;", "r0.w = (kav_pair1).w;"}});
}

TEST(GlslTranslator, TextureInstructions) {
  ExpectLinesInOrder({"texld, texldp, texldb, texkill by declared sampler kinds",
                      "ps_2_0\ndcl t0\ndcl_2d s0\ndcl_cube s1\ndcl_volume s2\ntexld r0, t0, s0\ntexldp r1, t0, s1\n"
                      "texldb r2, t0, s2\ntexkill r0\nmov oC0, r0\n",
                      {"layout(binding = 0) uniform sampler2D kav_Sampler0;",
                       "layout(binding = 1) uniform samplerCube kav_Sampler1;",
                       "layout(binding = 2) uniform sampler3D kav_Sampler2;",
                       "r0 = texture(kav_Sampler0, (kav_TexCoord0).xy);",
                       "r1 = texture(kav_Sampler1, (kav_TexCoord0).xyz / (kav_TexCoord0).w);",
                       "r2 = texture(kav_Sampler2, (kav_TexCoord0).xyz, (kav_TexCoord0).w);",
                       "if (r0.x < 0.0 || r0.y < 0.0 || r0.z < 0.0 || r0.w < 0.0) discard;",
                       "kav_FinishPixel(kav_oC0);"}});
  ExpectLinesInOrder({"texldd, dsx, dsy, extra targets and depth",
                      "ps_2_x\ndcl_centroid t1\ndcl_2d s3\ndsx r1, t1\ndsy r2, t1\ntexldd r0, t1, s3, r1, r2\n"
                      "mov oC2, r0\nmov oDepth, r0.z\n",
                      {"centroid in vec4 kav_TexCoord1;", "layout(location = 2) out vec4 kav_Target2;",
                       "r1 = dFdx(kav_TexCoord1);", "r2 = dFdy(kav_TexCoord1);",
                       "r0 = textureGrad(kav_Sampler3, (kav_TexCoord1).xy, (r1).xy, (r2).xy);",
                       "gl_FragDepth = clamp(kav_oDepth.x, 0.0, 1.0);", "kav_Target2 = kav_oC2;"}});
}

TEST(GlslTranslator, FlowControlAndPredication) {
  ExpectLinesInOrder({"static flow control: loop with aL, rep, if on a boolean, call",
                      "vs_2_0\ndcl_position v0\ndefi i0, 3, 2, 1, 0\nloop aL, i0\nrep i1\nif b2\n"
                      "add r0, r0, c[aL.x]\nendif\nendrep\nendloop\ncallnz l1, !b0\nmov oPos, r0\nret\n"
                      "label l1\nmov r0, v0\nret\n",
                      {"void kav_Label1();", "int kav_i0_saved = aL;", "aL = kav_DefI0.y;",
                       "for (int kav_i0 = 0; kav_i0 < kav_DefI0.x; ++kav_i0, aL += kav_DefI0.z) {",
                       "for (int kav_i1 = 0; kav_i1 < kav_VsInt[1].x; ++kav_i1) {", "if (kav_VsBool[2]) {",
                       "r0 = r0 + kav_ReadConst(aL + 0);", "aL = kav_i0_saved;", "if (!kav_VsBool[0]) kav_Label1();",
                       "kav_oPos = r0;", "void kav_Label1() {", "r0 = kav_Input0;"}});
  ExpectLinesInOrder({"dynamic flow control and predication",
                      "ps_2_x\ndefi i0, 4, 0, 0, 0\nsetp_ge p0.xy, r0, c0\n(p0) mov r1, r0\n(!p0.y) add r2, r0, c0\n"
                      "rep i0\nbreakc_lt r0.x, c1.x\nbreakp !p0.x\nifc_ne r0.y, c1.y\nbreak\nelse\nmov r0, c2\n"
                      "endif\nendrep\nmov oC0, r0\n",
                      {"bvec4 p0 = bvec4(false);", "p0.xy = (greaterThanEqual(r0, kav_PsConst[0])).xy;",
                       "r1 = mix(r1, r0, p0.xyzw);", "r2 = mix(r2, r0 + kav_PsConst[0], not(p0.yyyy));",
                       "for (int kav_i0 = 0; kav_i0 < kav_DefI0.x; ++kav_i0) {",
                       "if (((r0).xxxx).x < ((kav_PsConst[1]).xxxx).x) break;", "if (!p0.x) break;",
                       "if (((r0).yyyy).x != ((kav_PsConst[1]).yyyy).x) {", "break;", "} else {",
                       "r0 = kav_PsConst[2];"}});
}

TEST(GlslTranslator, ReportsAttributesAndSamplers) {
  GlslTranslation vertex =
      Translate("vs_1_1\ndcl_position v0\ndcl_texcoord2 v3\ndcl_color1 v7\ndcl_tangent v8\nmov oPos, v0\n");
  EXPECT_FALSE(vertex.pixel);
  ASSERT_EQ(vertex.attributes.size(), 4u);
  EXPECT_EQ(vertex.attributes[1].reg, 3);
  EXPECT_EQ(vertex.attributes[1].usage, uint8_t(ShaderUsage::TexCoord));
  EXPECT_EQ(vertex.attributes[1].usageIndex, 2);
  EXPECT_EQ(vertex.attributes[2].usage, uint8_t(ShaderUsage::Color));
  // Inputs sit where the vertex streams put their usage; one no stream feeds reads (0, 0, 0, 1).
  EXPECT_NE(vertex.source.find("layout(location = 6) in vec4 kav_Input3;"), std::string::npos);
  EXPECT_NE(vertex.source.find("layout(location = 3) in vec4 kav_Input7;"), std::string::npos);
  EXPECT_NE(vertex.source.find("const vec4 kav_Input8 = vec4(0.0, 0.0, 0.0, 1.0);"), std::string::npos);
  GlslTranslation pixel = Translate("ps_1_4\ntexld r0, t0\ntexld r3, t1\n");
  EXPECT_TRUE(pixel.pixel);
  EXPECT_EQ(pixel.samplerMask, 0x9);
}
