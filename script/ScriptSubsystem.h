#pragma once
// The script subsystem's registration: start-up and the script test fixtures
// call it once before using the script system (it registers the subsystems
// below it first). It adds the script system's reset (value types,
// declaration blocks, keyword table, search path, included tables) and the
// function library's state to the global reset. Calling it again does
// nothing. The function library and the value types themselves are registered
// by the Script class registration, in their fixed order.
void RegisterScriptSubsystem();
