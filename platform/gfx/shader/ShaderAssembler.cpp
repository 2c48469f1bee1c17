// Assembly text to a token stream. The assembler only encodes: which
// instructions, registers and operand counts a version accepts is decided by
// the opcode table and, finally, by the reader run over the words produced.
#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdlib>
#include <strings.h>

#include "platform/gfx/shader/ShaderAssembly.h"
#include "platform/gfx/shader/ShaderReader.h"

namespace platform {

namespace {

using RT = ShaderRegisterType;
using SM = ShaderSourceModifier;

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && strncasecmp(s.data(), prefix.data(), prefix.size()) == 0;
}

int ComponentIndex(char c) {
  switch (std::tolower(static_cast<unsigned char>(c))) {
    case 'x': case 'r': return 0;
    case 'y': case 'g': return 1;
    case 'z': case 'b': return 2;
    case 'w': case 'a': return 3;
    default: return -1;
  }
}

class LineAssembler {
 public:
  LineAssembler(const ShaderVersion& version, std::vector<uint32_t>& tokens, std::string& error)
      : version_(version), tokens_(tokens), error_(error) {}

  bool Assemble(std::string_view line);

 private:
  bool Fail(const std::string& cause) {
    error_ = cause;
    return false;
  }
  bool ParseRegister(std::string_view& text, RT& type, uint32_t& number);
  bool ParseNumber(std::string_view& text, uint32_t& number);
  bool ParseDestination(std::string_view text, uint32_t& word);
  bool ParseSource(std::string_view text, std::vector<uint32_t>& words);
  bool ParseModifiers(std::string_view pieces, const ShaderOpcodeInfo& info, uint32_t& control, uint32_t& declaration,
                      uint32_t& result);

  const ShaderVersion& version_;
  std::vector<uint32_t>& tokens_;
  std::string& error_;
};

std::vector<std::string_view> SplitOperands(std::string_view text) {
  std::vector<std::string_view> parts;
  text = Trim(text);
  if (text.empty()) return parts;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == ',') {
      parts.push_back(Trim(text.substr(start, i - start)));
      start = i + 1;
    }
  }
  return parts;
}

bool LineAssembler::ParseNumber(std::string_view& text, uint32_t& number) {
  size_t digits = 0;
  number = 0;
  while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) {
    number = number * 10 + uint32_t(text[digits] - '0');
    if (number > 0xFFFF) return false;
    ++digits;
  }
  text.remove_prefix(digits);
  return digits > 0;
}

bool LineAssembler::ParseRegister(std::string_view& text, RT& type, uint32_t& number) {
  struct Prefix {
    const char* name;
    RT type;
    bool numbered;
  };
  // Longest names first, so "oPos" is not read as "o" + something.
  static const Prefix kPrefixes[] = {
      {"oDepth", RT::DepthOut, false}, {"oPos", RT::RasterOut, false}, {"oFog", RT::RasterOut, false},
      {"oPts", RT::RasterOut, false},  {"oD", RT::AttributeOut, true}, {"oT", RT::TexCoordOut, true},
      {"oC", RT::ColorOut, true},      {"aL", RT::Loop, false},        {"r", RT::Temp, true},
      {"v", RT::Input, true},          {"c", RT::Const, true},         {"a", RT::Address, true},
      {"t", RT::Address, true},        {"i", RT::ConstInt, true},      {"b", RT::ConstBool, true},
      {"s", RT::Sampler, true},        {"p", RT::Predicate, true},     {"l", RT::Label, true},
  };
  for (const Prefix& prefix : kPrefixes) {
    std::string_view name = prefix.name;
    if (!StartsWithNoCase(text, name)) continue;
    std::string_view rest = text.substr(name.size());
    if (prefix.numbered && (rest.empty() || !std::isdigit(static_cast<unsigned char>(rest[0])))) {
      // "c[...]": a relative constant; the caller reads the bracket.
      if (prefix.type == RT::Const && !rest.empty() && rest[0] == '[') {
        type = RT::Const;
        number = 0;
        text = rest;
        return true;
      }
      continue;
    }
    if (prefix.type == RT::Address && ((name == "a") == version_.pixel)) {
      return Fail(std::string("register '") + prefix.name + "' does not exist in " +
                  (version_.pixel ? "pixel" : "vertex") + " programs");
    }
    type = prefix.type;
    if (prefix.numbered) {
      if (!ParseNumber(rest, number)) return Fail("register number too large");
    } else {
      number = name == "oFog" ? 1 : name == "oPts" ? 2 : 0;
    }
    text = rest;
    return true;
  }
  return Fail("unknown register '" + std::string(text) + "'");
}

