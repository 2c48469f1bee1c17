#include "platform/gfx/shader/ShaderLimits.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "platform/gfx/shader/ShaderReader.h"

namespace platform {

namespace {

using RT = ShaderRegisterType;

// The deepest nesting of each kind a stretch of code reaches, relative to where it starts.
struct Depths {
  int loop = 0, call = 0, dynamic = 0, staticIf = 0;

  void Raise(const Depths& other) {
    loop = std::max(loop, other.loop);
    call = std::max(call, other.call);
    dynamic = std::max(dynamic, other.dynamic);
    staticIf = std::max(staticIf, other.staticIf);
  }
};

class LimitChecker {
 public:
  LimitChecker(const ShaderProgram& program, std::string& error) : program_(program), error_(error) {}

  bool Check() { return CheckSlots() && CheckNesting(); }

 private:
  bool Fail(const ShaderInstruction& at, const char* format, ...) __attribute__((format(printf, 3, 4)));
  bool CheckSlots();
  bool CheckNesting();
  // Walks one body (the main program, or a subroutine up to the next label)
  // from depth zero; `peak` receives the deepest nesting it reaches, calls included.
  bool WalkBody(size_t first, Depths& peak);
  bool Exceeds(const ShaderInstruction& at, const Depths& now, const char* through);
  // The peak of the subroutine a call names, walked once and remembered.
  bool Subroutine(const ShaderInstruction& call, Depths& peak);

