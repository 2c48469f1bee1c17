// Each limit a program must keep, probed from both sides: a program exactly
// at the limit loads, one step past it is refused with the instruction and
// its word offset (and, through the assembler, its line).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/gfx/GfxTypes.h"
#include "platform/gfx/shader/ShaderAssembly.h"
#include "platform/gfx/shader/ShaderLimits.h"

using namespace platform;

namespace {

std::string Repeat(const std::string& line, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += line;
  return text;
}

struct LimitCase {
  const char* what;
  std::function<std::string(int)> program;  // the program at a given count
  int atLimit;                              // the largest count that loads
  const char* refusal;                      // what the count one past it gets
};

// Word sizes behind the offsets: a 2.0 instruction word plus its operands
// (`mov` 3, `rep i0` 2, `ifc` 3, `if b0` 2, `setp` 4, `texld` 4, `dcl` 3, `defi` 6).
const LimitCase kCases[] = {
    {"rep inside rep",
     [](int n) {
       return "ps_2_x\ndefi i0, 1, 0, 0, 0\n" + Repeat("rep i0\n", n) + Repeat("endrep\n", n) + "mov oC0, c0\n";
     },
     4, "line 7: 'rep' at token 15: loop nesting deeper than 4"},
    {"ifc inside ifc",
     [](int n) { return "ps_2_x\n" + Repeat("ifc_lt c0.x, c1.x\n", n) + Repeat("endif\n", n) + "mov oC0, c0\n"; },
     24, "line 26: 'ifc' at token 73: dynamic flow control nesting deeper than 24"},
    {"if on the predicate counts as dynamic",
     [](int n) {
       return "ps_2_x\nsetp_lt p0, c0, c1\n" + Repeat("if p0.x\n", n) + Repeat("endif\n", n) + "mov oC0, c0\n";
     },
     24, "line 27: 'if' at token 53: dynamic flow control nesting deeper than 24"},
    {"if on a boolean inside another",
     [](int n) { return "ps_2_x\n" + Repeat("if b0\n", n) + Repeat("endif\n", n) + "mov oC0, c0\n"; }, 24,
     "line 26: 'if' at token 49: static if nesting deeper than 24"},
    {"breakc nests for its own test",
     [](int n) {
       return "ps_2_x\ndefi i0, 1, 0, 0, 0\nrep i0\n" + Repeat("ifc_lt c0.x, c1.x\n", n) + "breakc_lt c0.x, c1.x\n" +
              Repeat("endif\n", n) + "endrep\nmov oC0, c0\n";
     },
     23, "line 28: 'breakc' at token 81: dynamic flow control nesting deeper than 24"},
    {"calls through a chain of subroutines",
     [](int n) {
       // The main program calls l0, which calls l1 ... up to l(n-1): n calls deep.
       std::string text = "vs_2_0\ndcl_position v0\nmov oPos, v0\ncall l0\nret\n";
       for (int j = 0; j + 1 < n; ++j)
         text += "label l" + std::to_string(j) + "\ncall l" + std::to_string(j + 1) + "\nret\n";
       return text + "label l" + std::to_string(n - 1) + "\nret\n";
     },
     4, "line 4: 'call' at token 7: call nesting deeper than 4 in the called subroutine"},
    {"loops in a subroutine called from a loop",
     [](int n) {
       return "vs_2_0\ndcl_position v0\ndefi i0, 1, 0, 0, 0\nmov oPos, v0\nrep i0\ncall l0\nendrep\nret\nlabel l0\n" +
              Repeat("rep i0\n", n - 1) + Repeat("endrep\n", n - 1) + "ret\n";
     },
     4, "line 6: 'call' at token 15: loop nesting deeper than 4 in the called subroutine"},
    // Slots: the refused instruction is the one that goes past, macros count what they expand to.
    {"vs_1_1: m4x4 takes four slots",
     [](int n) { return "vs_1_1\ndcl_position v0\n" + Repeat("mov r0, v0\n", n) + "m4x4 oPos, v0, c0\n"; }, 124,
     "line 128: 'm4x4' at token 379: instruction slots beyond the 128 of vs_1_1"},
    {"vs_1_1: exp takes ten slots",
     [](int n) { return "vs_1_1\ndcl_position v0\nmov oPos, v0\n" + Repeat("mov r0, v0\n", n) + "exp r1, r0.x\n"; },
     117, "line 122: 'exp' at token 361: instruction slots beyond the 128 of vs_1_1"},
    {"vs_2_0: nrm takes three slots",
     [](int n) { return "vs_2_0\ndcl_position v0\nmov oPos, v0\n" + Repeat("mov r0, v0\n", n) + "nrm r1, r0\n"; },
     252, "line 257: 'nrm' at token 766: instruction slots beyond the 256 of vs_2_0"},
    {"vs_2_x keeps 256 slots",
     [](int n) { return "vs_2_x\ndcl_position v0\n" + Repeat("mov r0, v0\n", n) + "mov oPos, v0\n"; }, 255,
     "line 259: 'mov' at token 772: instruction slots beyond the 256 of vs_2_x"},
    {"ps_2_0 arithmetic",
     [](int n) { return "ps_2_0\n" + Repeat("mov r0, c0\n", n) + "mov oC0, r0\n"; }, 63,
     "line 66: 'mov' at token 193: arithmetic instruction slots beyond the 64 of ps_2_0"},
    {"ps_2_0 texture loads, counted apart from arithmetic",
     [](int n) {
       return "ps_2_0\ndcl t0\ndcl_2d s0\n" + Repeat("texld r0, t0, s0\n", n) + Repeat("mov r1, c0\n", 63) +
              "mov oC0, r0\n";
     },
     32, "line 36: 'texld' at token 135: texture instruction slots beyond the 32 of ps_2_0"},
    {"ps_2_x takes the reported 512",
     [](int n) { return "ps_2_x\n" + Repeat("mov r0, c0\n", n) + "mov oC0, r0\n"; }, 511,
     "line 514: 'mov' at token 1537: instruction slots beyond the 512 of ps_2_x"},
};

}  // namespace

