// Script state text: the check of a restored task against the programs it
// names, and the clearing of texts that a restored stack cannot hold.
#include <map>

#include "core/Format.h"
#include "core/IdRegistry.h"
#include "core/ValueType.h"
#include "script/Script.h"
#include "script/ScriptOpcodes.h"
#include "script/ScriptStateText.h"

namespace {

// A node of the id that is a Script with code; null otherwise.
Script* LiveScript(int32 id) {
  if (id == 0) return nullptr;
  Script* script = CastToScript(dynamic_cast<Entity*>(FindObjectById(ObjectId(uint32(id)))));
  return script && script->GetProgram() && script->GetProgram()->HasCode() ? script : nullptr;
}

// Whether pc is the first word of an instruction of the program's code; the
// starts of each program are found once per check.
class InstructionStarts {
 public:
  bool IsStart(const ScriptProgram* program, int32 pc) {
    auto found = starts.find(program);
    if (found == starts.end()) found = starts.emplace(program, Find(*program)).first;
    return pc >= 0 && size_t(pc) < found->second.size() && found->second[size_t(pc)];
  }

 private:
  static std::vector<bool> Find(const ScriptProgram& program) {
    // Words under armed breakpoints are read as the instructions they replace.
    std::vector<int32> code = program.GetPlainCode();
    std::vector<bool> found(code.size(), false);
    int size = int(code.size());
    for (int pc = 0; pc < size;) {
      int length = GetInstructionLength(code.data(), size, pc);
      if (length <= 0) break;
      found[size_t(pc)] = true;
      pc += length;
    }
    return found;
  }

  std::map<const ScriptProgram*, std::vector<bool>> starts;
};

}  // namespace

bool CheckStateTask(Script& node, const StateTask& text, Script*& running, std::vector<Script*>& callers,
                    std::string& error) {
  // The stacks are the task's own, or the program's size for a new task; the
  // text's sizes only have to cover what it restores.
  const ScriptTask* existing = node.GetTask();
  int dataCapacity = existing ? existing->data.GetCapacity() : node.GetProgram()->GetStackSize();
  int callCapacity = existing ? existing->calls.GetCapacity() : node.GetProgram()->GetStackSize();
  int stackWords = int(text.stack.size());
  int frameCount = int(text.frames.size());
  if (stackWords > dataCapacity) {
    error = FormatString("%d stack words do not fit a data stack of %d", stackWords, dataCapacity);
    return false;
  }
  if (frameCount > callCapacity) {
    error = FormatString("%d call frames do not fit a call stack of %d", frameCount, callCapacity);
    return false;
  }

  running = LiveScript(text.running);
  if (!running) {
    error = FormatString("the task's node %d is no Script with code", text.running);
    return false;
  }
  callers.assign(size_t(frameCount), nullptr);
  for (int j = 0; j < frameCount; ++j) {
    callers[size_t(j)] = LiveScript(text.frames[size_t(j)].script);
    if (!callers[size_t(j)]) {
      error = FormatString("call frame %d names node %d, which is no Script with code", j, text.frames[size_t(j)].script);
      return false;
    }
  }

  InstructionStarts starts;
  bool idle = frameCount == 0 && text.pc == -1;
  if (!idle && !starts.IsStart(running->GetProgram(), text.pc)) {
    error = FormatString("the pc %d is no instruction of '%s'", text.pc, running->GetProgram()->GetFileTitle().c_str());
    return false;
  }
  int previousBase = 0;
  for (int j = 0; j < frameCount; ++j) {
    const StateFrame& frame = text.frames[size_t(j)];
    // The return pc lies in the caller's program; the function runs in the
    // script that was running above the frame: the caller of the next frame,
    // or the task's running node for the innermost one.
    const ScriptProgram* callerProgram = callers[size_t(j)]->GetProgram();
    const ScriptProgram* functionProgram =
        (j + 1 < frameCount ? callers[size_t(j + 1)] : running)->GetProgram();
    if (frame.returnPc >= 0 && !starts.IsStart(callerProgram, frame.returnPc)) {
      error = FormatString("the return pc %d of call frame %d is no instruction of '%s'", frame.returnPc, j,
                           callerProgram->GetFileTitle().c_str());
      return false;
    }
    if (!starts.IsStart(functionProgram, frame.function)) {
      error = FormatString("the function pc %d of call frame %d is no instruction of '%s'", frame.function, j,
                           functionProgram->GetFileTitle().c_str());
      return false;
    }
    if (frame.dataBase < previousBase || frame.dataBase > stackWords) {
      error = FormatString("the data base %d of call frame %d is not between %d and the stack's %d words",
                           frame.dataBase, j, previousBase, stackWords);
      return false;
    }
    previousBase = frame.dataBase;
  }
  return true;
}

void ClearForeignTexts(ScriptTask& task) {
  Word* words = task.data.GetBase();
  int size = task.data.GetSize();
  for (int i = 0; i < task.GetCallDepth(); ++i) {
    // Frame i's function runs in the script running above it, which stands at
    // the task's pc (the innermost frame) or at the return pc of the frame above.
    const Script* owner = i == 0 ? task.running : task.GetFrameScript(i - 1);
    int pc = i == 0 ? task.pc : task.calls.FromTop(i - 1).returnPc;
    const ScriptProgram* program = owner ? owner->GetProgram() : nullptr;
    if (!program || pc < 0) continue;
    int base = task.GetFrameDataBase(i);
    const SymbolTable& symbols = program->GetSymbols();
    for (int s = 0; s < symbols.GetExpiredCount(); ++s) {
      const ScriptSymbol& symbol = symbols.GetExpiredSymbol(s);
      if (symbol.kind != SYMBOL_LOCAL || pc < symbol.scopeStart || pc > symbol.scopeEnd) continue;
      bool array = symbol.type == VT_ARRAY;
      if ((array ? symbol.elementType : symbol.type) != VT_STRING) continue;
      int count = array ? symbol.arrayLength : 1;
      for (int k = 0; k < count; ++k) {
        int at = base + symbol.address + k;
        if (at >= 0 && at < size && !IsScriptText(words[at])) words[at] = PointerToWord(InternScriptText(""));
      }
    }
  }
}
