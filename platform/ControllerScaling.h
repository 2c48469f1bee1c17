#pragma once
// Conversions from a window system's game-controller readings to the ranges of
// ControllerState: sticks and triggers to -1000..1000, hats and direction pads
// to a point of view in hundredths of a degree.
#include <cstdint>

#include "platform/WindowSystem.h"

namespace platform {

// A stick axis (-32768..32767, 0 centred) to -1000..1000, rounded to nearest.
int32_t ScaleStickAxis(int16_t value);
// A trigger (0 released .. 32767 fully pulled) to 0..1000; negative reads 0.
int32_t ScaleTrigger(int16_t value);
// Pressed directions to a point of view: 0 up, 4500 up-right, ... 31500
// up-left; -1 when none is pressed or opposite ones cancel each other out.
int32_t DirectionsToPov(bool up, bool right, bool down, bool left);
// A hat's bit mask (1 up, 2 right, 4 down, 8 left) to a point of view.
int32_t HatToPov(uint8_t hatBits);

// One reading of a pad with the common layout, in the window system's order:
// axes left x, left y, right x, right y, left trigger, right trigger; buttons
// A, B, X, Y, back, guide, start, left stick, right stick, left shoulder,
// right shoulder, pad up, down, left, right.
struct PadReadings {
  int16_t axes[6] = {};
  bool buttons[15] = {};
};

// The pad as the game-pad conversion expects it: the sticks on x/y and rx/ry,
// both triggers on z (left negative, right positive), the direction pad as the
// first point of view, buttons numbered A, B, X, Y, left shoulder, right
// shoulder, back, start, left stick, right stick, guide.
ControllerState ConvertPadReadings(const PadReadings& readings);

}  // namespace platform
