// Assembly -> words -> assembly over every instruction each version accepts.
// The programs are written in the disassembler's canonical form, so the text
// must come back unchanged, and assembling it again must give the same words.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/gfx/shader/ShaderAssembly.h"
#include "platform/gfx/shader/ShaderReader.h"
#include "ShaderSamplePrograms.h"

using namespace platform;


TEST(ShaderRoundTrip, AssemblyComesBackUnchanged) {
  for (const ShaderSampleProgram& c : kShaderSamplePrograms) {
    std::vector<uint32_t> tokens;
    std::string error, text;
    ASSERT_TRUE(AssembleShader(c.text, tokens, error)) << c.name << ": " << error;
    ASSERT_TRUE(DisassembleShader(tokens.data(), tokens.size() * 4, text, error)) << c.name << ": " << error;
    EXPECT_EQ(text, c.text) << c.name;
    std::vector<uint32_t> again;
    ASSERT_TRUE(AssembleShader(text, again, error)) << c.name << ": " << error;
    EXPECT_EQ(again, tokens) << c.name;
  }
}

// Each program above uses every row of the opcode table its version accepts
// (ps_1_2 shares ps_1_3's rows), so no instruction escapes the round trip.
TEST(ShaderRoundTrip, ProgramsCoverEveryInstructionOfTheirVersion) {
  ShaderOpcodeTable table = GetShaderOpcodeTable();
  for (const ShaderSampleProgram& c : kShaderSamplePrograms) {
    std::vector<uint32_t> tokens;
    std::string error;
    ASSERT_TRUE(AssembleShader(c.text, tokens, error)) << error;
    ShaderProgram program;
    ASSERT_TRUE(ReadShaderProgram(tokens.data(), tokens.size() * 4, program, error)) << error;
    std::set<const ShaderOpcodeInfo*> used;
    for (const ShaderInstruction& instruction : program.instructions) used.insert(instruction.info);
    for (int i = 0; i < table.count; ++i) {
      const ShaderOpcodeInfo& row = table.rows[i];
      if (row.AcceptedBy(program.version) && row.opcode != kOpPhase) {
        EXPECT_TRUE(used.count(&row)) << c.name << " does not use " << row.name;
      }
    }
  }
}

TEST(ShaderRoundTrip, Pixel12AcceptsWhat13Does) {
  std::string text = kPs13;
  text.replace(0, 6, "ps_1_2");
  std::vector<uint32_t> tokens;
  std::string error, back;
  ASSERT_TRUE(AssembleShader(text, tokens, error)) << error;
  ASSERT_TRUE(DisassembleShader(tokens.data(), tokens.size() * 4, back, error)) << error;
  EXPECT_EQ(back, text);
}

TEST(ShaderRoundTrip, AssemblerReportsTheLine) {
  struct Refusal {
    const char* text;
    const char* error;
  } refusals[] = {
      {"mov r0, v0", "line 1: expected a version such as vs_1_1 or ps_2_0, not 'mov r0, v0'"},
      {"vs_1_1\n\nfoo r0, v0", "line 3: unknown instruction 'foo'"},
      {"vs_1_1\nmov r0", "line 2: 'mov' takes 2 operands, not 1"},
      {"ps_1_1\ntexbem t1, t0", "line 2: 'texbem' not available in ps_1_1"},
      {"ps_2_0\ntexdepth r5", "line 2: 'texdepth' not available in ps_2_0"},
      {"ps_1_4\nphase\ntexdepth r4", "line 3: 'texdepth' at token 2: only r5 can be its register"},
      {"ps_2_0\nmov r0, a0", "line 2: register 'a' does not exist in pixel programs"},
      {"vs_1_1\nmov r0.yx, v0", "line 2: write mask 'yx' not in x, y, z, w order"},
      {"vs_1_1 ; comment\nmov r0, v0\nmov r12, v0", "line 3: 'mov' at token 4: register r12 beyond the 12 of vs_1_1"},
      {"vs_2_x\nifc r0.x, c0.x", "line 2: 'ifc' needs a comparison suffix"},
      {"vs_1_1\nmov r0, v0_foo", "line 2: unknown source modifier '_foo'"},
  };
  for (const Refusal& r : refusals) {
    std::vector<uint32_t> tokens;
    std::string error;
    EXPECT_FALSE(AssembleShader(r.text, tokens, error)) << r.text;
    EXPECT_EQ(error, r.error) << r.text;
  }
}
