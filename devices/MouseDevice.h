#pragma once
// The mouse as the engine reads it: four buttons (0 left, 1 middle, 2 right,
// 3 left double click) with held, pressed-this-frame, released-this-frame and
// click states, the cursor in client pixels, its movement and the wheel.
//
// A button can be captured by an owner named by a text; queries that pass an
// owner see a captured button only when the owner matches, and an uncaptured
// one only with the empty owner text.
//
// One mouse exists for the run: constructing one makes it the global mouse,
// destroying it clears the global. The platform hands it every button and
// wheel message of the main window between frames; the main loop polls it at
// the start of a frame and calls EndFrame at the end. The operations keep the
// order of the interface.
#include <cstdint>

#include "core/math/Vector.h"
#include "platform/MouseMessage.h"

class MouseDevice {
 public:
  MouseDevice();
  virtual ~MouseDevice();
  MouseDevice(const MouseDevice&) = delete;
  MouseDevice& operator=(const MouseDevice&) = delete;

  virtual bool IsPresent() = 0;
  // Remembers the position and reads the cursor's client position.
  virtual void Poll() = 0;
  virtual void EndFrame() = 0;
  virtual int2 GetPosition() = 0;
  // Moves the system cursor to a client point.
  virtual void SetPosition(int32_t x, int32_t y) = 0;
  virtual int2 GetMovement() = 0;
  // Wheel deltas of this frame, 120 per notch.
  virtual int32_t GetWheel() = 0;
  virtual void CaptureButton(int button, const char* owner) = 0;
  virtual void ReleaseButton(int button) = 0;
  virtual bool IsButtonCaptured(int button) = 0;
  virtual const char* GetButtonOwner(int button) = 0;
  // Holds its place in the order of operations; does nothing.
  virtual void UnusedOperation(int first, int second) = 0;
  virtual bool IsButtonPressed(int button, const char* owner) = 0;
  virtual bool IsButtonReleased(int button, const char* owner) = 0;
  virtual bool IsButtonDown(int button, const char* owner) = 0;
  // Released this frame within the click limits of its press; no owner rule.
  virtual bool IsClicked(int button) = 0;
  virtual bool ConsumeButtonPress(int button) = 0;
  virtual void HandleMessage(const platform::MouseMessage& message) = 0;
};

// The mouse of the run, or null.
extern MouseDevice* GlobalMouse;
