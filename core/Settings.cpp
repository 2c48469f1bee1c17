#include "core/Settings.h"

#include <cstdlib>
#include <cstring>

#include "core/FileReader.h"
#include "core/FileWriter.h"
#include "core/Log.h"
#include "core/NumberParsers.h"

namespace {

bool IsKeyLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string CutKey(const char* key) {
  return key ? std::string(key, strnlen(key, Settings::kMaxKeyLength)) : std::string();
}

// A key that a saved file reads back as the same key.
bool IsStorableKey(const std::string& key) {
  if (key.empty() || !IsKeyLetter(key[0])) return false;
  for (char c : key)
    if (IsSpace(c) || c == '=') return false;
  return true;
}

}  // namespace

Settings::Settings(const char* path) { Load(path); }

bool Settings::Load(const char* path) {
  Clear();
  fileName_.Assign(path);
  FileReader reader;
  if (!reader.Open(path, false)) return false;
  std::string text;
  char chunk[4096];
  for (int n; (n = reader.Read(chunk, int(sizeof(chunk)))) > 0;) text.append(chunk, size_t(n));
  Parse(text.data(), int(text.size()));
  return true;
}

bool Settings::Parse(const char* text, int length) {
  const char* at = text;
  const char* end = text + strnlen(text, size_t(std::max(length, 0)));
  auto skipSpace = [&] {
    while (at < end && IsSpace(*at)) ++at;
  };

  while (at < end) {
    skipSpace();
    if (at == end) break;
    if (!IsKeyLetter(*at)) {  // a comment line
      while (at < end && *at != '\n') ++at;
      continue;
    }

    std::string key;
    for (; at < end && !IsSpace(*at) && *at != '='; ++at)
      if (key.size() < kMaxKeyLength) key.push_back(*at);
    skipSpace();  // the '=' may stand on a later line
    if (at == end || *at != '=') continue;

    ++at;
    while (at < end && (*at == ' ' || *at == '\t' || *at == '\r')) ++at;
    if (at < end && *at == '"') ++at;
    const char* value = at;
    while (at < end && *at != '"' && *at != '\n' && *at != '\r') ++at;
    entries_.insert_or_assign(std::move(key), std::string(value, at));
    while (at < end && *at != '\n' && *at != '\r') ++at;
  }
  return true;
}

bool Settings::SaveAs(const char* path) const {
  FileWriter writer;
  if (!writer.Open(path, 0)) {
    LogPrintf("Settings::SaveAs: cannot open \"%s\" for writing", path);
    return false;
  }
  for (const auto& [key, value] : entries_) writer.Printf("%s = \"%s\"\n", key.c_str(), value.c_str());
  if (!writer.Close()) {
    LogPrintf("Settings::SaveAs: writing \"%s\" failed", path);
    return false;
  }
  return true;
}

bool Settings::HasKey(const char* key) const { return entries_.count(CutKey(key)) != 0; }

const char* Settings::GetString(const char* key) const {
  auto found = entries_.find(CutKey(key));
  return found == entries_.end() ? "" : found->second.c_str();
}

bool Settings::GetBool(const char* key) const {
  const char* value = GetString(key);
  return std::strcmp(value, "true") == 0 || std::strcmp(value, "1") == 0;
}

int Settings::GetInt(const char* key) const {
  const char* value = GetString(key);
  if (value[0] == '0' && value[1] == 'x') return int(std::strtoul(value + 2, nullptr, 16));
  return int(std::strtol(value, nullptr, 10));
}

int2 Settings::GetInt2(const char* key) const {
  int32_t pieces[2] = {0, 0};
  ParseInts(GetString(key), ",", pieces, 2);
  return int2(pieces[0], pieces[1]);
}

const char* Settings::GetKeyByIndex(int n) const {
  if (n < 0 || n >= GetCount()) return "";
  return std::next(entries_.begin(), n)->first.c_str();
}

void Settings::SetString(const char* key, const char* text) {
  std::string cut = CutKey(key);
  if (!IsStorableKey(cut)) {
    LogPrintf("Settings::SetString: key \"%s\" would not read back; not stored", cut.c_str());
    return;
  }
  std::string value = text ? text : "";
  if (value.find_first_of("\"\r\n") != std::string::npos) {
    LogPrintf("Settings::SetString: value of \"%s\" holds a quote, CR or LF; removed", cut.c_str());
    std::erase_if(value, [](char c) { return c == '"' || c == '\r' || c == '\n'; });
  }
  auto found = entries_.find(cut);
  if (found != entries_.end()) {
    found->second = std::move(value);
  } else {
    entries_.emplace(std::move(cut), std::move(value));
  }
}

void Settings::SetBool(const char* key, bool value) { SetString(key, value ? "true" : "false"); }

void Settings::SetInt(const char* key, int value) { SetString(key, std::to_string(value).c_str()); }

void Settings::SetInt2(const char* key, int x, int y) {
  SetString(key, (std::to_string(x) + "," + std::to_string(y)).c_str());
}

void Settings::Remove(const char* key) { entries_.erase(CutKey(key)); }
