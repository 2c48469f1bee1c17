#pragma once
// The script system's shared tables as one unit: the value-type registry, the
// declaration blocks, the keyword table, the search path and the
// included-tables map, with the global declaration checksum that stamps
// every compiled-code cache.
//
// Order of start-up (the Script class registration): classes, global
// functions and constants are registered; RegisterValueTypeOperators fills the
// value types; BuildDeclarationBlocks; SetScriptSearchPath;
// InitScriptTypeSystem; RegisterClassTypeNames. The global checksum is taken
// once, by InitScriptTypeSystem, so any change of a class's properties or
// methods, a value type, an operator, a constant or a global function gives
// another checksum and makes every cache stale.
#include "core/Types.h"

// How the compiler reports an error of the code pass (line, message).
using CompileErrorCallback = void (*)(int line, const char* message);

// Stores the callback, fills the keyword table (fixed keywords and value type
// names) and computes the global declaration checksum.
void InitScriptTypeSystem(CompileErrorCallback callback);
// Null until InitScriptTypeSystem.
CompileErrorCallback GetCompileErrorCallback();

// The checksum computed by InitScriptTypeSystem (0 before).
uint32 GetGlobalDeclarationChecksum();
// The checksum of what is registered now: the class blocks, each rotated by
// its class index; the types, each rotated by its id; the named constants in
// ascending byte order of their names, rotl(StringChecksum(name) x (value + 1),
// k); and the "globals" block, not rotated.
uint32 ComputeGlobalDeclarationChecksum();

// Empties every table of the script system (the class clean-up and the
// global reset, see ScriptSubsystem.h).
void ResetScriptTypeSystem();
