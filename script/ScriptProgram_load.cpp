// ScriptProgram: loading from the caches or the source, the program map, the
// reload, and what follows a compilation (class, link, listing, caches, the
// programs that include this one).
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "core/ClassType.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/PathHelpers.h"
#include "core/ReaderStream.h"
#include "resources/ResourceRegistry.h"
#include "scene/NamedEvents.h"
#include "scene/SceneGlobals.h"
#include "script/DeclarationBlock.h"
#include "script/IncludedTables.h"
#include "script/ScriptProgram.h"
#include "script/ScriptTask.h"
#include "script/ScriptTypeSystem.h"

namespace {

std::map<std::string, ScriptProgram*, ScriptNameLess>& ProgramMap() {
  static std::map<std::string, ScriptProgram*, ScriptNameLess> programs;
  return programs;
}

// The programs of the map that include the script, taken before any of them
// is compiled again (compiling may re-enter the map).
std::vector<ScriptProgram*> ProgramsIncluding(const std::string& scriptName, const ScriptProgram* self) {
  std::vector<ScriptProgram*> found;
  for (auto& [name, program] : ProgramMap())
    if (program != self && program->GetSymbols().IsIncluded(scriptName.c_str())) found.push_back(program);
  return found;
}

bool IsStillMapped(const ScriptProgram* program) {
  for (auto& [name, mapped] : ProgramMap())
    if (mapped == program) return true;
  return false;
}

}  // namespace

ScriptProgram* FindScriptProgram(const char* scriptName) {
  if (!scriptName) return nullptr;
  auto found = ProgramMap().find(scriptName);
  return found == ProgramMap().end() ? nullptr : found->second;
}

int GetScriptProgramCount() { return int(ProgramMap().size()); }

// No task runs in a program that is destroyed: every node that runs it holds it.
ScriptProgram::~ScriptProgram() {
  RemoveIncludedTable(scriptName.c_str());
  // Another program of the same title may have taken the key since.
  auto found = ProgramMap().find(scriptName);
  if (found != ProgramMap().end() && found->second == this) ProgramMap().erase(found);
  delete scriptClass;
}

void ScriptProgram::Load(const char* path) { Load(path, false); }

bool ScriptProgram::ResourceTimeIsSourceTime() const {
  // The resource's path is kept relative to the base path and in lower case,
  // and its file system may be set apart: the same file only when both
  // resolve to the same disk path on the same file system.
  FileSystem* fileSystem = FileSystem::Get();
  if (!fileSystem || ResourceRef::GetFileSystem() != fileSystem || !GetPath()[0]) return false;
  FixedString resourceFile, sourceFile;
  return std::strcmp(fileSystem->ResolvePath(resourceFile, GetPath()).text,
                     fileSystem->ResolvePath(sourceFile, fileName.c_str()).text) == 0;
}

uint64_t ScriptProgram::ReadSourceTime(bool useStoredTime) {
  if (useStoredTime) return GetStoredFileTime();
  FileSystem* fileSystem = FileSystem::Get();
  return fileSystem ? fileSystem->GetFileTime(fileName.c_str()) : 0;
}

void ScriptProgram::Load(const char* path, bool fileTimeFresh) {
  if (path && fileName != path) {
    // The entry under the old name must not outlive this program.
    auto old = ProgramMap().find(scriptName);
    if (old != ProgramMap().end() && old->second == this) ProgramMap().erase(old);
    fileName = path;
    scriptName = GetFileTitle();
  }
  signalInputs.clear();
  signalOutputs.clear();
  SetState(RESOURCE_LOADED);
  ProgramMap()[scriptName] = this;
  GetCurrentScriptBlock().Clear();

  FileSystem* fileSystem = FileSystem::Get();
  // The source's time is read once for the cache check and the reload.
  bool sameFile = ResourceTimeIsSourceTime();
  uint64_t sourceTime = ReadSourceTime(fileTimeFresh && sameFile);
  bool fromCache = ReadCaches(sourceTime);
  if (fromCache) {
    // The shell's reload leaves the program alone until its file changes.
    if (sameFile)
      SetStoredFileTime(sourceTime);
    else
      StoreFileTime();
    status = PROGRAM_COMPILED;
    BuildScriptClass();
    Link(false);
    ArmBreakpoints();
    // The programs that include this one take its addresses as they are now.
    updating = true;
    for (ScriptProgram* dependent : ProgramsIncluding(scriptName, this))
      if (IsStillMapped(dependent) && !dependent->updating) dependent->Relink();
    updating = false;
    EnsureId();
    SendEvent("scriptchanged", this, false);
  } else if (fileSystem && fileSystem->Exists(fileName.c_str())) {
    CompileFromSource(false);
  } else {
    ReportMissingResource(fileName.c_str());
    SetState(RESOURCE_FILE_MISSING);
  }
  if (status >= PROGRAM_PARSED) BuildSignalTables();
  // A missing file stays marked as missing.
  if (!IsFileMissing()) SetState(RESOURCE_CONTENT_SET);
}

// A freed program is compiled again whatever its status was: at Compiled the
// compiler would otherwise keep the code it no longer has.
void ScriptProgram::Load() {
  if (GamePlaying) return;
  FreeCode();
  status = PROGRAM_NOT_LOADED;
  Load(fileName.c_str());
}

void ScriptProgram::FinishCompilation(bool compiled, const std::string& source, uint64_t sourceTime) {
  // The source as it was read: the shell's reload waits for its next change.
  // The time the read found serves where the resource's file is the source.
  if (sourceTime != 0 && ResourceTimeIsSourceTime())
    SetStoredFileTime(sourceTime);
  else
    StoreFileTime();
  // The included tables were borrowed for the code pass; they may go with the
  // next parse of their scripts.
  symbols.DropIncludedTables();
  int classChange = BuildScriptClass();
  Link(false);
  // The text just compiled: the file is not read a second time.
  WriteListing(&source);
  if (compiled) {
    // The code cache last, and only beside the symbols of its code: it is
    // what makes the pair current.
    symbolCacheBehind = !WriteSymbolCache();
    if (!symbolCacheBehind) WriteCodeCache(sourceTime);
  }
  ArmBreakpoints();
  // Also with an unchanged class: variables are no members of it, and a
  // moved variable must reach the scripts that use it.
  UpdateDependents(classChange);
  EnsureId();
  SendEvent("scriptchanged", this, false);
}

void ScriptProgram::UpdateDependents(int classChange) {
  if (updating) return;
  updating = true;
  for (ScriptProgram* dependent : ProgramsIncluding(scriptName, this)) {
    // A program compiled below may have destroyed or replaced another.
    if (!IsStillMapped(dependent) || dependent->updating) continue;
    if (classChange == SCRIPT_CLASS_CHANGED)
      dependent->CompileFromSource(true);
    else
      dependent->Relink();
  }
  updating = false;
}

void ScriptProgram::Relink() {
  if (!Link(true)) return;
  if (!symbolCacheBehind) WriteCodeCache();
  WriteListing();
}

int ScriptProgram::GetTaskPc(const ScriptTask* task) const { return task ? task->pc : 0; }