TEST(ShaderLimits, AtTheLimitLoadsOnePastIsRefused) {
  for (const LimitCase& c : kCases) {
    std::vector<uint32_t> tokens;
    std::string error;
    EXPECT_TRUE(AssembleShader(c.program(c.atLimit), tokens, error)) << c.what << ": " << error;
    EXPECT_FALSE(AssembleShader(c.program(c.atLimit + 1), tokens, error)) << c.what;
    EXPECT_EQ(error, c.refusal) << c.what;
  }
}

TEST(ShaderLimits, SubroutineNobodyCallsOrOneCallingItself) {
  struct Refused {
    const char* text;
    const char* refusal;
  };
  const Refused refused[] = {
      {"vs_2_0\ndcl_position v0\ndefi i0, 1, 0, 0, 0\nmov oPos, v0\nret\nlabel l3\n"
       "rep i0\nrep i0\nrep i0\nrep i0\nrep i0\nendrep\nendrep\nendrep\nendrep\nendrep\nret\n",
       "line 11: 'rep' at token 24: loop nesting deeper than 4"},
      {"vs_2_0\ndcl_position v0\nmov oPos, v0\ncall l0\nret\nlabel l0\ncall l0\nret\n",
       "line 7: 'call' at token 12: call nesting deeper than 4 (the subroutine calls itself)"},
  };
  for (const Refused& r : refused) {
    std::vector<uint32_t> tokens;
    std::string error;
    EXPECT_FALSE(AssembleShader(r.text, tokens, error)) << r.text;
    EXPECT_EQ(error, r.refusal);
  }
}

// The reader enforces what the devices report: the two must not drift apart.
TEST(ShaderLimits, MatchTheReportedCaps) {
  GfxCaps caps;
  EXPECT_EQ(caps.ps20StaticFlowControlDepth, kShaderLoopAndCallDepth);
  EXPECT_EQ(caps.ps20DynamicFlowControlDepth, kShaderDynamicFlowDepth);
  EXPECT_EQ(uint32_t(caps.ps20NumInstructionSlots), kShaderPixel2xInstructionSlots);
}
