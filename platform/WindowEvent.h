#pragma once
// The platform's record of one event of the window system, as the backends
// hand it out. The application's window procedure reads these; nothing above
// the backends sees a window system's own event types.
#include <cstdint>
#include <string>

#include "platform/MouseMessage.h"

namespace platform {

enum class WindowEventType : uint8_t {
  Quit,            // the program is asked to end (interrupt, session end, PostQuit)
  CloseRequested,  // the user asked to close the main window
  Exposed,         // the window's contents must be drawn again
  Minimized,
  Restored,        // back from minimised or maximised to a normal window
  Maximized,
  Resized,         // x, y: the new client width and height
  FocusGained,
  FocusLost,
  KeyDown,         // scanCode
  KeyUp,           // scanCode
  Mouse,           // mouse: a button or wheel message
  MouseMotion,     // x, y: the cursor's client position
  DropBegin,       // a drop of one or more files starts
  DropFile,        // path: one dropped file; x, y: the cursor's screen position
  DropComplete,    // the drop that began is complete
  Command,         // x: the command id of a menu or toolbar pick
};

struct WindowEvent {
  WindowEventType type = WindowEventType::Quit;
  int32_t x = 0;
  int32_t y = 0;
  // Key events: the keyboard scan code (ScanCodes.h); 0 for a key without one.
  uint8_t scanCode = 0;
  // Key events: a Control key was down.
  bool control = false;
  MouseMessage mouse;
  std::string path;
};

}  // namespace platform
