// Program layout: registers as globals, the main body and each subroutine as
// functions, flow control as GLSL blocks, then the stage's outputs.
#include "platform/gfx/shader/GlslTranslator.h"

#include <bit>
#include <charconv>
#include <limits>

#include "platform/gfx/shader/GlslInterface.h"
#include "platform/gfx/shader/GlslTranslator_local.h"
#include "platform/gfx/shader/ShaderAssembly.h"
#include "platform/gfx/shader/ShaderReader.h"

namespace platform {

namespace {

using RT = ShaderRegisterType;
using SM = ShaderSourceModifier;

const char kComponents[] = "xyzw";

std::string FloatLiteral(uint32_t bits) {
  float value = std::bit_cast<float>(bits);
  if (value != value) return "(0.0 / 0.0)";
  if (value == std::numeric_limits<float>::infinity()) return "uintBitsToFloat(0x7F800000u)";
  if (value == -std::numeric_limits<float>::infinity()) return "uintBitsToFloat(0xFF800000u)";
  char buffer[48];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  return std::string(buffer, result.ptr);
}

std::string SwizzleText(uint8_t swizzle) {
  std::string text = ".";
  for (int i = 0; i < 4; ++i) text += kComponents[(swizzle >> (2 * i)) & 3];
  return text;
}

std::string MaskText(uint8_t mask) {
  std::string text = ".";
  for (int i = 0; i < 4; ++i)
    if (mask & (1 << i)) text += kComponents[i];
  return text;
}

const char* ComparisonOperator(uint8_t comparison) {
  static const char* const kOperators[] = {"", ">", "==", ">=", "<", "!=", "<="};
  return comparison < 7 ? kOperators[comparison] : "";
}

}  // namespace

const ShaderInstruction* GlslTranslator::FindDefinition(uint16_t opcode, uint32_t number) const {
  const ShaderInstruction* found = nullptr;
  for (const ShaderInstruction& instruction : program_.instructions)
    if (instruction.Opcode() == opcode && instruction.destination.number == number) found = &instruction;
  return found;
}

std::string GlslTranslator::RegisterName(RT type, uint32_t number, bool asDestination) const {
  const std::string n = std::to_string(number);
  switch (type) {
    case RT::Temp: return "r" + n;
    case RT::Input:
      if (version_.pixel) return kGlslColor + n;
      for (const ShaderInstruction& instruction : program_.instructions)
        if (instruction.Opcode() == kOpDcl && instruction.destination.type == RT::Input &&
            instruction.destination.number == number)
          return kGlslInput + n;
      return "vec4(0.0, 0.0, 0.0, 1.0)";  // an undeclared input reads the partial default
    case RT::Const: {
      std::string value;
      if (FindDefinition(kOpDef, number))
        value = "kav_Def" + n;
      else
        value = std::string(version_.pixel ? kGlslPixelConst : kGlslVertexConst) + "[" + n + "]";
      // Pixel 1.x constants hold [-1, 1] only.
      if (version_.pixel && version_.IsModel1()) value = "clamp(" + value + ", -1.0, 1.0)";
      return value;
    }
    case RT::Address:
      if (!version_.pixel) return asDestination ? "a0" : "vec4(a0)";
      // Pixel 1.1-1.3 keep texture results in t#; 1.4 and 2.x read t# as the coordinates.
      if (version_.number < ShaderVersion::k14) return "t" + n;
      return kGlslTexCoord + n;
    case RT::RasterOut: return number == 0 ? "kav_oPos" : number == 1 ? "kav_oFog" : "kav_oPts";
    case RT::AttributeOut: return "kav_oD" + n;
    case RT::TexCoordOut: return kGlslTexCoord + n;
    case RT::ColorOut: return "kav_oC" + n;
    case RT::DepthOut: return "kav_oDepth";
    case RT::ConstInt:
      if (FindDefinition(kOpDefi, number)) return "kav_DefI" + n;
      return std::string(version_.pixel ? kGlslPixelInt : kGlslVertexInt) + "[" + n + "]";
    case RT::ConstBool:
      if (FindDefinition(kOpDefb, number)) return "kav_DefB" + n;
      return std::string(version_.pixel ? kGlslPixelBool : kGlslVertexBool) + "[" + n + "]";
    case RT::Loop: return "aL";
    case RT::Predicate: return "p0";
    case RT::Sampler: return kGlslSampler + n;
    case RT::Label: return "kav_Label" + n;
  }
  return "vec4(0.0)";
}

std::string GlslTranslator::RawSource(const ShaderSource& source, int offset) const {
  if (source.relative.used) {
    std::string address = source.relative.type == RT::Loop
                              ? std::string("aL")
                              : std::string("a0.") + kComponents[source.relative.component & 3];
    return "kav_ReadConst(" + address + " + " + std::to_string(int(source.number) + offset) + ")";
  }
  return RegisterName(source.type, source.number + uint32_t(offset), false);
}

std::string GlslTranslator::Source(const ShaderSource& source, int offset) const {
  std::string x = RawSource(source, offset);
  if (source.swizzle != kShaderIdentitySwizzle) x = "(" + x + ")" + SwizzleText(source.swizzle);
  switch (source.modifier) {
    case SM::None: return x;
    case SM::Negate: return "(-" + x + ")";
    case SM::Bias: return "(" + x + " - 0.5)";
    case SM::BiasNegate: return "(0.5 - " + x + ")";
    case SM::Sign: return "(2.0 * " + x + " - 1.0)";
    case SM::SignNegate: return "(1.0 - 2.0 * " + x + ")";
    case SM::Complement: return "(1.0 - " + x + ")";
    case SM::X2: return "(2.0 * " + x + ")";
    case SM::X2Negate: return "(-2.0 * " + x + ")";
    case SM::DivideByZ: return "kav_DivideByZ(" + x + ")";
    case SM::DivideByW: return "kav_DivideByW(" + x + ")";
    case SM::Abs: return "abs(" + x + ")";
    case SM::AbsNegate: return "(-abs(" + x + "))";
    case SM::Not: return "(!" + x + ")";
  }
  return x;
}

// A boolean register or one predicate component, with its '!' modifier.
std::string GlslTranslator::Condition(const ShaderSource& source) const {
  std::string x = RegisterName(source.type, source.number, false);
  if (source.type == RT::Predicate) x += std::string(".") + kComponents[source.Component(0)];
  return source.modifier == SM::Not ? "!" + x : x;
}

std::string GlslTranslator::IntRegister(const ShaderSource& source) const {
  return RegisterName(source.type, source.number, false);
}

void GlslTranslator::Line(const std::string& text) {
  out_->append(size_t(depth_) * 2, ' ');
  *out_ += text;
  *out_ += '\n';
}

void GlslTranslator::EmitWrite(const ShaderInstruction& instruction, const std::string& value) {
  const ShaderDestination& d = instruction.destination;
  std::string v = value;
  if (d.shift != 0) {
    static const char* const kScales[] = {"0.125", "0.25", "0.5", "", "2.0", "4.0", "8.0"};
    v = "(" + v + ") * " + kScales[d.shift + 3];
  }
  if (d.resultModifier & kShaderSaturate) v = "clamp(" + v + ", 0.0, 1.0)";
  std::string name = RegisterName(d.type, d.number, true);
  if (d.type == RT::Address && !version_.pixel) {
    // vertex 1.1 `mov a0` floors; `mova` rounds to the nearest integer.
    v = instruction.Opcode() == kOpMova ? "ivec4(floor(" + v + " + 0.5))" : "ivec4(floor(" + v + "))";
  }
  if (d.type == RT::ColorOut) writtenTargets_ |= 1u << d.number;
  if (d.type == RT::DepthOut) writesDepth_ = true;
  if (d.type == RT::RasterOut && d.number == 2) writesPointSize_ = true;
  if (instruction.predicated) {
    std::string p = "p0" + SwizzleText(instruction.predicate.swizzle);
    if (instruction.predicate.modifier == SM::Not) p = "not(" + p + ")";
    v = "mix(" + name + ", " + v + ", " + p + ")";
  }
  if (d.writeMask == 0xF)
    Line(name + " = " + v + ";");
  else
    Line(name + MaskText(d.writeMask) + " = (" + v + ")" + MaskText(d.writeMask) + ";");
}

void GlslTranslator::EmitTexkill(const ShaderInstruction& instruction) {
  const ShaderDestination& d = instruction.destination;
  std::string reg;
  uint8_t mask = d.writeMask;
  if (d.type == RT::Address) {
    reg = kGlslTexCoord + std::to_string(d.number);  // the coordinates, in every pixel version
  } else {
    reg = RegisterName(d.type, d.number, false);
  }
  if (version_.IsModel1()) mask &= 0x7;  // pixel 1.x tests x, y and z
  std::string test;
  for (int i = 0; i < 4; ++i) {
    if (!(mask & (1 << i))) continue;
    if (!test.empty()) test += " || ";
    test += reg + "." + kComponents[i] + " < 0.0";
  }
  if (!test.empty()) Line("if (" + test + ") discard;");
}

bool GlslTranslator::EmitFlow(const ShaderInstruction& instruction) {
  const ShaderSource* s = instruction.sources.data();
  const int loopId = loopCounter_;
  const std::string loop = "kav_i" + std::to_string(loopId);
  switch (instruction.Opcode()) {
    case kOpIf:
      Line("if (" + Condition(s[0]) + ") {");
      ++depth_;
      return true;
    case kOpIfc:
      Line("if (" + Scalar(s[0]) + " " + ComparisonOperator(instruction.control) + " " + Scalar(s[1]) + ") {");
      ++depth_;
      return true;
    case kOpElse:
      --depth_;
      Line("} else {");
      ++depth_;
      return true;
    case kOpEndif:
    case kOpEndrep:
      --depth_;
      Line("}");
      return true;
    case kOpRep:
      ++loopCounter_;
      Line("for (int " + loop + " = 0; " + loop + " < " + IntRegister(s[0]) + ".x; ++" + loop + ") {");
      ++depth_;
      return true;
    case kOpLoop:
      // aL belongs to the innermost loop; the enclosing loop's value comes back after it.
      ++loopCounter_;
      Line("{");
      ++depth_;
      Line("int " + loop + "_saved = aL;");
      Line("aL = " + IntRegister(s[1]) + ".y;");
      Line("for (int " + loop + " = 0; " + loop + " < " + IntRegister(s[1]) + ".x; ++" + loop + ", aL += " +
           IntRegister(s[1]) + ".z) {");
      ++depth_;
      blocks_.push_back(uint16_t(loopId));
      return true;
    case kOpEndloop: {
      std::string saved = "kav_i" + std::to_string(blocks_.back()) + "_saved";
      blocks_.pop_back();
      --depth_;
      Line("}");
      Line("aL = " + saved + ";");
      --depth_;
      Line("}");
      return true;
    }
    case kOpBreak: Line("break;"); return true;
    case kOpBreakc:
      Line("if (" + Scalar(s[0]) + " " + ComparisonOperator(instruction.control) + " " + Scalar(s[1]) + ") break;");
      return true;
    case kOpBreakp: Line("if (" + Condition(s[0]) + ") break;"); return true;
    case kOpCall: Line(RegisterName(RT::Label, s[0].number, false) + "();"); return true;
    case kOpCallnz:
      Line("if (" + Condition(s[1]) + ") " + RegisterName(RT::Label, s[0].number, false) + "();");
      return true;
    case kOpRet:
      Line("return;");
      return true;
    case kOpLabel:
      subroutines_.emplace_back();
      subroutineLabels_.push_back(s[0].number);
      out_ = &subroutines_.back();
      depth_ = 1;
      return true;
    case kOpDcl: case kOpDef: case kOpDefi: case kOpDefb: case kOpNop: case kOpPhase:
      return true;
    case kOpTexkill:
      EmitTexkill(instruction);
      return true;
    case kOpTexdepth:
      // The pixel's depth is r5.r / r5.g, and 1 where r5.g is 0.
      writesDepth_ = true;
      Line("kav_oDepth.x = r5.g == 0.0 ? 1.0 : r5.r / r5.g;");
      return true;
    default:
      return false;
  }
}

// Co-issued instructions read their sources before any of them writes.
void GlslTranslator::EmitGroup(size_t first, size_t end) {
  const auto& instructions = program_.instructions;
  if (end - first == 1) {
    const ShaderInstruction& instruction = instructions[first];
    const std::string comment = "// " + DisassembleShaderInstruction(version_, instruction);
    if (instruction.Opcode() == kOpLabel) {  // the comment opens the subroutine
      EmitFlow(instruction);
      Line(comment);
      return;
    }
    Line(comment);
    if (EmitFlow(instruction)) return;
    EmitWrite(instruction, Value(instruction));
    return;
  }
  Line("{");
  ++depth_;
  for (size_t i = first; i < end; ++i) {
    Line("// " + DisassembleShaderInstruction(version_, instructions[i]));
    Line("vec4 kav_pair" + std::to_string(i - first) + " = " + Value(instructions[i]) + ";");
  }
  for (size_t i = first; i < end; ++i) EmitWrite(instructions[i], "kav_pair" + std::to_string(i - first));
  --depth_;
  Line("}");
}

void GlslTranslator::Run(GlslTranslation& translation) {
  out_ = &main_;
  const auto& instructions = program_.instructions;
  for (const ShaderInstruction& instruction : instructions) {
    if (instruction.Opcode() == kOpDcl && instruction.destination.type == RT::Sampler)
      samplerMask_ |= uint16_t(1u << instruction.destination.number);
    if (instruction.Opcode() == kOpDcl && (instruction.destination.resultModifier & kShaderCentroid) &&
        instruction.destination.type == RT::Address)
      centroidMask_ |= 1u << instruction.destination.number;
    const uint16_t op = instruction.Opcode();
    if (op == kOpTex && instruction.info->sources < 2)  // pixel 1.x: the stage is the destination's number
      samplerMask_ |= uint16_t(1u << instruction.destination.number);
    else if (op == kOpTex || op == kOpTexldd)
      samplerMask_ |= uint16_t(1u << instruction.sources[1].number);
  }
  for (size_t i = 0; i < instructions.size();) {
    size_t end = i + 1;
    while (end < instructions.size() && instructions[end].coissue) ++end;
    EmitGroup(i, end);
    i = end;
  }

  translation.pixel = version_.pixel;
  translation.samplerMask = samplerMask_;
  translation.attributes.clear();
  for (const ShaderInstruction& instruction : instructions)
    if (!version_.pixel && instruction.Opcode() == kOpDcl)
      translation.attributes.push_back(
          {uint8_t(instruction.destination.number), instruction.usage, instruction.usageIndex});

  std::string& text = translation.source;
  text = kGlslVersionLine;
  text += Declarations();
  text += Prelude();
  for (size_t i = 0; i < subroutines_.size(); ++i)
    text += "void kav_Label" + std::to_string(subroutineLabels_[i]) + "();\n";
  text += "void kav_Main() {\n" + main_ + "}\n";
  for (size_t i = 0; i < subroutines_.size(); ++i)
    text += "void kav_Label" + std::to_string(subroutineLabels_[i]) + "() {\n" + subroutines_[i] + "}\n";
  text += Ending();
}

std::string GlslTranslator::Declarations() const {
  std::string text;
  const bool pixel = version_.pixel;
  if (pixel) {
    text += GlslPixelVaryings(centroidMask_);
    text += GlslPixelEpilogue();
    for (int i = 1; i < 4; ++i)
      if (writtenTargets_ & (1u << i))
        text += "layout(location = " + std::to_string(i) + ") out vec4 " + kGlslTarget + std::to_string(i) + ";\n";
  } else {
    text += GlslVertexVaryings();
    text += std::string("uniform vec2 ") + kGlslPixelOffset + ";\n";
    for (const ShaderInstruction& instruction : program_.instructions) {
      if (instruction.Opcode() != kOpDcl || instruction.destination.type != RT::Input) continue;
      const std::string name = kGlslInput + std::to_string(instruction.destination.number);
      int location = GlslAttributeLocation(instruction.usage, instruction.usageIndex);
      if (location < 0)
        text += "const vec4 " + name + " = vec4(0.0, 0.0, 0.0, 1.0);\n";
      else
        text += "layout(location = " + std::to_string(location) + ") in vec4 " + name + ";\n";
    }
  }
  const int constCount = pixel ? kGlslPixelConstCount : kGlslVertexConstCount;
  text += std::string("uniform vec4 ") + (pixel ? kGlslPixelConst : kGlslVertexConst) + "[" +
          std::to_string(constCount) + "];\n";
  if (ShaderRegisterCount(version_, RT::ConstInt)) {
    text += std::string("uniform ivec4 ") + (pixel ? kGlslPixelInt : kGlslVertexInt) + "[16];\n";
    text += std::string("uniform bool ") + (pixel ? kGlslPixelBool : kGlslVertexBool) + "[16];\n";
  }
  for (int stage = 0; stage < 16; ++stage) {
    if (!(samplerMask_ & (1u << stage))) continue;
    ShaderTextureType kind = StageKind(uint32_t(stage));
    const char* type = kind == ShaderTextureType::Cube ? "samplerCube"
                       : kind == ShaderTextureType::Volume ? "sampler3D"
                                                           : "sampler2D";
    text += "layout(binding = " + std::to_string(stage) + ") uniform " + type + " " + kGlslSampler +
            std::to_string(stage) + ";\n";
  }
  // Registers live at global scope so subroutines share them.
  uint32_t temps = ShaderRegisterCount(version_, RT::Temp);
  for (uint32_t i = 0; i < temps; ++i) text += "vec4 r" + std::to_string(i) + " = vec4(0.0);\n";
  if (pixel && version_.number < ShaderVersion::k14)
    for (uint32_t i = 0; i < 4; ++i) text += "vec4 t" + std::to_string(i) + " = vec4(0.0);\n";
  if (!pixel) {
    text += "ivec4 a0 = ivec4(0);\n";
    // A program that writes no fog output leaves a fog factor of 0: under vertex fog
    // (the only fog this device has, table fog being off) its pixels are all fog.
    text += "vec4 kav_oPos = vec4(0.0);\nvec4 kav_oFog = vec4(0.0);\nvec4 kav_oPts = vec4(1.0);\n";
    text += "vec4 kav_oD0 = vec4(0.0);\nvec4 kav_oD1 = vec4(0.0);\n";
  } else if (!version_.IsModel1()) {
    for (int i = 0; i < 4; ++i) text += "vec4 kav_oC" + std::to_string(i) + " = vec4(0.0);\n";
    text += "vec4 kav_oDepth = vec4(0.0);\n";
  } else if (version_.number == ShaderVersion::k14) {
    text += "vec4 kav_oDepth = vec4(0.0);\n";  // texdepth
  }
  if (ShaderRegisterCount(version_, RT::Loop)) text += "int aL = 0;\n";
  if (ShaderRegisterCount(version_, RT::Predicate)) text += "bvec4 p0 = bvec4(false);\n";
  // Constants defined by the program take precedence over the ones set by the
  // application; of two definitions of one register the later holds.
  for (const ShaderInstruction& instruction : program_.instructions) {
    if (FindDefinition(instruction.Opcode(), instruction.destination.number) != &instruction) continue;
    const std::string n = std::to_string(instruction.destination.number);
    const auto& v = instruction.values;
    switch (instruction.Opcode()) {
      case kOpDef:
        text += "const vec4 kav_Def" + n + " = vec4(" + FloatLiteral(v[0]) + ", " + FloatLiteral(v[1]) + ", " +
                FloatLiteral(v[2]) + ", " + FloatLiteral(v[3]) + ");\n";
        break;
      case kOpDefi:
        text += "const ivec4 kav_DefI" + n + " = ivec4(" + std::to_string(int32_t(v[0])) + ", " +
                std::to_string(int32_t(v[1])) + ", " + std::to_string(int32_t(v[2])) + ", " +
                std::to_string(int32_t(v[3])) + ");\n";
        break;
      case kOpDefb:
        text += "const bool kav_DefB" + n + " = " + (v[0] ? "true" : "false") + ";\n";
        break;
      default:
        break;
    }
  }
  return text;
}

std::string GlslTranslator::Prelude() const {
  std::string text =
      "const float kav_FltMax = 3.402823466e+38;\n"
      "float kav_rcp(float f) { return f == 1.0 ? 1.0 : (f == 0.0 ? kav_FltMax : 1.0 / f); }\n"
      "float kav_rsq(float f) { f = abs(f); return f == 1.0 ? 1.0 : (f == 0.0 ? kav_FltMax : inversesqrt(f)); }\n"
      "float kav_log(float f) { f = abs(f); return f != 0.0 ? log2(f) : -kav_FltMax; }\n"
      "float kav_pow(float a, float b) {\n"
      "  a = abs(a);\n"
      "  if (a == 0.0) return b == 0.0 ? 1.0 : (b > 0.0 ? 0.0 : kav_FltMax);\n"
      "  return exp2(b * log2(a));\n"
      "}\n"
      "vec4 kav_lit(vec4 s) {\n"
      "  vec4 d = vec4(1.0, 0.0, 0.0, 1.0);\n"
      "  float power = clamp(s.w, -127.9961, 127.9961);\n"
      "  if (s.x > 0.0) {\n"
      "    d.y = s.x;\n"
      "    if (s.y > 0.0) d.z = kav_pow(s.y, power);\n"
      "  }\n"
      "  return d;\n"
      "}\n"
      "vec4 kav_expp(float w) { float f = floor(w); return vec4(exp2(f), w - f, exp2(w), 1.0); }\n"
      "vec4 kav_logp(float f) {\n"
      "  f = abs(f);\n"
      "  if (f == 0.0) return vec4(-kav_FltMax, 1.0, -kav_FltMax, 1.0);\n"
      "  float e = floor(log2(f));\n"
      "  return vec4(e, f / exp2(e), log2(f), 1.0);\n"
      "}\n"
      "vec4 kav_DivideByZ(vec4 v) { return vec4(v.xy / v.z, v.zw); }\n"
      "vec4 kav_DivideByW(vec4 v) { return vec4(v.xyz / v.w, v.w); }\n";
  // Relative constant reads: defined constants first, then the register file; an
  // address outside it reads zero.
  if (!version_.pixel) {
    text += "vec4 kav_ReadConst(int i) {\n";
    for (const ShaderInstruction& instruction : program_.instructions)
      if (instruction.Opcode() == kOpDef && FindDefinition(kOpDef, instruction.destination.number) == &instruction) {
        std::string n = std::to_string(instruction.destination.number);
        text += "  if (i == " + n + ") return kav_Def" + n + ";\n";
      }
    text += "  return (i >= 0 && i < " + std::to_string(kGlslVertexConstCount) + ") ? " + kGlslVertexConst +
            "[i] : vec4(0.0);\n}\n";
  }
  return text;
}

std::string GlslTranslator::Ending() const {
  std::string text = "void main() {\n  kav_Main();\n";
  if (!version_.pixel) {
    text += "  gl_Position = kav_oPos;\n";
    text += std::string("  gl_Position.xy += ") + kGlslPixelOffset + " * kav_oPos.w;\n";
    text += "  kav_Color0 = clamp(kav_oD0, 0.0, 1.0);\n  kav_Color1 = clamp(kav_oD1, 0.0, 1.0);\n";
    text += "  kav_Fog = kav_oFog.x;\n";
    if (writesPointSize_) text += "  gl_PointSize = kav_oPts.x;\n";
  } else if (version_.IsModel1()) {
    if (writesDepth_) text += "  gl_FragDepth = clamp(kav_oDepth.x, 0.0, 1.0);\n";
    text += "  kav_FinishPixel(clamp(r0, 0.0, 1.0));\n";
  } else {
    if (writesDepth_) text += "  gl_FragDepth = clamp(kav_oDepth.x, 0.0, 1.0);\n";
    for (int i = 1; i < 4; ++i)
      if (writtenTargets_ & (1u << i))
        text += std::string("  ") + kGlslTarget + std::to_string(i) + " = kav_oC" + std::to_string(i) + ";\n";
    text += "  kav_FinishPixel(kav_oC0);\n";
  }
  text += "}\n";
  return text;
}

GlslTranslation TranslateShaderToGlsl(const ShaderProgram& program, const GlslTranslateOptions& options) {
  GlslTranslation translation;
  GlslTranslator(program, options).Run(translation);
  return translation;
}

}  // namespace platform
