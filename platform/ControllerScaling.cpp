#include "platform/ControllerScaling.h"

#include <algorithm>
#include <iterator>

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

ControllerState ConvertPadReadings(const PadReadings& readings) {
  enum Axis { kLeftX, kLeftY, kRightX, kRightY, kLeftTrigger, kRightTrigger };
  enum Button { kA, kB, kX, kY, kBack, kGuide, kStart, kLeftStick, kRightStick, kLeftShoulder, kRightShoulder,
                kPadUp, kPadDown, kPadLeft, kPadRight };
  ControllerState state;
  state.x = ScaleStickAxis(readings.axes[kLeftX]);
  state.y = ScaleStickAxis(readings.axes[kLeftY]);
  state.rx = ScaleStickAxis(readings.axes[kRightX]);
  state.ry = ScaleStickAxis(readings.axes[kRightY]);
  // The pads the game-pad conversion was made for report both triggers on one
  // axis; the left one on the negative half lands it on a left-hand input.
  state.z = ScaleTrigger(readings.axes[kRightTrigger]) - ScaleTrigger(readings.axes[kLeftTrigger]);
  const bool* pressed = readings.buttons;
  state.pov[0] = DirectionsToPov(pressed[kPadUp], pressed[kPadRight], pressed[kPadDown], pressed[kPadLeft]);
  static constexpr Button kOrder[] = {kA,          kB,         kX,         kY,          kLeftShoulder, kRightShoulder,
                                      kBack,       kStart,     kLeftStick, kRightStick, kGuide};
  for (size_t i = 0; i < std::size(kOrder); ++i) state.buttons[i] = pressed[kOrder[i]] ? 0x80 : 0;
  return state;
}

}  // namespace platform
