#pragma once
// Where the platform gets its input devices. The input subsystem installs its
// factory (keyboard, mouse and game pads over the window-system backend); until
// one is installed, and whenever null is installed, the null factory answers:
// a null mouse and keyboard, and no game controllers.
#include <cstdint>

#include "devices/JoystickDevice.h"
#include "devices/KeyboardDevice.h"
#include "devices/MouseDevice.h"

class InputDeviceFactory {
 public:
  virtual ~InputDeviceFactory() = default;
  // Each new device registers itself as the global one; the caller owns it.
  virtual MouseDevice* CreateMouse() = 0;
  virtual KeyboardDevice* CreateKeyboard() = 0;
  // The number of game controllers; enumerated once, on the first call.
  virtual uint32_t EnumerateJoysticks() = 0;
  // The joystick of an index below EnumerateJoysticks; the caller owns it.
  virtual JoystickDevice* CreateJoystick(int index) = 0;
};

// Installs a factory (not owned); null restores the null factory.
void SetInputDeviceFactory(InputDeviceFactory* factory);
InputDeviceFactory& GetInputDeviceFactory();
