#include "devices/Win32Mouse.h"

#include "platform/WindowSystem.h"

using platform::MouseMessageKind;

namespace {

const char* OrEmpty(const char* text) { return text ? text : ""; }

}  // namespace

Win32Mouse::Win32Mouse(platform::WindowSystem& backend, std::function<double()> clock)
    : backend_(backend), clock_(std::move(clock)) {
  backend_.GetCursorPosition(position_.x, position_.y);
  previousPosition_ = position_;
}

bool Win32Mouse::IsPresent() { return GlobalMouse != nullptr; }

void Win32Mouse::Poll() {
  previousPosition_ = position_;
  backend_.GetCursorPosition(position_.x, position_.y);
}

void Win32Mouse::EndFrame() {
  for (int button = 0; button < kButtons; ++button) {
    if (states_[button] & kReleased) owners_[button].clear();
    states_[button] &= kHeld | kClickCandidate;
  }
  wheel_ = 0;
}

void Win32Mouse::SetPosition(int32_t x, int32_t y) { backend_.SetCursorPosition(x, y); }

int2 Win32Mouse::GetMovement() {
  // Wrapping, as the cursor may sit anywhere a capture lets it go.
  return int2(int32_t(uint32_t(position_.x) - uint32_t(previousPosition_.x)),
              int32_t(uint32_t(position_.y) - uint32_t(previousPosition_.y)));
}

void Win32Mouse::CaptureButton(int button, const char* owner) {
  if (IsButton(button)) owners_[button] = OrEmpty(owner);
}

void Win32Mouse::ReleaseButton(int button) {
  if (IsButton(button)) owners_[button].clear();
}

bool Win32Mouse::IsButtonCaptured(int button) { return IsButton(button) && !owners_[button].empty(); }

const char* Win32Mouse::GetButtonOwner(int button) { return IsButton(button) ? owners_[button].c_str() : ""; }

uint32_t Win32Mouse::GetButtonState(int button) const { return IsButton(button) ? states_[button] : 0; }

uint32_t Win32Mouse::SeenState(int button, const char* owner) const {
  if (!IsButton(button) || owners_[button] != OrEmpty(owner)) return 0;
  return states_[button];
}

bool Win32Mouse::IsButtonPressed(int button, const char* owner) { return (SeenState(button, owner) & kPressed) != 0; }
bool Win32Mouse::IsButtonReleased(int button, const char* owner) { return (SeenState(button, owner) & kReleased) != 0; }
bool Win32Mouse::IsButtonDown(int button, const char* owner) { return (SeenState(button, owner) & kHeld) != 0; }

bool Win32Mouse::IsClicked(int button) {
  const uint32_t clicked = kReleased | kClickCandidate;
  return (GetButtonState(button) & clicked) == clicked;
}

bool Win32Mouse::ConsumeButtonPress(int button) {
  if (!IsButtonPressed(button, "")) return false;
  states_[button] &= ~kPressed;
  return true;
}

uint32_t Win32Mouse::NowMilliseconds() const {
  double milliseconds = clock_ ? clock_() * 1000.0 : 0.0;
  // Whole milliseconds modulo 2^32; a time no integer holds counts as 0.
  if (!(milliseconds > -9.0e18 && milliseconds < 9.0e18)) return 0;
  return uint32_t(uint64_t(int64_t(milliseconds)));
}

void Win32Mouse::Press(int button, const platform::MouseMessage& message) {
  states_[button] |= kHeld | kPressed | kClickCandidate;
  pressPositions_[button] = int2(message.x, message.y);
  pressTimes_[button] = NowMilliseconds();
}

void Win32Mouse::TestClick(int button, const platform::MouseMessage& message) {
  // 64-bit differences: a captured drag may end far outside the window.
  double dx = double(int64_t(message.x) - pressPositions_[button].x);
  double dy = double(int64_t(message.y) - pressPositions_[button].y);
  double limit = double(kClickDistance) * double(kClickDistance);
  uint32_t elapsed = NowMilliseconds() - pressTimes_[button];
  if (dx * dx + dy * dy > limit || elapsed > kClickMilliseconds) states_[button] &= ~kClickCandidate;
}

void Win32Mouse::HandleMessage(const platform::MouseMessage& message) {
  int button = 0;
  bool down = false;
  switch (message.kind) {
    case MouseMessageKind::LeftDown:
    case MouseMessageKind::LeftUp:
      button = 0;
      down = message.kind == MouseMessageKind::LeftDown;
      break;
    case MouseMessageKind::MiddleDown:
    case MouseMessageKind::MiddleUp:
      button = 1;
      down = message.kind == MouseMessageKind::MiddleDown;
      break;
    case MouseMessageKind::RightDown:
    case MouseMessageKind::RightUp:
      button = 2;
      down = message.kind == MouseMessageKind::RightDown;
      break;
    case MouseMessageKind::LeftDoubleClick:
      // Neither a press nor a release of button 0: its pending click is over.
      states_[kDoubleClickButton] |= kHeld | kPressed | kClickCandidate;
      states_[0] &= ~kClickCandidate;
      return;
    case MouseMessageKind::Wheel:
      wheel_ = int32_t(uint32_t(wheel_) + uint32_t(message.wheelDelta));
      return;
    case MouseMessageKind::MiddleDoubleClick:
    case MouseMessageKind::RightDoubleClick:
      return;
  }
  if (down) {
    Press(button, message);
    backend_.SetMouseCapture(true);
    return;
  }
  states_[button] = (states_[button] & (kPressed | kClickCandidate)) | kReleased;
  // The left button's release ends its double click too.
  if (button == 0) states_[kDoubleClickButton] = (states_[0] & kPressed) | kReleased;
  TestClick(button, message);
  backend_.SetMouseCapture(false);
}
