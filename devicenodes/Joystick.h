#pragma once
// Joystick (category "Input"): the first game pad for scripts, with the input
// constants (LSTICK_LEFT 0 ... SYS_CANCEL 27). The pad is the platform's pad 0
// as it stands when the node is made; without one every query answers false,
// 0, (0, 0) or "unknown".
//
// Stick 1 of the stick queries is the right stick (inputs 4-7), any other
// number the left one (inputs 0-3); x is right minus left, y up minus down.
#include "core/math/Vector.h"
#include "scene/Node.h"

class ClassType;
class JoystickDevice;

class Joystick : public Node {
 public:
  static ClassType* ClassRecord;
  static constexpr int kRightStick = 1;

  Joystick();
  ClassType* GetClass() const override;

  bool IsPresent();
  float2 GetStickPosition(int stick);
  // The flag is accepted for old scripts and not read.
  float2 GetClampedStickPosition(int stick, bool unused);
  float GetPressure(int input);
  float GetPressureClamped(int input);
  bool IsButtonPressed(int input);
  bool IsButtonReleased(int input);
  bool IsButtonDown(int input);
  const char* GetButtonName(int input);

 private:
  JoystickDevice* pad_ = nullptr;
};

void RegisterJoystickClass();
