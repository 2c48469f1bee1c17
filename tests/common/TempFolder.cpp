#include "common/TempFolder.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <stdlib.h>

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kavel-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
  root = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // Read-only folders would stop the removal.
  for (auto& entry : std::filesystem::recursive_directory_iterator(root, ignored))
    if (!entry.is_symlink()) std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                                          std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(root, ignored);
}

void TempFolder::Write(const std::string& name, const std::string& bytes) const {
  std::filesystem::path file = Path(name);
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

std::string TempFolder::Read(const std::string& name) const {
  std::ifstream in(Path(name), std::ios::binary);
  if (!in) return "<missing>";
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}
