#include "core/KeywordTable.h"

#include <algorithm>

void KeywordTable::Add(int id, const std::string& text) {
  int index = int(entries_.size());
  entries_.push_back(Entry{id, text});
  indexByText_.emplace(text, index);  // keeps an earlier entry of the same text
  if (!text.empty()) {
    byFirstChar_[static_cast<unsigned char>(text[0])].push_back(index);
    lengthsByFirstChar_[static_cast<unsigned char>(text[0])] |= uint32_t(1) << std::min<size_t>(text.size(), 31);
  }
  if (text.size() >= 2) {
    auto second = static_cast<unsigned char>(text[1]);
    secondChars_[static_cast<unsigned char>(text[0])][second >> 6] |= uint64_t(1) << (second & 63);
  }
}

int KeywordTable::Find(std::string_view word) const {
  if (!word.empty() &&
      !((lengthsByFirstChar_[static_cast<unsigned char>(word[0])] >> std::min<size_t>(word.size(), 31)) & 1))
    return -1;
  auto found = indexByText_.find(word);
  return found == indexByText_.end() ? -1 : found->second;
}
