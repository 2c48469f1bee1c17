// Script: what the engine reaches the script through: the persist variables
// as properties, script methods called by name, the signal pins, the debug
// lines, the implicit name and the three events every Script node hears.
#include <cstring>
#include <strings.h>

#include "core/FrameProfiler.h"
#include "core/Log.h"
#include "core/Property.h"
#include "core/ScriptFunction.h"
#include "core/ValueType.h"
#include "platform/Dialogs.h"
#include "scene/NamedEvents.h"
#include "scene/SceneGlobals.h"
#include "script/Script.h"

namespace {

constexpr const char* kStateTexts[] = {"READY", "RUNNING", "SLEEPING", "STOPPED", "DEBUG", "ERROR", "ERROR PENDING"};

}  // namespace

const char* GetScriptStateText(ScriptState state) {
  static_assert(sizeof(kStateTexts) / sizeof(kStateTexts[0]) == SCRIPT_ERROR_PENDING + 1);
  return state >= 0 && state <= SCRIPT_ERROR_PENDING ? kStateTexts[state] : "";
}

const char* Script::FillImplicitName(FixedString& buffer) {
  buffer.Assign(program ? program->GetFileTitle().c_str() : "");
  return buffer.text;
}

void Script::GetPropertyValue(Property* property, void* value) {
  if (!property || !value) return;
  int words = ValueTypeSize(property->GetValueType());
  int offset = property->GetValueOffset();
  if (words <= 0 || offset < 0 || offset + words > GetVariableCount()) return;
  std::memcpy(value, &variables[size_t(offset)], size_t(words) * sizeof(Word));
}

void Script::SetPropertyValue(Property* property, const void* value) {
  if (!property || !value) return;
  int words = ValueTypeSize(property->GetValueType());
  int offset = property->GetValueOffset();
  if (words <= 0 || offset < 0 || offset + words > GetVariableCount()) return;
  std::memcpy(&variables[size_t(offset)], value, size_t(words) * sizeof(Word));
  // A text handed in from outside (a scene file being read, the editor) lives
  // only as long as its caller's buffer: the variable keeps a lasting copy.
  if (property->GetValueType() == VT_STRING && !IsScriptText(variables[size_t(offset)]))
    variables[size_t(offset)] = PointerToWord(InternScriptText(WordToPointer<const char>(variables[size_t(offset)])));
  if (propertyChangedFunction >= 0) CallFunction(propertyChangedFunction, 1, nullptr, 0, 0);
  if (IsEntityValueType(property->GetValueType())) RebuildEntityReferences();
}

void Script::CallScriptMethod(ScriptFunction* function, Word* block) {
  if (!function) return;
  if (function->HasFlag(FUNCTION_STATE)) {
    LogPrintf("Warning: Trying to call a state function");
    return;
  }
  bool integrate = std::strcmp(function->GetName(), "integrate") == 0;
  ClassType* type = GetClass();
  if (integrate) ProfilerBegin(type ? type->GetName() : "Script");
  if (program && program->HasCode() && state != SCRIPT_ERROR) {
    int address = function->GetCodeIndex();
    int stateSymbol = GetCurrentStateSymbol();
    if (stateSymbol >= 0) {
      // A state may answer the method with its own "state.name" function.
      std::string qualified = program->GetSymbols().GetSymbol(stateSymbol).name + "." + function->GetName();
      address = FindFunction(qualified.c_str());
      if (address < 0) address = FindFunction(function->GetName());
    }
    if (address >= 0) {
      ScriptTask* run = CreateTask();
      int argumentWords = function->GetArgumentWords();
      if (block && argumentWords > 0 && run->data.GetRoom() >= argumentWords) run->data.PushWords(block + 1, argumentWords);
      CallFunction(address, 0, nullptr, 0, 0);
      int results = function->GetResultWords();
      // The task may be gone (an error outside play).
      if (block && results > 0 && task.get() == run && run->data.GetSize() >= results) run->data.PopWords(block, results);
    }
  }
  if (integrate) ProfilerEnd(type ? type->GetName() : "Script");
}

int Script::GetNumInputs() { return program ? program->GetSignalInputCount() : 0; }
int Script::GetNumOutputs() { return program ? program->GetSignalOutputCount() : 0; }

const char* Script::GetInputName(int pin) {
  return program && pin >= 0 && pin < program->GetSignalInputCount() ? program->GetSignalInputName(pin) : "";
}

const char* Script::GetOutputName(int pin) {
  const ScriptSymbol* symbol = program ? program->GetSignalOutputSymbol(pin) : nullptr;
  return symbol ? symbol->name.c_str() : "";
}

int Script::GetSignalInputAddress(int pin) const { return program ? program->GetSignalInputAddress(pin) : -1; }

Word* Script::GetOutputWord(int pin) {
  int address = program ? program->GetSignalOutputAddress(pin) : -1;
  return address >= 0 && address < GetVariableCount() ? &variables[size_t(address)] : nullptr;
}

void Script::SetOutputTarget(int pin, const ObjectRef& target) {
  Word* word = GetOutputWord(pin);
  if (!word) return;
  *word = Word(uint32(target.GetId()));
  RebuildEntityReferences();
}

ObjectRef Script::GetOutputTarget(int pin) {
  Word* word = GetOutputWord(pin);
  return word ? ObjectRef::FromId(ObjectId(uint32(*word))) : ObjectRef();
}

std::string Script::GetDebugInfo(int index) {
  char line[64];
  switch (index) {
    case 0:
      return std::string(GetScriptStateText(state)) + " " + GetCurrentState();
    case 1:
      if (!task || task->GetCallDepth() == 0) return "line: not running";
      std::snprintf(line, sizeof(line), "line: %d", task->GetLine(false));
      return line;
    case 2:
      return "callstack:";
    default:
      return "";
  }
}

void Script::OnScriptChanged(Word* block) {
  // The event's argument is the program that was reloaded or recompiled.
  if (!block || !program || FindEntityById(ObjectId(uint32(block[1]))) != program) return;
  state = SCRIPT_READY;
  BindCallbacks();
  if (program->GetVariableWordCount() > GetVariableCount()) ResizeVariableBlock(program->GetVariableWordCount(), true);
  RebuildEntityReferences();
}

void Script::OnNodeDeletion(Word* block) {
  if (!block || ScenePhase == SCENEPHASE_DESTROYING_ROOT) return;
  uint32 deleted = uint32(block[1]) & 0x0FFFFFFF;
  if (deleted == 0) return;
  // Array elements keep the id: only plain entity variables are cleared.
  ForEachEntityWord(false, [&](Word& word) {
    if ((uint32(word) & 0x0FFFFFFF) == deleted) word = 0;
  });
}

void Script::OnPlay(Word*) {
  if (!program || program->GetStatus() == PROGRAM_LINKED) return;
  char text[600];
  const char* name = program->GetFileName().c_str();
  if (program->GetStatus() == PROGRAM_COMPILED)
    std::snprintf(text, sizeof(text),
                  "Script '%s' is not linked correctly (externals are unresolved). Do you want to continue anyway?",
                  name);
  else
    std::snprintf(text, sizeof(text), "Script '%s' is not compiled correctly. Do you want to continue anyway?", name);
  // Yes / No with No as the default; No refuses the play.
  constexpr unsigned kAlertType = platform::MESSAGEBOX_YESNO | platform::MESSAGEBOX_ICONEXCLAMATION |
                                  platform::MESSAGEBOX_DEFAULTBUTTON2;
  static_assert(kAlertType == 308);
  if (platform::ShowMessageBox(text, "Script alert!", kAlertType) == platform::ANSWER_NO) CancelEvent();
}