bool LineAssembler::ParseDestination(std::string_view text, uint32_t& word) {
  RT type;
  uint32_t number;
  std::string_view rest = text;
  if (!ParseRegister(rest, type, number)) return false;
  uint32_t mask = 0xF;
  if (!rest.empty()) {
    if (rest[0] != '.') return Fail("unexpected '" + std::string(rest) + "' after destination register");
    rest.remove_prefix(1);
    mask = 0;
    int last = -1;
    for (char c : rest) {
      int component = ComponentIndex(c);
      if (component <= last) return Fail("write mask '" + std::string(rest) + "' not in x, y, z, w order");
      mask |= 1u << component;
      last = component;
    }
    if (mask == 0) return Fail("empty write mask");
  }
  word = kShaderParameterBit | ShaderParameterTypeBits(type) | number | (mask << kShaderWriteMaskShift);
  return true;
}

bool LineAssembler::ParseSource(std::string_view text, std::vector<uint32_t>& words) {
  SM modifier = SM::None;
  bool negate = false;
  if (!text.empty() && text[0] == '-') {
    negate = true;
    text = Trim(text.substr(1));
  } else if (text.size() > 1 && text[0] == '1' && text[1] == '-') {
    modifier = SM::Complement;
    text = Trim(text.substr(2));
  } else if (!text.empty() && text[0] == '!') {
    modifier = SM::Not;
    text = Trim(text.substr(1));
  }
  RT type;
  uint32_t number;
  if (!ParseRegister(text, type, number)) return false;
  uint32_t relativeWord = 0;
  bool relative = false;
  if (!text.empty() && text[0] == '[') {
    size_t close = text.find(']');
    if (close == std::string_view::npos) return Fail("missing ']'");
    std::string_view inside = Trim(text.substr(1, close - 1));
    text.remove_prefix(close + 1);
    RT addressType;
    uint32_t addressNumber;
    if (!ParseRegister(inside, addressType, addressNumber)) return false;
    uint32_t component = 0;
    if (!inside.empty() && inside[0] == '.') {
      if (inside.size() < 2 || ComponentIndex(inside[1]) < 0) return Fail("bad address component");
      component = uint32_t(ComponentIndex(inside[1]));
      inside.remove_prefix(2);
    }
    inside = Trim(inside);
    number = 0;
    if (!inside.empty()) {
      if (inside[0] != '+') return Fail("expected '+ offset' in relative address");
      inside = Trim(inside.substr(1));
      if (!ParseNumber(inside, number) || !inside.empty()) return Fail("bad relative offset");
    }
    relative = true;
    uint32_t replicated = component | component << 2 | component << 4 | component << 6;
    relativeWord = kShaderParameterBit | ShaderParameterTypeBits(addressType) | addressNumber |
                   (replicated << kShaderSwizzleShift);
    if (version_.IsModel1() && (addressType != RT::Address || component != 0))
      return Fail("vertex 1.1 addresses constants by a0.x only");
  }
  if (!text.empty() && text[0] == '_') {
    size_t end = text.find('.');
    std::string_view suffix = text.substr(1, end == std::string_view::npos ? text.size() - 1 : end - 1);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end);
    if (modifier != SM::None) return Fail("two source modifiers");
    if (EqualsNoCase(suffix, "bias")) modifier = negate ? SM::BiasNegate : SM::Bias;
    else if (EqualsNoCase(suffix, "bx2")) modifier = negate ? SM::SignNegate : SM::Sign;
    else if (EqualsNoCase(suffix, "x2")) modifier = negate ? SM::X2Negate : SM::X2;
    else if (EqualsNoCase(suffix, "abs")) modifier = negate ? SM::AbsNegate : SM::Abs;
    else if (!negate && (EqualsNoCase(suffix, "dz") || EqualsNoCase(suffix, "db"))) modifier = SM::DivideByZ;
    else if (!negate && (EqualsNoCase(suffix, "dw") || EqualsNoCase(suffix, "da"))) modifier = SM::DivideByW;
    else return Fail("unknown source modifier '_" + std::string(suffix) + "'");
    negate = false;
  }
  if (negate) {
    if (modifier != SM::None) return Fail("two source modifiers");
    modifier = SM::Negate;
  }
  uint32_t swizzle = kShaderIdentitySwizzle;
  if (!text.empty()) {
    if (text[0] != '.' || text.size() < 2 || text.size() > 5)
      return Fail("unexpected '" + std::string(text) + "' after source register");
    text.remove_prefix(1);
    swizzle = 0;
    int component = 0;
    for (size_t i = 0; i < 4; ++i) {
      if (i < text.size()) {
        component = ComponentIndex(text[i]);
        if (component < 0) return Fail("bad swizzle '" + std::string(text) + "'");
      }
      swizzle |= uint32_t(component) << (2 * i);
    }
  }
  words.push_back(kShaderParameterBit | ShaderParameterTypeBits(type) | number | (relative ? kShaderRelativeBit : 0) |
                  (swizzle << kShaderSwizzleShift) | (uint32_t(modifier) << kShaderSourceModifierShift));
  if (relative && !version_.IsModel1()) words.push_back(relativeWord);
  return true;
}

