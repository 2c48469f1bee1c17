#include "platform/gfx/shader/ShaderOpcodes.h"

#include <cstdio>
#include <strings.h>

#include "platform/gfx/shader/ShaderTokens.h"

namespace platform {

namespace {

using Shape = ShaderOperandShape;
constexpr uint16_t k11 = ShaderVersion::k11, k12 = ShaderVersion::k12, k13 = ShaderVersion::k13,
                   k14 = ShaderVersion::k14, k20 = ShaderVersion::k20, k2x = ShaderVersion::k2x;

// Order matters only among rows of one opcode: the first row whose control
// matches and whose versions accept the program wins; otherwise the first row
// of the opcode names the refusal.
// clang-format off
const ShaderOpcodeInfo kRows[] = {
  // opcode       ctl name        dst src shape          cmp  vertex      pixel
  {kOpNop,        0, "nop",       false, 0, Shape::Plain, false, k11, k2x, k11, k2x},
  {kOpMov,        0, "mov",       true,  1, Shape::Plain, false, k11, k2x, k11, k2x},
  {kOpAdd,        0, "add",       true,  2, Shape::Plain, false, k11, k2x, k11, k2x},
  {kOpSub,        0, "sub",       true,  2, Shape::Plain, false, k11, k2x, k11, k2x},
  {kOpMad,        0, "mad",       true,  3, Shape::Plain, false, k11, k2x, k11, k2x},
  {kOpMul,        0, "mul",       true,  2, Shape::Plain, false, k11, k2x, k11, k2x},
  {kOpRcp,        0, "rcp",       true,  1, Shape::Plain, false, k11, k2x, k20, k2x},
  {kOpRsq,        0, "rsq",       true,  1, Shape::Plain, false, k11, k2x, k20, k2x},
  {kOpDp3,        0, "dp3",       true,  2, Shape::Plain, false, k11, k2x, k11, k2x},
  {kOpDp4,        0, "dp4",       true,  2, Shape::Plain, false, k11, k2x, k12, k2x},
  {kOpMin,        0, "min",       true,  2, Shape::Plain, false, k11, k2x, k20, k2x},
  {kOpMax,        0, "max",       true,  2, Shape::Plain, false, k11, k2x, k20, k2x},
  {kOpSlt,        0, "slt",       true,  2, Shape::Plain, false, k11, k2x, 0, 0},
  {kOpSge,        0, "sge",       true,  2, Shape::Plain, false, k11, k2x, 0, 0},
  {kOpExp,        0, "exp",       true,  1, Shape::Plain, false, k11, k2x, k20, k2x},
  {kOpLog,        0, "log",       true,  1, Shape::Plain, false, k11, k2x, k20, k2x},
  {kOpLit,        0, "lit",       true,  1, Shape::Plain, false, k11, k2x, 0, 0},
  {kOpDst,        0, "dst",       true,  2, Shape::Plain, false, k11, k2x, 0, 0},
  {kOpLrp,        0, "lrp",       true,  3, Shape::Plain, false, k20, k2x, k11, k2x},
  {kOpFrc,        0, "frc",       true,  1, Shape::Plain, false, k11, k2x, k20, k2x},
  {kOpM4x4,       0, "m4x4",      true,  2, Shape::Plain, false, k11, k2x, k20, k2x},
  {kOpM4x3,       0, "m4x3",      true,  2, Shape::Plain, false, k11, k2x, k20, k2x},
  {kOpM3x4,       0, "m3x4",      true,  2, Shape::Plain, false, k11, k2x, k20, k2x},
  {kOpM3x3,       0, "m3x3",      true,  2, Shape::Plain, false, k11, k2x, k20, k2x},
  {kOpM3x2,       0, "m3x2",      true,  2, Shape::Plain, false, k11, k2x, k20, k2x},
  {kOpCall,       0, "call",      false, 1, Shape::Plain, false, k20, k2x, k2x, k2x},
  {kOpCallnz,     0, "callnz",    false, 2, Shape::Plain, false, k20, k2x, k2x, k2x},
  {kOpLoop,       0, "loop",      false, 2, Shape::Plain, false, k20, k2x, 0, 0},
  {kOpRet,        0, "ret",       false, 0, Shape::Plain, false, k20, k2x, k2x, k2x},
  {kOpEndloop,    0, "endloop",   false, 0, Shape::Plain, false, k20, k2x, 0, 0},
  {kOpLabel,      0, "label",     false, 1, Shape::Plain, false, k20, k2x, k2x, k2x},
  {kOpDcl,        0, "dcl",       true,  0, Shape::Declaration, false, k11, k2x, k20, k2x},
  {kOpPow,        0, "pow",       true,  2, Shape::Plain, false, k20, k2x, k20, k2x},
  {kOpCrs,        0, "crs",       true,  2, Shape::Plain, false, k20, k2x, k20, k2x},
  {kOpSgn,        0, "sgn",       true,  3, Shape::Plain, false, k20, k2x, 0, 0},
  {kOpAbs,        0, "abs",       true,  1, Shape::Plain, false, k20, k2x, k20, k2x},
  {kOpNrm,        0, "nrm",       true,  1, Shape::Plain, false, k20, k2x, k20, k2x},
  {kOpSincos,     0, "sincos",    true,  3, Shape::Plain, false, k20, k2x, k20, k2x},
  {kOpRep,        0, "rep",       false, 1, Shape::Plain, false, k20, k2x, k2x, k2x},
  {kOpEndrep,     0, "endrep",    false, 0, Shape::Plain, false, k20, k2x, k2x, k2x},
  {kOpIf,         0, "if",        false, 1, Shape::Plain, false, k20, k2x, k2x, k2x},
  {kOpIfc,        0, "ifc",       false, 2, Shape::Plain, true,  k2x, k2x, k2x, k2x},
  {kOpElse,       0, "else",      false, 0, Shape::Plain, false, k20, k2x, k2x, k2x},
  {kOpEndif,      0, "endif",     false, 0, Shape::Plain, false, k20, k2x, k2x, k2x},
  {kOpBreak,      0, "break",     false, 0, Shape::Plain, false, k2x, k2x, k2x, k2x},
  {kOpBreakc,     0, "breakc",    false, 2, Shape::Plain, true,  k2x, k2x, k2x, k2x},
  {kOpMova,       0, "mova",      true,  1, Shape::Plain, false, k20, k2x, 0, 0},
  {kOpDefb,       0, "defb",      true,  0, Shape::DefineBool, false, k20, k2x, k2x, k2x},
  {kOpDefi,       0, "defi",      true,  0, Shape::DefineInt, false, k20, k2x, k2x, k2x},
  {kOpTexcoord,   0, "texcoord",  true,  0, Shape::Plain, false, 0, 0, k11, k13},
  {kOpTexcoord,   0, "texcrd",    true,  1, Shape::Plain, false, 0, 0, k14, k14},
  {kOpTexkill,    0, "texkill",   true,  0, Shape::Plain, false, 0, 0, k11, k2x},
  {kOpTex,        0, "tex",       true,  0, Shape::Plain, false, 0, 0, k11, k13},
  {kOpTex,        0, "texld",     true,  1, Shape::Plain, false, 0, 0, k14, k14},
  {kOpTex,        0, "texld",     true,  2, Shape::Plain, false, 0, 0, k20, k2x},
  {kOpTex, kShaderTexldProject, "texldp", true, 2, Shape::Plain, false, 0, 0, k20, k2x},
  {kOpTex, kShaderTexldBias,    "texldb", true, 2, Shape::Plain, false, 0, 0, k20, k2x},
  // The texture-addressing family of pixel 1.x: known, refused.
  {kOpTexbem,     0, "texbem",    true,  1, Shape::Plain, false, 0, 0, 0, 0},
  {68,            0, "texbeml",   true,  1, Shape::Plain, false, 0, 0, 0, 0},
  {69,            0, "texreg2ar", true,  1, Shape::Plain, false, 0, 0, 0, 0},
  {70,            0, "texreg2gb", true,  1, Shape::Plain, false, 0, 0, 0, 0},
  {71,            0, "texm3x2pad", true, 1, Shape::Plain, false, 0, 0, 0, 0},
  {72,            0, "texm3x2tex", true, 1, Shape::Plain, false, 0, 0, 0, 0},
  {73,            0, "texm3x3pad", true, 1, Shape::Plain, false, 0, 0, 0, 0},
  {74,            0, "texm3x3tex", true, 1, Shape::Plain, false, 0, 0, 0, 0},
  {76,            0, "texm3x3spec", true, 2, Shape::Plain, false, 0, 0, 0, 0},
  {77,            0, "texm3x3vspec", true, 1, Shape::Plain, false, 0, 0, 0, 0},
  {kOpExpp,       0, "expp",      true,  1, Shape::Plain, false, k11, k2x, 0, 0},
  {kOpLogp,       0, "logp",      true,  1, Shape::Plain, false, k11, k2x, 0, 0},
  {kOpCnd,        0, "cnd",       true,  3, Shape::Plain, false, 0, 0, k11, k14},
  {kOpDef,        0, "def",       true,  0, Shape::DefineFloat, false, k11, k2x, k11, k2x},
  {82,            0, "texreg2rgb", true, 1, Shape::Plain, false, 0, 0, 0, 0},
  {83,            0, "texdp3tex", true,  1, Shape::Plain, false, 0, 0, 0, 0},
  {84,            0, "texm3x2depth", true, 1, Shape::Plain, false, 0, 0, 0, 0},
  {85,            0, "texdp3",    true,  1, Shape::Plain, false, 0, 0, 0, 0},
  {86,            0, "texm3x3",   true,  1, Shape::Plain, false, 0, 0, 0, 0},
  // Depth from r5.r / r5.g, in pixel 1.4's second phase.
  {kOpTexdepth,   0, "texdepth",  true,  0, Shape::Plain, false, 0, 0, k14, k14},
  {kOpCmp,        0, "cmp",       true,  3, Shape::Plain, false, 0, 0, k12, k2x},
  // Bump-environment arithmetic needs the per-stage bump matrix the device does not keep.
  {kOpBem,        0, "bem",       true,  2, Shape::Plain, false, 0, 0, 0, 0},
  {kOpDp2add,     0, "dp2add",    true,  3, Shape::Plain, false, 0, 0, k20, k2x},
  {kOpDsx,        0, "dsx",       true,  1, Shape::Plain, false, 0, 0, k2x, k2x},
  {kOpDsy,        0, "dsy",       true,  1, Shape::Plain, false, 0, 0, k2x, k2x},
  {kOpTexldd,     0, "texldd",    true,  4, Shape::Plain, false, 0, 0, k2x, k2x},
  {kOpSetp,       0, "setp",      true,  2, Shape::Plain, true,  k2x, k2x, k2x, k2x},
  {kOpTexldl,     0, "texldl",    true,  2, Shape::Plain, false, 0, 0, 0, 0},
  {kOpBreakp,     0, "breakp",    false, 1, Shape::Plain, false, k2x, k2x, k2x, k2x},
  {kOpPhase,      0, "phase",     false, 0, Shape::Plain, false, 0, 0, k14, k14},
};
// clang-format on

const char* const kComparisonNames[] = {"", "gt", "eq", "ge", "lt", "ne", "le"};
const char* const kUsageNames[kShaderUsageCount] = {
    "position", "blendweight", "blendindices", "normal", "psize", "texcoord", "tangent",
    "binormal", "tessfactor", "positiont", "color", "fog", "depth", "sample"};

}  // namespace

const char* ShaderVersion::Name(char (&buffer)[16]) const {
  int major = number >> 8, minor = number & 0xFF;
  if (number == k2x)
    std::snprintf(buffer, sizeof buffer, "%s_2_x", pixel ? "ps" : "vs");
  else
    std::snprintf(buffer, sizeof buffer, "%s_%d_%d", pixel ? "ps" : "vs", major, minor);
  return buffer;
}

bool IsSupportedShaderVersion(uint32_t token, ShaderVersion& version) {
  uint32_t base = token & 0xFFFF0000u;
  if (base != kShaderVertexVersionBase && base != kShaderPixelVersionBase) return false;
  version.pixel = base == kShaderPixelVersionBase;
  version.number = uint16_t(token & 0xFFFF);
  switch (version.number) {
    case ShaderVersion::k11:
    case ShaderVersion::k20:
    case ShaderVersion::k2x:
      return true;
    case ShaderVersion::k12:
    case ShaderVersion::k13:
    case ShaderVersion::k14:
      return version.pixel;
    default:
      return false;
  }
}

const ShaderOpcodeInfo* FindShaderOpcode(uint16_t opcode, uint8_t control, const ShaderVersion& version) {
  const ShaderOpcodeInfo* first = nullptr;
  for (const ShaderOpcodeInfo& row : kRows) {
    if (row.opcode != opcode) continue;
    // Comparison rows take any control value; the reader checks its range.
    if (!row.comparison && row.control != control) continue;
    if (row.AcceptedBy(version)) return &row;
    if (!first) first = &row;
  }
  return first;
}

const ShaderOpcodeInfo* FindShaderOpcodeByName(std::string_view name, const ShaderVersion& version) {
  const ShaderOpcodeInfo* first = nullptr;
  for (const ShaderOpcodeInfo& row : kRows) {
    std::string_view rowName = row.name;
    if (rowName.size() != name.size() || strncasecmp(rowName.data(), name.data(), name.size()) != 0) continue;
    if (row.AcceptedBy(version)) return &row;
    if (!first) first = &row;
  }
  return first;
}

ShaderOpcodeTable GetShaderOpcodeTable() { return {kRows, int(sizeof kRows / sizeof kRows[0])}; }

const char* ShaderComparisonName(uint8_t comparison) {
  return comparison < 7 ? kComparisonNames[comparison] : "";
}

const char* ShaderUsageName(uint8_t usage) { return usage < kShaderUsageCount ? kUsageNames[usage] : nullptr; }

}  // namespace platform
