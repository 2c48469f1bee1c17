// Shader creation reads the whole token stream, so a program no backend could
// run is refused at creation, alike on every backend, with the instruction and
// its token offset in the log line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RecordingDeviceFixture.h"
#include "platform/gfx/GfxShader.h"
#include "platform/gfx/shader/ShaderAssembly.h"

using namespace platform;

namespace {

std::vector<uint32_t> Assemble(const char* text) {
  std::vector<uint32_t> tokens;
  std::string error;
  EXPECT_TRUE(AssembleShader(text, tokens, error)) << error;
  return tokens;
}

// Picks pixel or vertex creation by the flag. The byte size is passed apart from the vector, so a
// case can claim fewer bytes than its tokens hold.
GfxResult Create(GfxDevice& device, bool pixel, const std::vector<uint32_t>& tokens, uint32_t size, GfxShader** shader) {
  return pixel ? device.CreatePixelShader(tokens.data(), size, shader)
               : device.CreateVertexShader(tokens.data(), size, shader);
}

}  // namespace

// Every case must fail the same three ways: the call returns InvalidCall, the out pointer is
// written back as null, and the log holds the case's exact line.
TEST_F(RecordingDeviceTest, RefusedProgramsFailCreationWithTheirInstruction) {
  const uint32_t kEnd = GfxShaderEndToken;
  struct Case {
    bool pixel;
    std::vector<uint32_t> tokens;
    uint32_t size;  // 0: all of them
    const char* line;
  } cases[] = {
      {false, {0xFFFE0300, 0x02000001, 0x800F0000, 0x90E40000, kEnd}, 0,
       "CreateVertexShader: 'vs_3_0' at token 0: shader version not supported"},
      {true, {0xFFFF0101, 0x00000043, 0xB00F0001, 0xB0E40000, kEnd}, 0,
       "CreatePixelShader: 'texbem' at token 1: not available in ps_1_1"},
      {false, {0xFFFE0101, 0x00000001, 0x800F0000}, 0, "CreateVertexShader: 'mov' at token 1: truncated"},
      {false, {0xFFFE0101, 0x00000001, 0x800F0000, 0x90E40000, kEnd}, 16,
       "CreateVertexShader: token 4: stream ends without an end token"},
      {false, {0xFFFE0101, 0x00000001, 0x800F000C, 0x90E40000, kEnd}, 0,
       "CreateVertexShader: 'mov' at token 1: register r12 beyond the 12 of vs_1_1"},
  };
  for (const Case& c : cases) {
    // Seeded with a non-null dummy that is never dereferenced, so the null check below proves
    // creation wrote its out pointer on failure.
    GfxShader* shader = reinterpret_cast<GfxShader*>(1);
    // A size of 0 means the whole vector at 4 bytes per token. The fourth case instead passes 16
    // bytes for five tokens, which stops the stream before its end token, as its line expects.
    uint32_t size = c.size ? c.size : uint32_t(c.tokens.size() * 4);
    // The case's line is streamed into each failure message so a failing case can be told apart
    // from the others.
    EXPECT_EQ(Create(*device, c.pixel, c.tokens, size, &shader), GfxResult::InvalidCall) << c.line;
    EXPECT_EQ(shader, nullptr) << c.line;
    EXPECT_TRUE(messages.Caught(c.line)) << c.line;
  }
}

TEST_F(RecordingDeviceTest, ExtendedTwoPointZeroProgramsNeedTheExtendedCaps) {
  GfxCaps caps;
  ASSERT_EQ(device->GetDeviceCaps(&caps), GfxResult::Ok);
  // What the render device's pixel 2.0 check asks for.
  EXPECT_NE(caps.ps20Caps, 0u);
  EXPECT_GE(caps.ps20DynamicFlowControlDepth, 24);
  EXPECT_GE(caps.ps20NumTemps, 32);
  EXPECT_GE(caps.ps20StaticFlowControlDepth, 4);
  EXPECT_GE(caps.ps20NumInstructionSlots, 256);

  // Uses r31, so the program needs 32 temporaries; the fixture device's caps were just checked to
  // allow that many.
  std::vector<uint32_t> pixel = Assemble("ps_2_x\ndefi i0, 2, 0, 0, 0\nrep i0\nadd r31, r31, c0\nendrep\nmov oC0, r31\n");
  std::vector<uint32_t> vertex = Assemble("vs_2_x\ndcl_position v0\nsetp_gt p0, v0, c0\n(p0) mov oPos, v0\n");
  GfxShader* shader = nullptr;
  ASSERT_EQ(Create(*device, true, pixel, uint32_t(pixel.size() * 4), &shader), GfxResult::Ok);
  // The created shader keeps exactly the tokens it was given.
  EXPECT_EQ(shader->Tokens(), pixel);
  shader->Release();
  ASSERT_EQ(Create(*device, false, vertex, uint32_t(vertex.size() * 4), &shader), GfxResult::Ok);
  shader->Release();

  // Set before MakeDevice so that the new device reports 12 temporaries, below the 32 checked
  // above. That device must then refuse the same pixel tokens and name the version in its log
  // line.
  system.Caps().ps20NumTemps = 12;
  auto plain = MakeDevice(WindowedParameters());
  EXPECT_EQ(Create(*plain, true, pixel, uint32_t(pixel.size() * 4), &shader), GfxResult::InvalidCall);
  EXPECT_TRUE(messages.Caught("CreatePixelShader: version 2.1 is beyond the device's"));
}

TEST(GfxFvf, TheStrideIsTheSizeOfTheElementsTheFormatLaysOut) {
  // The last two entries are not valid formats. The loop only asks that the stride agree with the
  // elements laid out, whatever both turn out to be for them.
  const uint32_t formats[] = {GfxFvfXyz,
                              GfxFvfXyzRhw | GfxFvfDiffuse,
                              GfxFvfXyz | GfxFvfNormal | GfxFvfDiffuse | GfxFvfSpecular | GfxFvfTex(8),
                              GfxFvfXyz | GfxFvfDiffuse | GfxFvfTex(1),
                              GfxFvfXyz | GfxFvfXyzRhw,  // both positions: not a format
                              0};
  for (uint32_t fvf : formats) {
    uint32_t laidOut = 0;
    // Sums the byte size of each element type the format lays out. This gives the stride the
    // elements imply, which GfxFvfStride must match.
    for (const GfxVertexElement& element : GfxFvfElements(fvf)) laidOut += GfxDeclTypeSize(element.type);
    EXPECT_EQ(GfxFvfStride(fvf), laidOut) << std::hex << fvf;
  }
  // A fixed number checks one stride directly, so a fault shared by both GfxFvfStride and
  // GfxFvfElements would not pass unnoticed.
  EXPECT_EQ(GfxFvfStride(GfxFvfXyz | GfxFvfDiffuse | GfxFvfTex(1)), 24u);
}
