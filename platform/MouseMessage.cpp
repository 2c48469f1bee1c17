#include "platform/MouseMessage.h"

namespace platform {

bool MakeMouseButtonMessage(int button, bool pressed, int clicks, int32_t x, int32_t y,
                            MouseMessage& message) {
  // Per button: down, up, double click, in the enum's order.
  MouseMessageKind first;
  switch (button) {
    case 1: first = MouseMessageKind::LeftDown; break;
    case 2: first = MouseMessageKind::MiddleDown; break;
    case 3: first = MouseMessageKind::RightDown; break;
    default: return false;
  }
  int offset = 1;  // up
  if (pressed) offset = (clicks >= 2 && clicks % 2 == 0) ? 2 : 0;
  message = MouseMessage{MouseMessageKind(int(first) + offset), x, y, 0};
  return true;
}

MouseMessage MakeMouseWheelMessage(int notches, bool flipped, int32_t x, int32_t y) {
  int32_t delta = (flipped ? -notches : notches) * kWheelDeltaPerNotch;
  return MouseMessage{MouseMessageKind::Wheel, x, y, delta};
}

}  // namespace platform
