// The class records of the script group (Script, ScriptSystem) and the start-up of the script system that the Script
// registration runs: the function library, the value types, the declaration
// blocks, the search path, the compiler's type system, the editor's recompile
// commands and the resource extension.
#include <strings.h>

#include "scene/EditorCommandHandlers.h"
#include "core/ClassType.h"
#include "core/Log.h"
#include "core/ScriptFunction.h"
#include "core/Settings.h"
#include "core/SettingsStores.h"
#include "core/StringProperty.h"
#include "core/ResourceProperty.h"
#include "resources/ResourceRegistry.h"
#include "scene/NamedEvents.h"
#include "script/DeclarationBlock.h"
#include "script/Script.h"
#include "script/ScriptFunctionLibrary.h"
#include "script/ScriptKeywords.h"
#include "script/ScriptSearchPath.h"
#include "script/ScriptTypeSystem.h"
#include "script/ValueTypeOperators.h"

namespace {

Entity* CreateScript() { return new Script; }

constexpr int kRecompileScriptsCommand = 40043;
constexpr int kRecompileAllScriptsCommand = 40045;

const char* ScriptBaseFolder() {
  return ConfigurationStore ? ConfigurationStore->GetString("script_base_folder") : "";
}

void LogCompileError(int line, const char* message) {
  LogPrintfTo("script", "Error in line %d: %s", line, message ? message : "");
}

// Frees what the script system built at start-up (the Script class record's
// clean-up, run when the class table is deleted).
void CleanUpScriptSystem() {
  ResetScriptTypeSystem();
  ResetScriptFunctionLibrary();
  SetCurrentScriptTask(nullptr);
}

// Every registered program, visited by the recompile commands.
using ProgramVisit = void (*)(ScriptProgram* program);
void ForEachScriptProgram(ProgramVisit visit) {
  ForEachResource(
      [](ResourceRef* resource, void* context) {
        if (strcasecmp(resource->GetExtension(), "script") != 0) return;
        if (auto* program = dynamic_cast<ScriptProgram*>(resource)) (*static_cast<ProgramVisit*>(context))(program);
      },
      &visit);
}

// Shows the folder the compiler searches for included scripts; making one
// sets the search path again from the configuration.
class ScriptSystem : public Node {
 public:
  static ClassType* ClassRecord;
  ScriptSystem() : baseFolder(ScriptBaseFolder()) { SetScriptSearchPath(baseFolder.c_str(), true); }
  ClassType* GetClass() const override { return ClassRecord; }
  const char* GetBaseFolder() const { return baseFolder.c_str(); }
  // The property always shows the configured folder: writes are ignored.
  void SetBaseFolder(const char*) {}

 private:
  std::string baseFolder;
};
ClassType* ScriptSystem::ClassRecord = nullptr;

}  // namespace

void RegisterScriptSystemClass() {
  if (ScriptSystem::ClassRecord) return;
  RegisterNodeClass();
  auto* type = new ClassType(
      "ScriptSystem", [] { return static_cast<Entity*>(new ScriptSystem); }, &ScriptSystem::ClassRecord);
  ScriptSystem::ClassRecord = type;
  type->SetParent(Node::ClassRecord);
  type->SetCategory("Behaviour");
  type->AddProperty("basefolder", new StringProperty, Getter<&ScriptSystem::GetBaseFolder>,
                    Setter<&ScriptSystem::SetBaseFolder>);
}

void RegisterScriptClass() {
  if (Script::ClassRecord) return;
  RegisterNodeClass();
  auto* type = new ClassType("Script", &CreateScript, &Script::ClassRecord);
  Script::ClassRecord = type;
  type->SetParent(Node::ClassRecord);
  type->SetCategory("Behaviour");
  type->SetCleanupHook(&CleanUpScriptSystem);
  // A script answers with its program's class while it has one.
  type->SetFlags(type->GetFlags() | CLASS_UPDATE_IN_EDITOR | CLASS_RECORD_PER_OBJECT);

  type->AddProperty("scriptfile:script", new ResourceProperty, Getter<&Script::GetScriptFile>,
                    Setter<&Script::SetScriptFile>);
  Property* stateProperty = type->AddProperty("scriptstate", new StringProperty, Getter<&Script::WriteScriptState>,
                                              Setter<&Script::ReadScriptState>);
  // Kept out of ordinary scene files.
  stateProperty->SetStateFlags(stateProperty->GetStateFlags() | PROPERTY_SCRIPT_STATE);

  type->AddMethod("scriptchanged", Native<&Script::OnScriptChanged>, FUNCTION_HANDLER);
  type->AddMethod("nodedeletion", Native<&Script::OnNodeDeletion>, FUNCTION_HANDLER);
  type->AddMethod("play", Native<&Script::OnPlay>, FUNCTION_HANDLER);
  type->AddMethod("WakeUp", Native<&Script::WakeUp>, FUNCTION_EDITOR_COMMAND | FUNCTION_TAKES_BLOCK);
  type->AddMethod("Call(string)", Native<&Script::Call>, FUNCTION_METHOD);
  type->AddMethod("GotoState(string)", Native<&Script::GotoState>, FUNCTION_METHOD);
  type->AddMethod("PushState(string)", Native<&Script::PushState>, FUNCTION_METHOD);
  type->AddMethod("PopAllStates()", Native<&Script::PopAllStates>, FUNCTION_METHOD);
  type->AddMethod("GetCurrentState():string", Native<&Script::GetCurrentState>, FUNCTION_METHOD);
  for (const char* event : {"scriptchanged", "nodedeletion", "play"}) SubscribeClassToEvent(event, type);

  RegisterScriptFunctionLibrary();
  RegisterValueTypeOperators();
  BuildDeclarationBlocks();
  SetScriptSearchPath(ScriptBaseFolder(), true);
  InitScriptTypeSystem(&LogCompileError);
  RegisterClassTypeNames();
  AddEditorCommandHandler(kRecompileScriptsCommand, 0, "Recompile scripts", "Functions", &RecompileScriptsCommand);
  AddEditorCommandHandler(kRecompileAllScriptsCommand, 0, "Recompile all scripts", "Functions",
                          &RecompileScriptsCommand);
  RegisterResourceExtension("script");
}

bool RecompileScriptsCommand(int commandId, int secondArgument) {
  if (secondArgument != 0) return false;
  if (commandId == kRecompileScriptsCommand) {
    LogPrintf("---------- Recompiling uncompiled scripts...");
    ForEachScriptProgram([](ScriptProgram* program) { program->Load(); });
    return true;
  }
  if (commandId == kRecompileAllScriptsCommand) {
    LogPrintf("---------- Recompiling all scripts...");
    ForEachScriptProgram([](ScriptProgram* program) { program->CompileFromSource(true); });
    return true;
  }
  return false;
}
