#include "platform/ControllerScaling.h"

#include <algorithm>

namespace platform {

int32_t ScaleStickAxis(int16_t value) {
  int32_t scaled = (int32_t(value) * 1000 + (value >= 0 ? 16383 : -16383)) / 32767;
  return std::clamp(scaled, -1000, 1000);
}

int32_t ScaleTrigger(int16_t value) { return value <= 0 ? 0 : ScaleStickAxis(value); }

int32_t DirectionsToPov(bool up, bool right, bool down, bool left) {
  int vertical = (down ? 1 : 0) - (up ? 1 : 0);
  int horizontal = (right ? 1 : 0) - (left ? 1 : 0);
  // Indexed by [vertical + 1][horizontal + 1], angles clockwise from up.
  static constexpr int32_t kPov[3][3] = {
      {31500, 0, 4500},
      {27000, -1, 9000},
      {22500, 18000, 13500},
  };
  return kPov[vertical + 1][horizontal + 1];
}

int32_t HatToPov(uint8_t hatBits) {
  return DirectionsToPov(hatBits & 1, hatBits & 2, hatBits & 4, hatBits & 8);
}

}  // namespace platform
