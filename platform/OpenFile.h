#pragma once
// Opens a file in the program the desktop associates with it ("Open script
// file" after a script error). The system opener runs xdg-open through
// posix_spawnp with an argument vector, never through a shell, and only for a
// file that exists, so no character of the path is ever interpreted. Tests
// install an opener of their own that records the paths instead.
#include <string>

namespace platform {

class FileOpener {
 public:
  virtual ~FileOpener() = default;
  // True when the program was started.
  virtual bool Open(const std::string& path) = 0;
};

// Installs the opener (not owned); null restores the system one.
void SetFileOpener(FileOpener* opener);

// False when the file does not exist or no program could be started.
bool OpenInAssociatedProgram(const std::string& path);

}  // namespace platform
