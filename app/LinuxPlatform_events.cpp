// The platform's window procedure: what each window event does to the state
// flags, the callbacks and the input devices.
#include "app/LinuxPlatform.h"
#include "core/FixedString.h"
#include "core/Log.h"
#include "devices/MouseDevice.h"

using platform::MouseMessageKind;
using platform::WindowEventType;

namespace {

// The events the message hook sees first: close, paint, key and button presses.
bool IsHooked(const platform::WindowEvent& event) {
  switch (event.type) {
    case WindowEventType::CloseRequested:
    case WindowEventType::Exposed:
    case WindowEventType::KeyDown:
    case WindowEventType::Command:
      return true;
    case WindowEventType::Mouse:
      return event.mouse.kind == MouseMessageKind::LeftDown || event.mouse.kind == MouseMessageKind::MiddleDown ||
             event.mouse.kind == MouseMessageKind::RightDown;
    default:
      return false;
  }
}

}  // namespace

void LinuxPlatform::HandleWindowEvent(const platform::WindowEvent& event) {
  if (messageHook_ && IsHooked(event) && messageHook_(event) != 0) return;
  switch (event.type) {
    case WindowEventType::CloseRequested:
      // The hook let the window close: the run loop ends.
      windowSystem_.PostQuit();
      break;
    case WindowEventType::Minimized:
    case WindowEventType::Restored:
    case WindowEventType::Maximized:
    case WindowEventType::Resized:
      HandleSizeEvent(event);
      break;
    case WindowEventType::FocusGained:
      stateFlags_ |= PLATFORM_STATE_ACTIVE;
      break;
    case WindowEventType::FocusLost:
      // A fullscreen window gets out of the way of the application taking
      // the focus; it counts as active still, and runs on once restored.
      if (stateFlags_ & PLATFORM_STATE_FULLSCREEN)
        windowSystem_.MinimizeWindow();
      else
        stateFlags_ &= ~PLATFORM_STATE_ACTIVE;
      break;
    case WindowEventType::Mouse: {
      // The game's mouse counts from the view's corner, which the split
      // frame moves away from the window's.
      platform::MouseMessage message = event.mouse;
      int2 view = GetClientPosition();
      message.x -= view.x;
      message.y -= view.y;
      if (GlobalMouse) GlobalMouse->HandleMessage(message);
      if (mouseCallback_) mouseCallback_(message);
      break;
    }
    case WindowEventType::DropBegin:
      dropping_ = true;
      droppedFiles_.clear();
      break;
    case WindowEventType::DropFile:
      if (dropping_)
        droppedFiles_.push_back({event.path, event.x, event.y});
      else
        DeliverDrop(event.path, event.x, event.y);  // a drop reported without its frame
      break;
    case WindowEventType::DropComplete:
      // Only a drop of exactly one file means anything.
      if (dropping_ && droppedFiles_.size() == 1)
        DeliverDrop(droppedFiles_[0].path, droppedFiles_[0].screenX, droppedFiles_[0].screenY);
      dropping_ = false;
      droppedFiles_.clear();
      break;
    default:
      break;
  }
}

void LinuxPlatform::HandleSizeEvent(const platform::WindowEvent& event) {
  int32_t width = 0, height = 0;
  if (event.type == WindowEventType::Minimized) {
    stateFlags_ |= PLATFORM_STATE_MINIMIZED;
  } else {
    stateFlags_ &= ~PLATFORM_STATE_MINIMIZED;
    platform::WindowRect client = windowSystem_.GetClientRect();
    width = event.type == WindowEventType::Resized ? event.x : client.width;
    height = event.type == WindowEventType::Resized ? event.y : client.height;
  }
  // With the split frame the view is the root pane's client area, which the
  // frame's layout hands to the resize callback.
  if (editorWindow_ && editorWindow_->GetMainView() && event.type != WindowEventType::Minimized) {
    editorWindow_->Layout(false);
    return;
  }
  if (resizeCallback_) resizeCallback_(0, 0, width, height);
}

void LinuxPlatform::DeliverDrop(const std::string& path, int32_t screenX, int32_t screenY) {
  if (!dropFilesCallback_) return;
  // A path cut to fit would name another file.
  if (path.size() >= FixedString::kCapacity) {
    LogPrintfTo("error", "DropFiles: refused a path of %zu characters (at most %zu fit)", path.size(),
                FixedString::kCapacity - 1);
    return;
  }
  dropFilesCallback_(path.c_str(), screenX, screenY);
}
