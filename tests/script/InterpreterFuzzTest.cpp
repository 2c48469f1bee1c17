// Thousands of random and mutated programs through preparation, the listing
// and the interpreter: whatever the code words say, nothing outside the
// task's stacks and the variable blocks is touched (run this binary under
// the sanitizers to see it), and every run ends.
#include <gtest/gtest.h>

#include <bit>

#include "core/Random.h"
#include "core/ScriptFunction.h"
#include "core/StringPool.h"
#include "core/ValueType.h"
#include "script/VmFixture.h"

namespace {

// A small generator of our own, so that the programs do not depend on the
// library's random engines.
class FuzzDraws {
 public:
  // A seed of 0 would make every draw 0, since each shift-and-xor of 0 gives 0; both tests seed
  // with nonzero constants.
  explicit FuzzDraws(uint32 seed) : state(seed) {}
  // Three shift-and-xor steps on 32 bits; the value returned is also the new state, so the whole
  // sequence follows from the seed alone.
  uint32 Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
  // n must be positive: the remainder is taken unsigned, so the result lies in 0..n-1, e.g. Next()
  // = 29 with n = 8 gives 5.
  int Below(int n) { return int(Next() % uint32(n)); }
  // Mostly small operands, sometimes anything.
  int32 Operand() {
    // One draw in eight is any 32-bit value, one in eight lies in -39..0, and the other six lie in
    // 0..11.
    switch (Below(8)) {
      case 0: return int32(Next());
      case 1: return -Below(40);
      default: return Below(12);
    }
  }

 private:
  uint32 state;
};

// Registered as the global Sum(int,int):int, so that global calls in the programs have a target to
// reach.
int32 FuzzSum(int32 a, int32 b) { return a + b; }

class InterpreterFuzzTest : public VmTest {
 protected:
  // Each instruction is a valid opcode below CMD_COUNT, except one time in forty when a raw 32-bit
  // word stands in the opcode place, followed by as many random operands as GetOpcodeOperandCount
  // gives for it.
  std::vector<int32> RandomProgram(FuzzDraws& draws) {
    Assembler a;
    int count = 1 + draws.Below(24);
    for (int i = 0; i < count; ++i) {
      int32 opcode = draws.Below(40) == 0 ? int32(draws.Next()) : draws.Below(CMD_COUNT);
      if (opcode == CMD_PUSH_CONST_STRING) {
        // String constants go through Assembler::String because their word count depends on the
        // text (the interpreter test shows 2, 2 and 3 words), so random operands would not lay one
        // out; the text is 0..8 copies of one letter.
        a.String(std::string(size_t(draws.Below(9)), char('a' + draws.Below(26))));
        continue;
      }
      if (opcode == CMD_FUNCLIB_CALL) {
        // The operand packs a value type 0..33 in the high 16 bits and an index 0..23 in the low
        // 16, the layout of (VT_INT << 16) | 12.
        a.Op(opcode, {(draws.Below(34) << 16) | draws.Below(24)});
        continue;
      }
      if (opcode == CMD_PUSH_CONST_INT && draws.Below(3) == 0) {
        // One integer push in three uses the id of a script from the fixture's list, so
        // instructions that take an id can meet a real one; the list must not be empty, which is
        // why each test makes three scripts first.
        a.Op(opcode, {int32(uint32(scripts[size_t(draws.Below(int(scripts.size())))]->GetId()))});
        continue;
      }
      a.words.push_back(opcode);
      for (int k = GetOpcodeOperandCount(opcode); k > 0; --k) a.words.push_back(draws.Operand());
    }
    // Only half of the programs end in an exit; the rest can run off the end of their code.
    if (draws.Below(2)) a.Op(CMD_EXIT);
    return a.words;
  }

