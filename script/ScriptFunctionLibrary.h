#pragma once
// The built-in function library: the global functions every script calls
// without naming an object (mathematics, random numbers and noise, text,
// quaternion builders, the shared package of words, entity lookup, debugging
// aids, and the nodes, files, mouse, camera, time and resources), and the
// run-time error dialog that turns a failed validity check inside a running
// script into a choice for the user.
//
// The functions are registered in one fixed order: a function's position is
// its id in compiled code, in the "globals" declaration block and in the
// global declaration checksum, so the order never changes. Each is a plain
// typed native checked against its signature at registration, with the
// default flags (FUNCTION_DEFAULT_FLAGS). Functions whose bodies are not
// written yet hold their places: each logs "Script function '%s' is not
// available yet" once and writes a zero result.
//
// Main thread only; the package, the address records and the hook are single
// globals.

constexpr int kScriptLibraryFunctionCount = 128;

// Installs the run-time error dialog as the validity hook, then appends the
// functions to the global function list. The Script class registration calls
// it before the value types and the declaration blocks.
void RegisterScriptFunctionLibrary();
// The Script class clean-up: removes the validity hook and empties the
// library's state.
void CleanupScriptFunctionLibrary();
// Empties the library's state (package, address records, the once-only
// notices) without touching the hook; part of the script system's reset.
void ResetScriptFunctionLibrary();

// The signature text of library function i in registration order; null out of
// range.
const char* GetScriptLibrarySignature(int index);
