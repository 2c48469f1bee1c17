#pragma once
// ScriptProgram: the compiled form of one script file as the interpreter and
// the debugger see it: code words, line table, symbol table, stack size and
// breakpoints. (Loading, caches, linking and the per-script class build on
// this.)
//
// Observable positions are code word indexes. When code is set the program
// prepares it for running: the text of every string constant is interned, so
// that a string word pushed by the code stays valid after the code is freed
// or replaced, and the breakpoints are armed again.
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Types.h"
#include "script/SymbolTable.h"

struct ScriptBreakpoint {
  int address = 0;      // code word index
  int32 savedWord = -1; // the code word CMD_BREAKPOINT replaced; -1 when none was saved
  int mode = 0;         // 0 run the word next and stay disarmed, 1 run it and re-arm, 2 stop
};

constexpr int kDefaultScriptStackSize = 256;

enum ProgramStatus {
  PROGRAM_NOT_LOADED = 0,
  PROGRAM_PARSE_FAILED = 1,    // the declaration pass failed
  PROGRAM_COMPILE_FAILED = 2,  // the code pass failed
  PROGRAM_PARSED = 3,
  PROGRAM_COMPILED = 4,
  PROGRAM_LINKED = 5,          // compiled and every external reference resolved
};

class ScriptProgram {
 public:
  explicit ScriptProgram(const char* fileName);
  ScriptProgram(const ScriptProgram&) = delete;
  ScriptProgram& operator=(const ScriptProgram&) = delete;

  const std::string& GetFileName() const { return fileName; }
  // The file name without folder and extension.
  std::string GetFileTitle() const;

  ProgramStatus GetStatus() const { return status; }
  void SetStatus(ProgramStatus value) { status = value; }
  // Words of all script-level variables, from the declaration pass.
  int GetVariableWordCount() const { return variableWords; }

  // Compiles the script file (ScriptProgram_compile.cpp). With force, or
  // unless the status is Parsed or Compiled, both passes run; at Parsed only
  // the code pass (against the declarations already in the symbol table); at
  // Compiled nothing. The code, line table and stack size of a successful
  // code pass are taken over; a failed pass leaves no code. True when the
  // program is Compiled afterwards.
  bool CompileFromSource(bool force);

  // Takes over compiled code and its line table (lines from the second on,
  // then the code size). Prepares it and re-arms the breakpoints.
  void SetCode(std::vector<int32> code, int stackSize = kDefaultScriptStackSize);
  void SetLineTable(std::vector<int32> lineTable);
  void RemoveLineTable();
  bool HasCode() const { return !code.empty(); }
  int32* GetCode() { return code.data(); }
  const int32* GetCode() const { return code.data(); }
  int GetCodeSize() const { return int(code.size()); }
  int GetStackSize() const { return stackSize; }

  // Without a line table the negated word index; with an empty one 1; else 1 +
  // the entries not above the index (taken as at most the code size).
  int GetLineFromPc(int pc) const;
  // 0 without a line table or for lines below 2, else entry line - 2.
  int GetPcFromLine(int line) const;
  bool HasLineTable() const { return hasLineTable; }

  SymbolTable& GetSymbols() { return symbols; }
  const SymbolTable& GetSymbols() const { return symbols; }

  // Words of the parameters of the function whose code starts at address
  // (from its parameter symbols); 0 when it has none or is unknown.
  int GetParameterWords(int address) const;

  // The interned text of the CMD_PUSH_CONST_STRING at address; null when
  // there is none there.
  const char* GetStringConstant(int address) const;

  int FindBreakpoint(int address) const;
  // Saves the code word and writes CMD_BREAKPOINT over it when the address is
  // inside the code; otherwise the record waits with saved word -1.
  void AddBreakpoint(int address, int mode);
  void RemoveBreakpoint(int address);
  int GetBreakpointCount() const { return int(breakpoints.size()); }
  const ScriptBreakpoint& GetBreakpoint(int index) const { return breakpoints[size_t(index)]; }
  ScriptBreakpoint& GetBreakpoint(int index) { return breakpoints[size_t(index)]; }

 private:
  void Prepare();
  void ArmBreakpoints();

  std::string fileName;
  ProgramStatus status = PROGRAM_NOT_LOADED;
  int variableWords = 0;
  std::vector<int32> code;
  std::vector<int32> lineTable;
  bool hasLineTable = false;
  int stackSize = kDefaultScriptStackSize;
  SymbolTable symbols;
  std::unordered_map<int, const char*> stringConstants;  // by the opcode's address
  std::vector<ScriptBreakpoint> breakpoints;
};

// A copy of the text that lives until the script system's reset; equal texts
// share one copy.
const char* InternScriptText(const char* text);
void ClearInternedScriptTexts();
// Whether a string word names text a script may hold: none (read as ""), a
// text in the string pool or an interned one. Every text that enters script
// values is one of these, so any other word was forged by the code and must
// never be read as a pointer.
bool IsScriptText(Word word);
