// Token words worked out by hand from the format's bit layout, against what
// the assembler writes and the reader reads back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gfx/shader/ShaderAssembly.h"
#include "platform/gfx/shader/ShaderReader.h"

using namespace platform;

namespace {

std::vector<uint32_t> AssembleWords(const std::string& text) {
  std::vector<uint32_t> tokens;
  std::string error;
  EXPECT_TRUE(AssembleShader(text, tokens, error)) << error << "\n" << text;
  return tokens;
}

}  // namespace

TEST(ShaderTokenWords, VersionWords) {
  struct Case {
    const char* name;
    uint32_t word;
  } cases[] = {
      {"vs_1_1", 0xFFFE0101}, {"vs_2_0", 0xFFFE0200}, {"vs_2_x", 0xFFFE0201}, {"ps_1_1", 0xFFFF0101},
      {"ps_1_2", 0xFFFF0102}, {"ps_1_3", 0xFFFF0103}, {"ps_1_4", 0xFFFF0104}, {"ps_2_0", 0xFFFF0200},
      {"ps_2_x", 0xFFFF0201},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> tokens = AssembleWords(std::string(c.name) + "\n");
    ASSERT_EQ(tokens.size(), 2u) << c.name;
    EXPECT_EQ(tokens[0], c.word) << c.name;
    EXPECT_EQ(tokens[1], 0x0000FFFFu) << c.name;
    ShaderVersion version;
    ASSERT_TRUE(IsSupportedShaderVersion(c.word, version));
    char name[16];
    EXPECT_STREQ(version.Name(name), c.name);
  }
}

TEST(ShaderTokenWords, Model1ProgramHasNoLengthFields) {
  std::vector<uint32_t> expected = {
      0xFFFE0101,                                      // vs_1_1
      0x0000001F, 0x80000000, 0x900F0000,              // dcl_position v0: usage 0, index 0; v0 all components
      0x00000051, 0xA00F0000,                          // def c0: type 2 in bits 28-30, mask .xyzw
      0x3F800000, 0x40000000, 0x40400000, 0x40800000,  // 1, 2, 3, 4
      0x00000001, 0x800F0000, 0x90E40000,              // mov r0, v0: swizzle xyzw = 0xE4
      0x0000FFFF,
  };
  EXPECT_EQ(AssembleWords("vs_1_1\ndcl_position v0\ndef c0, 1, 2, 3, 4\nmov r0, v0\n"), expected);
}

TEST(ShaderTokenWords, Model2InstructionsCountTheirOperandWords) {
  std::vector<uint32_t> expected = {
      0xFFFE0200,
      0x0200001F, 0x80000000, 0x900F0000,  // dcl: two words follow
      0x05000051, 0xA00F0000, 0x3F800000, 0x40000000, 0x40400000, 0x40800000,  // def: five
      0x02000001, 0x800F0000, 0x90E40000,  // mov: two
      0x0000FFFF,
  };
  EXPECT_EQ(AssembleWords("vs_2_0\ndcl_position v0\ndef c0, 1, 2, 3, 4\nmov r0, v0\n"), expected);
}

