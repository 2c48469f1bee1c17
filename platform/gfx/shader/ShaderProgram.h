#pragma once
// A shader-model 1-2 program as read from its token stream: the version and
// the instructions in stream order, each with its parsed parameters and the
// word offset it started at. Declarations and constant definitions stay in
// the instruction list, so a disassembly keeps their place.
//
// Made only by ReadShaderProgram (ShaderReader.h), which has checked every
// opcode against the table, every register against the version's register
// files, and every operand count; consumers need not check again.
#include <array>
#include <cstdint>
#include <vector>

#include "platform/gfx/shader/ShaderOpcodes.h"
#include "platform/gfx/shader/ShaderTokens.h"

namespace platform {

struct ShaderRelativeAddress {
  bool used = false;
  // vertex 1.1 always a0.x (no word of its own); 2.0 and later name a0 or aL and a component.
  ShaderRegisterType type = ShaderRegisterType::Address;
  uint32_t number = 0;
  uint8_t component = 0;
};

struct ShaderDestination {
  ShaderRegisterType type = ShaderRegisterType::Temp;
  uint32_t number = 0;
  uint8_t writeMask = 0xF;  // bit 0 x .. bit 3 w
  uint8_t resultModifier = 0;  // kShaderSaturate | kShaderPartialPrecision | kShaderCentroid
  int8_t shift = 0;            // result scale 2^shift, -3..3 in use
  uint32_t token = 0;
};

struct ShaderSource {
  ShaderRegisterType type = ShaderRegisterType::Temp;
  uint32_t number = 0;
  uint8_t swizzle = kShaderIdentitySwizzle;  // 2 bits per component, x in the low bits
  ShaderSourceModifier modifier = ShaderSourceModifier::None;
  ShaderRelativeAddress relative;
  uint32_t token = 0;

  // The source component read for result component i (0 x .. 3 w).
  uint8_t Component(int i) const { return (swizzle >> (2 * i)) & 3; }
};

struct ShaderInstruction {
  const ShaderOpcodeInfo* info = nullptr;
  uint32_t tokenOffset = 0;  // word offset of the instruction word in the stream
  uint8_t control = 0;       // comparison or texld variant
  bool coissue = false;      // pixel 1.x: runs alongside the previous instruction
  bool predicated = false;
  ShaderSource predicate;
  bool hasDestination = false;
  ShaderDestination destination;
  uint8_t sourceCount = 0;
  std::array<ShaderSource, 4> sources;
  // dcl: the declaration word's fields.
  uint8_t usage = 0;
  uint8_t usageIndex = 0;
  ShaderTextureType textureType = ShaderTextureType::Unknown;
  uint32_t declarationToken = 0;
  // def, defi, defb: the literal words (floats as their bits).
  std::array<uint32_t, 4> values{};

  uint16_t Opcode() const { return info->opcode; }
};

struct ShaderProgram {
  ShaderVersion version;
  uint32_t tokenCount = 0;  // words up to and including the end token
  std::vector<ShaderInstruction> instructions;
};

}  // namespace platform
