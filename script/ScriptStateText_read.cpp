// Script state text: the reader. The data line is converted value by value
// into the variable block; the task lines are read whole, checked
// (CheckStateTask) and only then applied to the node's task.
#include <cstring>

#include "core/Format.h"
#include "core/Log.h"
#include "core/StringPool.h"
#include "core/ValueType.h"
#include "script/Script.h"
#include "script/ScriptStateText.h"

namespace {

constexpr int kMaxValueWords = 16;

bool IsString64Type(int type) { return type == VT_STRING64 || type == VT_STRING64_ALIAS; }

// A read position in the text. Every step stays inside [at, end).
class StateCursor {
 public:
  explicit StateCursor(const char* text) : at(text), end(text + std::strlen(text)) {}

  bool AtEnd() const { return at == end; }
  char Peek() const { return at < end ? *at : '\0'; }
  bool AtLineEnd() const { return at == end || *at == '\n'; }
  bool Skip(char c) {
    if (at == end || *at != c) return false;
    ++at;
    return true;
  }
  bool Skip(const char* word) {
    size_t length = std::strlen(word);
    if (size_t(end - at) < length || std::memcmp(at, word, length) != 0) return false;
    at += length;
    return true;
  }
  // Past the line end (or to the text's end).
  void SkipLine() {
    const char* stop = static_cast<const char*>(std::memchr(at, '\n', size_t(end - at)));
    at = stop ? stop + 1 : end;
  }
  // The text up to the next stop character (not taken); false when none comes
  // before the end, or before the line end unless crossLines.
  bool TakeUntil(char stop, bool crossLines, std::string& out) {
    for (const char* p = at; p < end; ++p) {
      if (*p == stop) {
        out.assign(at, p);
        at = p;
        return true;
      }
      if (*p == '\n' && !crossLines) return false;
    }
    return false;
  }
  // A bare value: up to the next ',', the line end or the end of an array.
  void TakeBare(std::string& out) {
    const char* p = at;
    while (p < end && *p != ',' && *p != '\n' && *p != ']') ++p;
    out.assign(at, p);
    at = p;
  }
  // An optional '-' and decimal digits, whole and inside [minimum, maximum].
  bool ReadInteger(int64 minimum, int64 maximum, int64& value) {
    const char* p = at;
    bool negative = p < end && *p == '-';
    if (negative) ++p;
    if (p == end || *p < '0' || *p > '9') return false;
    // Accumulated negatively, so that the lowest int64 fits as well.
    int64 number = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
      int digit = *p - '0';
      if (number < (INT64_MIN + digit) / 10) return false;
      number = number * 10 - digit;
    }
    if (!negative) {
      if (number == INT64_MIN) return false;
      number = -number;
    }
    if (number < minimum || number > maximum) return false;
    value = number;
    at = p;
    return true;
  }
  bool ReadInt32(int32& value) {
    int64 number = 0;
    if (!ReadInteger(INT32_MIN, INT32_MAX, number)) return false;
    value = int32(number);
    return true;
  }

 private:
  const char* at;
  const char* end;
};

// One value of a non-array type into words (at least kMaxValueWords).
bool ReadValue(StateCursor& cursor, int type, Word* words, std::string& error) {
  StateDelimiters delimiters = GetStateDelimiters(type);
  std::string token;
  if (delimiters.opening) {
    if (!cursor.Skip(delimiters.opening)) {
      error = FormatString("'%c' expected for a %s", delimiters.opening, ValueTypeName(type));
      return false;
    }
    // A text may hold line ends; other values end on their line.
    bool text = delimiters.closing == '"';
    if (!cursor.TakeUntil(delimiters.closing, text, token)) {
      error = FormatString("'%c' missing after a %s", delimiters.closing, ValueTypeName(type));
      return false;
    }
    cursor.Skip(delimiters.closing);
  } else {
    cursor.TakeBare(token);
  }
  if (IsString64Type(type)) {
    TextToString64Words(token, words);
    return true;
  }
  // The token is gone with this call: the value keeps a copy in the pool.
  const char* source = type == VT_STRING ? StringPoolStore(token.c_str()) : token.c_str();
  if (!TextToValue(type, source, words)) {
    error = FormatString("'%s' is no %s", token.c_str(), ValueTypeName(type));
    return false;
  }
  return true;
}

void StoreWords(Word* block, int blockWords, int address, const Word* words, int count) {
  for (int i = 0; i < count; ++i)
    if (address + i >= 0 && address + i < blockWords) block[address + i] = words[i];
}

bool ReadVariable(StateCursor& cursor, const ScriptSymbol& symbol, Word* block, int blockWords, std::string& error) {
  Word words[kMaxValueWords] = {};
  if (symbol.type != VT_ARRAY) {
    if (!ReadValue(cursor, symbol.type, words, error)) return false;
    int size = ValueTypeSize(symbol.type);
    StoreWords(block, blockWords, symbol.address, words, size > kMaxValueWords ? kMaxValueWords : size);
    return true;
  }
  if (!cursor.Skip('[')) {
    error = FormatString("'[' expected for the array '%s'", symbol.name.c_str());
    return false;
  }
  int size = ValueTypeSize(symbol.elementType);
  if (size > kMaxValueWords) size = kMaxValueWords;
  for (int k = 0; k < symbol.arrayLength; ++k) {
    if (k && !cursor.Skip(',')) {
      error = FormatString("the array '%s' ends after %d of its %d elements", symbol.name.c_str(), k,
                           symbol.arrayLength);
      return false;
    }
    if (!ReadValue(cursor, symbol.elementType, words, error)) return false;
    StoreWords(block, blockWords, symbol.address + k * size, words, size);
  }
  std::string rest;
  if (!cursor.TakeUntil(']', false, rest)) {
    error = FormatString("']' missing after the array '%s'", symbol.name.c_str());
    return false;
  }
  cursor.Skip(']');
  return true;
}

