#pragma once
// Turns a read shader program (ShaderReader.h) into GLSL 4.50 source for the
// OpenGL backend, speaking the stage interface of GlslInterface.h so a
// translated stage meets a generated fixed-function one.
//
// Semantics follow the token format's description rather than GLSL's: rcp,
// rsq and log of 0 give +-FLT_MAX, rsq and log take the absolute value, lit
// clamps its power to +-127.9961, vertex 1.1's `mov a0` floors while `mova`
// rounds, pixel 1.x constants read clamped to [-1, 1] and its colour output
// saturates, co-issued instructions read their sources before either writes,
// and a relative constant address outside the register file reads zero.
//
// Pure text generation: no GL calls. The backend translates once per program
// and texture-kind key and caches the result with the shader object.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/shader/ShaderProgram.h"

namespace platform {

struct GlslTranslateOptions {
  // Pixel 1.x programs sample stage n without declaring its kind: the kind of
  // the texture bound there when the program is used.
  std::array<ShaderTextureType, 16> stageTextures;
  GlslTranslateOptions() { stageTextures.fill(ShaderTextureType::Texture2D); }
};

// A vertex program's input register and the declaration usage it stands for;
// the backend binds the vertex element with that usage to location `reg`.
struct GlslAttribute {
  uint8_t reg = 0;
  uint8_t usage = 0;
  uint8_t usageIndex = 0;
};

struct GlslTranslation {
  std::string source;
  bool pixel = false;
  std::vector<GlslAttribute> attributes;
  uint16_t samplerMask = 0;  // stages the program samples
};

// Any program the reader accepted translates: the reader refuses whatever the
// translation could not express (unknown instructions, misnested blocks,
// operands of the wrong kind).
GlslTranslation TranslateShaderToGlsl(const ShaderProgram& program, const GlslTranslateOptions& options = {});

}  // namespace platform
