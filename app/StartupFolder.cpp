#include "app/StartupFolder.h"

#include <algorithm>
#include <strings.h>

std::string ComputeStartupFolder(const std::string& commandLine, const std::string& workingFolder,
                                 const std::string& programPath) {
  std::string folder = workingFolder + "/";
  size_t dot = commandLine.rfind('.');
  if (!commandLine.empty() && dot != std::string::npos && strcasecmp(commandLine.c_str() + dot + 1, "scene") == 0) {
    size_t slash = programPath.find_last_of("/\\");
    if (slash != std::string::npos) folder = programPath.substr(0, slash + 1);
  }
  std::replace(folder.begin(), folder.end(), '\\', '/');
  return folder;
}
