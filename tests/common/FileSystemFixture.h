#pragma once
// A test fixture with a fresh file system whose base path is a temporary
// folder (removed after the test) and whose user path is its "user/" folder.
// Derive a fixture of your own name from it: suite names are per concept.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/TempFolder.h"
#include "core/FileSystem.h"

// Builds a zip archive at path from (name, bytes) pairs.
void WriteZipFile(const std::string& path, const std::vector<std::pair<std::string, std::string>>& members);

class FileSystemFixture : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Builds a zip archive below the temporary folder from (name, bytes) pairs.
  void WriteZip(const std::string& name, const std::vector<std::pair<std::string, std::string>>& members);
  // Everything the reader delivers through GetChar, then deletes it.
  static std::string ReadAll(class ReaderStream* reader);

  TempFolder temp;
  FileSystem* fileSystem = nullptr;
};
