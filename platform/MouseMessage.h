#pragma once
// A mouse button or wheel message of the main window, the platform's record of
// what a window system reports. The mouse device's state machine and the
// mouse callback read it; neither sees the window system's own events.
//
// A double click is the second press of a button in the window system's click
// sequence (then the fourth, ...): it arrives instead of that press, as a
// double-click message followed by the normal release.
#include <cstdint>

namespace platform {

enum class MouseMessageKind : uint8_t {
  LeftDown,
  LeftUp,
  LeftDoubleClick,
  MiddleDown,
  MiddleUp,
  MiddleDoubleClick,
  RightDown,
  RightUp,
  RightDoubleClick,
  Wheel,
};

// One wheel notch, in the units of MouseMessage::wheelDelta.
constexpr int32_t kWheelDeltaPerNotch = 120;

struct MouseMessage {
  MouseMessageKind kind = MouseMessageKind::LeftDown;
  // Cursor position in client pixels of the main window when the message came.
  int32_t x = 0;
  int32_t y = 0;
  // Wheel messages only: positive away from the user, 120 per notch.
  int32_t wheelDelta = 0;

  bool operator==(const MouseMessage&) const = default;
};

// Window systems number the buttons 1 left, 2 middle, 3 right (4 and 5 are
// side buttons, which have no message). clicks counts presses in one click
// sequence. False when the button has no message.
bool MakeMouseButtonMessage(int button, bool pressed, int clicks, int32_t x, int32_t y,
                            MouseMessage& message);
// notches: positive away from the user; flipped: the system reports the
// wheel's direction inverted ("natural scrolling"), which is undone here.
MouseMessage MakeMouseWheelMessage(int notches, bool flipped, int32_t x, int32_t y);

}  // namespace platform
