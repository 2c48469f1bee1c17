#pragma once
// Fixture of the interpreter tests: value types and the Script class
// registered, Script nodes with ids and hand-assembled programs, and a task
// to run them on. Run-time errors show a box: tests expect it through the
// dialog answerer, or install AnswerAllBoxes where many may come.
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "common/DialogAnswerer.h"
#include "core/ObjectId.h"
#include "platform/Dialogs.h"
#include "script/Script.h"
#include "script/ScriptFixture.h"
#include "script/ScriptFunctionLibrary.h"
#include "script/ScriptInterpreter.h"
#include "script/ScriptOpcodes.h"

// Builds code words: Op(CMD_POP, {2}).Op(CMD_EXIT).
struct Assembler {
  std::vector<int32> words;
  Assembler& Op(int32 opcode, std::initializer_list<int32> operands = {}) {
    words.push_back(opcode);
    words.insert(words.end(), operands);
    return *this;
  }
  Assembler& String(const std::string& text) {
    words.push_back(CMD_PUSH_CONST_STRING);
    std::vector<int32> packed(size_t(StringConstantWords(int(text.size()))), 0);
    std::memcpy(packed.data(), text.data(), text.size());
    words.insert(words.end(), packed.begin(), packed.end());
    return *this;
  }
  int Here() const { return int(words.size()); }
};

// Answers every box with its default button and counts them.
class AnswerAllBoxes : public platform::DialogService {
 public:
  AnswerAllBoxes() { platform::SetDialogService(this); }
  ~AnswerAllBoxes() override { platform::SetDialogService(&DialogAnswerer::Instance()); }
  platform::DialogAnswer Show(const platform::DialogRequest& request) override {
    ++count;
    last = request.text;
    platform::DialogAnswer answer;
    answer.button = request.defaultButton;
    return answer;
  }
  int count = 0;
  std::string last;
};

// A program made by the test. Nodes hold counted references of their own, so
// the test's reference is released, never deleted, when it lets go.
inline std::shared_ptr<ScriptProgram> NewProgram(const char* file) {
  return std::shared_ptr<ScriptProgram>(new ScriptProgram(file), [](ScriptProgram* program) { program->Release(); });
}

// The Script registration registers the function library first, so the
// global functions a test registers get the ids from this one on.
constexpr int32 kFirstTestGlobal = kScriptLibraryFunctionCount;

class VmTest : public ValueTypesTest {
 protected:
  void SetUp() override {
    ValueTypesTest::SetUp();
    RegisterScriptClass();
  }
  void TearDown() override {
    scripts.clear();
    ValueTypesTest::TearDown();
  }

  // A Script node with an id, running the code.
  Script* MakeScript(std::vector<int32> code, int variableWords = 8, const char* file = "scripts/main.script",
                     int stackSize = 64) {
    auto program = NewProgram(file);
    program->SetCode(std::move(code), stackSize);
    auto* script = new Script;
    script->SetId(MakeObjectId(0, uint32(scripts.size() + 1)));
    script->SetProgram(program.get(), variableWords);
    scripts.emplace_back(script);
    return script;
  }
  // The script's task, started at pc with an outermost frame and the words pushed.
  ScriptTask& Start(Script* script, int pc = 0, std::initializer_list<Word> stack = {}) {
    ScriptTask* task = script->CreateTask();
    task->Reset();
    for (Word word : stack) task->data.Push(word);
    task->PushCallFrame(pc, true);
    return *task;
  }
  static std::vector<Word> Stack(const ScriptTask& task) {
    return std::vector<Word>(task.data.GetBase(), task.data.top);
  }
  // Expects one error box and returns its text.
  static std::string ExpectErrorBox() {
    DialogAnswerer::Instance().Expect(0);
    return "";
  }
  static std::string LastBoxText() {
    const auto& shown = DialogAnswerer::Instance().Shown();
    return shown.empty() ? "" : shown.back().text;
  }

  struct NodeDeleter {
    void operator()(Script* script) const { delete script; }
  };
  std::vector<std::unique_ptr<Script, NodeDeleter>> scripts;
};
