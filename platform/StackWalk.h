#pragma once
// Stack walking and symbols for the crash report, usable inside a signal
// handler: nothing here allocates or uses stdio once PrepareStackWalk has run.
//
// Frames come from glibc's unwinder (backtrace), which follows the signal
// frame back into the interrupted code. Modules and exported symbol names come
// from the dynamic loader (dladdr); source files and lines from binutils'
// addr2line, started once per module with an argument vector (never a shell),
// with module-relative addresses for position-independent code. Without
// addr2line, or for a module without line information, a frame has no file.
//
// The results live in fixed buffers and stay valid until the next call.
#include <cstddef>
#include <cstdint>

namespace platform {

constexpr int kMaxStackFrames = 64;
constexpr size_t kMaxSourcePath = 512;

// Loads the unwinder (the first backtrace opens libgcc), notes the program's
// own path and where addr2line lives. Call outside any signal handler; again
// is harmless.
void PrepareStackWalk();

// The calling thread's frames from the one at instructionPointer on (that
// address first, then return addresses of its callers), at most capacity.
// When the unwinder never reaches that address (called outside a signal
// handler, or an unwinder failure) the walk is that address alone.
int WalkStackFrom(uintptr_t instructionPointer, uintptr_t* frames, int capacity);

// The loaded module holding address: its file's path ("" when unknown) and
// load bias (what is subtracted to get the address addr2line expects).
struct ModuleInfo {
  const char* path = "";
  uintptr_t loadBias = 0;
};
bool FindModule(uintptr_t address, ModuleInfo* module);

// The exported symbol at or below address and the distance to it; null when
// the loader knows none (functions not exported by their module have none).
const char* FindSymbol(uintptr_t address, uintptr_t* displacement);

struct SourceLine {
  char file[kMaxSourcePath];  // "" when unknown
  int line = 0;
};
// Looks up each address (for a return address pass the call's address, that
// is one less). Addresses of one module are resolved together.
void FindSourceLines(const uintptr_t* addresses, int count, SourceLine* lines);

}  // namespace platform