  // Programs of the pairs the inline loop fuses, with offsets and addresses
  // near the edges of the frame and the variables.
  static std::vector<int32> FusablePairs(FuzzDraws& draws) {
    Assembler a;
    for (int n = 1 + draws.Below(12); n > 0; --n) {
      switch (draws.Below(4)) {
        // Parameter offsets from -5 to 3 around the frame base.
        case 0: a.Op(CMD_PUSH_CONST_INT, {draws.Below(9) - 5}).Op(CMD_LOOKUP_PARAM, {draws.Below(4)}); break;
        // Variable addresses -1..6 against programs given up to five variables (the second test
        // draws 0..5).
        case 1: a.Op(CMD_PUSH_CONST_INT, {draws.Below(8) - 1}).Op(CMD_LOOKUP_VAR, {draws.Below(4)}); break;
        case 2:
          a.Op(CMD_PUSH_CONST_INT, {draws.Below(3)}).Op(CMD_PUSH_CONST_INT, {draws.Below(3)});
          // Two small integers, the int library function 4, then a conditional jump of -2..2.
          a.Op(CMD_FUNCLIB_CALL, {(VT_INT << 16) | 4}).Op(draws.Below(2) ? CMD_JUMPIFNOT : CMD_JUMPIF, {draws.Below(5) - 2});
          break;
        // A call to any word from 0 up to the current end, the end itself included.
        default: a.Op(CMD_LOCAL_CALL, {draws.Below(a.Here() + 1)}); break;
      }
    }
    if (draws.Below(2)) a.Op(CMD_RETURN, {draws.Below(3), draws.Below(2)});
    return a.words;
  }

