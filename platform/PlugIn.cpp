#include "platform/PlugIn.h"

#include <dlfcn.h>

#include "platform/Files.h"

namespace platform {

bool IsBarePlugInName(const std::string& name) {
  if (name.empty()) return false;
  if (name.find_first_of("/\\") != std::string::npos) return false;
  return name != "." && name.find("..") == std::string::npos;
}

std::string ProgramFolder() {
  std::string path = ProgramPath();
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

void* OpenPlugIn(const std::string& name, std::string& error) {
  if (!IsBarePlugInName(name)) {
    error = "not a bare file name in the program's folder";
    return nullptr;
  }
  std::string folder = ProgramFolder();
  if (folder.empty()) {
    error = "the program's folder is unknown";
    return nullptr;
  }
  // An absolute path: dlopen then looks at that one file and nowhere else.
  std::string path = folder + name;
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* reason = dlerror();
    error = reason ? reason : "the library could not be loaded";
  }
  return library;
}

void* FindPlugInSymbol(void* library, const char* symbol) {
  if (!library || !symbol) return nullptr;
  return dlsym(library, symbol);
}

}  // namespace platform
