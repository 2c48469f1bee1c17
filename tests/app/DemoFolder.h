#pragma once
// The demo game's files (demo/) copied into a test's game folder, its window
// made small so that the software renderer stays quick.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

inline std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Copies demo/ into folder and sets the game's window to width x height.
inline void CopyDemoFolder(const std::filesystem::path& folder, int width, int height) {
  std::filesystem::copy(KAVEL_DEMO_DIR, folder,
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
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