  enum class Walk : uint8_t { NotYet, Walking, Done };
  const ShaderProgram& program_;
  std::string& error_;
  std::vector<size_t> labelAt_;         // instruction index of each label, by label number
  std::vector<Walk> walked_;            // by label number
  std::vector<Depths> subroutinePeak_;  // by label number
};

bool LimitChecker::Fail(const ShaderInstruction& at, const char* format, ...) {
  char reason[160];
  va_list args;
  va_start(args, format);
  std::vsnprintf(reason, sizeof reason, format, args);
  va_end(args);
  error_ = std::string("'") + at.info->name + "' at token " + std::to_string(at.tokenOffset) + ": " + reason;
  return false;
}

bool LimitChecker::CheckSlots() {
  const ShaderVersion& version = program_.version;
  char versionName[16];
  version.Name(versionName);
  if (version.pixel && version.IsModel1()) return true;
  // Pixel 2.0 keeps texture and arithmetic slots apart; every other version has one pool.
  const bool split = version.pixel && version.number == ShaderVersion::k20;
  uint32_t limit = version.pixel                           ? (split ? 64 : kShaderPixel2xInstructionSlots)
                   : version.number == ShaderVersion::k11 ? 128
                                                           : 256;
  uint32_t used = 0, textureUsed = 0;
  for (const ShaderInstruction& instruction : program_.instructions) {
    uint32_t slots = ShaderInstructionSlots(version, instruction);
    uint16_t op = instruction.Opcode();
    if (split && (op == kOpTex || op == kOpTexkill)) {
      textureUsed += slots;
      if (textureUsed > 32)
        return Fail(instruction, "texture instruction slots beyond the 32 of %s", versionName);
      continue;
    }
    used += slots;
    if (used > limit)
      return Fail(instruction, "%sinstruction slots beyond the %u of %s", split ? "arithmetic " : "", unsigned(limit),
                  versionName);
  }
  return true;
}

bool LimitChecker::Exceeds(const ShaderInstruction& at, const Depths& now, const char* through) {
  if (now.loop > kShaderLoopAndCallDepth)
    return !Fail(at, "loop nesting deeper than %d%s", kShaderLoopAndCallDepth, through);
  if (now.call > kShaderLoopAndCallDepth)
    return !Fail(at, "call nesting deeper than %d%s", kShaderLoopAndCallDepth, through);
  if (now.dynamic > kShaderDynamicFlowDepth)
    return !Fail(at, "dynamic flow control nesting deeper than %d%s", kShaderDynamicFlowDepth, through);
  if (now.staticIf > kShaderStaticIfDepth)
    return !Fail(at, "static if nesting deeper than %d%s", kShaderStaticIfDepth, through);
  return false;
}

bool LimitChecker::Subroutine(const ShaderInstruction& call, Depths& peak) {
  uint32_t label = call.sources[0].number;
  if (walked_[label] == Walk::Walking)
    return Fail(call, "call nesting deeper than %d (the subroutine calls itself)", kShaderLoopAndCallDepth);
  if (walked_[label] == Walk::NotYet) {
    walked_[label] = Walk::Walking;
    if (!WalkBody(labelAt_[label] + 1, subroutinePeak_[label])) return false;
    walked_[label] = Walk::Done;
  }
  peak = subroutinePeak_[label];
  return true;
}

bool LimitChecker::WalkBody(size_t first, Depths& peak) {
  Depths now;
  std::vector<bool> dynamicIfs;  // per open if: whether it counts as dynamic
  const auto& instructions = program_.instructions;
  for (size_t i = first; i < instructions.size() && instructions[i].Opcode() != kOpLabel; ++i) {
    const ShaderInstruction& instruction = instructions[i];
    Depths reached = now;
    switch (instruction.Opcode()) {
      case kOpIf: case kOpIfc: {
        bool dynamic = instruction.Opcode() == kOpIfc || instruction.sources[0].type == RT::Predicate;
        dynamicIfs.push_back(dynamic);
        ++(dynamic ? now.dynamic : now.staticIf);
        reached = now;
        break;
      }
      case kOpEndif:
        if (!dynamicIfs.empty()) {
          --(dynamicIfs.back() ? now.dynamic : now.staticIf);
          dynamicIfs.pop_back();
        }
        break;
      case kOpRep: case kOpLoop: ++now.loop; reached = now; break;
      case kOpEndrep: case kOpEndloop: --now.loop; break;
      case kOpBreakc: ++reached.dynamic; break;  // the test nests for its own moment only
      case kOpCall: case kOpCallnz: {
        Depths callee;
        if (!Subroutine(instruction, callee)) return false;
        ++reached.call;
        if (instruction.Opcode() == kOpCallnz && instruction.sources[1].type == RT::Predicate) ++reached.dynamic;
        // Check this call's own step first, so the message says where the nesting begins.
        if (Exceeds(instruction, reached, "")) return false;
        reached.loop += callee.loop;
        reached.call += callee.call;
        reached.dynamic += callee.dynamic;
        reached.staticIf += callee.staticIf;
        if (Exceeds(instruction, reached, " in the called subroutine")) return false;
        break;
      }
      default: break;
    }
    if (Exceeds(instruction, reached, "")) return false;
    peak.Raise(reached);
  }
  return true;
}

bool LimitChecker::CheckNesting() {
  const auto& instructions = program_.instructions;
  uint32_t labels = ShaderRegisterCount(program_.version, RT::Label);
  labelAt_.assign(labels, 0);
  walked_.assign(labels, Walk::NotYet);
  subroutinePeak_.assign(labels, Depths{});
  for (size_t i = 0; i < instructions.size(); ++i)
    if (instructions[i].Opcode() == kOpLabel) labelAt_[instructions[i].sources[0].number] = i;
  Depths peak;
  if (!WalkBody(0, peak)) return false;
  // A subroutine nobody calls must keep the limits on its own as well.
  for (size_t i = 0; i < instructions.size(); ++i)
    if (instructions[i].Opcode() == kOpLabel && !Subroutine(instructions[i], peak)) return false;
  return true;
}

}  // namespace

uint32_t ShaderInstructionSlots(const ShaderVersion& version, const ShaderInstruction& instruction) {
  const bool vertex1 = !version.pixel && version.IsModel1();
  const bool model2 = !version.IsModel1();
  switch (instruction.Opcode()) {
    case kOpDcl: case kOpDef: case kOpDefi: case kOpDefb: case kOpLabel: case kOpPhase: return 0;
    case kOpM4x4: case kOpM3x4: return 4;
    case kOpM4x3: case kOpM3x3: return 3;
    case kOpM3x2: return 2;
    case kOpExp: case kOpLog: return vertex1 ? 10 : 1;
    case kOpFrc: return vertex1 ? 3 : 1;
    case kOpLrp: return model2 ? 2 : 1;
    case kOpLit: return model2 ? 3 : 1;
    case kOpCrs: case kOpCall: case kOpDp2add: case kOpDsx: case kOpDsy: case kOpEndloop: case kOpEndrep: return 2;
    case kOpCallnz: case kOpBreakc: case kOpBreakp: case kOpIf: case kOpIfc: case kOpLoop: case kOpRep:
    case kOpNrm: case kOpPow: case kOpTexldd: case kOpSgn:
      return 3;
    case kOpSincos: return 8;
    default: return 1;
  }
}

bool CheckShaderLimits(const ShaderProgram& program, std::string& error) {
  return LimitChecker(program, error).Check();
}

}  // namespace platform
