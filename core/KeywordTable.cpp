#include "core/KeywordTable.h"

#include <algorithm>
#include <cstring>

size_t KeywordTable::FindSlot(std::string_view word) const {
  size_t mask = slots_.size() - 1;
  for (size_t slot = HashText(word) & mask;; slot = (slot + 1) & mask) {
    int entry = slots_[slot];
    if (entry == 0) return slot;
    const std::string& text = entries_[size_t(entry - 1)].text;
    if (text.size() == word.size() && std::memcmp(text.data(), word.data(), word.size()) == 0) return slot;
  }
}

// An earlier entry of the same text keeps its slot.
void KeywordTable::InsertIntoSlots(int index) {
  size_t slot = FindSlot(entries_[size_t(index)].text);
  if (slots_[slot] == 0) slots_[slot] = index + 1;
}

void KeywordTable::Add(int id, const std::string& text) {
  int index = int(entries_.size());
  entries_.push_back(Entry{id, text});
  if (entries_.size() * 2 > slots_.size()) {
    slots_.assign(std::max<size_t>(16, slots_.size() * 2), 0);
    for (int i = 0; i < index; ++i) InsertIntoSlots(i);
  }
  InsertIntoSlots(index);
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
  if (slots_.empty()) return -1;
  return slots_[FindSlot(word)] - 1;
}
