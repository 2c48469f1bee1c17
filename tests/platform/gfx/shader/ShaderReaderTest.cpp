// Streams the reader must refuse, written as raw words so that nothing but the
// reader decides, each with the message a failed creation logs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx/shader/ShaderReader.h"

using namespace platform;

namespace {

constexpr uint32_t kEnd = 0x0000FFFF;
constexpr uint32_t kR0 = 0x800F0000;  // r0 as a destination
constexpr uint32_t kV0 = 0x90E40000;  // v0 as a source
constexpr uint32_t kT0 = 0xB0E40000;  // t0 as a source

struct Refusal {
  const char* what;
  std::vector<uint32_t> words;
  size_t sizeInBytes;  // 0: all the words
  const char* error;
};

}  // namespace

TEST(ShaderReader, RefusesWithInstructionAndOffset) {
  const Refusal refusals[] = {
      {"vertex 3.0", {0xFFFE0300, 0x02000001, kR0, kV0, kEnd}, 0, "'vs_3_0' at token 0: shader version not supported"},
      {"pixel 3.0", {0xFFFF0300, kEnd}, 0, "'ps_3_0' at token 0: shader version not supported"},
      {"vertex 1.2", {0xFFFE0102, kEnd}, 0, "'vs_1_2' at token 0: shader version not supported"},
      {"no version", {0x00000001, kR0, kV0, kEnd}, 0, "token 0: not a shader version token (0x00000001)"},
      {"empty", {}, 0, "token 0: no version token"},
      {"texbem", {0xFFFF0101, 0x00000043, 0x800F0001 | 0x30000000, kT0, kEnd}, 0,
       "'texbem' at token 1: not available in ps_1_1"},
      {"texm3x3pad", {0xFFFF0101, 0x00000049, 0xB00F0001, kT0, kEnd}, 0,
       "'texm3x3pad' at token 1: not available in ps_1_1"},
      {"texldl (3.0 only)", {0xFFFF0201, 0x0300005F, kR0, kT0, 0xA0E40800, kEnd}, 0,
       "'texldl' at token 1: not available in ps_2_x"},
      {"texld in a vertex program", {0xFFFE0200, 0x03000042, kR0, kV0, kV0, kEnd}, 0,
       "'tex' at token 1: not available in vs_2_0"},
      {"unknown opcode", {0xFFFE0101, 0x0000003C, kR0, kEnd}, 0, "token 1: unknown opcode 60"},
      {"truncated operand", {0xFFFE0101, 0x00000001, kR0}, 0, "'mov' at token 1: truncated"},
      {"no end token", {0xFFFE0101, 0x00000001, kR0, kV0}, 0, "token 4: stream ends without an end token"},
      // The end word lies beyond the size the caller gave: never read.
      {"end past the size", {0xFFFE0101, 0x00000001, kR0, kV0, kEnd}, 16, "token 4: stream ends without an end token"},
      {"size cuts an operand", {0xFFFE0101, 0x00000001, kR0, kV0, kEnd}, 12, "'mov' at token 1: truncated"},
      {"comment past the end", {0xFFFE0101, 0x0010FFFE, 1, 2, kEnd}, 0,
       "token 1: comment of 16 words runs past the end of the stream"},
      {"too few operands", {0xFFFE0101, 0x00000002, kR0, kV0, kEnd}, 0, "'add' at token 1: too few operands"},
      {"too many operands", {0xFFFE0101, 0x00000001, kR0, kV0, kV0, kEnd}, 0,
       "'mov' at token 1: more operands than the instruction takes"},
      {"length field disagrees", {0xFFFE0200, 0x03000001, kR0, kV0, kV0, kEnd}, 0,
       "'mov' at token 1: length field says 3 operand tokens, the instruction has 2"},
      {"temporary too high", {0xFFFE0101, 0x00000001, 0x800F000C, kV0, kEnd}, 0,
       "'mov' at token 1: register r12 beyond the 12 of vs_1_1"},
      {"pixel 1.1 temporary too high", {0xFFFF0101, 0x00000001, 0x800F0002, kT0, kEnd}, 0,
       "'mov' at token 1: register r2 beyond the 2 of ps_1_1"},
      {"pixel constant too high", {0xFFFF0200, 0x02000001, kR0, 0xA0E40020, kEnd}, 0,
       "'mov' at token 1: register c32 beyond the 32 of ps_2_0"},
      {"texture coordinate output too high", {0xFFFE0101, 0x00000001, 0xE00F0008, kV0, kEnd}, 0,
       "'mov' at token 1: register oT8 beyond the 8 of vs_1_1"},
      {"sampler in pixel 1.1", {0xFFFF0101, 0x00000001, kR0, 0xA0E40800, kEnd}, 0,
       "'mov' at token 1: register type 10 not available in ps_1_1"},
      {"relative constant in a pixel program", {0xFFFF0200, 0x03000001, kR0, 0xA0E42000, 0xB0000000, kEnd}, 0,
       "'mov' at token 1: relative addressing not allowed here"},
      {"predication in 2.0", {0xFFFE0200, 0x13000001, kR0, kV0, 0xB0E01000, kEnd}, 0,
       "'mov' at token 1: predication not available in vs_2_0"},
      {"source modifier 14", {0xFFFE0101, 0x00000001, kR0, 0x9EE40000, kEnd}, 0,
       "'mov' at token 1: unknown source modifier 14"},
      {"parameter where an instruction belongs", {0xFFFE0101, kR0, kEnd}, 0,
       "token 1: parameter token where an instruction was expected (0x800F0000)"},
      {"comparison 7", {0xFFFE0201, 0x02070029, 0x80000000, 0xA0000000, 0x0000002B, kEnd}, 0,
       "'ifc' at token 1: comparison 7 unknown"},
      {"co-issue in a vertex program", {0xFFFE0101, 0x00000001, kR0, kV0, 0x40000001, kR0, kV0, kEnd}, 0,
       "'mov' at token 4: co-issue in a vertex program"},
      {"unknown usage", {0xFFFF0200, 0x0200001F, 0x8000001F, 0xB00F0000, kEnd}, 0,
       "'dcl' at token 1: unknown declaration usage 31"},
      {"sampler of unknown kind", {0xFFFF0200, 0x0200001F, 0x80000000, 0xA00F0800, kEnd}, 0,
       "'dcl' at token 1: declaration token does not fit a s register"},
      {"sampler of texture type 7", {0xFFFF0200, 0x0200001F, 0xB8000000, 0xA00F0800, kEnd}, 0,
       "'dcl' at token 1: sampler declared with unknown texture type 7"},
      {"reserved parameter bits", {0xFFFE0101, 0x00000001, kR0, kV0 | 0x4000, kEnd}, 0,
       "'mov' at token 1: reserved bits set in a parameter token (0x90E44000)"},
      {"empty write mask", {0xFFFE0101, 0x00000001, 0x80000000, kV0, kEnd}, 0, "'mov' at token 1: empty write mask"},
      {"declared twice", {0xFFFE0101, 0x1F, 0x80000000, 0x900F0000, 0x1F, 0x8000000A, 0x900F0000, kEnd}, 0,
       "'dcl' at token 4: register declared twice"},
      {"co-issue after a definition", {0xFFFF0101, 0x51, 0xA00F0000, 0, 0, 0, 0, 0x40000042, 0xB00F0000, kEnd}, 0,
       "'tex' at token 7: co-issue without a computing instruction to pair with"},
      {"saturated predicate", {0xFFFE0201, 0x0301005E, 0xB01F1000, kV0, kV0, kEnd}, 0,
       "'setp' at token 1: a predicate takes no result modifier"},
      {"predicated declaration", {0xFFFE0201, 0x1200001F, 0x80000000, 0x900F0000, kEnd}, 0,
       "'dcl' at token 1: predication on an instruction without a result"},
      // Structure and operand kinds: a translation could express none of these.
      {"constant as destination", {0xFFFE0101, 0x00000001, 0xA00F0000, kV0, kEnd}, 0,
       "'mov' at token 1: cannot write a c register"},
      {"sampler as arithmetic source", {0xFFFF0200, 0x02000001, kR0, 0xA0E40800, kEnd}, 0,
       "'mov' at token 1: operand 1 cannot be a s register"},
      {"rep on a float constant", {0xFFFE0200, 0x01000026, 0xA0E40000, 0x00000027, kEnd}, 0,
       "'rep' at token 1: operand 1 cannot be a c register"},
      {"endif without if", {0xFFFE0200, 0x0000002B, kEnd}, 0, "'endif' at token 1: no open if"},
      {"if left open", {0xFFFE0200, 0x01000028, 0xE0E40800, kEnd}, 0, "end token: a block is still open"},
      {"break outside a loop", {0xFFFE0201, 0x0000002C, kEnd}, 0, "'break' at token 1: outside a loop"},
      {"call to a missing label", {0xFFFE0200, 0x01000019, 0xA0E41002, kEnd}, 0,
       "'call' at token 1: calls a label that is not defined"},
  };
  for (const Refusal& r : refusals) {
    ShaderProgram program;
    std::string error;
    size_t size = r.sizeInBytes ? r.sizeInBytes : r.words.size() * 4;
    EXPECT_FALSE(ReadShaderProgram(r.words.data(), size, program, error)) << r.what;
    EXPECT_EQ(error, r.error) << r.what;
  }
}

TEST(ShaderReader, SkipsCommentsAndKeepsOffsets) {
  std::vector<uint32_t> words = {0xFFFE0101, 0x0002FFFE, 0x12345678, 0x800F0000, 0x00000001, kR0, kV0, kEnd};
  ShaderProgram program;
  std::string error;
  ASSERT_TRUE(ReadShaderProgram(words.data(), words.size() * 4, program, error)) << error;
  ASSERT_EQ(program.instructions.size(), 1u);
  EXPECT_EQ(program.instructions[0].tokenOffset, 4u);
  EXPECT_FALSE(program.version.pixel);
}

TEST(ShaderReader, ReadsUnalignedBytes) {
  std::vector<uint32_t> words = {0xFFFF0101, 0x00000001, kR0, kT0, kEnd};
  std::vector<unsigned char> bytes(words.size() * 4 + 1);
  std::memcpy(bytes.data() + 1, words.data(), words.size() * 4);
  ShaderProgram program;
  std::string error;
  ASSERT_TRUE(ReadShaderProgram(bytes.data() + 1, words.size() * 4, program, error)) << error;
  EXPECT_TRUE(program.version.pixel);
}
