#pragma once
// Fixture of the program resource tests: the compiler's set-up with a file
// system on a temporary folder that is also the script search path, programs
// loaded from files there, Script nodes made through the class (so that the
// program finds their tasks), and file times set by hand, since two writes
// in a row may share one time stamp: a source written here is dated an hour
// back and the caches it replaces two hours back, so it is newer than those
// and older than the caches its next load writes.
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/LogRecorder.h"
#include "common/TempFolder.h"
#include "core/FileSystem.h"
#include "core/IdRegistry.h"
#include "core/PathHelpers.h"
#include "script/CompilerFixture.h"
#include "script/ScriptSearchPath.h"

class ProgramTest : public CompilerTest {
 protected:
  void SetUp() override {
    CompilerTest::SetUp();
    fileSystem = FileSystem::Create();
    fileSystem->SetBasePath(temp.Path("").c_str());
    SetScriptSearchPath(temp.Path("").c_str(), true);
  }
  void TearDown() override {
    scripts.clear();
    programs.clear();
    delete fileSystem;
    CompilerTest::TearDown();
  }

  std::string PathOf(const std::string& name) const { return temp.Path(name); }
  std::string CachePath(const std::string& name, const char* extension) const {
    return ChangeExtension(PathOf(name).c_str(), extension);
  }
  void WriteSource(const std::string& name, const std::string& source) {
    std::string cache = CachePath(name, "bin");
    if (std::filesystem::exists(cache)) SetTimeBack(cache, std::chrono::hours(2));
    temp.Write(name, source);
    SetTimeBack(PathOf(name), std::chrono::hours(1));
  }
  static void SetTimeBack(const std::string& path, std::chrono::seconds by) {
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - by);
  }
  // A new program on the file (constructed, so loaded).
  std::shared_ptr<ScriptProgram> Load(const std::string& name) {
    auto program = NewProgram(PathOf(name).c_str());
    programs.push_back(program);
    return program;
  }
  std::shared_ptr<ScriptProgram> LoadSource(const std::string& name, const std::string& source) {
    WriteSource(name, source);
    return Load(name);
  }
  // A Script node listed by its class, running the program.
  Script* Node(const std::shared_ptr<ScriptProgram>& program, const char* name = "node") {
    auto* script = CastToScript(Script::ClassRecord->CreateInstance());
    // Programs take ids from the registry too (for their events).
    script->SetId(MakeObjectId(0, uint32(IdRegistry::GetNextFreeNumber(0))));
    script->SetName(name);
    script->SetProgram(program.get(), program->GetVariableWordCount());
    scripts.emplace_back(script);
    return script;
  }
  static int AddressOf(const ScriptProgram& program, const char* function) {
    int index = program.GetSymbols().FindSymbol(function);
    return index < 0 ? -1 : program.GetSymbols().GetSymbol(index).address;
  }
  // Runs the function without arguments on a fresh node; its one-word result,
  // or 0xDEAD when the call failed.
  Word Run(const std::shared_ptr<ScriptProgram>& program, const char* function) {
    Word result[1] = {0xDEAD};
    if (!Node(program)->CallFunction(AddressOf(*program, function), 0, result, 0, 1)) return 0xDEAD;
    return result[0];
  }
  std::vector<int32> Code(const ScriptProgram& program) const {
    return std::vector<int32>(program.GetCode(), program.GetCode() + program.GetCodeSize());
  }

  TempFolder temp;
  FileSystem* fileSystem = nullptr;
  std::vector<std::shared_ptr<ScriptProgram>> programs;
};
