#include "platform/OpenFile.h"

#include <spawn.h>
#include <sys/stat.h>

extern char** environ;

namespace platform {
namespace {

FileOpener* g_opener = nullptr;

// Starts xdg-open with the path as its one argument; the child is not waited
// for: xdg-open hands the file to the desktop and ends by itself, and is
// reaped when the program ends.
bool SpawnOpener(const std::string& path) {
  char program[] = "xdg-open";
  std::string argument = path;
  char* arguments[] = {program, argument.data(), nullptr};
  pid_t child = 0;
  return posix_spawnp(&child, program, nullptr, nullptr, arguments, environ) == 0;
}

}  // namespace

void SetFileOpener(FileOpener* opener) { g_opener = opener; }

bool OpenInAssociatedProgram(const std::string& path) {
  struct stat info;
  if (path.empty() || stat(path.c_str(), &info) != 0) return false;
  if (g_opener) return g_opener->Open(path);
  return SpawnOpener(path);
}

}  // namespace platform
