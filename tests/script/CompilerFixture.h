#pragma once
// Fixture of the compiler tests: the script system set up as the Script
// class registration does it (value types, the Script and Node classes, a
// "Lamp" node class with a property and methods, one global function, the
// declaration blocks, the keyword table), code-pass errors recorded with
// their lines, and helpers that compile a source text and list its code.
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/ClassType.h"
#include "core/FloatProperty.h"
#include "core/MemoryReader.h"
#include "core/ScalarProperty.h"
#include "core/ScriptFunction.h"
#include "script/DeclarationBlock.h"
#include "script/ScriptCompiler.h"
#include "script/ScriptKeywords.h"
#include "script/ScriptTypeSystem.h"
#include "script/SymbolTable.h"
#include "script/VmFixture.h"

class Lamp : public Node {
 public:
  static ClassType* ClassRecord;
  ClassType* GetClass() const override { return ClassRecord; }
  float GetBrightness() const { return brightness; }
  void SetBrightness(float value) { brightness = value; }
  int Add(int a, int b) { return a + b; }
  float Dim(float by) { return brightness -= by; }
  float brightness = 1.0f;
};
inline ClassType* Lamp::ClassRecord = nullptr;

inline int TwiceGlobal(int value) { return 2 * value; }

struct CompileError {
  int line;
  std::string message;
};

class CompilerTest : public VmTest {
 protected:
  void SetUp() override {
    VmTest::SetUp();
    auto* lamp = new ClassType("Lamp", nullptr, &Lamp::ClassRecord);
    Lamp::ClassRecord = lamp;
    lamp->SetParent(Node::ClassRecord);
    lamp->AddProperty("brightness", new FloatProperty, Getter<&Lamp::GetBrightness>, Setter<&Lamp::SetBrightness>);
    lamp->AddMethod("Add(int,int):int", Native<&Lamp::Add>, FUNCTION_SCRIPT_METHOD);
    lamp->AddMethod("Dim(float):float", Native<&Lamp::Dim>, FUNCTION_SCRIPT_METHOD);
    RegisterGlobalFunction(new ScriptFunction("Twice(int):int", nullptr, Native<&TwiceGlobal>));
    AddScriptConstant("LAMP_MAX", 7);
    BuildDeclarationBlocks();
    InitScriptTypeSystem(&RecordError);
    RegisterClassTypeNames();
    Errors().clear();
  }

  static std::vector<CompileError>& Errors() {
    static std::vector<CompileError> errors;
    return errors;
  }
  static void RecordError(int line, const char* message) { Errors().push_back({line, message}); }

  // Both passes over the source; false when either fails.
  bool Compile(const std::string& source, CompiledCode& out) {
    GetCurrentScriptBlock().Clear();
    MemoryReader reader(source.data(), int(source.size()));
    if (!ParseDeclarations(reader, symbols, GetCurrentScriptBlock(), &variableWords)) return false;
    return CompileProgram(reader, symbols, out);
  }

  // The listing of the code, one instruction a line, up to its CMD_EXIT.
  static std::string Listing(const std::vector<int32>& code, int from = 0, int to = -1) {
    std::string text;
    if (to < 0) to = int(code.size());
    for (int pc = from; pc < to && DisassembleInstruction(text, code.data(), int(code.size()), pc);) {
    }
    return text;
  }

  // The listing of one function's code (from its address to the next
  // function's, or to the end).
  std::string FunctionListing(const CompiledCode& out, const char* name) {
    int address = symbols.GetSymbol(symbols.FindSymbol(name)).address;
    int end = int(out.code.size()) - 1;  // the closing CMD_EXIT
    for (int i = 0; i < symbols.GetSymbolCount(); ++i) {
      const ScriptSymbol& symbol = symbols.GetSymbol(i);
      if (symbol.type == VT_FUNCTION && symbol.address > address && symbol.address < end) end = symbol.address;
    }
    return Listing(out.code, address, end);
  }

  SymbolTable symbols;
  int variableWords = 0;
};