bool LineAssembler::ParseModifiers(std::string_view pieces, const ShaderOpcodeInfo& info, uint32_t& control,
                                   uint32_t& declaration, uint32_t& result) {
  bool first = true;
  while (!pieces.empty()) {
    size_t end = pieces.find('_');
    std::string_view piece = pieces.substr(0, end);
    pieces.remove_prefix(end == std::string_view::npos ? pieces.size() : end + 1);
    if (first && info.comparison) {
      first = false;
      control = 0;
      for (uint8_t c = 1; c <= 6; ++c)
        if (EqualsNoCase(piece, ShaderComparisonName(c))) control = c;
      if (control == 0) return Fail("unknown comparison '_" + std::string(piece) + "'");
      continue;
    }
    if (first && info.shape == ShaderOperandShape::Declaration) {
      first = false;
      if (EqualsNoCase(piece, "2d")) { declaration |= uint32_t(ShaderTextureType::Texture2D) << kShaderTextureTypeShift; continue; }
      if (EqualsNoCase(piece, "cube")) { declaration |= uint32_t(ShaderTextureType::Cube) << kShaderTextureTypeShift; continue; }
      if (EqualsNoCase(piece, "volume")) { declaration |= uint32_t(ShaderTextureType::Volume) << kShaderTextureTypeShift; continue; }
      bool found = false;
      for (uint8_t usage = 0; usage < kShaderUsageCount && !found; ++usage) {
        std::string_view name = ShaderUsageName(usage);
        if (!StartsWithNoCase(piece, name)) continue;
        std::string_view index = piece.substr(name.size());
        uint32_t usageIndex = 0;
        if (!index.empty() && (!ParseNumber(index, usageIndex) || !index.empty() || usageIndex > 15)) continue;
        declaration |= usage | usageIndex << kShaderUsageIndexShift;
        found = true;
      }
      if (found) continue;
    }
    first = false;
    static const char* const kShifts[] = {"d8", "d4", "d2", "", "x2", "x4", "x8"};
    bool known = false;
    for (int i = 0; i < 7; ++i) {
      if (i != 3 && EqualsNoCase(piece, kShifts[i])) {
        result |= uint32_t(i - 3) << kShaderShiftShift & kShaderShiftMask;
        known = true;
      }
    }
    if (EqualsNoCase(piece, "sat")) result |= uint32_t(kShaderSaturate) << kShaderResultModifierShift, known = true;
    if (EqualsNoCase(piece, "pp")) result |= uint32_t(kShaderPartialPrecision) << kShaderResultModifierShift, known = true;
    if (EqualsNoCase(piece, "centroid")) result |= uint32_t(kShaderCentroid) << kShaderResultModifierShift, known = true;
    if (!known) return Fail("unknown instruction modifier '_" + std::string(piece) + "'");
  }
  return true;
}

