// The mouse in the built-in function library: the run's one mouse device
// (GlobalMouse). Without a mouse the answers are those of a mouse that is
// absent, still and has nothing pressed.
//
// The button tests ask the device with the name of the button's current
// capture owner, so that a capture by some editor tool or node never hides a
// button from scripts.
#include "devices/MouseDevice.h"
#include "scene/ShellServices.h"
#include "script/ScriptFunctions.h"
#include "script/ValueTypeNatives.h"

namespace script_library {

bool IsMousePresent() { return GlobalMouse && GlobalMouse->IsPresent(); }

float2 GetMousePos() {
  if (!GlobalMouse) return {};
  int2 position = GlobalMouse->GetPosition();
  return float2(float(position.x), float(position.y));
}

float2 GetMouseDelta() {
  if (!GlobalMouse) return {};
  int2 movement = GlobalMouse->GetMovement();
  return float2(float(movement.x), float(movement.y));
}

int32 GetMouseWheelDelta() { return GlobalMouse ? GlobalMouse->GetWheel() : 0; }

bool IsMouseButtonPressed(int32 button) {
  return GlobalMouse && GlobalMouse->IsButtonPressed(button, GlobalMouse->GetButtonOwner(button));
}

bool IsMouseButtonDown(int32 button) {
  return GlobalMouse && GlobalMouse->IsButtonDown(button, GlobalMouse->GetButtonOwner(button));
}

bool IsMouseButtonReleased(int32 button) {
  return GlobalMouse && GlobalMouse->IsButtonReleased(button, GlobalMouse->GetButtonOwner(button));
}

void CaptureMouse(int32 button, const char* owner) {
  if (GlobalMouse) GlobalMouse->CaptureButton(button, owner);
}

void ReleaseMouseCapture(int32 button) {
  if (GlobalMouse) GlobalMouse->ReleaseButton(button);
}

bool IsMouseCaptured(int32 button) { return GlobalMouse && GlobalMouse->IsButtonCaptured(button); }

// The device's own text: it stays valid while the capture lasts.
const char* GetMouseCaptureName(int32 button) { return GlobalMouse ? GlobalMouse->GetButtonOwner(button) : ""; }

void EnableMousePointer(bool shown) { GetShellServices().SetCursorShown(shown); }

void SetMousePos(float2 position) {
  if (GlobalMouse) GlobalMouse->SetPosition(script_ops::TruncateToInt(position.x), script_ops::TruncateToInt(position.y));
}

}  // namespace script_library
