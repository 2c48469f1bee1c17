#pragma once
// Input devices that read nothing: present, nothing down or pressed, the
// cursor at (0, 0), no wheel, no current key or input. They stand in where no
// real source exists yet, so code that polls the devices runs unchanged.
#include "devices/JoystickDevice.h"
#include "devices/KeyboardDevice.h"
#include "devices/MouseDevice.h"

class NullKeyboard : public KeyboardDevice {
 public:
  bool IsPresent() override { return true; }
  void Poll() override {}
  void EndFrame() override {}
  bool IsKeyDown(int) override { return false; }
  bool IsKeyReleased(int) override { return false; }
  bool IsKeyPressed(int) override { return false; }
  bool ConsumeKeyPressed(int) override { return false; }
  void ConsumeAllPressed() override {}
  void SetEnabled(bool) override {}
  void WaitKeyReleased(int) override {}
  bool IsShiftDown() override { return false; }
  bool IsAltDown() override { return false; }
  bool IsCtrlDown() override { return false; }
  int32_t GetCurrentKeyPressed() override { return KEY_NONE; }
  int32_t GetCurrentKeyDown() override { return KEY_NONE; }
  char KeyToChar(int) override { return '?'; }
  const char* GetKeyName(int) override { return "Unknown"; }
};

class NullMouse : public MouseDevice {
 public:
  bool IsPresent() override { return true; }
  void Poll() override {}
  void EndFrame() override {}
  int2 GetPosition() override { return int2(0, 0); }
  void SetPosition(int32_t, int32_t) override {}
  int2 GetMovement() override { return int2(0, 0); }
  int32_t GetWheel() override { return 0; }
  void CaptureButton(int, const char*) override {}
  void ReleaseButton(int) override {}
  bool IsButtonCaptured(int) override { return false; }
  const char* GetButtonOwner(int) override { return ""; }
  void UnusedOperation(int, int) override {}
  bool IsButtonPressed(int, const char*) override { return false; }
  bool IsButtonReleased(int, const char*) override { return false; }
  bool IsButtonDown(int, const char*) override { return false; }
  bool IsClicked(int) override { return false; }
  bool ConsumeButtonPress(int) override { return false; }
  void HandleMessage(const platform::MouseMessage&) override {}
};

class NullJoystick : public JoystickDevice {
 public:
  // The index a game pad reports when no input is active.
  static constexpr int32_t kNoInput = 29;

  bool IsPresent() override { return true; }
  bool Poll() override { return true; }
  void EndFrame() override {}
  const char* GetErrorText() override { return ""; }
  bool IsButtonPressed(int) override { return false; }
  bool IsButtonReleased(int) override { return false; }
  bool IsButtonDown(int) override { return false; }
  float GetAxis(int) override { return 0.0f; }
  float GetAxisClamped(int) override { return 0.0f; }
  uint32_t GetButtonMask() override { return 0; }
  int32_t GetCurrentInput() override { return kNoInput; }
  int32_t GetLastInput() override { return kNoInput; }
  int32_t UnusedInteger() override { return 0; }
  uint32_t GetButtonCode(int) override { return 0x20000; }
  const char* GetButtonName(int) override { return "unknown"; }
  int32_t GetNumAxes() override { return 29; }
  void UnusedOperation(int, int) override {}
  float UnusedFloat() override { return 0.0f; }
};