bool LineAssembler::Assemble(std::string_view line) {
  uint32_t word = 0;
  if (line[0] == '+') {
    word |= kShaderCoissueBit;
    line = Trim(line.substr(1));
  }
  std::vector<uint32_t> predicate;
  if (!line.empty() && line[0] == '(') {
    size_t close = line.find(')');
    if (close == std::string_view::npos) return Fail("missing ')' after predicate");
    if (!ParseSource(Trim(line.substr(1, close - 1)), predicate)) return false;
    word |= kShaderPredicatedBit;
    line = Trim(line.substr(close + 1));
  }
  size_t space = 0;
  while (space < line.size() && !std::isspace(static_cast<unsigned char>(line[space]))) ++space;
  std::string_view mnemonic = line.substr(0, space);
  std::vector<std::string_view> operands = SplitOperands(line.substr(space));
  size_t underscore = mnemonic.find('_');
  std::string_view base = mnemonic.substr(0, underscore);
  const ShaderOpcodeInfo* info = FindShaderOpcodeByName(base, version_);
  char versionName[16];
  if (!info) return Fail("unknown instruction '" + std::string(base) + "'");
  if (!info->AcceptedBy(version_))
    return Fail("'" + std::string(info->name) + "' not available in " + version_.Name(versionName));
  uint32_t control = info->control, declaration = kShaderParameterBit, result = 0;
  if (underscore != std::string_view::npos &&
      !ParseModifiers(mnemonic.substr(underscore + 1), *info, control, declaration, result))
    return false;
  if (info->comparison && control == 0) return Fail(std::string("'") + info->name + "' needs a comparison suffix");

  std::vector<uint32_t> words;
  size_t expected = (info->destination ? 1 : 0) + info->sources;
  size_t literals = info->shape == ShaderOperandShape::DefineBool ? 1
                    : info->shape == ShaderOperandShape::DefineFloat || info->shape == ShaderOperandShape::DefineInt
                        ? 4
                        : 0;
  expected += literals;
  if (operands.size() != expected)
    return Fail("'" + std::string(info->name) + "' takes " + std::to_string(expected) + " operands, not " +
                std::to_string(operands.size()));
  size_t next = 0;
  if (info->shape == ShaderOperandShape::Declaration) words.push_back(declaration);
  if (info->destination) {
    uint32_t destination = 0;
    if (!ParseDestination(operands[next++], destination)) return false;
    words.push_back(destination | result);
  } else if (result != 0) {
    return Fail("instruction modifier on an instruction without destination");
  }
  for (size_t i = 0; i < literals; ++i) {
    std::string text(operands[next++]);
    char* end = nullptr;
    uint32_t value = 0;
    if (info->shape == ShaderOperandShape::DefineFloat) {
      value = std::bit_cast<uint32_t>(std::strtof(text.c_str(), &end));
    } else if (info->shape == ShaderOperandShape::DefineBool && (EqualsNoCase(text, "true") || EqualsNoCase(text, "false"))) {
      value = EqualsNoCase(text, "true") ? 1 : 0;
      end = text.data() + text.size();
    } else {
      value = uint32_t(std::strtoll(text.c_str(), &end, 0));
    }
    if (text.empty() || end != text.data() + text.size()) return Fail("bad number '" + text + "'");
    words.push_back(value);
  }
  for (; next < operands.size(); ++next)
    if (!ParseSource(operands[next], words)) return false;
  words.insert(words.end(), predicate.begin(), predicate.end());

  word |= info->opcode | control << kShaderControlShift;
  if (!version_.IsModel1() && info->opcode != kOpPhase) {
    if (words.size() > 15) return Fail("instruction too long");
    word |= uint32_t(words.size()) << kShaderLengthShift;
  }
  tokens_.push_back(word);
  tokens_.insert(tokens_.end(), words.begin(), words.end());
  return true;
}

bool ParseVersion(std::string_view text, ShaderVersion& version) {
  if (text.size() != 6 || text[2] != '_' || text[4] != '_') return false;
  if (EqualsNoCase(text.substr(0, 2), "vs")) version.pixel = false;
  else if (EqualsNoCase(text.substr(0, 2), "ps")) version.pixel = true;
  else return false;
  if (!std::isdigit(static_cast<unsigned char>(text[3]))) return false;
  uint16_t major = uint16_t(text[3] - '0');
  uint16_t minor;
  if (text[5] == 'x' || text[5] == 'X') minor = 1;
  else if (std::isdigit(static_cast<unsigned char>(text[5]))) minor = uint16_t(text[5] - '0');
  else return false;
  version.number = uint16_t(major << 8 | minor);
  return true;
}

}  // namespace

bool AssembleShader(std::string_view text, std::vector<uint32_t>& tokens, std::string& error) {
  tokens.clear();
  ShaderVersion version;
  bool haveVersion = false;
  std::vector<int> lineOfToken;  // source line of each word, for the reader's refusals
  int lineNumber = 0;
  while (!text.empty()) {
    ++lineNumber;
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    size_t comment = std::min(line.find(';'), line.find("//"));
    line = Trim(line.substr(0, comment));
    if (line.empty()) continue;
    std::string cause;
    if (!haveVersion) {
      if (!ParseVersion(line, version)) {
        error = "line " + std::to_string(lineNumber) + ": expected a version such as vs_1_1 or ps_2_0, not '" +
                std::string(line) + "'";
        return false;
      }
      haveVersion = true;
      tokens.push_back(version.Token());
      lineOfToken.push_back(lineNumber);
      continue;
    }
    LineAssembler assembler(version, tokens, cause);
    if (!assembler.Assemble(line)) {
      error = "line " + std::to_string(lineNumber) + ": " + cause;
      return false;
    }
    lineOfToken.resize(tokens.size(), lineNumber);
  }
  if (!haveVersion) {
    error = "line " + std::to_string(lineNumber) + ": no version line";
    return false;
  }
  tokens.push_back(kShaderEndToken);
  lineOfToken.push_back(lineNumber);
  ShaderProgram program;
  std::string refusal;
  if (!ReadShaderProgram(tokens.data(), tokens.size() * 4, program, refusal)) {
    // The reader names the word offset; the line is what a shader author needs.
    size_t at = 0;
    size_t pos = refusal.find("token ");
    if (pos != std::string::npos) at = std::strtoul(refusal.c_str() + pos + 6, nullptr, 10);
    int line = at < lineOfToken.size() ? lineOfToken[at] : lineNumber;
    error = "line " + std::to_string(line) + ": " + refusal;
    tokens.clear();
    return false;
  }
  return true;
}

}  // namespace platform