TEST(ShaderTokenWords, ParameterFields) {
  struct Case {
    const char* text;
    std::vector<uint32_t> words;  // after the version word, before the end word
  } cases[] = {
      // Sampler is type 10: 010 in bits 28-30, 01 in bits 11-12; texture type 2 (2D) in bits 27-30.
      {"ps_2_0\ndcl_2d s0", {0x0200001F, 0x90000000, 0xA00F0800}},
      {"ps_2_0\ndcl_cube s3", {0x0200001F, 0x98000000, 0xA00F0803}},
      {"ps_2_0\ndcl t1.xy", {0x0200001F, 0x80000000, 0xB0030001}},
      {"vs_1_1\ndcl_texcoord3 v5", {0x0000001F, 0x80030005, 0x900F0005}},
      {"ps_2_0\ntexld r0, t0, s0", {0x03000042, 0x800F0000, 0xB0E40000, 0xA0E40800}},
      {"ps_2_0\ntexldp r0, t0, s0", {0x03010042, 0x800F0000, 0xB0E40000, 0xA0E40800}},
      {"ps_2_0\ntexldb r0, t0, s0", {0x03020042, 0x800F0000, 0xB0E40000, 0xA0E40800}},
      // Write mask .xy = 3, saturate = result modifier 1, negate = source modifier 1, swizzle yzxw = 01 10 00 11.
      {"vs_1_1\nadd_sat r1.xy, -r2.yzxw, c3", {0x00000002, 0x80130001, 0x81C90002, 0xA0E40003}},
      // Replicated .x is 0x00; relative addressing bit 13; vertex 1.1 has no address word.
      {"vs_1_1\nmov r0.x, c[a0.x + 3].y", {0x00000001, 0x80010000, 0xA0552003}},
      {"vs_2_0\nmov r0, c[a0.y + 7]", {0x03000001, 0x800F0000, 0xA0E42007, 0xB0550000}},
      // Shift _x2 = 1 and _d2 = 15 in bits 24-27; co-issue bit 30; _bx2 is modifier 4, 1-x is 6.
      {"ps_1_1\nmul_x2 r0.xyz, t0_bx2, v0\n+mov r0.w, 1-t1",
       {0x00000005, 0x81070000, 0xB4E40000, 0x90E40000, 0x40000001, 0x80080000, 0xB6E40001}},
      {"ps_1_1\nmov_d2 r0, v0", {0x00000001, 0x8F0F0000, 0x90E40000}},
      // Comparison 4 (lt) in the control bits; predicate p0 is type 19: 011 and 10.
      {"vs_2_x\nifc_lt r0.x, c0.y\nendif", {0x02040029, 0x80000000, 0xA0550000, 0x0000002B}},
      {"vs_2_x\n(!p0.x) mov r0, v0", {0x13000001, 0x800F0000, 0x90E40000, 0xBD001000}},
      {"vs_2_0\ndefb b2, true", {0x0200002F, 0xE00F0802, 0x00000001}},
      {"vs_2_0\ndefi i1, -1, 2, 3, 4", {0x05000030, 0xF00F0001, 0xFFFFFFFF, 2, 3, 4}},
      {"vs_1_1\nmov oPos, v0\nmov oFog, v0.x\nmov oT7, v0",
       {0x00000001, 0xC00F0000, 0x90E40000, 0x00000001, 0xC00F0001, 0x90000000, 0x00000001, 0xE00F0007,
        0x90E40000}},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> tokens = AssembleWords(c.text);
    ASSERT_GE(tokens.size(), 2u) << c.text;
    std::vector<uint32_t> inner(tokens.begin() + 1, tokens.end() - 1);
    EXPECT_EQ(inner, c.words) << c.text;
  }
}

TEST(ShaderTokenWords, ReaderSplitsParameterFields) {
  std::vector<uint32_t> tokens = AssembleWords("vs_2_0\nadd_sat r1.xy, -r2.yzxw, c[aL.x + 3].w\n");
  ShaderProgram program;
  std::string error;
  ASSERT_TRUE(ReadShaderProgram(tokens.data(), tokens.size() * 4, program, error)) << error;
  ASSERT_EQ(program.instructions.size(), 1u);
  const ShaderInstruction& add = program.instructions[0];
  EXPECT_EQ(add.Opcode(), kOpAdd);
  EXPECT_EQ(add.tokenOffset, 1u);
  EXPECT_EQ(add.destination.writeMask, 3);
  EXPECT_EQ(add.destination.resultModifier, kShaderSaturate);
  EXPECT_EQ(add.sources[0].modifier, ShaderSourceModifier::Negate);
  EXPECT_EQ(add.sources[0].Component(0), 1);
  EXPECT_EQ(add.sources[0].Component(2), 0);
  EXPECT_TRUE(add.sources[1].relative.used);
  EXPECT_EQ(add.sources[1].relative.type, ShaderRegisterType::Loop);
  EXPECT_EQ(add.sources[1].number, 3u);
  EXPECT_EQ(add.sources[1].Component(1), 3);
}
