#pragma once
// The demo game's files (demo/) copied into a test's game folder, its window
// made small so that the software renderer stays quick.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/EditorFiles.h"

inline std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Copies demo/'s own files into folder. What running or editing the demo in
// its folder leaves there stays behind: the compiled forms of its scripts
// (".bin", ".dat" and ".sym" beside a ".script", which a fresh copy would
// take for newer than their sources) and the editor's files (autosaves, play
// scenes, "init.txt").
inline void CopyShippedDemoFiles(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  const fs::path from = KAVEL_DEMO_DIR;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(from)) {
    const fs::path to = folder / fs::relative(entry.path(), from);
    const std::string extension = entry.path().extension().string();
    const bool compiledScript = (extension == ".bin" || extension == ".dat" || extension == ".sym") &&
                                fs::exists(fs::path(entry.path()).replace_extension(".script"));
    if (entry.is_directory()) {
      fs::create_directories(to);
    } else if (!compiledScript && !IsEditorByProduct(entry.path().filename().string())) {
      fs::copy_file(entry.path(), to, fs::copy_options::overwrite_existing);
    }
  }
}

// The demo's own files in folder, the game's window set to width x height.
inline void CopyDemoFolder(const std::filesystem::path& folder, int width, int height) {
  CopyShippedDemoFiles(folder);
  std::string config = ReadWholeFile(folder / "config.txt");
  std::string size = "default_windowsize = \"" + std::to_string(width) + "," + std::to_string(height) + "\"";
  size_t at = config.find("default_windowsize");
  if (at == std::string::npos) {
    config += "\n" + size + "\n";
  } else {
    size_t end = config.find('\n', at);
    config.replace(at, end == std::string::npos ? std::string::npos : end - at, size);
  }
  std::ofstream(folder / "config.txt", std::ios::binary | std::ios::trunc) << config;
}
