#pragma once
// The folder the program starts in: the working folder, except when it was
// started on a scene file (a command line whose text after its last '.' is
// "scene" in any case), which makes it the program's own folder, so a scene
// opened from a file manager finds the program's configuration and data.
// The result uses '/' separators and ends with '/'.
#include <string>

std::string ComputeStartupFolder(const std::string& commandLine, const std::string& workingFolder,
                                 const std::string& programPath);
