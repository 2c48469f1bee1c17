#pragma once
// The size and nesting limits a shader-model 1-2 program must keep, as the
// devices report them in their caps: the reader refuses a program beyond
// them, so a program that loads on one backend loads on the other and never
// depends on a driver's larger allowance.
//
// Nesting is counted per kind, along every path a call can take:
// - loop/rep nesting: `loop` and `rep` blocks inside one another;
// - call nesting: `call` and `callnz` inside subroutines already called;
// - dynamic nesting: `ifc`, `if` on the predicate, `callnz` on the predicate
//   (for the subroutine it runs), and `breakc` for the moment it tests;
// - static `if` nesting: `if` on a boolean constant.
// Instruction slots are the program's size, not its run length: each
// instruction costs what the format's slot table gives it (macros such as
// m4x4 cost several, declarations and definitions none).
#include <cstdint>
#include <string>

#include "platform/gfx/shader/ShaderProgram.h"

namespace platform {

// Both backends report these (GfxCaps::ps20StaticFlowControlDepth and
// ps20DynamicFlowControlDepth); they hold for vertex and pixel 2.x programs alike.
constexpr int kShaderLoopAndCallDepth = 4;
constexpr int kShaderDynamicFlowDepth = 24;
constexpr int kShaderStaticIfDepth = 24;
// The pixel 2.x slot count reported as GfxCaps::ps20NumInstructionSlots.
constexpr uint32_t kShaderPixel2xInstructionSlots = 512;

// The slots one instruction takes in its program's version.
uint32_t ShaderInstructionSlots(const ShaderVersion& version, const ShaderInstruction& instruction);

// False with `error` naming the instruction and its word offset when the
// program nests deeper or takes more slots than its version allows. Expects
// a program whose blocks and labels are already checked.
bool CheckShaderLimits(const ShaderProgram& program, std::string& error);

}  // namespace platform
