// Script state text: the delimiter table and the writer.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "core/ClassType.h"
#include "core/ValueType.h"
#include "script/Script.h"
#include "script/ScriptStateText.h"

namespace {

constexpr int kString64Bytes = 64;

bool IsString64(int type) { return type == VT_STRING64 || type == VT_STRING64_ALIAS; }

// The words of a value inside the block; words past its end read as 0, so
// that a symbol the block does not cover still writes a value.
void CopyValueWords(const Word* block, int blockWords, int address, int words, Word* out) {
  for (int i = 0; i < words; ++i) {
    int at = address + i;
    out[i] = at >= 0 && at < blockWords ? block[at] : 0;
  }
}

void AppendValue(int type, const Word* words, std::string& text) {
  StateDelimiters delimiters = GetStateDelimiters(type);
  if (delimiters.opening) text += delimiters.opening;
  if (IsString64(type)) {
    text += String64WordsToText(words);
  } else {
    std::string value;
    ValueToText(type, words, value);
    text += value;
  }
  if (delimiters.closing) text += delimiters.closing;
}

// One variable: a single value, or an array's elements in brackets.
void AppendVariable(const ScriptSymbol& symbol, const Word* block, int blockWords, std::string& text) {
  constexpr int kMaxValueWords = 16;
  Word words[kMaxValueWords] = {};
  if (symbol.type != VT_ARRAY) {
    int size = ValueTypeSize(symbol.type);
    CopyValueWords(block, blockWords, symbol.address, size > kMaxValueWords ? kMaxValueWords : size, words);
    AppendValue(symbol.type, words, text);
    return;
  }
  int size = ValueTypeSize(symbol.elementType);
  if (size > kMaxValueWords) size = kMaxValueWords;
  text += '[';
  for (int k = 0; k < symbol.arrayLength; ++k) {
    if (k) text += ',';
    CopyValueWords(block, blockWords, symbol.address + k * size, size, words);
    AppendValue(symbol.elementType, words, text);
  }
  text += ']';
}

void AppendNumber(std::string& text, int64 number) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "%" PRId64, number);
  text += buffer;
}

int32 NodeIdText(const Script* node) { return node ? int32(node->GetId()) : 0; }

void AppendTask(const ScriptTask& task, std::string& text) {
  text += "task:";
  AppendNumber(text, NodeIdText(task.running));
  text += ',';
  AppendNumber(text, task.pc);
  text += ',';
  AppendNumber(text, task.data.GetCapacity());
  text += ',';
  AppendNumber(text, task.calls.GetCapacity());
  text += "\nstack:";
  const Word* words = task.data.GetBase();
  for (int i = 0; i < task.data.GetSize(); ++i) {
    if (i) text += ',';
    AppendNumber(text, int64(words[i]));
  }
  text += "\ncallstack:";
  // From the bottom: the outermost frame first.
  for (int i = task.GetCallDepth() - 1; i >= 0; --i) {
    const ScriptCallFrame& frame = task.calls.FromTop(i);
    if (i != task.GetCallDepth() - 1) text += ',';
    text += '(';
    AppendNumber(text, NodeIdText(frame.caller));
    text += ',';
    AppendNumber(text, frame.returnPc < 0 ? -1 : frame.returnPc);
    text += ',';
    AppendNumber(text, frame.function);
    text += ',';
    AppendNumber(text, frame.dataBase);
    text += ')';
  }
  text += '\n';
}

}  // namespace

std::string ScriptVariableText(const ScriptSymbol& symbol, const Word* block, int blockWords) {
  std::string text;
  AppendVariable(symbol, block, blockWords, text);
  return text;
}

StateDelimiters GetStateDelimiters(int type) {
  if (type >= VT_ENTITY_OF_CLASS) type = VT_ENTITY;
  switch (type) {
    case VT_CHAR:
      return {'\'', '\''};
    case VT_INT2:
    case VT_FLOAT2:
    case VT_INT3:
    case VT_FLOAT3:
    case VT_QUATERNION:
      return {'(', ')'};
    case VT_ENTITY:
      return {'<', '>'};
    case VT_STRING:
    case VT_STRING64:
    case VT_STRING64_ALIAS:
      return {'"', '"'};
    case VT_ARRAY:
      return {'[', ']'};
    default:
      return {};
  }
}

std::string String64WordsToText(const Word* words) {
  char bytes[kString64Bytes];
  std::memcpy(bytes, words, sizeof bytes);
  return std::string(bytes, strnlen(bytes, sizeof bytes));
}

void TextToString64Words(const std::string& text, Word* words) {
  char bytes[kString64Bytes] = {};
  std::memcpy(bytes, text.data(), text.size() < sizeof bytes ? text.size() : sizeof bytes - 1);
  std::memcpy(words, bytes, sizeof bytes);
}

const char* Script::WriteScriptState() {
  stateText.clear();
  // A script without variables has no block but may well have a task: its
  // text is an empty data line and the task.
  if (!program || !program->GetScriptClass()) return stateText.c_str();
  stateText = "data:";
  const SymbolTable& symbols = program->GetSymbols();
  bool first = true;
  for (int i = 0; i < symbols.GetSymbolCount(); ++i) {
    const ScriptSymbol& symbol = symbols.GetSymbol(i);
    if ((symbol.kind != SYMBOL_VARIABLE && symbol.kind != SYMBOL_PERSISTENT) || symbol.type == VT_FUNCTION) continue;
    if (!first) stateText += ',';
    first = false;
    AppendVariable(symbol, variables.data(), GetVariableCount(), stateText);
  }
  stateText += '\n';
  if (task && task->running) AppendTask(*task, stateText);
  return stateText.c_str();
}
