#pragma once
// The check that code from outside the compiler (a code cache) must pass
// before a program takes it: every opcode known, every instruction whole
// inside the code (string constants terminated), jump, call and goto targets
// on instruction starts (or -1, the compiler's unknown address, which the
// interpreter refuses at run time), type functions and global function ids
// registered, and the code closed by CMD_EXIT. Addresses of external calls
// belong to other programs and are left to the linker and the interpreter's
// run-time checks.
#include <string>
#include <vector>

#include "core/Types.h"

// True when the code passes, with starts[i] 1 for each word i that begins an
// instruction, else 0 (bytes rather than bits: the walk stores one per
// instruction without reading it back) (and, when asked, the starts of its string constants in
// stringStarts); otherwise false with the first fault in error.
bool CheckScriptCode(const int32* code, int codeSize, std::vector<uint8>& starts, std::string& error,
                     std::vector<int>* stringStarts = nullptr);
