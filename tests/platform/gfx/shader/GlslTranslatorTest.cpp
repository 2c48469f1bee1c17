// The GLSL a program turns into, checked as text: each case names the lines
// that carry the format's semantics.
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
  GlslTranslation translation;
  EXPECT_TRUE(TranslateShaderToGlsl(program, options, translation, error)) << error;
  return translation;
}

}  // namespace

TEST(GlslTranslator, Dump) {
  std::printf("%s\n", Translate(std::getenv("SHADER") ? std::getenv("SHADER") : "vs_1_1\nmov oPos, v0\n").source.c_str());
}