bool ExpectLineEnd(StateCursor& cursor, const char* line, std::string& error) {
  if (cursor.AtEnd() || cursor.Skip('\n')) return true;
  error = FormatString("the %s line does not end where it should", line);
  return false;
}

// The task, stack and callstack lines, after "task:".
bool ReadTaskLines(StateCursor& cursor, StateTask& out, std::string& error) {
  int32* numbers[] = {&out.running, &out.pc, &out.dataWords, &out.callFrames};
  for (int i = 0; i < 4; ++i) {
    if ((i && !cursor.Skip(',')) || !cursor.ReadInt32(*numbers[i])) {
      error = "the task line needs four whole numbers";
      return false;
    }
  }
  if (out.dataWords < 0 || out.callFrames < 0) {
    error = "negative stack sizes";
    return false;
  }
  if (!ExpectLineEnd(cursor, "task", error)) return false;
  if (!cursor.Skip("stack:")) {
    error = "\"stack:\" missing";
    return false;
  }
  while (!cursor.AtLineEnd()) {
    int64 word = 0;
    if ((!out.stack.empty() && !cursor.Skip(',')) || !cursor.ReadInteger(INT64_MIN, INT64_MAX, word)) {
      error = FormatString("stack word %d is no whole number", int(out.stack.size()));
      return false;
    }
    // Checked here already, so that a long text is not read to its end.
    if (out.stack.size() >= size_t(out.dataWords)) {
      error = FormatString("the stack holds more than its %d words", out.dataWords);
      return false;
    }
    out.stack.push_back(Word(word));
  }
  if (!ExpectLineEnd(cursor, "stack", error)) return false;
  if (!cursor.Skip("callstack:")) {
    error = "\"callstack:\" missing";
    return false;
  }
  while (!cursor.AtLineEnd()) {
    StateFrame frame;
    bool whole = (out.frames.empty() || cursor.Skip(',')) && cursor.Skip('(') && cursor.ReadInt32(frame.script) &&
                 cursor.Skip(',') && cursor.ReadInt32(frame.returnPc) && cursor.Skip(',') &&
                 cursor.ReadInt32(frame.function) && cursor.Skip(',') && cursor.ReadInt32(frame.dataBase) &&
                 cursor.Skip(')');
    if (!whole) {
      error = FormatString("call frame %d is not four whole numbers in parentheses", int(out.frames.size()));
      return false;
    }
    if (out.frames.size() >= size_t(out.callFrames)) {
      error = FormatString("the call stack holds more than its %d frames", out.callFrames);
      return false;
    }
    out.frames.push_back(frame);
  }
  return ExpectLineEnd(cursor, "callstack", error);
}

}  // namespace

bool Script::ReadScriptState(const char* text) {
  // Copied first: the text may be this buffer's own.
  std::string copy = text ? text : "";
  stateText.swap(copy);
  if (!program || stateText.empty() || !program->GetScriptClass()) return false;
  std::string title = *GetName() ? std::string(GetName()) : program->GetFileTitle();
  std::string error;
  auto fail = [&] {
    LogPrintf("Script state of '%s' does not fit its program: %s", title.c_str(), error.c_str());
    return false;
  };

  StateCursor cursor(stateText.c_str());
  if (!cursor.Skip("data:")) {
    error = "\"data:\" missing";
    return fail();
  }
  const SymbolTable& symbols = program->GetSymbols();
  bool first = true;
  bool read = true;
  for (int i = 0; i < symbols.GetSymbolCount() && !cursor.AtLineEnd(); ++i) {
    const ScriptSymbol& symbol = symbols.GetSymbol(i);
    if ((symbol.kind != SYMBOL_VARIABLE && symbol.kind != SYMBOL_PERSISTENT) || symbol.type == VT_FUNCTION) continue;
    if (!first && !cursor.Skip(',')) {
      error = FormatString("',' missing before the value of '%s'", symbol.name.c_str());
      read = false;
      break;
    }
    first = false;
    if (!ReadVariable(cursor, symbol, variables.data(), GetVariableCount(), error)) {
      error = "variable '" + symbol.name + "': " + error;
      read = false;
      break;
    }
  }
  RebuildEntityReferences();
  if (!read) return fail();
  cursor.SkipLine();

  if (IsRunning() && task) {
    // The interpreter holds the task's stacks while it runs.
    error = "its task is running";
    return fail();
  }
  if (!cursor.Skip("task:")) {
    if (task) task->Reset();
    return true;
  }
  StateTask restored;
  Script* running = nullptr;
  std::vector<Script*> callers;
  if (!ReadTaskLines(cursor, restored, error) || !CheckStateTask(*this, restored, running, callers, error))
    return fail();

  if (!task) task = std::make_unique<ScriptTask>(running, program->GetStackSize(), program->GetStackSize());
  task->Reset();
  task->running = running;
  task->pc = restored.pc;
  task->data.PushWords(restored.stack.data(), int(restored.stack.size()));
  for (size_t i = 0; i < restored.frames.size(); ++i) {
    const StateFrame& written = restored.frames[i];
    ScriptCallFrame& frame = task->calls.Push();
    frame.caller = callers[i];
    frame.returnPc = written.returnPc < 0 ? kNoPc : written.returnPc;
    frame.function = written.function;
    frame.dataBase = written.dataBase;
    frame.outermost = written.returnPc < 0;
  }
  ClearForeignTexts(*task);
  state = SCRIPT_SLEEPING;
  sleepDuration = 0.0f;
  sleptTime = 0.0f;
  sleepStackSize = task->data.GetSize();
  sleepCallDepth = task->GetCallDepth();
  return true;
}
