#pragma once
// Frame profiler: times the per-frame update of each scene class (one slot per
// class index) and named engine sections with the tick counter, and once per
// reporting interval turns the raw totals into per-frame figures for the
// statistics table.
//
// Profiling starts switched off. While off, begin and end are one flag test and
// measure nothing, and ProfilerBegin still hands out slots (512, 513, ... in the
// order names are first used), so callers may look a slot up once and cache it.
// ProfilerCountFrame counts frames only while on, so with profiling off the frame
// count stays 0 and ProfilerFrameReport does nothing.
//
// The table has a fixed size: slots 0..511 belong to class indexes, 512..1023 to
// named sections. Slot numbers outside the table are ignored, a class index past
// 511 (a late per-script class) gets no slot from ProfilerClassSlot, and a name
// that finds no free slot gets -1; none of them is ever written past the table.
// Begin and end allocate nothing once a section name has been seen.
#include "core/TickSource.h"
#include "core/Types.h"

constexpr int kProfilerSlotCount = 1024;
constexpr int kProfilerFirstNamedSlot = 512;  // slots below it are class indexes
constexpr int kProfilerNameLength = 31;       // longer names are cut; the cut name is the key

struct ProfilerSlot {
  uint64 start = 0;      // counter value at the last begin
  uint32 calls = 0;      // begins since the table was created (or reset)
  uint64 total = 0;      // ticks measured since the last report
  uint64 longest = 0;    // largest single span since the last report
  uint32 reportedCalls = 0;  // calls at the last report; the report counts the difference
  char name[kProfilerNameLength + 1] = {};
  uint32 nameLength = 0;
};

struct ProfilerReportRow {
  int count = 0;                // begins during the interval
  float countPerFrame = 0.0f;
  float averageSeconds = 0.0f;  // measured seconds per frame
  float longestSeconds = 0.0f;  // longest single span
  float share = 0.0f;           // percent of the interval, two decimals
};

void ProfilerSetEnabled(bool enabled);
bool ProfilerIsEnabled();

// Starts and ends a measurement in one slot; name is cut to 31 characters.
void ProfilerBeginSlot(int slot, const char* name);
void ProfilerEndSlot(int slot);

// The slot of a class index, or -1 when the index has none (negative, or past
// the class part of the table).
int ProfilerClassSlot(int classIndex);

// Begins the section of that name (its slot is handed out on first use) and
// returns the slot for ProfilerEndSlot; -1 once the named part of the table is full.
int ProfilerBegin(const char* name);
// Ends the section of that name; nothing when the name was never begun.
void ProfilerEnd(const char* name);

// Counts one frame towards the next report; only while profiling is on.
void ProfilerCountFrame();
int ProfilerGetFrameCount();

// Turns the totals gathered since the last report into the report table and
// clears them; nothing while the frame count is 0.
void ProfilerFrameReport();

// Read access for the statistics table and tests; null outside the table.
const ProfilerSlot* ProfilerGetSlot(int slot);
const ProfilerReportRow* ProfilerGetReportRow(int row);

// Null restores platform::ReadTickCounter.
void ProfilerSetTickSource(TickSource source);

// Back to the state at program start: off, no names, empty tables, the platform counter.
void ProfilerReset();
