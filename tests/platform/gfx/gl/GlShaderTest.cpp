// Shader programs on the OpenGL backend: the same refusals as every backend, and
// the translation of every instruction of every version compiles on this context.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../RecordingDeviceFixture.h"
#include "../shader/ShaderSamplePrograms.h"
#include "GlDeviceFixture.h"
#include "platform/gfx/GfxShader.h"
#include "platform/gfx/shader/ShaderAssembly.h"

using namespace platform;

namespace {

GfxResult CreateGlShader(GfxDevice& device, const std::vector<uint32_t>& tokens, uint32_t size, GfxShader** shader) {
  bool pixel = !tokens.empty() && (tokens[0] & 0xFFFF0000u) == 0xFFFF0000u;
  return pixel ? device.CreatePixelShader(tokens.data(), size, shader)
               : device.CreateVertexShader(tokens.data(), size, shader);
}

}  // namespace

TEST_F(GlDeviceTest, RefusesTheProgramsEveryBackendRefuses) {
  GfxMessageCatcher messages;
  const uint32_t kEnd = GfxShaderEndToken;
  struct Case {
    std::vector<uint32_t> tokens;
    const char* line;
  } cases[] = {
      {{0xFFFF0300, kEnd}, "CreatePixelShader: 'ps_3_0' at token 0: shader version not supported"},
      {{0xFFFF0101, 0x00000043, 0xB00F0001, 0xB0E40000, kEnd},
       "CreatePixelShader: 'texbem' at token 1: not available in ps_1_1"},
      {{0xFFFE0101, 0x00000001, 0x800F000C, 0x90E40000, kEnd},
       "CreateVertexShader: 'mov' at token 1: register r12 beyond the 12 of vs_1_1"},
      {{0xFFFE0101, 0x00000001, 0x800F0000, 0x90E40000}, "CreateVertexShader: token 4: stream ends without an end token"},
  };
  for (const Case& c : cases) {
    GfxShader* shader = reinterpret_cast<GfxShader*>(1);
    EXPECT_EQ(CreateGlShader(*device, c.tokens, uint32_t(c.tokens.size() * 4), &shader), GfxResult::InvalidCall) << c.line;
    EXPECT_EQ(shader, nullptr);
    EXPECT_TRUE(messages.Caught(c.line)) << c.line;
  }
}

TEST_F(GlDeviceTest, EveryInstructionOfEveryVersionCompilesOnThisContext) {
  GfxMessageCatcher messages;
  GfxCaps caps;
  ASSERT_EQ(device->GetDeviceCaps(&caps), GfxResult::Ok);
  EXPECT_EQ(caps.vertexShaderVersion, 0xFFFE0200u);
  EXPECT_EQ(caps.pixelShaderVersion, 0xFFFF0200u);
  EXPECT_GE(caps.ps20DynamicFlowControlDepth, 24);
  EXPECT_GE(caps.ps20StaticFlowControlDepth, 4);
  EXPECT_GE(caps.ps20NumTemps, 32);
  EXPECT_GE(caps.ps20NumInstructionSlots, 256);
  for (const ShaderSampleProgram& program : kShaderSamplePrograms) {
    std::vector<uint32_t> tokens;
    std::string error;
    ASSERT_TRUE(AssembleShader(program.text, tokens, error)) << error;
    GfxShader* shader = nullptr;
    EXPECT_EQ(CreateGlShader(*device, tokens, uint32_t(tokens.size() * 4), &shader), GfxResult::Ok) << program.name;
    if (shader) shader->Release();
  }
  for (const std::string& message : messages.Messages()) ADD_FAILURE() << message;
}
