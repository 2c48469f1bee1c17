#pragma once
// The script compiler: turns the text of one script file into the code words
// of ScriptOpcodes.h in two passes over the same stream.
//
// ParseDeclarations (the declaration pass) clears the symbol table and enters
// the script's variables, constants and function signatures into it and into
// a declaration block ("currentscript" for the script itself, "externs" for
// an included one). Errors are logged as "Declaration error in line %d: %s".
//
// CompileProgram (the code pass) rewinds the stream and compiles the function
// bodies against those declarations: code words, a line table (for each line
// from the second on the word index where its code starts, then the code
// size), goto fix-ups and the external references to included scripts, which
// are recorded in the symbol table for the linker. Its errors go to the
// compile-error callback of InitScriptTypeSystem (LogCompileError when none).
// It stops after the first script-level statement or function definition in
// which an error was counted; a failed pass leaves no code.
//
// Every buffer grows with the source, and nesting (blocks, parentheses) is
// limited so that no source can exhaust the stack: a deeper one is an error.
// Both passes end at the end of the stream, whatever bytes it holds.
#include <vector>

#include "core/Types.h"

class ReaderStream;
class SymbolTable;
class DeclarationBlock;

struct CompiledCode {
  CompiledCode() = default;
  CompiledCode(CompiledCode&&) = default;
  CompiledCode& operator=(CompiledCode&&) = default;
  // Hands the lists' room to the next compile (CompileSpares.h).
  ~CompiledCode();

  std::vector<int32> code;
  std::vector<int32> lineTable;
  int stackSize = 256;
  int errorCount = 0;
};

// True when no error was counted. variableWords receives the words of the
// script-level variables.
bool ParseDeclarations(ReaderStream& stream, SymbolTable& symbols, DeclarationBlock& block, int* variableWords);
// True when no error was counted; the code and line table are then in out.
bool CompileProgram(ReaderStream& stream, SymbolTable& symbols, CompiledCode& out);

// The Script class's report of a code-pass error: "Error in line %d: %s".
void LogCompileError(int line, const char* message);

// Nesting limit of blocks and of expression levels within one statement.
constexpr int kMaxCompileNesting = 200;
