#pragma once
// Monotonic clock of the platform layer: a tick counter and its frequency, for
// frame timing and the profilers. Ticks are nanoseconds of CLOCK_MONOTONIC, so
// the frequency is fixed; callers still ask for it instead of assuming it.
#include <cstdint>

namespace platform {

uint64_t ReadTickCounter();
uint64_t TickFrequency();
// Milliseconds of processor time since the process started (the C library's clock).
double ProcessMilliseconds();

}  // namespace platform
