#include "devicenodes/Joystick.h"

#include "core/ScriptFunction.h"
#include "devicenodes/InputNodeClass.h"
#include "devicenodes/InputNodeServices.h"
#include "devices/JoystickDevice.h"

ClassType* Joystick::ClassRecord = nullptr;

namespace {

// The input constants: the pad's input indexes.
const NamedConstant kJoystickConstants[] = {
    {"LSTICK_LEFT", 0},   {"LSTICK_RIGHT", 1},  {"LSTICK_UP", 2},     {"LSTICK_DOWN", 3},   {"RSTICK_LEFT", 4},
    {"RSTICK_RIGHT", 5},  {"RSTICK_UP", 6},     {"RSTICK_DOWN", 7},   {"LPAD_LEFT", 8},     {"LPAD_RIGHT", 9},
    {"LPAD_UP", 10},      {"LPAD_DOWN", 11},    {"RPAD_LEFT", 12},    {"RPAD_RIGHT", 13},   {"RPAD_UP", 14},
    {"RPAD_DOWN", 15},    {"LTRIGGER_1", 16},   {"LTRIGGER_2", 17},   {"LTRIGGER_3", 18},   {"LTRIGGER_4", 19},
    {"RTRIGGER_1", 20},   {"RTRIGGER_2", 21},   {"RTRIGGER_3", 22},   {"RTRIGGER_4", 23},   {"SYS_START", 24},
    {"SYS_MENU", 25},     {"SYS_OK", 26},       {"SYS_CANCEL", 27},
};

// The four inputs of a stick: left, right, up, down.
struct StickInputs {
  int left, right, up, down;
};
constexpr StickInputs kLeftStick{0, 1, 2, 3};
constexpr StickInputs kRightStick{4, 5, 6, 7};

const StickInputs& StickOf(int stick) { return stick == Joystick::kRightStick ? kRightStick : kLeftStick; }

}  // namespace

Joystick::Joystick() : pad_(GetInputNodePad(0)) {}

ClassType* Joystick::GetClass() const { return ClassRecord; }

bool Joystick::IsPresent() { return pad_ && pad_->IsPresent(); }

float2 Joystick::GetStickPosition(int stick) {
  if (!pad_) return float2(0.0f, 0.0f);
  const StickInputs& in = StickOf(stick);
  return float2(pad_->GetAxis(in.right) - pad_->GetAxis(in.left), pad_->GetAxis(in.up) - pad_->GetAxis(in.down));
}

float2 Joystick::GetClampedStickPosition(int stick, bool) {
  if (!pad_) return float2(0.0f, 0.0f);
  const StickInputs& in = StickOf(stick);
  return float2(pad_->GetAxisClamped(in.right) - pad_->GetAxisClamped(in.left),
                pad_->GetAxisClamped(in.up) - pad_->GetAxisClamped(in.down));
}

float Joystick::GetPressure(int input) { return pad_ ? pad_->GetAxis(input) : 0.0f; }
float Joystick::GetPressureClamped(int input) { return pad_ ? pad_->GetAxisClamped(input) : 0.0f; }
bool Joystick::IsButtonPressed(int input) { return pad_ && pad_->IsButtonPressed(input); }
bool Joystick::IsButtonReleased(int input) { return pad_ && pad_->IsButtonReleased(input); }
bool Joystick::IsButtonDown(int input) { return pad_ && pad_->IsButtonDown(input); }
const char* Joystick::GetButtonName(int input) { return pad_ ? pad_->GetButtonName(input) : "unknown"; }

void RegisterJoystickClass() {
  if (Joystick::ClassRecord) return;
  ClassType* type =
      MakeInputNodeClass("Joystick", [] { return static_cast<Entity*>(new Joystick); }, &Joystick::ClassRecord);
  type->AddMethod("IsPresent():bool", Native<&Joystick::IsPresent>, FUNCTION_METHOD);
  type->AddMethod("GetStickPosition(int):float2", Native<&Joystick::GetStickPosition>, FUNCTION_METHOD);
  type->AddMethod("GetClampedStickPosition(int,bool):float2", Native<&Joystick::GetClampedStickPosition>,
                  FUNCTION_METHOD);
  type->AddMethod("GetPressure(int):float", Native<&Joystick::GetPressure>, FUNCTION_METHOD);
  type->AddMethod("GetPressureClamped(int):float", Native<&Joystick::GetPressureClamped>, FUNCTION_METHOD);
  type->AddMethod("IsButtonPressed(int):bool", Native<&Joystick::IsButtonPressed>, FUNCTION_METHOD);
  type->AddMethod("IsButtonReleased(int):bool", Native<&Joystick::IsButtonReleased>, FUNCTION_METHOD);
  type->AddMethod("IsButtonDown(int):bool", Native<&Joystick::IsButtonDown>, FUNCTION_METHOD);
  type->AddMethod("GetButtonName(int):string", Native<&Joystick::GetButtonName>, FUNCTION_METHOD);
  type->AddConstants(kJoystickConstants);
}
