#pragma once
// A fresh folder under the system's temporary folder for one test, removed
// with everything in it when the object goes. Paths it hands out end without
// a '/' for files and with one from Path("").
#include <string>

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder followed by '/' and name.
  std::string Path(const std::string& name) const { return root + "/" + name; }
  // Writes bytes to a file below the folder, creating the folders between.
  void Write(const std::string& name, const std::string& bytes) const;
  // The whole file, or "<missing>" when it cannot be read.
  std::string Read(const std::string& name) const;

 private:
  std::string root;
};
