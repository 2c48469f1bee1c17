#pragma once
// The input devices of a running platform, over its window-system backend:
// the keyboard (DirectInputKeyboard) and the mouse (Win32Mouse) read the
// backend, and both date what they see by one clock, the platform's time.
// Game pads are not read yet: no controllers are counted.
//
// Start-up installs one (SetInputDeviceFactory) before the platform makes its
// mouse and keyboard, and removes it at shutdown; tests install one over the
// scripted backend. The backend must outlive the factory and its devices.
#include <functional>

#include "devices/InputDeviceFactory.h"

namespace platform {
class WindowSystem;
}

class WindowSystemInputFactory : public InputDeviceFactory {
 public:
  // clock: seconds of platform time; without one, the backend's counter.
  explicit WindowSystemInputFactory(platform::WindowSystem& backend, std::function<double()> clock = {});

  MouseDevice* CreateMouse() override;
  KeyboardDevice* CreateKeyboard() override;
  uint32_t CountJoysticks() override { return 0; }
  JoystickDevice* CreateJoystick(int) override { return nullptr; }

 private:
  platform::WindowSystem& backend_;
  std::function<double()> clock_;
};
