// The built-in shaders travel as token streams; the device must accept them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/EmbeddedFiles.h"
#include "platform/gfx/shader/ShaderAssembly.h"

namespace {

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
  EXPECT_EQ(Disassembled(178), "ps_1_1\ndef c0, 1, 0, 1, 1\nmov r0, c0\n");
}

TEST(EmbeddedShaders, ShadowVolumeShaderExtrudesByOneMinusW) {
  EXPECT_EQ(Disassembled(200),
            "vs_1_1\n"
            "dcl_position v0\n"
            "dcl_color v1\n"
            "m4x4 r0, v0, c0\n"
            "add r1.x, c8.x, -v1.x\n"
            "mul r1.x, r1.x, c8.y\n"
            "mad r0.xyz, c9, r1.x, r0\n"
            "m4x4 oPos, r0, c4\n");
}

TEST(EmbeddedShaders, OtherPrecompiledEntriesStayEmpty) {
  for (const EmbeddedFile& file : GetEmbeddedFiles()) {
    std::string name = file.name;
    bool raw = name.size() > 4 && name.compare(name.size() - 4, 4, "_raw") == 0;
    if (!raw || file.id == 178 || file.id == 200) continue;
    EXPECT_EQ(file.size, 0) << name;
  }
}
