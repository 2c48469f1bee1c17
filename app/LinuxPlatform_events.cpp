// The platform's window procedure: what each window event does to the state
// flags, the callbacks and the input devices.
#include "app/LinuxPlatform.h"
#include "devices/MouseDevice.h"

using platform::WindowEventType;

void LinuxPlatform::HandleWindowEvent(const platform::WindowEvent& event) {
  switch (event.type) {
    case WindowEventType::CloseRequested:
      windowSystem_.PostQuit();
      break;
    case WindowEventType::Minimized:
      stateFlags_ |= PLATFORM_STATE_MINIMIZED;
      break;
    case WindowEventType::Restored:
    case WindowEventType::Maximized:
      stateFlags_ &= ~PLATFORM_STATE_MINIMIZED;
      break;
    case WindowEventType::FocusGained:
      stateFlags_ |= PLATFORM_STATE_ACTIVE;
      break;
    case WindowEventType::FocusLost:
      stateFlags_ &= ~PLATFORM_STATE_ACTIVE;
      break;
    case WindowEventType::Mouse:
      // Without a split frame the main window's messages go to the mouse here.
      if (GlobalMouse) GlobalMouse->HandleMessage(event.mouse);
      if (mouseCallback_) mouseCallback_(event.mouse);
      break;
    default:
      break;
  }
}
