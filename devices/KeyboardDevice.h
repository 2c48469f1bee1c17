#pragma once
// The keyboard as the engine reads it: a per-frame snapshot of every key with
// pressed-this-frame, released-this-frame and held states, addressed by engine
// key code (0..71, 71 = none), plus the two current-key values scripts read.
//
// One keyboard exists for the run: constructing one makes it the global
// keyboard, destroying it clears the global. The main loop polls it once at the
// start of a frame and calls EndFrame once at the end. Codes outside 0..71 make
// the queries false and the consume and wait operations do nothing.
// The operations keep the order of the interface.
#include <cstdint>

#include "devices/KeyCodes.h"

class KeyboardDevice {
 public:
  KeyboardDevice();
  virtual ~KeyboardDevice();
  KeyboardDevice(const KeyboardDevice&) = delete;
  KeyboardDevice& operator=(const KeyboardDevice&) = delete;

  virtual bool IsPresent() = 0;
  // Reads the keyboard and ages the key states.
  virtual void Poll() = 0;
  virtual void EndFrame() = 0;
  virtual bool IsKeyDown(int code) = 0;
  virtual bool IsKeyReleased(int code) = 0;
  virtual bool IsKeyPressed(int code) = 0;
  // A press seen here is hidden from later queries of the same frame.
  virtual bool ConsumeKeyPressed(int code) = 0;
  virtual void ConsumeAllPressed() = 0;
  // Disabling releases every key; a disabled keyboard ignores Poll.
  virtual void SetEnabled(bool enabled) = 0;
  virtual void WaitKeyReleased(int code) = 0;
  virtual bool IsShiftDown() = 0;
  virtual bool IsAltDown() = 0;
  virtual bool IsCtrlDown() = 0;
  virtual int32_t GetCurrentKeyPressed() = 0;
  virtual int32_t GetCurrentKeyDown() = 0;
  virtual char KeyToChar(int code) = 0;
  virtual const char* GetKeyName(int code) = 0;
};

// The keyboard of the run, or null.
extern KeyboardDevice* GlobalKeyboard;
