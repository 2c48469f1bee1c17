// The globals of the input devices, kept by the abstract devices themselves so
// that every implementation registers the same way.
#include "devices/KeyboardDevice.h"
#include "devices/MouseDevice.h"

KeyboardDevice* GlobalKeyboard = nullptr;
MouseDevice* GlobalMouse = nullptr;

KeyboardDevice::KeyboardDevice() { GlobalKeyboard = this; }
KeyboardDevice::~KeyboardDevice() {
  if (GlobalKeyboard == this) GlobalKeyboard = nullptr;
}

MouseDevice::MouseDevice() { GlobalMouse = this; }
MouseDevice::~MouseDevice() {
  if (GlobalMouse == this) GlobalMouse = nullptr;
}
