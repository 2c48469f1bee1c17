#pragma once
// Shader-model 1-2 assembly text, to and from token streams.
//
// The syntax is the usual one: a version line ("vs_1_1", "ps_2_x"), then one
// instruction per line with its modifiers joined to the name by underscores
// ("mul_x2_sat r0.rgb, t0_bx2, c1.x", "dcl_texcoord1 v2", "dcl_2d s0",
// "ifc_lt r0.x, c0.y", "texldp r0, t0, s0"), source modifiers around the
// register ("-r0", "1-r0", "r0_bx2", "r0_abs", "!b0"), relative constants as
// "c[a0.x + 3]", co-issue as a leading "+", predication as "(p0)" or
// "(!p0.x)", and comments after ";" or "//".
//
// Disassembly writes one canonical form of that syntax, so assembling a
// disassembly gives the same words back. The engine itself never assembles:
// built-in programs are assembled at build time (tools/shader_asm.cpp) and
// tests write their programs as assembly.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gfx/shader/ShaderProgram.h"

namespace platform {

// Text to words. False with `error` = "line N: cause" when the text is not a
// program the reader would accept (the reader's own checks run last, on the
// words produced, and name the line of the refused instruction).
bool AssembleShader(std::string_view text, std::vector<uint32_t>& tokens, std::string& error);

// Words to text, one instruction per line, each line ending in '\n'. False
// with the reader's refusal in `error` when the stream is refused.
bool DisassembleShader(const void* data, size_t sizeInBytes, std::string& text, std::string& error);
// The same for a program already read.
std::string DisassembleShaderProgram(const ShaderProgram& program);
// One instruction's line without the line break (used by the translator's comments).
std::string DisassembleShaderInstruction(const ShaderVersion& version, const ShaderInstruction& instruction);

}  // namespace platform
