#include "platform/Clock.h"

#include <ctime>

namespace platform {

uint64_t ReadTickCounter() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return uint64_t(now.tv_sec) * 1000000000ull + uint64_t(now.tv_nsec);
}

uint64_t TickFrequency() { return 1000000000ull; }

double ProcessMilliseconds() { return double(std::clock()) * 1000.0 / CLOCKS_PER_SEC; }

}  // namespace platform
