// The built-in shaders travel as token streams; the device must accept them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/EmbeddedFiles.h"
#include "platform/gfx/shader/GlslTranslator.h"
#include "platform/gfx/shader/ShaderAssembly.h"
#include "platform/gfx/shader/ShaderReader.h"

namespace {

// Finds an embedded file by id and turns its token stream back into assembly text. A missing file
// or failed disassembly is recorded as a failure and yields an empty string, so the caller's
// comparison fails too.
std::string Disassembled(int id) {
  const EmbeddedFile* file = FindEmbeddedFile(id);
  EXPECT_NE(file, nullptr);
  if (!file) return {};
  std::string text, error;
  EXPECT_TRUE(platform::DisassembleShader(file->data, size_t(file->size), text, error)) << file->name << ": " << error;
  return text;
}

}  // namespace

TEST(EmbeddedShaders, MissingShaderIsFlatMagenta) {
  // The program defines one constant as 1, 0, 1, 1 and copies it to the output colour.
  EXPECT_EQ(Disassembled(178), "ps_1_1\ndef c0, 1, 0, 1, 1\nmov r0, c0\n");
}

TEST(EmbeddedShaders, ShadowVolumeShaderExtrudesByOneMinusW) {
  // Position is transformed by c0, moved along c9 by (c8.x - v1.x) x c8.y, then transformed by c4.
  EXPECT_EQ(Disassembled(200),
            "vs_1_1\n"
            "dcl_position v0\n"
            "dcl_color v1\n"
            "m4x4 r0, v0, c0\n"
            "add r1.x, c8.x, -v1.x\n"
            "mul r1.x, r1.x, c8.y\n"
            "mad r0.xyz, c9, r1.x, r0\n"
            "m4x4 oPos, r0, c4\n"
            "mov oD0, c8.x\n");
}

TEST(EmbeddedShaders, OtherPrecompiledEntriesStayEmpty) {
  for (const EmbeddedFile& file : GetEmbeddedFiles()) {
    std::string name = file.name;
    // The name must be longer than the suffix, so an entry named "_raw" alone is not counted.
    bool raw = name.size() > 4 && name.compare(name.size() - 4, 4, "_raw") == 0;
    // The built-in shaders and the post-process passes' programs (240-247) hold code.
    if (!raw || file.id == 178 || file.id == 200 || (file.id >= 240 && file.id <= 247)) continue;
    EXPECT_EQ(file.size, 0) << name;
  }
}

TEST(EmbeddedShaders, PostProcessProgramsArePixelProgramsBesideTheirEffectNames) {
  for (const char* name : {"op_copy.psh", "op_blur_vertical.fx", "op_blur_horizontal.fx", "op_highpass.fx",
                           "op_brightness.psh", "op_invert.fx", "op_darken.fx", "op_glow.fx"}) {
    const std::string raw = std::string(name) + "_raw";
    const EmbeddedFile* file = nullptr;
    for (const EmbeddedFile& entry : GetEmbeddedFiles())
      if (raw == entry.name) file = &entry;
    ASSERT_NE(file, nullptr) << raw;
    platform::ShaderProgram program;
    std::string error;
    // Parsing is checked before disassembly so a failure names which step rejected the data.
    ASSERT_TRUE(platform::ReadShaderProgram(file->data, size_t(file->size), program, error)) << raw << ": " << error;
    // rfind from position 0 can only match at the start, so this checks that the text begins with
    // "ps_2_0".
    EXPECT_EQ(Disassembled(file->id).rfind("ps_2_0\n", 0), 0u) << raw;
  }
}

TEST(EmbeddedShaders, TranslateToTheSharedStageInterface) {
  struct Case {
    int id;
    const char* line;
  } cases[] = {
      {178, "kav_FinishPixel(clamp(r0, 0.0, 1.0));"},
      {200, "r1.x = ((kav_VsConst[8]).xxxx + (-(kav_Input1).xxxx)).x;"},  // 1 - w
      {200, "r1.x = ((r1).xxxx * (kav_VsConst[8]).yyyy).x;"},              // times the extrusion
      {200, "r0.xyz = (kav_VsConst[9] * (r1).xxxx + r0).xyz;"},          // along the light
      {200, "gl_Position.xy += kav_PixelOffset * kav_oPos.w;"},
  };
  for (const Case& c : cases) {
    const EmbeddedFile* file = FindEmbeddedFile(c.id);
    ASSERT_NE(file, nullptr);
    platform::ShaderProgram program;
    std::string error;
    ASSERT_TRUE(platform::ReadShaderProgram(file->data, size_t(file->size), program, error)) << error;
    // Each case reads and translates its shader afresh and looks for one line in the GLSL source.
    std::string glsl = platform::TranslateShaderToGlsl(program).source;
    EXPECT_NE(glsl.find(c.line), std::string::npos) << file->name << "\n" << glsl;
  }
}
