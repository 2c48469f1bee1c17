#pragma once
// A key/value store for small text files of lines
//     key = "value"
// "config.txt", "init.txt", a game's "game_cfg.txt", the data nodes' value
// files and deployed configurations are all Settings.
//
// Keys are compared and ordered without regard to ASCII letter case (Width and
// width are one key) and are cut to 31 characters; an entry keeps the case in
// which its key was first stored. Values are text of any length, also when
// read from a file, so a saved store reads back whole; the typed getters and
// setters convert. Saving writes the entries in key order.
//
// Reading (Parse): whitespace is " \t\r\n". A line whose first character is
// not a letter is a comment ('#', ';', '[', digits, ...). The key runs up to
// whitespace or '='; the '=' may follow on a later line. After the '=' and
// blanks, an optional opening quote; the value runs to the next quote, CR or
// LF, and the rest of the line is dropped. So an unquoted value keeps its
// trailing blanks, an empty value is allowed, and a later line for the same
// key replaces the earlier value. Malformed lines are skipped silently.
//
// Nothing is escaped in the file, so setters refuse what would not read back:
// double quotes, CR and LF are removed from values, and a key that does not
// start with a letter or holds whitespace or '=' is not stored; both are
// logged. Saving goes through a temporary file that replaces the old one only
// when everything was written.
//
// Look-ups are O(log n); GetKeyByIndex is O(n).
#include <map>
#include <string>

#include "core/FixedString.h"
#include "core/TextHelpers.h"
#include "core/math/Vector.h"

class Settings {
 public:
  static constexpr size_t kMaxKeyLength = 31;

  Settings() = default;
  // Loads path (see Load); the store stays empty when it cannot be read.
  explicit Settings(const char* path);

  // Clears the store, remembers path as the file name (cut to 259 characters)
  // and reads the file as text. False when it cannot be read.
  bool Load(const char* path);
  // Adds or replaces the entries found in the first length bytes of text (or
  // up to a NUL). Does not clear first. Always true.
  bool Parse(const char* text, int length);
  void SetFileName(const char* path) { fileName_.Assign(path); }
  const char* GetFileName() const { return fileName_.text; }
  // Writes every entry as key = "value" in key order. False when the file
  // could not be opened or written; the old file is then left as it was.
  bool SaveAs(const char* path) const;
  // SaveAs the file name.
  bool Save() const { return SaveAs(fileName_.text); }

  bool HasKey(const char* key) const;
  // The value, or "" when missing. The text stays valid until this entry
  // changes or is removed.
  const char* GetString(const char* key) const;
  // True only for "true" or "1", case-sensitive.
  bool GetBool(const char* key) const;
  // "0x" then hexadecimal; otherwise decimal as atoi reads it (leading blanks
  // and a sign, stops at the first other character). Missing: 0.
  int GetInt(const char* key) const;
  // Two decimals separated by ','; missing pieces are 0.
  int2 GetInt2(const char* key) const;
  int GetCount() const { return int(entries_.size()); }
  // The key of the n-th entry in key order; "" when n is out of range.
  const char* GetKeyByIndex(int n) const;

  void SetString(const char* key, const char* text);
  void SetBool(const char* key, bool value);  // "true" / "false"
  void SetInt(const char* key, int value);
  void SetInt2(const char* key, int x, int y);  // "x,y"
  void Remove(const char* key);
  void Clear() { entries_.clear(); }

 private:
  FixedString fileName_;
  std::map<std::string, std::string, NoCaseLess> entries_;
};
