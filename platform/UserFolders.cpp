#include "platform/UserFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace platform {

namespace {

// The passwd entry of the effective user, read into buffer; null when none.
passwd* OwnEntry(passwd& entry, std::vector<char>& buffer) {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  buffer.resize(size > 0 ? size_t(size) : 16384);
  passwd* result = nullptr;
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &result) != 0) return nullptr;
  return result;
}

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  passwd entry{};
  std::vector<char> buffer;
  passwd* own = OwnEntry(entry, buffer);
  return own && own->pw_dir ? own->pw_dir : "";
}

std::string UserDirsFile(const std::string& home) {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string folder = config && *config == '/' ? config : home + "/.config";
  return folder + "/user-dirs.dirs";
}

}  // namespace

std::string ParseDesktopFolder(const std::string& userDirsText, const std::string& home) {
  std::istringstream lines(userDirsText);
  std::string line;
  std::string found;
  while (std::getline(lines, line)) {
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    const std::string key = "XDG_DESKTOP_DIR=";
    if (line.compare(start, key.size(), key) != 0) continue;
    std::string value = line.substr(start + key.size());
    while (!value.empty() && (value.back() == '\r' || value.back() == ' ' || value.back() == '\t')) value.pop_back();
    // The value is written quoted; "$HOME" is the only expansion the format allows.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
    value = value.substr(1, value.size() - 2);
    if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
    else if (value.empty() || value.front() != '/') continue;
    found = value;  // the last assignment wins, as in a shell
  }
  while (found.size() > 1 && found.back() == '/') found.pop_back();
  return found;
}

std::string GetDesktopFolder() {
  std::string home = HomeFolder();
  if (home.empty()) return "";
  std::ifstream file(UserDirsFile(home));
  std::string desktop;
  if (file) {
    std::stringstream text;
    text << file.rdbuf();
    desktop = ParseDesktopFolder(text.str(), home);
  }
  if (desktop.empty()) desktop = home + "/Desktop";
  return desktop + "/";
}

std::string GetUserName() {
  passwd entry{};
  std::vector<char> buffer;
  passwd* own = OwnEntry(entry, buffer);
  return own && own->pw_name ? own->pw_name : "";
}

}  // namespace platform
