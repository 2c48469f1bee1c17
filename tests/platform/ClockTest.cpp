#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

#include "platform/Clock.h"

// The counter is the nanoseconds of the monotonic clock that the standard
// library's steady clock also reads: a reading falls between two of its.
TEST(Clock, TicksAreNanosecondsOfTheMonotonicClock) {
  ASSERT_EQ(platform::TickFrequency(), 1000000000ull);
  for (int i = 0; i < 100; ++i) {
    auto before = std::chrono::steady_clock::now().time_since_epoch();
    uint64_t ticks = platform::ReadTickCounter();
    auto after = std::chrono::steady_clock::now().time_since_epoch();
    ASSERT_LE(uint64_t(std::chrono::nanoseconds(before).count()), ticks);
    ASSERT_GE(uint64_t(std::chrono::nanoseconds(after).count()), ticks);
  }
}

TEST(Clock, TicksNeverGoBackAndDoMoveOn) {
  uint64_t first = platform::ReadTickCounter();
  uint64_t previous = first;
  for (int i = 0; i < 100000 && previous == first; ++i) {
    uint64_t now = platform::ReadTickCounter();
    ASSERT_GE(now, previous);
    previous = now;
  }
  EXPECT_GT(previous, first);
}

// Processor time grows while the process works; it never goes back.
TEST(Clock, ProcessTimeGrowsWithWork) {
  double start = platform::ProcessMilliseconds();
  EXPECT_GE(start, 0.0);
  volatile uint64_t sink = 0;
  double now = start;
  for (int round = 0; round < 10000 && now == start; ++round) {
    for (int i = 0; i < 10000; ++i) sink = sink + uint64_t(i) * 2654435761u;
    double reading = platform::ProcessMilliseconds();
    ASSERT_GE(reading, now);
    now = reading;
  }
  EXPECT_GT(now, start);
}
