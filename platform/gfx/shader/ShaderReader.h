#pragma once
// Reads a shader-model 1-2 token stream into a ShaderProgram.
//
// The reader never looks past the given size, whatever the words say, and
// refuses anything the translator could not run faithfully: versions other
// than vs_1_1, vs_2_0, vs_2_x, ps_1_1-ps_1_4, ps_2_0, ps_2_x; unknown opcodes;
// instructions the version lacks; operand counts that disagree with the table
// or with a 2.0 instruction's own length field; parameter words without their
// marker bit; registers beyond the version's register files; a missing end
// word; nesting or instruction slots beyond the version's limits (ShaderLimits.h). A refusal fills `error` with the instruction's name and word offset,
// e.g. "'texbem' at token 3: not available in ps_1_1".
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/gfx/shader/ShaderProgram.h"

namespace platform {

// `data` holds `sizeInBytes` bytes of little-endian words, with no alignment
// required. False with `error` set when the stream is refused.
bool ReadShaderProgram(const void* data, size_t sizeInBytes, ShaderProgram& program, std::string& error);

// The number of registers of a type a version offers (0: the type is not
// available), as the device reports in its caps.
uint32_t ShaderRegisterCount(const ShaderVersion& version, ShaderRegisterType type);

// The name of a register type as written in assembly for a version ("r", "c",
// "oPos"...); used by the messages, the disassembler and the assembler.
const char* ShaderRegisterPrefix(const ShaderVersion& version, ShaderRegisterType type, uint32_t number);

}  // namespace platform
