#pragma once
// The native debugger, for the places where a script asks to break into it
// ("HardBreak", the "Debug c++" answer of the script error box). A breakpoint
// trap without a debugger would end the program, so the trap is raised only
// while a tracer is attached.
namespace platform {

// True while another process traces this one (TracerPid in /proc/self/status).
bool IsDebuggerAttached();

// Raises SIGTRAP when a debugger is attached and answers whether it did.
bool BreakIntoDebugger();

}  // namespace platform
