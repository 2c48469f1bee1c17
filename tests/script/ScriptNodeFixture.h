#pragma once
// Fixture of the Script node tests: script files written into a temporary
// base folder and named by nodes through SetScriptFile, nodes with ids that
// the test owns, and helpers that read a variable or drive frames.
#include <bit>
#include <memory>
#include <string>
#include <vector>

#include "common/LogRecorder.h"
#include "common/TempFolder.h"
#include "core/FileSystem.h"
#include "scene/SceneGlobals.h"
#include "script/CompilerFixture.h"

class ScriptNodeTest : public CompilerTest {
 protected:
  void SetUp() override {
    CompilerTest::SetUp();
    fileSystem = FileSystem::Create();
    fileSystem->SetBasePath(temp.Path("").c_str());
  }
  void TearDown() override {
    GamePlaying = false;
    nodes.clear();
    scripts.clear();
    delete fileSystem;
    CompilerTest::TearDown();
  }

  // A Script node with an id running the source (written as name).
  Script* Load(const std::string& name, const std::string& source) {
    temp.Write(name, source);
    // Made by the class, so that it is listed and hears the class's events.
    auto* script = static_cast<Script*>(Script::ClassRecord->CreateInstance());
    // A number never used before: released numbers are not handed out again.
    script->SetId(MakeObjectId(0, nextNumber++));
    scripts.emplace_back(script);
    script->SetScriptFile(temp.Path(name).c_str());
    EXPECT_NE(script->GetProgram(), nullptr);
    if (script->GetProgram()) {
      EXPECT_GE(script->GetProgram()->GetStatus(), PROGRAM_COMPILED) << (Errors().empty() ? "" : Errors()[0].message);
    }
    return script;
  }
  // A plain node with an id.
  ::Node* MakeNode(uint32 number) {
    auto* node = new ::Node;
    node->SetId(MakeObjectId(0, number));
    nodes.emplace_back(node);
    return node;
  }

  static const ScriptSymbol* Symbol(Script* script, const char* name) {
    const SymbolTable& symbols = script->GetProgram()->GetSymbols();
    int index = symbols.FindSymbol(name);
    return index < 0 ? nullptr : &symbols.GetSymbol(index);
  }
  static Word& Variable(Script* script, const char* name, int element = 0) {
    static Word none = 0;
    const ScriptSymbol* symbol = Symbol(script, name);
    EXPECT_NE(symbol, nullptr) << name;
    return symbol ? script->GetVariables()[symbol->address + element] : none;
  }
  static int32 Int(Script* script, const char* name) { return int32(Variable(script, name)); }
  static float Float(Script* script, const char* name) { return WordToFloat(Variable(script, name)); }

  // Frames of a playing game.
  static void Frames(const std::vector<Script*>& group, int count, float step) {
    for (int i = 0; i < count; ++i)
      for (Script* script : group) script->Update(step, UPDATE_GAME);
  }

  TempFolder temp;
  FileSystem* fileSystem = nullptr;
  uint32 nextNumber = 100;
  struct NodeDeleter {
    void operator()(::Node* node) const { delete node; }
  };
  std::vector<std::unique_ptr<::Node, NodeDeleter>> nodes;
};
