#pragma once
// The keyboard over the window-system backend: each Poll reads the backend's
// snapshot by scan code (WindowSystem::ReadKeyboard) and ages 256 key states,
// one per scan code: 0 up, 1 released in the last poll, 2 held, 3 pressed in
// the last poll (bit 2 down, bit 1 changed). Queries by engine key code go
// through the key table (KeyCodes.h).
//
// A snapshot that cannot be read releases every key (the current-key values
// stay); the next good read reports the keys still down as pressed again.
// The backend must outlive the keyboard.
#include <cstdint>
#include <functional>

#include "devices/KeyboardDevice.h"

namespace platform {
class WindowSystem;
}

class DirectInputKeyboard : public KeyboardDevice {
 public:
  // How long WaitKeyReleased waits for a key that stays down.
  static constexpr double kWaitLimitSeconds = 2.0;
  // The pause between two reads while waiting.
  static constexpr uint32_t kWaitPollMilliseconds = 10;

  // clock: the platform's time in seconds, which bounds WaitKeyReleased.
  DirectInputKeyboard(platform::WindowSystem& backend, std::function<double()> clock);

  bool IsPresent() override;
  void Poll() override;
  void EndFrame() override {}
  bool IsKeyDown(int code) override;
  bool IsKeyReleased(int code) override;
  bool IsKeyPressed(int code) override;
  bool ConsumeKeyPressed(int code) override;
  void ConsumeAllPressed() override;
  void SetEnabled(bool enabled) override;
  // Polls until the key is up, the keyboard cannot be read, or
  // kWaitLimitSeconds of platform time have passed (logged).
  void WaitKeyReleased(int code) override;
  bool IsShiftDown() override;
  bool IsAltDown() override;
  bool IsCtrlDown() override;
  int32_t GetCurrentKeyPressed() override { return currentPressed_; }
  int32_t GetCurrentKeyDown() override { return currentDown_; }
  char KeyToChar(int code) override;
  const char* GetKeyName(int code) override;

  // The state byte of a scan code (0..3), for tests and tools.
  uint8_t GetScanCodeState(uint8_t scanCode) const { return states_[scanCode]; }

 private:
  static constexpr uint8_t kDown = 2;
  static constexpr uint8_t kChanged = 1;
  static constexpr uint8_t kPressed = kDown | kChanged;
  static constexpr uint8_t kReleased = kChanged;

  // The state of a code's scan code; 0 for codes outside the table.
  uint8_t StateOf(int code) const;
  void ClearStates();
  // The current-key values after a scan code's state became state.
  void TrackCurrentKeys(uint8_t scanCode, uint8_t state);

  platform::WindowSystem& backend_;
  std::function<double()> clock_;
  uint8_t states_[256] = {};
  bool enabled_ = true;
  int32_t currentPressed_ = KEY_NONE;
  int32_t currentDown_ = KEY_NONE;
};
