#pragma once
// The one opcode table of shader models 1 and 2: number, assembly name,
// operands and the versions that accept it. The reader, the assembler, the
// disassembler and the translator all look instructions up here, so a row
// added or narrowed changes all four alike.
//
// An opcode whose meaning or operands differ between versions (tex, texcoord)
// has one row per version range; texld's projected and biased forms are rows
// of their own, told apart by the control bits. Rows with no version at all
// name instructions we know but refuse (the texture-addressing family of pixel
// 1.x, 3.0-only instructions), so the refusal can say what it refused.
#include <cstdint>
#include <string_view>

namespace platform {

// A shader version: pixel or vertex, major << 8 | minor (2_x is 0x0201).
struct ShaderVersion {
  bool pixel = false;
  uint16_t number = 0;

  static constexpr uint16_t k11 = 0x0101, k12 = 0x0102, k13 = 0x0103, k14 = 0x0104;
  static constexpr uint16_t k20 = 0x0200, k2x = 0x0201;

  uint32_t Token() const { return (pixel ? 0xFFFF0000u : 0xFFFE0000u) | number; }
  bool IsModel1() const { return number < k20; }
  // "vs_1_1", "ps_2_x"; the name of any version word, even an unsupported one.
  const char* Name(char (&buffer)[16]) const;
};

// Whether the version word names one of vs_1_1, vs_2_0, vs_2_x, ps_1_1-ps_1_4, ps_2_0, ps_2_x.
bool IsSupportedShaderVersion(uint32_t token, ShaderVersion& version);

enum class ShaderOperandShape : uint8_t {
  Plain,        // an optional destination, then `sources` source parameters
  Declaration,  // a declaration word, then a destination
  DefineFloat,  // a destination, then four float words
  DefineInt,    // a destination, then four integer words
  DefineBool,   // a destination, then one word
};

struct ShaderOpcodeInfo {
  uint16_t opcode;
  uint8_t control;     // the control bits this row answers for (texld variants); 0 otherwise
  const char* name;
  bool destination;    // has a destination parameter
  uint8_t sources;     // source parameters, not counting a predicate or relative-address words
  ShaderOperandShape shape;
  bool comparison;     // the control bits hold a comparison written as a suffix (_gt)
  uint16_t vertexFrom, vertexTo;  // accepted vertex versions (0: none)
  uint16_t pixelFrom, pixelTo;    // accepted pixel versions (0: none)

  bool AcceptedBy(const ShaderVersion& version) const {
    uint16_t from = version.pixel ? pixelFrom : vertexFrom;
    uint16_t to = version.pixel ? pixelTo : vertexTo;
    return from != 0 && version.number >= from && version.number <= to;
  }
};

// Opcodes the reader, translator and tests name directly.
enum ShaderOpcode : uint16_t {
  kOpNop = 0, kOpMov = 1, kOpAdd = 2, kOpSub = 3, kOpMad = 4, kOpMul = 5, kOpRcp = 6, kOpRsq = 7,
  kOpDp3 = 8, kOpDp4 = 9, kOpMin = 10, kOpMax = 11, kOpSlt = 12, kOpSge = 13, kOpExp = 14, kOpLog = 15,
  kOpLit = 16, kOpDst = 17, kOpLrp = 18, kOpFrc = 19, kOpM4x4 = 20, kOpM4x3 = 21, kOpM3x4 = 22,
  kOpM3x3 = 23, kOpM3x2 = 24, kOpCall = 25, kOpCallnz = 26, kOpLoop = 27, kOpRet = 28, kOpEndloop = 29,
  kOpLabel = 30, kOpDcl = 31, kOpPow = 32, kOpCrs = 33, kOpSgn = 34, kOpAbs = 35, kOpNrm = 36,
  kOpSincos = 37, kOpRep = 38, kOpEndrep = 39, kOpIf = 40, kOpIfc = 41, kOpElse = 42, kOpEndif = 43,
  kOpBreak = 44, kOpBreakc = 45, kOpMova = 46, kOpDefb = 47, kOpDefi = 48,
  kOpTexcoord = 64, kOpTexkill = 65, kOpTex = 66, kOpTexbem = 67, kOpExpp = 78, kOpLogp = 79, kOpCnd = 80,
  kOpDef = 81, kOpTexdepth = 87, kOpCmp = 88, kOpBem = 89, kOpDp2add = 90, kOpDsx = 91, kOpDsy = 92, kOpTexldd = 93,
  kOpSetp = 94, kOpTexldl = 95, kOpBreakp = 96,
  kOpPhase = 0xFFFD,
};

// The texld variants in the control bits.
constexpr uint8_t kShaderTexldProject = 1;
constexpr uint8_t kShaderTexldBias = 2;

// The row for an opcode and control bits as the given version reads them;
// null when the opcode is unknown. The row may still refuse the version
// (AcceptedBy false): then it is the row that names the instruction.
const ShaderOpcodeInfo* FindShaderOpcode(uint16_t opcode, uint8_t control, const ShaderVersion& version);
// The row the assembler picks for a name (without modifiers or comparison suffix) in a version;
// a row that refuses the version when no accepting one exists; null for an unknown name.
const ShaderOpcodeInfo* FindShaderOpcodeByName(std::string_view name, const ShaderVersion& version);

// Every row, for tests that walk the whole table.
struct ShaderOpcodeTable {
  const ShaderOpcodeInfo* rows;
  int count;
};
ShaderOpcodeTable GetShaderOpcodeTable();

// Comparison suffixes ("gt", "eq", ...) indexed by ShaderComparison; index 0 is empty.
const char* ShaderComparisonName(uint8_t comparison);
// Declaration usage names ("position", "texcoord", ...) indexed by their stored number.
const char* ShaderUsageName(uint8_t usage);

}  // namespace platform
