/*
 * Turns recording text into a list of timed key presses and feeds them to the window-system
 * backend frame by frame. Load reads the whole file into a string and hands it to Parse. Parse
 * cuts '#' comments, skips blank lines, reads each remaining line with ParseLine and checks that
 * frames never go down. FindKeyByRecordedName resolves key names against kKeyTable.
 * InputReplay::BeforeFrame moves a cursor through the parsed keys, so each key is injected exactly
 * once.
 */
#include "app/InputReplay.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/Log.h"
#include "core/TextHelpers.h"
#include "devices/KeyCodes.h"
#include "platform/WindowSystem.h"

namespace {

// Strips blanks, tabs and carriage returns at both ends; a line made only of them gives "".
std::string Trimmed(const std::string& text) {
  size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// One line's fields, or the reason it is bad.
bool ParseLine(const std::string& line, RecordedKey& key, std::string& reason) {
  std::istringstream fields(line);
  std::string frameText, action;
  fields >> frameText >> action;
  std::string keyName;
  // The key name is the rest of the line, so a name with blanks such as "Page Up" stays whole.
  std::getline(fields, keyName);
  keyName = Trimmed(keyName);
  if (frameText.empty() || action.empty() || keyName.empty()) {
    reason = "expected \"<frame> <down|up> <key>\"";
    return false;
  }
  errno = 0;
  char* end = nullptr;
  long frame = std::strtol(frameText.c_str(), &end, 10);
  // Requiring a leading digit refuses "-3" and "+3", which strtol alone would take; *end refuses
  // trailing text such as "12x", and ERANGE refuses an out-of-range number.
  if (!std::isdigit(static_cast<unsigned char>(frameText[0])) || *end || errno == ERANGE || frame == LONG_MAX) {
    reason = "the frame \"" + frameText + "\" is not a frame number";
    return false;
  }
  const bool down = EqualsNoCase(action, "down");
  if (!down && !EqualsNoCase(action, "up")) {
    reason = "\"" + action + "\" is neither \"down\" nor \"up\"";
    return false;
  }
  int32_t code = FindKeyByRecordedName(keyName);
  if (code < 0) {
    reason = "no key is named \"" + keyName + "\"";
    return false;
  }
  key.frame = frame;
  key.down = down;
  key.key = code;
  key.scanCode = kKeyTable[code].scanCode;
  return true;
}

}  // namespace

int32_t FindKeyByRecordedName(const std::string& name) {
  for (int32_t code = 0; code < kKeyCodeCount; ++code) {
    const KeyInfo& info = kKeyTable[code];
    if (code == KEY_NONE) continue;
    // info.constant + 4 skips the "KEY_" prefix, so "LEFT" matches "KEY_LEFT"; the first code in
    // table order that matches wins.
    if (EqualsNoCase(name, info.constant) || EqualsNoCase(name, info.constant + 4) || EqualsNoCase(name, info.name))
      return code;
  }
  return -1;
}

bool InputRecording::Load(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    LogPrintfTo("error", "%s: the input recording cannot be read", path.c_str());
    keys_.clear();
    return false;
  }
  std::ostringstream text;
  text << file.rdbuf();
  if (file.bad()) {
    LogPrintfTo("error", "%s: the input recording cannot be read", path.c_str());
    keys_.clear();
    return false;
  }
  return Parse(text.str(), path);
}

bool InputRecording::Parse(const std::string& text, const std::string& source) {
  std::vector<RecordedKey> keys;
  bool good = true;
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    size_t comment = line.find('#');
    // A '#' anywhere ends the line's content, so a key name can never contain one.
    if (comment != std::string::npos) line.erase(comment);
    if (Trimmed(line).empty()) continue;
    RecordedKey key;
    std::string reason;
    bool parsed = ParseLine(line, key, reason);
    // Equal frames are allowed; only a frame below the last kept key's is refused, for example 5
    // after 7.
    if (parsed && !keys.empty() && key.frame < keys.back().frame) {
      reason = "frame " + std::to_string(key.frame) + " comes after frame " + std::to_string(keys.back().frame);
      parsed = false;
    }
    if (!parsed) {
      LogPrintfTo("error", "%s:%d: %s", source.c_str(), number, reason.c_str());
      good = false;
      continue;
    }
    keys.push_back(key);
  }
  // Parsing goes on after a bad line so that every bad line is logged, but any error empties the
  // whole recording.
  keys_ = good ? std::move(keys) : std::vector<RecordedKey>{};
  return good;
}

int InputReplay::BeforeFrame(long frame, platform::WindowSystem& windowSystem) {
  const std::vector<RecordedKey>& keys = recording_.Keys();
  int injected = 0;
  // next_ persists between calls and only moves forward. Keys at frames 0, 0 and 3, called for
  // frames 0, 1, 2 and 3, inject 2, 0, 0 and 1 keys; a skipped frame number is caught up on the
  // next call.
  for (; next_ < keys.size() && keys[next_].frame <= frame; ++next_, ++injected)
    windowSystem.InjectKey(keys[next_].scanCode, keys[next_].down);
  return injected;
}
