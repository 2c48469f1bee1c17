#pragma once
// Plug-in libraries: shared objects loaded at run time by the engine. A
// plug-in is code, so it is only ever looked for in the running program's own
// folder and only by a bare file name; the loader's search path is never used.
#include <string>

namespace platform {

// True for a file name without any folder part: not empty, no '/' or '\\',
// and not "." or ".." (nor containing "..").
bool IsBarePlugInName(const std::string& name);

// The folder of the running program's file, with a closing '/'; "" when the
// system does not tell.
std::string ProgramFolder();

// Opens the library of that bare name in the program's folder, resolving all
// its symbols now and keeping them to itself. Null on failure, with the reason
// in error. A library once opened stays open for the rest of the run.
void* OpenPlugIn(const std::string& name, std::string& error);

// The address the opened library exports under that (unmangled) name; null
// when it has none.
void* FindPlugInSymbol(void* library, const char* symbol);

}  // namespace platform
