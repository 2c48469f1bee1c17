/*
 * Tests the frame profiler against a clock driven by hand. Names get slots from 512 upward, and
 * class slots sit at 0-511. Spans between begin and end add to each slot's calls, total and
 * longest ticks, and ProfilerCountFrame counts frames. ProfilerFrameReport turns the interval's
 * figures into per-slot rows and starts a new interval. The fixture resets the profiler before
 * installing the fake clock at zero, and resets again after each test, so no test sees another's
 * slots, frames or log sink.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/FrameProfiler.h"
#include "core/Log.h"
#include "platform/Clock.h"

namespace {

// The clock is driven by hand, in milliseconds of the platform's frequency.
uint64 g_now = 0;
uint64 ReadFakeTicks() { return g_now; }
// Ticks per millisecond come from an integer division, so 5 ms at a frequency of 1,000,000 is 5 *
// 1000 = 5000 ticks. The expected values below use the same expression, so any truncation cancels
// out.
void SetMilliseconds(uint64 ms) { g_now = ms * (platform::TickFrequency() / 1000); }

int g_logLines = 0;
// Counts every log line, so a test can check that a full table is reported only once.
void CountLogLines(const char*, const char*) { g_logLines++; }

class FrameProfilerTest : public testing::Test {
 protected:
  void SetUp() override {
    ProfilerReset();
    ProfilerSetTickSource(ReadFakeTicks);
    SetMilliseconds(0);
    g_logLines = 0;
  }
  void TearDown() override {
    ProfilerReset();
    SetLogSink(nullptr);
  }
};

// While disabled, names still get slot numbers in first-use order, and a repeated name gets its
// earlier slot back. Spans, frames and reports record nothing, so every figure stays zero.
TEST_F(FrameProfilerTest, HandsOutSlotsInFirstUseOrderWhileDisabled) {
  EXPECT_FALSE(ProfilerIsEnabled());
  EXPECT_EQ(ProfilerBegin("Mainloop - begin"), 512);
  EXPECT_EQ(ProfilerBegin("Mainloop - update"), 513);
  EXPECT_EQ(ProfilerBegin("Mainloop - begin"), 512);
  EXPECT_EQ(ProfilerBegin("Mainloop - flip"), 514);

  SetMilliseconds(5);
  ProfilerEndSlot(512);
  ProfilerBeginSlot(3, "Node");
  ProfilerEndSlot(3);
  ProfilerCountFrame();
  ProfilerFrameReport();
  for (int slot : {3, 512, 513}) {
    EXPECT_EQ(ProfilerGetSlot(slot)->calls, 0u);
    EXPECT_EQ(ProfilerGetSlot(slot)->total, 0u);
    EXPECT_EQ(ProfilerGetSlot(slot)->nameLength, 0u);
  }
  EXPECT_EQ(ProfilerGetFrameCount(), 0);
}

// Only the first 31 characters are kept and compared. The two long names meet in slot 512 with 2
// calls, while a 30-character prefix differs and takes 513.
TEST_F(FrameProfilerTest, NamesSharingTheirFirst31CharactersShareASlot) {
  ProfilerSetEnabled(true);
  const std::string common(31, 'a');
  int first = ProfilerBegin((common + "-first").c_str());
  int second = ProfilerBegin((common + "-second").c_str());
  int shorter = ProfilerBegin(common.substr(0, 30).c_str());
  EXPECT_EQ(first, 512);
  EXPECT_EQ(second, first);
  EXPECT_EQ(shorter, 513);
  EXPECT_EQ(ProfilerGetSlot(first)->calls, 2u);
  EXPECT_EQ(std::string(ProfilerGetSlot(first)->name), common);
  EXPECT_EQ(ProfilerGetSlot(first)->nameLength, 31u);
}

// Worked figures: the interval runs from enabling at 1000 ms to the report at 1100 ms, which is
// 100 ms. The physics spans are 20 ms and 10 ms, giving a total of 30, a longest of 20, an average
// of 15 ms and a share of 30/100 = 30%. Its 2 calls over 2 frames give 1 per frame. The sprite's
// single 10 ms call gives 0.5 per frame and 10%.
TEST_F(FrameProfilerTest, MeasuresSpansAndReportsPerFrameFigures) {
  SetMilliseconds(1000);
  ProfilerSetEnabled(true);  // the interval starts here

  SetMilliseconds(1010);
  int slot = ProfilerBegin("PhysicsMaster - Physics");
  SetMilliseconds(1030);
  ProfilerEnd("PhysicsMaster - Physics");
  ProfilerCountFrame();
  ProfilerBeginSlot(7, "Sprite");
  SetMilliseconds(1040);
  ProfilerEndSlot(7);
  ProfilerBeginSlot(slot, "PhysicsMaster - Physics");
  SetMilliseconds(1050);
  ProfilerEndSlot(slot);
  ProfilerCountFrame();

  const ProfilerSlot* s = ProfilerGetSlot(slot);
  EXPECT_EQ(s->calls, 2u);
  EXPECT_EQ(s->total, 30 * (platform::TickFrequency() / 1000));
  EXPECT_EQ(s->longest, 20 * (platform::TickFrequency() / 1000));
  EXPECT_EQ(ProfilerGetFrameCount(), 2);

  SetMilliseconds(1100);
  ProfilerFrameReport();
  const ProfilerReportRow* row = ProfilerGetReportRow(slot);
  EXPECT_EQ(row->count, 2);
  EXPECT_FLOAT_EQ(row->countPerFrame, 1.0f);
  EXPECT_FLOAT_EQ(row->averageSeconds, 0.015f);
  EXPECT_FLOAT_EQ(row->longestSeconds, 0.020f);
  EXPECT_FLOAT_EQ(row->share, 30.0f);
  const ProfilerReportRow* sprite = ProfilerGetReportRow(7);
  EXPECT_EQ(sprite->count, 1);
  EXPECT_FLOAT_EQ(sprite->countPerFrame, 0.5f);
  EXPECT_FLOAT_EQ(sprite->share, 10.0f);

  // The report starts a new interval: totals and names cleared, calls kept.
  EXPECT_EQ(s->total, 0u);
  EXPECT_EQ(s->longest, 0u);
  EXPECT_EQ(s->nameLength, 0u);
  EXPECT_EQ(s->calls, 2u);
  EXPECT_EQ(ProfilerGetFrameCount(), 0);

  // The next interval counts only its own calls.
  ProfilerBegin("PhysicsMaster - Physics");
  // The second interval starts at the report time of 1100 ms. The span 1100-1150 is 50 of its 100
  // ms, so the share is 50%.
  SetMilliseconds(1150);
  ProfilerEndSlot(slot);
  ProfilerCountFrame();
  SetMilliseconds(1200);
  ProfilerFrameReport();
  // The row pointers taken after the first report are read again here: each report rewrites the
  // same rows in place.
  EXPECT_EQ(row->count, 1);
  EXPECT_FLOAT_EQ(row->share, 50.0f);
  EXPECT_EQ(sprite->count, 0);
}

// The table holds 1024 slots: class slots 0-511 and named slots 512-1023. Any slot number outside
// it is ignored, and lookups give null.
TEST_F(FrameProfilerTest, NeverWritesPastItsTables) {
  ProfilerSetEnabled(true);
  // Class indexes past the class part of the table have no slot.
  EXPECT_EQ(ProfilerClassSlot(0), 0);
  EXPECT_EQ(ProfilerClassSlot(511), 511);
  EXPECT_EQ(ProfilerClassSlot(512), -1);
  EXPECT_EQ(ProfilerClassSlot(4000), -1);
  EXPECT_EQ(ProfilerClassSlot(-1), -1);
  for (int slot : {-1, 1024, 100000}) {
    ProfilerBeginSlot(slot, "Script_late");
    ProfilerEndSlot(slot);
    EXPECT_EQ(ProfilerGetSlot(slot), nullptr);
    EXPECT_EQ(ProfilerGetReportRow(slot), nullptr);
  }

  // 512 names fill the named part; the next name gets no slot, logged once.
  SetLogSink(CountLogLines);
  // The 512 names fill slots 512 through 1023 exactly, with nothing logged.
  for (int i = 0; i < 512; i++) EXPECT_EQ(ProfilerBegin(("section " + std::to_string(i)).c_str()), 512 + i);
  EXPECT_EQ(g_logLines, 0);
  // With the named part full, Begin gives -1. Only the first refusal logs, so the repeated Begin
  // and the End of that name add no line.
  EXPECT_EQ(ProfilerBegin("one too many"), -1);
  EXPECT_EQ(ProfilerBegin("one too many"), -1);
  ProfilerEnd("one too many");
  EXPECT_EQ(g_logLines, 1);
  // Slot 1023, the last named slot, holds "section 511" with its single call.
  EXPECT_EQ(ProfilerGetSlot(1023)->calls, 1u);
}

}  // namespace
