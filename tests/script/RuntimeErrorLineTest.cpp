// The line a run-time fault is reported at, in compiled scripts: the error
// box and the innermost frame of its call stack both name the line of the
// instruction that failed (not the next line, where pc already stands), in a
// function, a state and a function run as another script's method. And a
// loop that stores a text longer than the string pool logs the cut once.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "core/Log.h"
#include "script/ScriptNodeFixture.h"
#include "script/ScriptSearchPath.h"

namespace {

enum class Context { Function, State, Method };

struct Fault {
  const char* name;
  const char* message;     // what the box says
  const char* prepare;     // the line before the fault
  const char* statement;   // the fault's own line
  bool validityBox;        // reported by the library's validity box, without a call stack
  bool inHelper;           // fails inside the recursive helper, at its own line
};

// Globals, then a recursive helper whose one line 8 overflows the stacks.
const char* const kHeader =
    "int x\n"                 // 1
    "int zero\n"              // 2
    "int a[3]\n"              // 3
    "int i\n"                 // 4
    "Node nothing\n"          // 5
    "int Deep(int k)\n"       // 6
    "{\n"                     // 7
    "  return Deep(k + 1)\n"  // 8
    "}\n";                    // 9
constexpr int kHeaderLines = 9;
constexpr int kDeepLine = 8;

// The number after "line" in the box's first line, and in the first line of
// its call stack.
int BoxLine(const std::string& text) {
  std::smatch match;
  std::string first = text.substr(0, text.find('\n'));
  return std::regex_search(first, match, std::regex("[Ll]ine (\\d+)")) ? std::stoi(match[1]) : -1;
}
int StackLine(const std::string& text) {
  size_t at = text.find("Callstack:\n");
  if (at == std::string::npos) return -1;
  std::string first = text.substr(at + 11);
  first = first.substr(0, first.find('\n'));
  std::smatch match;
  return std::regex_search(first, match, std::regex(", line (\\d+)$")) ? std::stoi(match[1]) : -1;
}

class RuntimeErrorLineTest : public ScriptNodeTest {
 protected:
  void TearDown() override {
    GamePlaying = false;
    ScriptNodeTest::TearDown();
  }
  // Runs the fault in its context and returns the text of the last box.
  std::string Run(const Fault& fault, Context context, int& faultLine) {
    std::string body = std::string("{\n  ") + fault.prepare + "\n  " + fault.statement + "\n  x = 1\n}\n";
    // The function's first line follows the header; its body's fault line is
    // three lines further down ("{", the preparing line, the fault).
    faultLine = fault.inHelper ? kDeepLine : kHeaderLines + 4;
    DialogAnswerer::Instance().Expect(fault.validityBox ? 2 : 0);  // "Terminate script" or "OK"
    static int files = 0;
    std::string name = "fault" + std::to_string(files++) + ".script";
    switch (context) {
      case Context::Function: {
        Script* script = Load(name, std::string(kHeader) + "void Run()\n" + body);
        script->Call("Run");
        break;
      }
      case Context::State: {
        GamePlaying = true;
        Script* script = Load(name, std::string(kHeader) + "state void Run()\n" + body);
        script->GotoState("Run");
        script->Update(0.1f, UPDATE_GAME);
        break;
      }
      case Context::Method: {
        Script* target = Load(name, std::string(kHeader) + "void Run()\n" + body);
        SetScriptSearchPath(temp.Path("").c_str(), true);
        std::string title = name.substr(0, name.size() - 7);
        Script* caller =
            Load("caller" + name, "include " + title + "\nScript other\nvoid Go()\n{\n  other.Run()\n  other = none\n}\n");
        Variable(caller, "other") = Word(uint32(target->GetId()));
        caller->Call("Go");
        break;
      }
    }
    const auto& shown = DialogAnswerer::Instance().Shown();
    return shown.empty() ? "" : shown.back().text;
  }
};

TEST_F(RuntimeErrorLineTest, TheBoxAndTheCallStackNameTheLineThatFailed) {
  const Fault faults[] = {
      {"division by zero", "Division by zero", "zero = 0", "x = 5 / zero", true, false},
      {"index out of range", "Array index 5 out of range (0..2)", "i = 5", "x = a[i]", false, false},
      {"entity none", "Entity is none", "nothing = none", "nothing.SetEnabled(true)", false, false},
      {"stack overflow", "stack overflow", "x = 0", "x = Deep(1)", false, true},
  };
  const Context contexts[] = {Context::Function, Context::State, Context::Method};
  for (const Fault& fault : faults) {
    for (Context context : contexts) {
      SCOPED_TRACE(std::string(fault.name) + " in context " + std::to_string(int(context)));
      int faultLine = 0;
      std::string text = Run(fault, context, faultLine);
      EXPECT_NE(text.find(fault.message), std::string::npos) << text;
      EXPECT_EQ(BoxLine(text), faultLine) << text;
      if (!fault.validityBox) {
        EXPECT_EQ(StackLine(text), faultLine) << text;
      }
    }
  }
}

TEST_F(RuntimeErrorLineTest, TheInstructionLimitNamesTheLineOfTheLastInstruction) {
  // The loop's last instruction jumps back: pc stands at the loop's test, and
  // the word before it belongs to the line before the loop.
  Script* script = Load("spin.script",
                        "int x\n"
                        "void Spin()\n"
                        "{\n"
                        "  x = 0\n"
                        "  while (true)\n"
                        "  {\n"
                        "    x = x + 1\n"
                        "  }\n"
                        "}\n");
  script->SetInstructionLimit(1000);
  DialogAnswerer::Instance().Expect(0);
  script->Call("Spin");
  std::string text = DialogAnswerer::Instance().Shown().back().text;
  ASSERT_NE(text.find("Infinite loop detected"), std::string::npos) << text;
  EXPECT_EQ(BoxLine(text), StackLine(text)) << text;
  EXPECT_GE(BoxLine(text), 5) << text;
  EXPECT_LE(BoxLine(text), 8) << text;
}

TEST_F(RuntimeErrorLineTest, ALoopOfCutStoresLogsOnceWithTheCount) {
  // Ten bytes doubled thirteen times (81,920) pass the pool's 64 KB once;
  // then each of 500 appends cuts again.
  Script* script = Load("long.script",
                        "string s\n"
                        "int n\n"
                        "void Grow()\n"
                        "{\n"
                        "  s = \"0123456789\"\n"
                        "  while (n < 13)\n"
                        "  {\n"
                        "    s = s + s\n"
                        "    n++\n"
                        "  }\n"
                        "  n = 0\n"
                        "  while (n < 500)\n"
                        "  {\n"
                        "    s = s + \"x\"\n"
                        "    n++\n"
                        "  }\n"
                        "}\n");
  LogRecorder log;
  script->Call("Grow");
  std::vector<std::string> cuts;
  for (const LogRecorder::Line& line : log.Lines())
    if (line.text.find("cut") != std::string::npos) cuts.push_back(line.text);
  EXPECT_EQ(cuts, std::vector<std::string>{"StringPoolStore: 501 texts of up to 81920 bytes cut to the pool's 65535"});
}

}  // namespace
