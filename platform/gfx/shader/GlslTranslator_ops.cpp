// One instruction's result as a GLSL expression.
#include "platform/gfx/shader/GlslInterface.h"
#include "platform/gfx/shader/GlslTranslator_local.h"

namespace platform {

namespace {

const char* CompareFunction(uint8_t comparison) {
  static const char* const kFunctions[] = {"", "greaterThan", "equal", "greaterThanEqual", "lessThan", "notEqual",
                                           "lessThanEqual"};
  return comparison < 7 ? kFunctions[comparison] : "equal";
}

std::string Replicate(const std::string& scalar) { return "vec4(" + scalar + ")"; }

}  // namespace

ShaderTextureType GlslTranslator::StageKind(uint32_t stage) const {
  if (version_.IsModel1()) return stage < 16 ? options_.stageTextures[stage] : ShaderTextureType::Texture2D;
  for (const ShaderInstruction& instruction : program_.instructions)
    if (instruction.Opcode() == kOpDcl && instruction.destination.type == ShaderRegisterType::Sampler &&
        instruction.destination.number == stage)
      return instruction.textureType;
  return ShaderTextureType::Texture2D;
}

std::string GlslTranslator::Sample(uint32_t stage, const std::string& coordinates, uint8_t control,
                                   const ShaderInstruction& instruction) const {
  const ShaderTextureType kind = StageKind(stage);
  const bool flat = kind != ShaderTextureType::Cube && kind != ShaderTextureType::Volume;
  const std::string sampler = kGlslSampler + std::to_string(stage);
  const std::string c = "(" + coordinates + ")";
  const std::string xy = flat ? ".xy" : ".xyz";
  if (instruction.Opcode() == kOpTexldd)
    return "textureGrad(" + sampler + ", " + c + xy + ", (" + Source(instruction.sources[2]) + ")" + xy + ", (" +
           Source(instruction.sources[3]) + ")" + xy + ")";
  if (control == kShaderTexldProject) return "texture(" + sampler + ", " + c + xy + " / " + c + ".w)";
  if (control == kShaderTexldBias) return "texture(" + sampler + ", " + c + xy + ", " + c + ".w)";
  return "texture(" + sampler + ", " + c + xy + ")";
}

// m4x4 and kin: dot products of the vector with consecutive registers.
std::string GlslTranslator::MatrixProduct(const ShaderInstruction& instruction, int rows, int columns) const {
  const ShaderSource& vector = instruction.sources[0];
  const ShaderSource& matrix = instruction.sources[1];
  std::string v = Source(vector);
  std::string text = "vec4(";
  for (int row = 0; row < 4; ++row) {
    if (row > 0) text += ", ";
    if (row >= rows) {
      text += "0.0";
      continue;
    }
    if (columns == 4)
      text += "dot(" + v + ", " + Source(matrix, row) + ")";
    else
      text += "dot((" + v + ").xyz, (" + Source(matrix, row) + ").xyz)";
  }
  return text + ")";
}

std::string GlslTranslator::Value(const ShaderInstruction& instruction) const {
  const auto& s = instruction.sources;
  auto src = [&](int i) { return Source(s[i]); };
  auto x = [&](int i) { return Scalar(s[i]); };
  switch (instruction.Opcode()) {
    case kOpMov:
    case kOpMova: return src(0);
    case kOpAdd: return src(0) + " + " + src(1);
    case kOpSub: return src(0) + " - " + src(1);
    case kOpMad: return src(0) + " * " + src(1) + " + " + src(2);
    case kOpMul: return src(0) + " * " + src(1);
    case kOpRcp: return Replicate("kav_rcp(" + x(0) + ")");
    case kOpRsq: return Replicate("kav_rsq(" + x(0) + ")");
    case kOpDp3: return Replicate("dot((" + src(0) + ").xyz, (" + src(1) + ").xyz)");
    case kOpDp4: return Replicate("dot(" + src(0) + ", " + src(1) + ")");
    case kOpMin: return "min(" + src(0) + ", " + src(1) + ")";
    case kOpMax: return "max(" + src(0) + ", " + src(1) + ")";
    case kOpSlt: return "vec4(lessThan(" + src(0) + ", " + src(1) + "))";
    case kOpSge: return "vec4(greaterThanEqual(" + src(0) + ", " + src(1) + "))";
    case kOpExp: return Replicate("exp2(" + x(0) + ")");
    case kOpLog: return Replicate("kav_log(" + x(0) + ")");
    case kOpExpp:
      return version_.IsModel1() ? "kav_expp(" + x(0) + ")" : Replicate("exp2(" + x(0) + ")");
    case kOpLogp:
      return version_.IsModel1() ? "kav_logp(" + x(0) + ")" : Replicate("kav_log(" + x(0) + ")");
    case kOpLit: return "kav_lit(" + src(0) + ")";
    case kOpDst:
      return "vec4(1.0, (" + src(0) + ").y * (" + src(1) + ").y, (" + src(0) + ").z, (" + src(1) + ").w)";
    case kOpLrp: return "mix(" + src(2) + ", " + src(1) + ", " + src(0) + ")";
    case kOpFrc: return "fract(" + src(0) + ")";
    case kOpM4x4: return MatrixProduct(instruction, 4, 4);
    case kOpM4x3: return MatrixProduct(instruction, 3, 4);
    case kOpM3x4: return MatrixProduct(instruction, 4, 3);
    case kOpM3x3: return MatrixProduct(instruction, 3, 3);
    case kOpM3x2: return MatrixProduct(instruction, 2, 3);
    case kOpPow: return Replicate("kav_pow(" + x(0) + ", " + x(1) + ")");
    case kOpCrs: return "vec4(cross((" + src(0) + ").xyz, (" + src(1) + ").xyz), 0.0)";
    case kOpSgn: return "sign(" + src(0) + ")";
    case kOpAbs: return "abs(" + src(0) + ")";
    case kOpNrm: return "(" + src(0) + ") * kav_rsq(dot((" + src(0) + ").xyz, (" + src(0) + ").xyz))";
    case kOpSincos: return "vec4(cos(" + x(0) + "), sin(" + x(0) + "), 0.0, 0.0)";
    case kOpCmp: return "mix(" + src(2) + ", " + src(1) + ", greaterThanEqual(" + src(0) + ", vec4(0.0)))";
    case kOpCnd: return "mix(" + src(2) + ", " + src(1) + ", greaterThan(" + src(0) + ", vec4(0.5)))";
    case kOpDp2add:
      return Replicate("dot((" + src(0) + ").xy, (" + src(1) + ").xy) + " + x(2));
    case kOpDsx: return "dFdx(" + src(0) + ")";
    case kOpDsy: return "dFdy(" + src(0) + ")";
    case kOpSetp:
      return std::string(CompareFunction(instruction.control)) + "(" + src(0) + ", " + src(1) + ")";
    case kOpTexcoord: {
      const uint32_t n = instruction.destination.number;
      if (instruction.info->sources == 0)  // texcoord: the coordinates, clamped, w = 1
        return "clamp(vec4(" + std::string(kGlslTexCoord) + std::to_string(n) + ".xyz, 1.0), 0.0, 1.0)";
      return "vec4((" + src(0) + ").xyz, 1.0)";  // texcrd
    }
    case kOpTex:
    case kOpTexldd: {
      const uint32_t n = instruction.destination.number;
      if (instruction.info->sources == 0)  // tex t#: stage # at coordinate set #
        return Sample(n, std::string(kGlslTexCoord) + std::to_string(n), 0, instruction);
      if (instruction.info->sources == 1)  // pixel 1.4 texld r#: stage #
        return Sample(n, src(0), 0, instruction);
      return Sample(s[1].number, src(0), instruction.control, instruction);
    }
    default:
      return "vec4(0.0)";
  }
}

}  // namespace platform