  // One to three edits, each overwriting a word, erasing one or inserting a valid opcode; erasing
  // can empty the code, which ends the loop early.
  static void Mutate(FuzzDraws& draws, std::vector<int32>& code) {
    for (int n = 1 + draws.Below(3); n > 0 && !code.empty(); --n) {
      size_t at = size_t(draws.Below(int(code.size())));
      switch (draws.Below(3)) {
        case 0: code[at] = draws.Operand(); break;
        case 1: code.erase(code.begin() + long(at)); break;
        default: code.insert(code.begin() + long(at), draws.Below(CMD_COUNT)); break;
      }
    }
  }
};

TEST_F(InterpreterFuzzTest, RandomAndMutatedProgramsStayInsideTheirStacks) {
  RegisterGlobalFunction(new ScriptFunction("Sum(int,int):int", nullptr, Native<&FuzzSum>));
  AnswerAllBoxes boxes;
  // Three scripts with four variables each stay at the front of the fixture's list as the targets
  // for drawn ids.
  for (int i = 0; i < 3; ++i) MakeScript({CMD_EXIT}, 4);
  // Seeds for the mutations: a call, a loop and a state change that work.
  const std::vector<std::vector<int32>> seeds = {
      {CMD_PUSH_CONST_INT, 1, CMD_PUSH_CONST_INT, 2, CMD_LOCAL_CALL, 7, CMD_EXIT, CMD_PUSH_CONST_INT, -1,
       CMD_LOOKUP_PARAM, 1, CMD_RETURN, 2, 1},
      {CMD_PUSH_CONST_INT, 0, CMD_DUPLICATE, 1, CMD_PUSH_CONST_INT, 1, CMD_FUNCLIB_CALL, (VT_INT << 16) | 12,
       CMD_DUPLICATE, 1, CMD_PUSH_CONST_INT, 5, CMD_FUNCLIB_CALL, (VT_INT << 16) | 4, CMD_JUMPIF, -14, CMD_EXIT},
      {CMD_PUSH_CONST_INT, 3, CMD_GOTO, 4, CMD_PUSH_CONST_INT, 0, CMD_LOOKUP_VAR, 1, CMD_GLOBAL_CALL, kFirstTestGlobal,
       CMD_SLEEPFRAME, CMD_EXIT},
  };
  // A fixed seed makes every failing program come back on the next run.
  FuzzDraws draws(20261212);
  int runs = 0, errors = 0;
  for (int i = 0; i < 4000; ++i) {
    std::vector<int32> code;
    if (i % 2) {
      code = seeds[size_t(draws.Below(int(seeds.size())))];
      Mutate(draws, code);
    } else {
      code = RandomProgram(draws);
    }
    // Mutation can erase every word; an empty program is skipped and not counted in runs.
    if (code.empty()) continue;
    // Zero to five variables and a stack of 8..31 words, so bounds are met often.
    Script* script = MakeScript(code, draws.Below(6), "fuzz.script", 8 + draws.Below(24));
    // Breakpoints land anywhere up to two words past the end, with a kind of 0..3.
    if (draws.Below(4) == 0) script->GetProgram()->AddBreakpoint(draws.Below(int(code.size()) + 2), draws.Below(4));
    std::string listing;
    // The loop has no step of its own: it ends only when DisassembleInstruction returns false or
    // moves pc to the end.
    for (int pc = 0; pc < int(code.size()) && DisassembleInstruction(listing, code.data(), int(code.size()), pc);) {
    }
    // Two starts in three are at 0; the rest begin at any word, possibly inside an instruction.
    ScriptTask& task = Start(script, draws.Below(3) ? 0 : draws.Below(int(code.size())));
    for (int n = draws.Below(5); n > 0; --n) task.data.Push(Word(draws.Operand()));
    int before = boxes.count;
    // One run in five goes through StepLine instead of RunTask; both stop after at most 2000
    // steps, so every program ends.
    ScriptStepResult result = draws.Below(5) ? RunTask(task, 2000) : StepLine(task, 2000);
    // A run counts as an error when it showed at least one box.
    errors += boxes.count > before;
    EXPECT_GE(task.data.GetSize(), 0);
    EXPECT_LE(task.data.GetSize(), task.data.GetCapacity());
    EXPECT_LE(task.GetCallDepth(), task.calls.GetCapacity());
    EXPECT_TRUE(result >= STEP_EXIT && result <= STEP_ERROR);
    ++runs;
    // Drops the fuzz script so the list keeps only the three fixed scripts for the id draws.
    scripts.pop_back();
  }
  // Out of 4000 programs only empty mutated ones are skipped, so fewer than a hundred may go.
  EXPECT_GT(runs, 3900);
  EXPECT_GT(errors, 100);  // the checks were reached
}

// The inline loop of RunTask and the one-instruction reference agree on
// every program: result, pc, stacks, variables and the error boxes shown.
TEST_F(InterpreterFuzzTest, TheInlineLoopAgreesWithTheReference) {
  RegisterGlobalFunction(new ScriptFunction("Sum(int,int):int", nullptr, Native<&FuzzSum>));
  AnswerAllBoxes boxes;
  for (int i = 0; i < 3; ++i) MakeScript({CMD_EXIT}, 4);
  FuzzDraws draws(77);
  for (int i = 0; i < 3000; ++i) {
    std::vector<int32> code = i % 3 ? RandomProgram(draws) : FusablePairs(draws);
    // The step limit is 50..2049, so some runs stop mid-loop and both paths must stop at the same
    // point.
    int variables = draws.Below(6), stack = 8 + draws.Below(24), limit = 50 + draws.Below(2000);
    int startPc = draws.Below(3) ? 0 : draws.Below(int(code.size()));
    std::vector<Word> words;
    for (int n = draws.Below(5); n > 0; --n) words.push_back(Word(draws.Operand()));
    struct Outcome {
      ScriptStepResult result;
      int pc, depth, boxes;
      std::vector<Word> stack, variables;
      std::string lastBox;
    } outcomes[2];
    for (int path = 0; path < 2; ++path) {
      // Both paths start from the same variables in the three fixed scripts, since a program can
      // write them through their ids.
      for (size_t s = 0; s < 3; ++s)
        for (int v = 0; v < 4; ++v) scripts[s]->GetVariables()[v] = IntToWord(v);
      Script* script = MakeScript(code, variables, "same.script", stack);
      for (int v = 0; v < variables; ++v) script->GetVariables()[v] = IntToWord(v * 3);
      ScriptTask& task = Start(script, startPc);
      for (Word word : words) task.data.Push(word);
      boxes.count = 0;
      boxes.last.clear();
      ResetStringPool();  // so that both paths put their texts at the same places
      Outcome& o = outcomes[path];
      // Path 0 is the inline loop, path 1 the one-instruction reference, each on a fresh script
      // with the same code, stack and start.
      o.result = path == 0 ? RunTask(task, limit) : RunTaskStepwise(task, limit);
      o.pc = task.pc;
      o.depth = task.GetCallDepth();
      o.boxes = boxes.count;
      o.lastBox = boxes.last;
      o.stack = Stack(task);
      o.variables.assign(script->GetVariables(), script->GetVariables() + variables);
      scripts.pop_back();
    }
    SCOPED_TRACE("program " + std::to_string(i));
    EXPECT_EQ(outcomes[0].result, outcomes[1].result);
    EXPECT_EQ(outcomes[0].pc, outcomes[1].pc);
    EXPECT_EQ(outcomes[0].depth, outcomes[1].depth);
    EXPECT_EQ(outcomes[0].boxes, outcomes[1].boxes);
    EXPECT_EQ(outcomes[0].lastBox, outcomes[1].lastBox);
    EXPECT_EQ(outcomes[0].stack, outcomes[1].stack);
    EXPECT_EQ(outcomes[0].variables, outcomes[1].variables);
    // Stops at the first program that disagrees, so the trace names it.
    if (HasFailure()) break;
  }
}

}  // namespace
