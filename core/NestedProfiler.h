#pragma once
// Nested profiler: splits elapsed time into named sections on up to four nesting
// levels. Entering a section on a level makes it that level's current section and
// ends every deeper level's; the ticks since the previous Enter are charged to the
// current section of every level at once, so a parent's ticks include its
// children's. There is no leave: the last section entered runs on until the next
// Enter. It only gathers counts and ticks for inspection.
//
// A marked place keeps a static index that starts at -1, adds its section on
// first use (the section stays attached to the parent current at that moment)
// and then enters it. Since marked places keep their indexes for the run, the
// sections are never cleared. Level or index out of range is a caller error: it is logged
// and ignored. Enter allocates nothing.
#include <vector>

#include "core/TickSource.h"
#include "core/Types.h"

class NestedProfiler {
 public:
  static constexpr int kLevels = 4;
  static constexpr int kNameCapacity = 64;  // 63 characters and the terminator

  struct Section {
    char name[kNameCapacity];
    uint32 nameLength;
    uint32 count;   // times entered
    uint64 ticks;   // counter ticks charged, descendants' included
    int32 parent;   // index in the level above, -1 for none
    Word userWord;
  };

  // Sections named after classes, one per class index, made on first use. The
  // table grows with the class index, so classes registered late (per-script
  // classes) get sections too.
  class ClassSections {
   public:
    void Enter(NestedProfiler& profiler, int level, int classIndex, const char* className);

   private:
    std::vector<int32> indexes_;  // class index -> section index, -1 until made
  };

  // Null reads platform::ReadTickCounter.
  explicit NestedProfiler(TickSource readTicks = nullptr);

  // Appends a section to the level, its parent the current section of the level
  // above; returns its index, -1 for a level out of range.
  int AddSection(int level, const char* name, Word userWord);
  void Enter(int level, int index);

  int GetCurrent(int level) const;
  int GetSectionCount(int level) const;
  const Section* GetSection(int level, int index) const;

 private:
  bool IsSection(int level, int index) const;

  TickSource readTicks_;
  uint64 last_ = 0;
  int32 current_[kLevels];
  std::vector<Section> sections_[kLevels];
};

// The one instance the engine marks its phases in.
NestedProfiler& GetNestedProfiler();
