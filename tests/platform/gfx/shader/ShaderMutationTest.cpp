// Every single-bit change of valid programs: the reader either refuses the
// stream or reads a program whose disassembly assembles back to the very same
// words, and the translator takes whatever the reader accepted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gfx/shader/GlslTranslator.h"
#include "platform/gfx/shader/ShaderAssembly.h"
#include "platform/gfx/shader/ShaderReader.h"

using namespace platform;

namespace {

const char* const kPrograms[] = {
    "vs_1_1\ndcl_position v0\ndcl_color v1\ndef c10, 1, 0.5, 0, 2\nmov a0.x, v1.x\nm4x4 r0, v0, c0\n"
    "add r1.xy, -r0.yzzw, c[a0.x + 3]\nlit r2, c10\nexpp r3, v1.x\nmov oPos, r0\nmov oT0, r2\n",
    "vs_2_x\ndcl_position v0\ndefi i0, 2, 1, 1, 0\ndefb b0, true\nmova a0.x, v0.x\nloop aL, i0\n"
    "add r0, r0, c[aL.x + 4]\nendloop\nsetp_gt p0, v0, c0\n(!p0.x) mov r1, c[a0.y + 1]\nif b0\ncall l0\nendif\n"
    "mov oPos, r0\nret\nlabel l0\nret\n",
    "ps_1_1\ndef c0, 1, 0.5, 0, 1\ntex t0\ntexcoord t1\nmul_x2_sat r0.xyz, t0_bx2, -v0_bias\n+mov r0.w, 1-t1\n"
    "cnd r1, r0.w, c0, t0\n",
    "ps_1_4\ntexcrd r0.xyz, t0_dw\ntexld r1, t1\nphase\ntexld r2, r0\ncmp r0, r1, r2, c0\n",
    "ps_2_x\ndcl t0.xy\ndcl_cube s1\ndcl_2d s0\ntexldp r0, t0, s1\ntexldb r1, t0, s0\ntexkill r0\n"
    "rep i0\nbreakc_lt r0.x, c1.x\nendrep\ndp2add r2, r0, c0, c1.x\nmov_pp oC0, r2\n",
};

}  // namespace

TEST(ShaderMutation, AcceptedStreamsRoundTripAndTranslate) {
  for (const char* text : kPrograms) {
    std::vector<uint32_t> original;
    std::string error;
    ASSERT_TRUE(AssembleShader(text, original, error)) << error;
    int accepted = 0;
    for (size_t word = 0; word < original.size(); ++word) {
      for (int bit = 0; bit < 32; ++bit) {
        std::vector<uint32_t> tokens = original;
        tokens[word] ^= 1u << bit;
        ShaderProgram program;
        if (!ReadShaderProgram(tokens.data(), tokens.size() * 4, program, error)) {
          EXPECT_FALSE(error.empty());
          continue;
        }
        ++accepted;
        std::vector<uint32_t> back;
        std::string disassembly = DisassembleShaderProgram(program);
        if (!AssembleShader(disassembly, back, error)) {
          ADD_FAILURE() << "word " << word << " bit " << bit << ": " << error << "\n" << disassembly;
          continue;
        }
        std::vector<uint32_t> read(tokens.begin(), tokens.begin() + program.tokenCount);
        EXPECT_EQ(back, read) << "word " << word << " bit " << bit << "\n" << disassembly;
        EXPECT_FALSE(TranslateShaderToGlsl(program).source.empty());
      }
    }
    EXPECT_GT(accepted, 0) << text;
  }
}
