// Token stream to assembly text: the canonical form the assembler reads back.
#include <bit>
#include <charconv>

#include "platform/gfx/shader/ShaderAssembly.h"
#include "platform/gfx/shader/ShaderReader.h"

namespace platform {

namespace {

using RT = ShaderRegisterType;
using SM = ShaderSourceModifier;

const char kSwizzleLetters[] = "xyzw";

bool HasNoNumber(RT type) {
  return type == RT::RasterOut || type == RT::DepthOut || type == RT::Loop;
}

void AppendRegister(std::string& out, const ShaderVersion& version, RT type, uint32_t number) {
  out += ShaderRegisterPrefix(version, type, number);
  if (!HasNoNumber(type)) out += std::to_string(number);
}

// Shortest swizzle that the assembler widens back by repeating its last letter.
void AppendSwizzle(std::string& out, uint8_t swizzle) {
  if (swizzle == kShaderIdentitySwizzle) return;
  int length = 4;
  while (length > 1 && ((swizzle >> (2 * (length - 1))) & 3) == ((swizzle >> (2 * (length - 2))) & 3)) --length;
  out += '.';
  for (int i = 0; i < length; ++i) out += kSwizzleLetters[(swizzle >> (2 * i)) & 3];
}

void AppendSource(std::string& out, const ShaderVersion& version, const ShaderSource& source) {
  SM m = source.modifier;
  if (m == SM::Negate || m == SM::BiasNegate || m == SM::SignNegate || m == SM::X2Negate || m == SM::AbsNegate)
    out += '-';
  if (m == SM::Complement) out += "1-";
  if (m == SM::Not) out += '!';
  if (source.relative.used) {
    out += ShaderRegisterPrefix(version, source.type, source.number);
    out += '[';
    AppendRegister(out, version, source.relative.type, source.relative.number);
    out += '.';
    out += kSwizzleLetters[source.relative.component & 3];
    if (source.number != 0) out += " + " + std::to_string(source.number);
    out += ']';
  } else {
    AppendRegister(out, version, source.type, source.number);
  }
  switch (m) {
    case SM::Bias: case SM::BiasNegate: out += "_bias"; break;
    case SM::Sign: case SM::SignNegate: out += "_bx2"; break;
    case SM::X2: case SM::X2Negate: out += "_x2"; break;
    case SM::DivideByZ: out += "_dz"; break;
    case SM::DivideByW: out += "_dw"; break;
    case SM::Abs: case SM::AbsNegate: out += "_abs"; break;
    default: break;
  }
  AppendSwizzle(out, source.swizzle);
}

void AppendDestination(std::string& out, const ShaderVersion& version, const ShaderDestination& destination) {
  AppendRegister(out, version, destination.type, destination.number);
  if (destination.writeMask != 0xF) {
    out += '.';
    for (int i = 0; i < 4; ++i)
      if (destination.writeMask & (1 << i)) out += kSwizzleLetters[i];
  }
}

void AppendFloat(std::string& out, uint32_t bits) {
  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, std::bit_cast<float>(bits));
  out.append(buffer, result.ptr);
}

void AppendName(std::string& out, const ShaderVersion& version, const ShaderInstruction& instruction) {
  const ShaderOpcodeInfo& info = *instruction.info;
  out += info.name;
  if (info.shape == ShaderOperandShape::Declaration) {
    if (instruction.destination.type == RT::Sampler) {
      ShaderTextureType t = instruction.textureType;
      out += t == ShaderTextureType::Cube ? "_cube" : t == ShaderTextureType::Volume ? "_volume" : "_2d";
    } else if (!version.pixel || instruction.usage != 0 || instruction.usageIndex != 0) {
      // Vertex declarations always name their usage; pixel ones only when it is not the default.
      out += '_';
      out += ShaderUsageName(instruction.usage);
      if (instruction.usageIndex != 0) out += std::to_string(instruction.usageIndex);
    }
  }
  if (info.comparison) {
    out += '_';
    out += ShaderComparisonName(instruction.control);
  }
  if (instruction.hasDestination) {
    const ShaderDestination& d = instruction.destination;
    static const char* const kShifts[] = {"_d8", "_d4", "_d2", "", "_x2", "_x4", "_x8"};
    out += kShifts[d.shift + 3];
    if (d.resultModifier & kShaderSaturate) out += "_sat";
    if (d.resultModifier & kShaderPartialPrecision) out += "_pp";
    if (d.resultModifier & kShaderCentroid) out += "_centroid";
  }
}

}  // namespace

std::string DisassembleShaderInstruction(const ShaderVersion& version, const ShaderInstruction& instruction) {
  std::string out;
  if (instruction.coissue) out += '+';
  if (instruction.predicated) {
    out += '(';
    AppendSource(out, version, instruction.predicate);
    out += ") ";
  }
  AppendName(out, version, instruction);
  bool first = true;
  auto separator = [&] {
    out += first ? " " : ", ";
    first = false;
  };
  if (instruction.hasDestination) {
    separator();
    AppendDestination(out, version, instruction.destination);
  }
  switch (instruction.info->shape) {
    case ShaderOperandShape::DefineFloat:
      for (uint32_t value : instruction.values) {
        separator();
        AppendFloat(out, value);
      }
      break;
    case ShaderOperandShape::DefineInt:
      for (uint32_t value : instruction.values) {
        separator();
        out += std::to_string(int32_t(value));
      }
      break;
    case ShaderOperandShape::DefineBool:
      separator();
      out += instruction.values[0] == 0 ? "false" : instruction.values[0] == 1 ? "true"
                                                                            : std::to_string(instruction.values[0]);
      break;
    default:
      for (int i = 0; i < instruction.sourceCount; ++i) {
        separator();
        AppendSource(out, version, instruction.sources[i]);
      }
      break;
  }
  return out;
}

std::string DisassembleShaderProgram(const ShaderProgram& program) {
  char name[16];
  std::string text = program.version.Name(name);
  text += '\n';
  for (const ShaderInstruction& instruction : program.instructions) {
    text += DisassembleShaderInstruction(program.version, instruction);
    text += '\n';
  }
  return text;
}

bool DisassembleShader(const void* data, size_t sizeInBytes, std::string& text, std::string& error) {
  ShaderProgram program;
  if (!ReadShaderProgram(data, sizeInBytes, program, error)) return false;
  text = DisassembleShaderProgram(program);
  return true;
}

}  // namespace platform
