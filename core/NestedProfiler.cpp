#include "core/NestedProfiler.h"

#include <cstring>

#include "core/Log.h"
#include "platform/Clock.h"

NestedProfiler::NestedProfiler(TickSource readTicks)
    : readTicks_(readTicks ? readTicks : platform::ReadTickCounter) {
  for (int level = 0; level < kLevels; level++) {
    current_[level] = -1;
    sections_[level].reserve(256);
  }
}

int NestedProfiler::AddSection(int level, const char* name, Word userWord) {
  if (level < 0 || level >= kLevels) {
    LogPrintf("NestedProfiler::AddSection: level %d out of range", level);
    return -1;
  }
  Section section{};
  size_t length = name ? strnlen(name, kNameCapacity - 1) : 0;
  if (length) memcpy(section.name, name, length);
  section.name[length] = 0;
  section.nameLength = uint32(length);
  section.parent = level > 0 ? current_[level - 1] : -1;
  section.userWord = userWord;
  sections_[level].push_back(section);
  return int(sections_[level].size()) - 1;
}

void NestedProfiler::Enter(int level, int index) {
  if (!IsSection(level, index)) {
    LogPrintf("NestedProfiler::Enter: no section %d on level %d", index, level);
    return;
  }
  uint64 now = readTicks_();
  uint64 delta = now - last_;
  last_ = now;
  for (int l = 0; l < kLevels; l++)
    if (current_[l] != -1) sections_[l][current_[l]].ticks += delta;
  current_[level] = index;
  sections_[level][index].count++;
  for (int l = level + 1; l < kLevels; l++) current_[l] = -1;
}

int NestedProfiler::GetCurrent(int level) const {
  return level >= 0 && level < kLevels ? current_[level] : -1;
}

int NestedProfiler::GetSectionCount(int level) const {
  return level >= 0 && level < kLevels ? int(sections_[level].size()) : 0;
}

const NestedProfiler::Section* NestedProfiler::GetSection(int level, int index) const {
  return IsSection(level, index) ? &sections_[level][index] : nullptr;
}

bool NestedProfiler::IsSection(int level, int index) const {
  return level >= 0 && level < kLevels && index >= 0 && index < int(sections_[level].size());
}

void NestedProfiler::ClassSections::Enter(NestedProfiler& profiler, int level, int classIndex,
                                          const char* className) {
  if (classIndex < 0) return;  // descriptors outside the class table have no section
  if (classIndex >= int(indexes_.size())) indexes_.resize(classIndex + 1, -1);
  if (indexes_[classIndex] < 0) indexes_[classIndex] = profiler.AddSection(level, className, Word(classIndex));
  profiler.Enter(level, indexes_[classIndex]);
}

NestedProfiler& GetNestedProfiler() {
  static NestedProfiler profiler;
  return profiler;
}
