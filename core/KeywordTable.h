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
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class KeywordTable {
 public:
  KeywordTable() = default;

  // Appends an entry; a text added twice keeps answering the first entry.
  void Add(int id, const std::string& text);
  // Index of the first entry whose text equals the word, -1 when none.
  // Inline: the tokenizer asks it for every word it reads.
  int Find(std::string_view word) const {
    if (!word.empty() &&
        !((lengthsByFirstChar_[static_cast<unsigned char>(word[0])] >> (word.size() < 31 ? word.size() : 31)) & 1))
      return -1;
    if (slots_.empty()) return -1;
    return slots_[FindSlot(word)] - 1;
  }
  int GetId(int index) const { return entries_[size_t(index)].id; }
  const std::string& GetText(int index) const { return entries_[size_t(index)].text; }
  int GetCount() const { return int(entries_.size()); }

  // Whether an entry of two or more characters starts with the bytes first, second.
  bool HasEntryStartingWith(unsigned char first, unsigned char second) const {
    return (secondChars_[first][second >> 6] >> (second & 63)) & 1;
  }

  // Indexes of the entries of two or more characters that start with the
  // byte c, longest first (entries of one length in added order): the first
  // one the input spells out is the longest match.
  const std::vector<int>& LongEntriesStartingWith(unsigned char c) const { return longByFirstChar_[c]; }

  // Whether an entry of two or more characters starts with the byte first.
  bool HasLongEntryStartingWith(unsigned char first) const { return !longByFirstChar_[first].empty(); }

  const std::string& GetWhitespace() const { return whitespace_; }
  void SetWhitespace(const std::string& whitespace) { whitespace_ = whitespace; }

 private:
  struct Entry {
    int id;
    std::string text;
  };
  // Every word the tokenizer reads may be looked up, so the hash reads a
  // fixed few bytes (the length, the first two, the middle and the last)
  // rather than the whole word; the look-up compares whole texts.
  static size_t HashText(std::string_view text) {
    uint64_t key = text.size();
    if (!text.empty()) {
      auto byte = [&](size_t i) { return uint64_t(static_cast<unsigned char>(text[i])); };
      key |= byte(0) << 8 | byte(text.size() > 1 ? 1 : 0) << 16 | byte(text.size() / 2) << 24 |
             byte(text.size() - 1) << 32;
    }
    return size_t((key * 0x9E3779B97F4A7C15ull) >> 32);
  }
  // Keywords are a few bytes long: a loop here costs less than a call to memcmp.
  static bool SameBytes(const char* a, const char* b, size_t size) {
    for (size_t i = 0; i < size; ++i)
      if (a[i] != b[i]) return false;
    return true;
  }
  // The slot holding the entry whose text is word, or the empty slot where
  // it would go.
  size_t FindSlot(std::string_view word) const {
    size_t mask = slots_.size() - 1;
    for (size_t slot = HashText(word) & mask;; slot = (slot + 1) & mask) {
      int entry = slots_[slot];
      if (entry == 0) return slot;
      const std::string& text = entries_[size_t(entry - 1)].text;
      if (text.size() == word.size() && SameBytes(text.data(), word.data(), word.size())) return slot;
    }
  }
  void InsertIntoSlots(int index);

  std::vector<Entry> entries_;
  // Open addressing over entry indexes + 1 (0 empty), at most half full: a
  // look-up is one hash and, for a keyword, one compare.
  std::vector<int> slots_;
  std::vector<int> longByFirstChar_[256];
  uint64_t secondChars_[256][4] = {};  // per first byte, the second bytes of the entries, as bits
  // Per first byte, the lengths of the entries as bits (31 and longer share
  // bit 31): most words are names, and this tells them from every entry
  // before any hashing.
  uint32_t lengthsByFirstChar_[256] = {};
  std::string whitespace_ = " \t\n";
};
