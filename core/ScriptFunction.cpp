#include "core/ScriptFunction.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Assertion.h"
#include "core/ClassType.h"
#include "core/Entity.h"
#include "core/Format.h"
#include "core/Log.h"
#include "core/MemoryReader.h"
#include "core/Tokenizer.h"
#include "core/ValueType.h"

namespace {

std::vector<ScriptFunction*> g_globalFunctions;
std::unordered_map<std::string, int32> g_scriptConstants;

bool ValueFits(const NativeValueShape& shape, int code) {
  switch (shape.kind) {
    case NativeWordKind::None:
      return ValueTypeSize(code) == 0;
    case NativeWordKind::Integer:
      return ValueTypeSize(code) == 1 && code != VT_FLOAT && code != VT_STRING;
    case NativeWordKind::Float:
      return code == VT_FLOAT;
    case NativeWordKind::Text:
      return code == VT_STRING;
    case NativeWordKind::Object:
      return IsEntityValueType(code);
    case NativeWordKind::Words:
      return ValueTypeSize(code) == shape.words;
  }
  return false;
}

}  // namespace

ScriptFunction::ScriptFunction(const char* signature, ClassType* ownerClass, NativeBinding binding)
    : owner(ownerClass), native(binding) {
  ParseSignature(signature);
  char mismatch[64];
  if (native && !ENGINE_CHECK(NativeFitsSignature(mismatch, sizeof(mismatch)),
                              FormatString("ScriptFunction: native of \"%s\"%s%s does not fit its signature: %s",
                                           signature ? signature : "", owner ? " in class " : "",
                                           owner ? owner->GetName() : "", mismatch)
                                  .c_str()))
    native = {};
}

ScriptFunction::ScriptFunction(ClassType* ownerClass, int entry) : owner(ownerClass), codeIndex(entry) {}

void ScriptFunction::ParseSignature(const char* text) {
  argumentCount = argumentWords = 0;
  resultCount = resultWords = resultType = 0;
  StringReader reader(text ? text : "");
  Tokenizer tokenizer;
  tokenizer.NextToken(reader);
  name = tokenizer.GetKind() == TOKEN_END ? "" : tokenizer.GetText();
  int kind = tokenizer.NextToken(reader);
  if (kind == '(') {
    kind = tokenizer.NextToken(reader);
    // The comma between arguments is optional; the end of the text closes the list.
    while (kind != ')' && kind != TOKEN_END) {
      AddArgumentType(ValueTypeFromName(tokenizer.GetText().c_str()));
      kind = tokenizer.NextToken(reader);
      if (kind == ',') kind = tokenizer.NextToken(reader);
    }
    if (kind == ')') kind = tokenizer.NextToken(reader);
  }
  if (kind == ':') {
    do {
      tokenizer.NextToken(reader);
      int code = ValueTypeFromName(tokenizer.GetText().c_str());
      ++resultCount;
      resultType = code;
      resultWords += ValueTypeSize(code);
      kind = tokenizer.NextToken(reader);
    } while (kind == ',');
  }
}

void ScriptFunction::ParseName(const std::string& text) {
  auto isWordChar = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  };
  bool word = !text.empty() && !(text[0] >= '0' && text[0] <= '9') && std::all_of(text.begin(), text.end(), isWordChar);
  if (!word) return ParseSignature(text.c_str());
  argumentCount = argumentWords = 0;
  resultCount = resultWords = resultType = 0;
  name = text;
}

void ScriptFunction::AddArgumentType(int code) {
  if (argumentCount == MaxArguments) {
    LogPrintf("ScriptFunction: \"%s\" has more than %d arguments; the rest are dropped", GetName(), MaxArguments);
    return;
  }
  argumentTypes[argumentCount++] = code;
  argumentWords += ValueTypeSize(code);
}

void ScriptFunction::SetResultType(int code) {
  resultType = code;
  resultWords = ValueTypeSize(code);
  resultCount = resultWords ? 1 : 0;
}

bool ScriptFunction::NativeFitsSignature(char* mismatch, size_t capacity) const {
  const NativeShape& shape = *native.shape;
  if (shape.takesBlock) return true;
  if (shape.argumentCount != argumentCount) {
    snprintf(mismatch, capacity, "it takes %d arguments, the signature %d", shape.argumentCount, argumentCount);
    return false;
  }
  for (int i = 0; i < argumentCount; ++i) {
    if (!ValueFits(shape.arguments[i], argumentTypes[i])) {
      snprintf(mismatch, capacity, "argument %d cannot carry %s", i + 1, ValueTypeName(argumentTypes[i]));
      return false;
    }
  }
  bool resultFits = resultCount > 1 ? shape.result.kind != NativeWordKind::None && shape.result.words == resultWords
                                    : ValueFits(shape.result, resultWords ? resultType : VT_VOID);
  if (!resultFits) snprintf(mismatch, capacity, "its result does not match");
  return resultFits;
}

void ScriptFunction::Call(Entity* object, Word* block) {
  if (!native) {
    if (object) object->CallScriptMethod(this, block);
    return;
  }
  if (native.shape->member && !object) {
    LogPrintf("ScriptFunction::Call: \"%s\" needs an object", GetName());
    return;
  }
  if (block) {
    native.thunk(object, block);
    return;
  }
  // Without a block the result goes to a scratch block and is dropped.
  Word scratch[32] = {};
  if (argumentWords > 0 || resultWords > int(std::size(scratch))) {
    LogPrintf("ScriptFunction::Call: \"%s\" needs an argument block", GetName());
    return;
  }
  native.thunk(object, scratch);
}

// --- global functions --------------------------------------------------------

void RegisterGlobalFunction(ScriptFunction* function) {
  if (function) g_globalFunctions.push_back(function);
}

int GetGlobalFunctionCount() { return int(g_globalFunctions.size()); }

ScriptFunction* GetGlobalFunction(int index) {
  return index >= 0 && index < int(g_globalFunctions.size()) ? g_globalFunctions[index] : nullptr;
}

void ClearGlobalFunctions() {
  for (ScriptFunction* function : g_globalFunctions) delete function;
  g_globalFunctions.clear();
}

// --- named constants ---------------------------------------------------------

void AddScriptConstant(const char* name, int32 value) {
  if (name) g_scriptConstants.emplace(name, value);
}

bool LookupScriptConstant(const char* name, int32& value) {
  if (!name) return false;
  auto found = g_scriptConstants.find(name);
  if (found == g_scriptConstants.end()) return false;
  value = found->second;
  return true;
}

void ForEachScriptConstantInNameOrder(const std::function<void(const std::string& name, int32 value)>& visit) {
  std::vector<const std::pair<const std::string, int32>*> ordered;
  ordered.reserve(g_scriptConstants.size());
  for (const auto& entry : g_scriptConstants) ordered.push_back(&entry);
  // std::string compares as unsigned bytes, the order of the C library's strcmp.
  std::sort(ordered.begin(), ordered.end(), [](auto* a, auto* b) { return a->first < b->first; });
  for (const auto* entry : ordered) visit(entry->first, entry->second);
}

void ClearScriptConstants() { g_scriptConstants.clear(); }
