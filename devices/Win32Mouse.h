#pragma once
// The mouse over the window-system backend: the platform hands it the main
// window's button and wheel messages between frames, Poll reads the cursor
// (WindowSystem::GetCursorPosition), and the main window captures the mouse
// while a button is down (WindowSystem::SetMouseCapture).
//
// Each button's state holds bits: 1 held, 2 pressed this frame, 4 released
// this frame, 8 click candidate. A release within kClickDistance pixels of
// its press (both as the messages report them) and within kClickMilliseconds
// keeps the candidate bit, so IsClicked is true for that frame. Button 3 is
// the left button's double click. Button numbers outside 0..3 read as up and
// uncaptured, and capturing them does nothing.
//
// Times are the platform's clock in whole milliseconds, kept in 32 bits; the
// elapsed time of a click is taken modulo 2^32, so it holds across the wrap.
// The backend must outlive the mouse.
#include <cstdint>
#include <functional>
#include <string>

#include "devices/MouseDevice.h"

namespace platform {
class WindowSystem;
}

class Win32Mouse : public MouseDevice {
 public:
  static constexpr int kButtons = 4;
  static constexpr int kDoubleClickButton = 3;
  static constexpr uint32_t kHeld = 1;
  static constexpr uint32_t kPressed = 2;
  static constexpr uint32_t kReleased = 4;
  static constexpr uint32_t kClickCandidate = 8;
  static constexpr int32_t kClickDistance = 4;
  static constexpr uint32_t kClickMilliseconds = 200;

  // clock: the platform's time in seconds, which dates presses and releases.
  Win32Mouse(platform::WindowSystem& backend, std::function<double()> clock);

  bool IsPresent() override;
  void Poll() override;
  void EndFrame() override;
  int2 GetPosition() override { return position_; }
  // The backend places the cursor in client coordinates, windowed or not.
  void SetPosition(int32_t x, int32_t y) override;
  int2 GetMovement() override;
  int32_t GetWheel() override { return wheel_; }
  // The owner text is copied; null counts as "".
  void CaptureButton(int button, const char* owner) override;
  void ReleaseButton(int button) override;
  bool IsButtonCaptured(int button) override;
  const char* GetButtonOwner(int button) override;
  void UnusedOperation(int, int) override {}
  bool IsButtonPressed(int button, const char* owner) override;
  bool IsButtonReleased(int button, const char* owner) override;
  bool IsButtonDown(int button, const char* owner) override;
  bool IsClicked(int button) override;
  bool ConsumeButtonPress(int button) override;
  void HandleMessage(const platform::MouseMessage& message) override;

  // A button's state bits, for tests and tools; 0 outside 0..3.
  uint32_t GetButtonState(int button) const;

 private:
  static bool IsButton(int button) { return button >= 0 && button < kButtons; }
  // The state bits when the owner may see the button, else 0.
  uint32_t SeenState(int button, const char* owner) const;
  uint32_t NowMilliseconds() const;
  void Press(int button, const platform::MouseMessage& message);
  // Clears the click candidate of a release too far or too late.
  void TestClick(int button, const platform::MouseMessage& message);

  platform::WindowSystem& backend_;
  std::function<double()> clock_;
  uint32_t states_[kButtons] = {};
  int2 pressPositions_[kButtons];
  uint32_t pressTimes_[kButtons] = {};
  int2 position_;
  int2 previousPosition_;
  int32_t wheel_ = 0;
  std::string owners_[kButtons];
};
