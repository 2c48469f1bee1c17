#pragma once
// A game pad as the engine reads it: 28 numbered inputs, each with an analog
// value from 0 to 1, a pressed/released/held state, a name and an input code.
//
// The platform makes one joystick per enumerated game controller on first
// request and keeps it for the run; the main loop polls every present joystick
// at the start of a frame. Indices at or beyond 28 read as at rest. The
// operations keep the order of the interface.
#include <cstdint>

class JoystickDevice {
 public:
  JoystickDevice() = default;
  virtual ~JoystickDevice() = default;
  JoystickDevice(const JoystickDevice&) = delete;
  JoystickDevice& operator=(const JoystickDevice&) = delete;

  virtual bool IsPresent() = 0;
  // Reads the controller (opening one first when none is open); false on failure.
  virtual bool Poll() = 0;
  virtual void EndFrame() = 0;
  virtual const char* GetErrorText() = 0;
  virtual bool IsButtonPressed(int input) = 0;
  virtual bool IsButtonReleased(int input) = 0;
  virtual bool IsButtonDown(int input) = 0;
  virtual float GetAxis(int input) = 0;
  virtual float GetAxisClamped(int input) = 0;
  virtual uint32_t GetButtonMask() = 0;
  virtual int32_t GetCurrentInput() = 0;
  virtual int32_t GetLastInput() = 0;
  // Holds its place in the order of operations; answers 0.
  virtual int32_t UnusedInteger() = 0;
  virtual uint32_t GetButtonCode(int input) = 0;
  virtual const char* GetButtonName(int input) = 0;
  virtual int32_t GetNumAxes() = 0;
  // Hold their places in the order of operations; do nothing, answer 0.0.
  virtual void UnusedOperation(int first, int second) = 0;
  virtual float UnusedFloat() = 0;
};
