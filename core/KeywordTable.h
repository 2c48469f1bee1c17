#pragma once
// Maps words and multi-character operators to numeric token kinds for the
// Tokenizer, and carries the whitespace set the tokenizer copies from it.
//
// Entries keep the order in which they were added. Find answers the first
// entry whose text equals the word exactly (case-sensitive) through a hash
// look-up; entries that start with a given character are listed per
// character for the tokenizer's operator matching. Ids are whatever the
// caller gives: they should not collide with the tokenizer's own kinds
// (1-4, 10) or with character codes.
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class KeywordTable {
 public:
  KeywordTable() = default;

  // Appends an entry; a text added twice keeps answering the first entry.
  void Add(int id, const std::string& text);
  // Index of the first entry whose text equals the word, -1 when none.
  int Find(std::string_view word) const;
  int GetId(int index) const { return entries_[size_t(index)].id; }
  const std::string& GetText(int index) const { return entries_[size_t(index)].text; }
  int GetCount() const { return int(entries_.size()); }

  // Indexes of the entries whose text starts with the byte c, in added order.
  const std::vector<int>& EntriesStartingWith(unsigned char c) const { return byFirstChar_[c]; }

  const std::string& GetWhitespace() const { return whitespace_; }
  void SetWhitespace(const std::string& whitespace) { whitespace_ = whitespace; }

 private:
  struct Entry {
    int id;
    std::string text;
  };
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };

  std::vector<Entry> entries_;
  std::unordered_map<std::string, int, TextHash, std::equal_to<>> indexByText_;
  std::vector<int> byFirstChar_[256];
  std::string whitespace_ = " \t\n";
};
