#pragma once
// Runs a tool of the system (found on PATH) with an argument vector, never
// through a shell, and waits for it: deployment strips the program it copies
// this way. The tool's output goes where the program's goes.
#include <string>
#include <vector>

namespace platform {

// Runs arguments[0] with the arguments and waits for it to end. True only
// when it was started and exited with status 0.
bool RunProgramAndWait(const std::vector<std::string>& arguments);

}  // namespace platform
