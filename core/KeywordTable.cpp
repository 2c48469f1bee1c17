#include "core/KeywordTable.h"

#include <algorithm>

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
    lengthsByFirstChar_[static_cast<unsigned char>(text[0])] |= uint32_t(1) << std::min<size_t>(text.size(), 31);
  }
  if (text.size() >= 2) {
    auto second = static_cast<unsigned char>(text[1]);
    secondChars_[static_cast<unsigned char>(text[0])][second >> 6] |= uint64_t(1) << (second & 63);
    // After the last entry of its length or longer: longest first, added order kept.
    std::vector<int>& longs = longByFirstChar_[static_cast<unsigned char>(text[0])];
    auto before = std::find_if(longs.begin(), longs.end(),
                               [&](int other) { return entries_[size_t(other)].text.size() < text.size(); });
    longs.insert(before, index);
  }
}
