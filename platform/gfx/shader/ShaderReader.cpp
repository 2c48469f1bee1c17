#include "platform/gfx/shader/ShaderReader.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/gfx/shader/ShaderLimits.h"

namespace platform {

namespace {

using RT = ShaderRegisterType;

// Bits 14 and 15 of destination and source tokens carry nothing in these versions.
constexpr uint32_t kReservedParameterBits = 0x0000C000u;

class TokenReader {
 public:
  TokenReader(const void* data, size_t sizeInBytes, ShaderProgram& program, std::string& error)
      : bytes_(static_cast<const unsigned char*>(data)), count_(sizeInBytes / 4), program_(program), error_(error) {}

  bool Read();

 private:
  bool Word(size_t at, uint32_t& word) const {
    if (at >= count_) return false;
    std::memcpy(&word, bytes_ + at * 4, 4);
    return true;
  }
  bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
  bool ReadInstruction(uint32_t word);
  bool ReadDestination(ShaderInstruction& instruction);
  bool ReadSource(ShaderSource& source, bool allowRelative);
  bool CheckRegister(RT type, uint32_t number);
  bool CheckOperandKinds(const ShaderInstruction& instruction);
  const ShaderVersion& Version() const { return program_.version; }

  const unsigned char* bytes_;
  size_t count_;
  ShaderProgram& program_;
  std::string& error_;
  size_t at_ = 0;               // next word to read
  size_t instructionAt_ = 0;    // word offset of the instruction being read
  const char* name_ = nullptr;  // its name, for messages
};

bool TokenReader::Fail(const char* format, ...) {
  char reason[160];
  va_list args;
  va_start(args, format);
  std::vsnprintf(reason, sizeof reason, format, args);
  va_end(args);
  char line[256];
  if (name_)
    std::snprintf(line, sizeof line, "'%s' at token %zu: %s", name_, instructionAt_, reason);
  else
    std::snprintf(line, sizeof line, "token %zu: %s", instructionAt_, reason);
  error_ = line;
  return false;
}

bool TokenReader::Read() {
  program_.instructions.clear();
  uint32_t versionWord = 0;
  if (!Word(0, versionWord)) return Fail("no version token");
  char versionName[16];
  if (!IsSupportedShaderVersion(versionWord, program_.version)) {
    if ((versionWord & 0xFFFE0000u) == 0xFFFE0000u) {
      name_ = program_.version.Name(versionName);
      return Fail("shader version not supported");
    }
    return Fail("not a shader version token (0x%08X)", versionWord);
  }
  at_ = 1;
  for (;;) {
    instructionAt_ = at_;
    name_ = nullptr;
    uint32_t word = 0;
    if (!Word(at_, word)) return Fail("stream ends without an end token");
    ++at_;
    if (word == kShaderEndToken) {
      program_.tokenCount = uint32_t(at_);
      return true;
    }
    if ((word & kShaderOpcodeMask) == kShaderCommentOpcode && !(word & kShaderParameterBit)) {
      size_t length = (word & kShaderCommentSizeMask) >> kShaderCommentSizeShift;
      if (length > count_ - at_) return Fail("comment of %zu words runs past the end of the stream", length);
      at_ += length;
      continue;
    }
    if (!ReadInstruction(word)) return false;
  }
}

bool TokenReader::ReadInstruction(uint32_t word) {
  const ShaderVersion& version = Version();
  if (word & kShaderParameterBit) return Fail("parameter token where an instruction was expected (0x%08X)", word);
  uint16_t opcode = uint16_t(word & kShaderOpcodeMask);
  uint8_t control = uint8_t((word & kShaderControlMask) >> kShaderControlShift);
  const ShaderOpcodeInfo* info = FindShaderOpcode(opcode, control, version);
  if (!info) return Fail("unknown opcode %u", unsigned(opcode));
  name_ = info->name;
  char versionName[16];
  if (!info->AcceptedBy(version)) return Fail("not available in %s", version.Name(versionName));

  ShaderInstruction instruction;
  instruction.info = info;
  instruction.tokenOffset = uint32_t(instructionAt_);
  instruction.control = control;
  if (info->comparison && (control < 1 || control > 6)) return Fail("comparison %u unknown", unsigned(control));
  instruction.coissue = (word & kShaderCoissueBit) != 0;
  instruction.predicated = (word & kShaderPredicatedBit) != 0;
  if (version.IsModel1()) {
    if (word & 0x3F000000u & ~kShaderCoissueBit) return Fail("reserved instruction bits set (0x%08X)", word);
    if (instruction.coissue && !version.pixel) return Fail("co-issue in a vertex program");
  } else if (word & (kShaderCoissueBit | 0x20000000u)) {
    return Fail("reserved instruction bits set (0x%08X)", word);
  }
  if (instruction.coissue) {
    // A pair: this instruction and the computing one before it.
    const ShaderInstruction* previous = program_.instructions.empty() ? nullptr : &program_.instructions.back();
    if (!previous || previous->coissue || previous->info->shape != ShaderOperandShape::Plain ||
        !previous->info->destination)
      return Fail("co-issue without a computing instruction to pair with");
  }
  if (instruction.predicated && ShaderRegisterCount(version, RT::Predicate) == 0)
    return Fail("predication not available in %s", version.Name(versionName));
  // Only arithmetic and texture instructions (a plain shape with a result) run predicated or co-issued.
  bool computes = info->shape == ShaderOperandShape::Plain && info->destination;
  if ((instruction.predicated || instruction.coissue) && !computes)
    return Fail("%s on an instruction without a result", instruction.predicated ? "predication" : "co-issue");

  size_t start = at_;
  switch (info->shape) {
    case ShaderOperandShape::Declaration: {
      uint32_t declaration = 0;
      if (!Word(at_, declaration)) return Fail("truncated");
      if (!(declaration & kShaderParameterBit)) return Fail("declaration token without its marker bit");
      if (declaration & ~(kShaderParameterBit | kShaderUsageMask | kShaderUsageIndexMask | kShaderTextureTypeMask))
        return Fail("reserved bits set in the declaration token (0x%08X)", declaration);
      ++at_;
      instruction.declarationToken = declaration;
      instruction.usage = uint8_t(declaration & kShaderUsageMask);
      instruction.usageIndex = uint8_t((declaration & kShaderUsageIndexMask) >> kShaderUsageIndexShift);
      instruction.textureType = ShaderTextureType((declaration & kShaderTextureTypeMask) >> kShaderTextureTypeShift);
      instruction.hasDestination = true;
      if (!ReadDestination(instruction)) return false;
      RT type = instruction.destination.type;
      if ((type == RT::Sampler) != (instruction.textureType != ShaderTextureType::Unknown) ||
          (type == RT::Sampler && (instruction.usage != 0 || instruction.usageIndex != 0)))
        return Fail("declaration token does not fit a %s register", ShaderRegisterPrefix(version, type, 0));
      if (type == RT::Sampler) {
        ShaderTextureType t = instruction.textureType;
        if (t != ShaderTextureType::Texture2D && t != ShaderTextureType::Cube && t != ShaderTextureType::Volume)
          return Fail("sampler declared with unknown texture type %u", unsigned(t));
      } else if (instruction.usage >= kShaderUsageCount) {
        return Fail("unknown declaration usage %u", unsigned(instruction.usage));
      }
      break;
    }
    case ShaderOperandShape::DefineFloat:
    case ShaderOperandShape::DefineInt:
    case ShaderOperandShape::DefineBool: {
      instruction.hasDestination = true;
      if (!ReadDestination(instruction)) return false;
      RT expected = info->shape == ShaderOperandShape::DefineFloat ? RT::Const
                    : info->shape == ShaderOperandShape::DefineInt ? RT::ConstInt
                                                                   : RT::ConstBool;
      if (instruction.destination.type != expected) return Fail("defines a register of the wrong kind");
      int words = info->shape == ShaderOperandShape::DefineBool ? 1 : 4;
      for (int i = 0; i < words; ++i) {
        if (!Word(at_, instruction.values[i])) return Fail("truncated");
        ++at_;
      }
      break;
    }
    case ShaderOperandShape::Plain:
      if (info->destination) {
        instruction.hasDestination = true;
        if (!ReadDestination(instruction)) return false;
      }
      instruction.sourceCount = info->sources;
      for (int i = 0; i < info->sources; ++i)
        if (!ReadSource(instruction.sources[i], true)) return false;
      if (instruction.predicated) {
        if (!ReadSource(instruction.predicate, false)) return false;
        if (instruction.predicate.type != RT::Predicate) return Fail("predicate is not p0");
      }
      break;
  }
  if (!version.IsModel1() && opcode != kOpPhase) {
    size_t declared = (word & kShaderLengthMask) >> kShaderLengthShift;
    if (declared != at_ - start)
      return Fail("length field says %zu operand tokens, the instruction has %zu", declared, at_ - start);
  }
  if (!CheckOperandKinds(instruction)) return false;
  uint32_t next = 0;
  if (version.IsModel1() && Word(at_, next) && (next & kShaderParameterBit)) {
    // Model 1 has no length field: a parameter word left over means the operand count was wrong.
    return Fail("more operands than the instruction takes");
  }
  program_.instructions.push_back(instruction);
  return true;
}

bool TokenReader::ReadDestination(ShaderInstruction& instruction) {
  uint32_t word = 0;
  if (!Word(at_, word)) return Fail("truncated");
  if (!(word & kShaderParameterBit)) return Fail("too few operands");
  ++at_;
  ShaderDestination& d = instruction.destination;
  d.token = word;
  d.type = ShaderParameterType(word);
  d.number = word & kShaderRegisterNumberMask;
  d.writeMask = uint8_t((word & kShaderWriteMaskMask) >> kShaderWriteMaskShift);
  d.resultModifier = uint8_t((word & kShaderResultModifierMask) >> kShaderResultModifierShift);
  int shift = int((word & kShaderShiftMask) >> kShaderShiftShift);
  d.shift = int8_t(shift >= 8 ? shift - 16 : shift);
  if (word & kShaderRelativeBit) return Fail("relative addressing of a destination");
  if (word & kReservedParameterBits) return Fail("reserved bits set in a parameter token (0x%08X)", word);
  if (d.writeMask == 0) return Fail("empty write mask");
  if (d.resultModifier & ~(kShaderSaturate | kShaderPartialPrecision | kShaderCentroid))
    return Fail("unknown result modifier %u", unsigned(d.resultModifier));
  if (d.shift != 0 && (!Version().pixel || !Version().IsModel1()))
    return Fail("result shift outside pixel 1.x");
  if (d.shift < -3 || d.shift > 3) return Fail("result shift %d out of range", int(d.shift));
  if (d.type == RT::Predicate && (d.shift != 0 || (d.resultModifier & kShaderSaturate)))
    return Fail("a predicate takes no result modifier");
  return CheckRegister(d.type, d.number);
}

bool TokenReader::ReadSource(ShaderSource& source, bool allowRelative) {
  uint32_t word = 0;
  if (!Word(at_, word)) return Fail("truncated");
  if (!(word & kShaderParameterBit)) return Fail("too few operands");
  ++at_;
  source.token = word;
  source.type = ShaderParameterType(word);
  source.number = word & kShaderRegisterNumberMask;
  source.swizzle = uint8_t((word & kShaderSwizzleMask) >> kShaderSwizzleShift);
  uint8_t modifier = uint8_t((word & kShaderSourceModifierMask) >> kShaderSourceModifierShift);
  if (modifier >= kShaderSourceModifierCount) return Fail("unknown source modifier %u", unsigned(modifier));
  if (word & kReservedParameterBits) return Fail("reserved bits set in a parameter token (0x%08X)", word);
  source.modifier = ShaderSourceModifier(modifier);
  if (word & kShaderRelativeBit) {
    const ShaderVersion& version = Version();
    // Relative addressing in models 1-2 exists for vertex programs only, on constants.
    if (!allowRelative || version.pixel || source.type != RT::Const) return Fail("relative addressing not allowed here");
    source.relative.used = true;
    if (!version.IsModel1()) {
      uint32_t address = 0;
      if (!Word(at_, address)) return Fail("truncated");
      if (!(address & kShaderParameterBit)) return Fail("relative address token without its marker bit");
      ++at_;
      // The address word names a register and one component (a replicated swizzle), nothing else.
      uint32_t component = (address >> kShaderSwizzleShift) & 3;
      uint32_t replicated = (component * 0x55u) << kShaderSwizzleShift;
      if ((address & ~(kShaderParameterBit | kShaderTypeLowMask | kShaderTypeHighMask | kShaderRegisterNumberMask)) !=
          replicated)
        return Fail("malformed relative address token (0x%08X)", address);
      source.relative.type = ShaderParameterType(address);
      source.relative.number = address & kShaderRegisterNumberMask;
      source.relative.component = uint8_t((address >> kShaderSwizzleShift) & 3);
      if (source.relative.type != RT::Address && source.relative.type != RT::Loop)
        return Fail("relative address register is neither a0 nor aL");
      if (!CheckRegister(source.relative.type, source.relative.number)) return false;
    }
  }
  return CheckRegister(source.type, source.number);
}

// Which register kinds each operand may name: a sampler is no arithmetic
// source, a constant no destination, a loop counts with an integer constant.
bool TokenReader::CheckOperandKinds(const ShaderInstruction& instruction) {
  const bool pixel = Version().pixel;
  auto value = [&](RT t) { return t == RT::Temp || t == RT::Input || t == RT::Const || (pixel && t == RT::Address); };
  auto writable = [&](RT t) {
    return t == RT::Temp || t == RT::Address || t == RT::RasterOut || t == RT::AttributeOut || t == RT::TexCoordOut ||
           t == RT::ColorOut || t == RT::DepthOut;
  };
  auto condition = [](RT t) { return t == RT::ConstBool || t == RT::Predicate; };
  const uint16_t op = instruction.Opcode();
  const RT d = instruction.destination.type;
  bool destinationOk = true;
  switch (instruction.info->shape) {
    case ShaderOperandShape::Declaration:
      destinationOk = d == RT::Input || d == RT::Sampler || (pixel && d == RT::Address);
      break;
    case ShaderOperandShape::Plain:
      if (!instruction.hasDestination) break;
      destinationOk = op == kOpSetp ? d == RT::Predicate : writable(d);
      break;
    default:
      break;
  }
  if (!destinationOk) return Fail("cannot write a %s register", ShaderRegisterPrefix(Version(), d, 0));
  // texdepth reads its value from r5 and names no other register.
  if (op == kOpTexdepth && (d != RT::Temp || instruction.destination.number != 5))
    return Fail("only r5 can be its register");
  for (int i = 0; i < instruction.sourceCount; ++i) {
    RT t = instruction.sources[i].type;
    bool ok;
    switch (op) {
      case kOpCall: case kOpLabel: ok = t == RT::Label; break;
      case kOpCallnz: ok = i == 0 ? t == RT::Label : condition(t); break;
      case kOpIf: ok = condition(t); break;
      case kOpBreakp: ok = t == RT::Predicate; break;
      case kOpRep: ok = t == RT::ConstInt; break;
      case kOpLoop: ok = i == 0 ? t == RT::Loop : t == RT::ConstInt; break;
      case kOpTex: case kOpTexldd: ok = i == 1 ? t == RT::Sampler : value(t); break;
      default: ok = value(t); break;
    }
    if (!ok) return Fail("operand %d cannot be a %s register", i + 1, ShaderRegisterPrefix(Version(), t, 0));
  }
  return true;
}

bool TokenReader::CheckRegister(RT type, uint32_t number) {
  const ShaderVersion& version = Version();
  uint32_t count = ShaderRegisterCount(version, type);
  char versionName[16];
  if (count == 0) return Fail("register type %u not available in %s", unsigned(type), version.Name(versionName));
  if (number >= count)
    return Fail("register %s%u beyond the %u of %s", ShaderRegisterPrefix(version, type, number), unsigned(number),
                unsigned(count), version.Name(versionName));
  return true;
}

// Registers are declared once, blocks nest, breaks sit inside loops,
// subroutines start outside any block, and every called label exists: a
// translation needs all of it.
bool CheckFlow(const ShaderProgram& program, std::string& error) {
  std::vector<uint16_t> open;  // kOpIf, kOpElse, kOpRep or kOpLoop
  std::vector<uint32_t> labels;
  auto fail = [&](const ShaderInstruction& at, const char* reason) {
    error = std::string("'") + at.info->name + "' at token " + std::to_string(at.tokenOffset) + ": " + reason;
    return false;
  };
  auto inLoop = [&] {
    for (uint16_t block : open)
      if (block == kOpRep || block == kOpLoop) return true;
    return false;
  };
  std::vector<std::pair<ShaderRegisterType, uint32_t>> declared;
  for (const ShaderInstruction& instruction : program.instructions) {
    switch (instruction.Opcode()) {
      case kOpDcl: {
        std::pair<ShaderRegisterType, uint32_t> reg{instruction.destination.type, instruction.destination.number};
        for (const auto& other : declared)
          if (other == reg) return fail(instruction, "register declared twice");
        declared.push_back(reg);
        break;
      }
      case kOpIf: case kOpIfc: open.push_back(kOpIf); break;
      case kOpElse:
        if (open.empty() || open.back() != kOpIf) return fail(instruction, "no open if");
        open.back() = kOpElse;
        break;
      case kOpEndif:
        if (open.empty() || (open.back() != kOpIf && open.back() != kOpElse)) return fail(instruction, "no open if");
        open.pop_back();
        break;
      case kOpRep: case kOpLoop: open.push_back(instruction.Opcode()); break;
      case kOpEndrep: case kOpEndloop: {
        uint16_t expected = instruction.Opcode() == kOpEndrep ? kOpRep : kOpLoop;
        if (open.empty() || open.back() != expected) return fail(instruction, "no matching open loop");
        open.pop_back();
        break;
      }
      case kOpBreak: case kOpBreakc: case kOpBreakp:
        if (!inLoop()) return fail(instruction, "outside a loop");
        break;
      case kOpLabel:
        if (!open.empty()) return fail(instruction, "inside an open block");
        for (uint32_t label : labels)
          if (label == instruction.sources[0].number) return fail(instruction, "label defined twice");
        labels.push_back(instruction.sources[0].number);
        break;
      default: break;
    }
  }
  if (!open.empty()) {
    error = "end token: a block is still open";
    return false;
  }
  for (const ShaderInstruction& instruction : program.instructions) {
    uint16_t op = instruction.Opcode();
    if (op != kOpCall && op != kOpCallnz) continue;
    bool found = false;
    for (uint32_t label : labels) found = found || label == instruction.sources[0].number;
    if (!found) return fail(instruction, "calls a label that is not defined");
  }
  return true;
}

}  // namespace

bool ReadShaderProgram(const void* data, size_t sizeInBytes, ShaderProgram& program, std::string& error) {
  if (!data) sizeInBytes = 0;
  TokenReader reader(data, sizeInBytes, program, error);
  return reader.Read() && CheckFlow(program, error) && CheckShaderLimits(program, error);
}

uint32_t ShaderRegisterCount(const ShaderVersion& version, ShaderRegisterType type) {
  const uint16_t n = version.number;
  if (!version.pixel) {
    bool v2 = n >= ShaderVersion::k20, v2x = n >= ShaderVersion::k2x;
    switch (type) {
      case RT::Temp: return v2x ? 32 : 12;
      case RT::Input: return 16;
      case RT::Const: return 256;
      case RT::Address: return 1;
      case RT::RasterOut: return 3;
      case RT::AttributeOut: return 2;
      case RT::TexCoordOut: return 8;
      case RT::ConstInt: return v2 ? 16 : 0;
      case RT::ConstBool: return v2 ? 16 : 0;
      case RT::Loop: return v2 ? 1 : 0;
      case RT::Label: return v2 ? 16 : 0;
      case RT::Predicate: return v2x ? 1 : 0;
      default: return 0;
    }
  }
  bool p14 = n == ShaderVersion::k14, p2 = n >= ShaderVersion::k20, p2x = n >= ShaderVersion::k2x;
  switch (type) {
    case RT::Temp: return p2x ? 32 : p2 ? 12 : p14 ? 6 : 2;
    case RT::Input: return 2;
    case RT::Const: return p2 ? 32 : 8;
    case RT::Address: return p2 ? 8 : p14 ? 6 : 4;  // t#
    case RT::Sampler: return p2 ? 16 : 0;
    case RT::ColorOut: return p2 ? 4 : 0;
    case RT::DepthOut: return p2 ? 1 : 0;
    case RT::ConstInt: return p2x ? 16 : 0;
    case RT::ConstBool: return p2x ? 16 : 0;
    case RT::Label: return p2x ? 16 : 0;
    case RT::Predicate: return p2x ? 1 : 0;
    default: return 0;
  }
}

const char* ShaderRegisterPrefix(const ShaderVersion& version, ShaderRegisterType type, uint32_t number) {
  switch (type) {
    case RT::Temp: return "r";
    case RT::Input: return "v";
    case RT::Const: return "c";
    case RT::Address: return version.pixel ? "t" : "a";
    case RT::RasterOut: return number == 0 ? "oPos" : number == 1 ? "oFog" : "oPts";
    case RT::AttributeOut: return "oD";
    case RT::TexCoordOut: return "oT";
    case RT::ConstInt: return "i";
    case RT::ColorOut: return "oC";
    case RT::DepthOut: return "oDepth";
    case RT::Sampler: return "s";
    case RT::ConstBool: return "b";
    case RT::Loop: return "aL";
    case RT::Label: return "l";
    case RT::Predicate: return "p";
  }
  return "?";
}

}  // namespace platform
