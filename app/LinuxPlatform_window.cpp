// The main window, its geometry and its state flags.
//
// The window system places and sizes the client area; the platform's window
// geometry is the outer frame unless style flag 4 asks for the client area
// below the toolbar. The frame is what the desktop reports as its borders.
#include "app/LinuxPlatform.h"

#include <algorithm>

#include "core/Log.h"

WindowHandle LinuxPlatform::CreateMainWindow(const char* title, int32_t, int32_t, int32_t width, int32_t height,
                                             uint32_t styleFlags, int32_t) {
  uint32_t flags = 0;
  if (styleFlags & PLATFORM_WINDOW_POPUP) {
    flags |= platform::kWindowBorderless;
  } else {
    if (styleFlags & PLATFORM_WINDOW_RESIZABLE) flags |= platform::kWindowResizable;
    if (styleFlags & PLATFORM_WINDOW_ACCEPT_DROPS) flags |= platform::kWindowAcceptDrops;
  }
  std::string error;
  WindowHandle window = windowSystem_.CreateMainWindow(title ? title : "", width, height, flags, error);
  if (!window) {
    lastError_ = "Failed to create main Win32 window";
    LogPrintfTo("error", "CreateMainWindow: %s", error.c_str());
    return nullptr;
  }
  title_ = title ? title : "";
  styleFlags_ = styleFlags;
  mainWindow_ = window;
  return window;
}

bool LinuxPlatform::SetWindowTitle(const char* text) {
  title_ = text ? text : "";
  if (!(stateFlags_ & PLATFORM_STATE_FULLSCREEN)) windowSystem_.SetWindowTitle(title_.c_str());
  return true;
}

bool LinuxPlatform::SetStateFlags(uint32_t mask, uint32_t value) {
  mask &= ~PLATFORM_STATE_RESERVED;
  uint32_t changed = (stateFlags_ & mask) ^ (value & mask);
  if (changed & PLATFORM_STATE_CURSOR) windowSystem_.ShowCursor((value & PLATFORM_STATE_CURSOR) != 0);
  if (changed & PLATFORM_STATE_FULLSCREEN) {
    // The view loses its sunken edge in fullscreen and gets it back after.
    if (editorWindow_) editorWindow_->SetFullscreen(value & PLATFORM_STATE_FULLSCREEN);
    if (value & PLATFORM_STATE_FULLSCREEN) {
      stateFlags_ |= PLATFORM_STATE_FULLSCREEN;
      savedPlacement_ = windowSystem_.GetClientRect();
      windowSystem_.SetFullscreen(true);
    } else {
      stateFlags_ &= ~PLATFORM_STATE_FULLSCREEN;
      windowSystem_.SetFullscreen(false);
      windowSystem_.SetClientSize(savedPlacement_.width, savedPlacement_.height);
      windowSystem_.SetClientPosition(savedPlacement_.x, savedPlacement_.y);
    }
  }
  stateFlags_ = (stateFlags_ & ~mask) | (value & mask);
  return true;
}

void LinuxPlatform::SetWindowPosition(int32_t x, int32_t y) {
  if (styleFlags_ & PLATFORM_WINDOW_CLIENT_AREA) {
    windowSystem_.SetClientPosition(x, y - toolbarHeight_);
    return;
  }
  platform::WindowBorders frame = windowSystem_.GetBorders();
  windowSystem_.SetClientPosition(x + frame.left, y + frame.top);
}

void LinuxPlatform::SetWindowSize(int32_t width, int32_t height) {
  platform::WindowBorders frame = windowSystem_.GetBorders();
  int32_t clientWidth = width, clientHeight = height + toolbarHeight_;
  if (!(styleFlags_ & PLATFORM_WINDOW_CLIENT_AREA)) {
    clientWidth = width - frame.left - frame.right;
    clientHeight = height - frame.top - frame.bottom;
  }
  platform::WindowRect workArea = windowSystem_.GetWorkArea();
  if (clientWidth + frame.left + frame.right > workArea.width &&
      clientHeight + frame.top + frame.bottom > workArea.height) {
    windowSystem_.MaximizeWindow();
    return;
  }
  windowSystem_.SetClientSize(clientWidth, clientHeight);
}

int2 LinuxPlatform::GetWindowPosition() {
  platform::WindowRect client = windowSystem_.GetClientRect();
  if (styleFlags_ & PLATFORM_WINDOW_CLIENT_AREA) return int2(client.x, client.y + toolbarHeight_);
  platform::WindowBorders frame = windowSystem_.GetBorders();
  return int2(client.x - frame.left, client.y - frame.top);
}

int2 LinuxPlatform::GetWindowSize() {
  platform::WindowRect client = windowSystem_.GetClientRect();
  if (styleFlags_ & PLATFORM_WINDOW_CLIENT_AREA) return int2(client.width, client.height - toolbarHeight_);
  platform::WindowBorders frame = windowSystem_.GetBorders();
  return int2(client.width + frame.left + frame.right, client.height + frame.top + frame.bottom);
}

void LinuxPlatform::CreateMainFrame() {
  // A game player has no panes to share the window with: its main window is
  // the view, without the frame's border.
  if (!editorWindow_) {
    viewWindow_ = mainWindow_;
    return;
  }
  // The game view's changes are the resize callback's.
  editorWindow_->CreateFrame(
      [this] {
        platform::WindowRect client = windowSystem_.GetClientRect();
        return int2(client.width, client.height);
      },
      [this](int2, int2 size) {
        if (resizeCallback_) resizeCallback_(0, 0, size.x, size.y);
      },
      GetToolbarHeight());
  viewWindow_ = editorWindow_->GetViewWindow();
}

void LinuxPlatform::SetEditorLayout(bool editorLayout) {
  if (editorWindow_) editorWindow_->SetEditorLayout(editorLayout);
}

void LinuxPlatform::RelayoutFrame(int32_t flag) {
  if (editorWindow_) editorWindow_->Layout(flag != 0);
}

int2 LinuxPlatform::GetClientPosition() {
  return editorWindow_ ? editorWindow_->GetViewClientPosition() : int2(0, 0);
}

int2 LinuxPlatform::GetClientSize() {
  if (editorWindow_ && editorWindow_->GetMainView()) return editorWindow_->GetViewClientSize();
  platform::WindowRect client = windowSystem_.GetClientRect();
  return int2(client.width, client.height);
}

int2 LinuxPlatform::GetScreenSize() {
  platform::WindowRect screen = windowSystem_.GetScreenRect();
  return int2(screen.width, screen.height);
}

int2 LinuxPlatform::GetWorkAreaPosition() {
  platform::WindowRect workArea = windowSystem_.GetWorkArea();
  return int2(workArea.x, workArea.y);
}

int2 LinuxPlatform::GetWorkAreaSize() {
  platform::WindowRect workArea = windowSystem_.GetWorkArea();
  return int2(workArea.width, workArea.height);
}

void LinuxPlatform::KeepWindowOnWorkArea() {
  if (stateFlags_ & PLATFORM_STATE_FULLSCREEN) return;
  // The client rectangle holds the menu bar and the toolbar rows; the
  // desktop's frame lies around it.
  platform::WindowRect area = windowSystem_.GetWorkArea();
  platform::WindowBorders frame = windowSystem_.GetBorders();
  platform::WindowRect client = windowSystem_.GetClientRect();
  int32_t maxWidth = std::max(1, area.width - frame.left - frame.right);
  int32_t maxHeight = std::max(1, area.height - frame.top - frame.bottom);
  int32_t width = std::min(client.width, maxWidth), height = std::min(client.height, maxHeight);
  if (width != client.width || height != client.height) windowSystem_.SetClientSize(width, height);
  int32_t x = std::clamp(client.x, area.x + frame.left, area.x + frame.left + maxWidth - width);
  int32_t y = std::clamp(client.y, area.y + frame.top, area.y + frame.top + maxHeight - height);
  if (x != client.x || y != client.y) windowSystem_.SetClientPosition(x, y);
}

void LinuxPlatform::CreateToolbar(int32_t bitmapId, const ToolbarButton* buttons, int32_t count) {
  // The toolbar is kept as a model; the editor's interface draws it below
  // its menu bar, and the two rows are the toolbar's height. Without the
  // interface nothing shows it and it takes no room.
  if (stateFlags_ & PLATFORM_STATE_FULLSCREEN) return;
  toolbarModel_.Create(bitmapId, buttons, count);
  toolbarHeight_ = editorWindow_ ? editorWindow_->GetTopRowsHeight() : 0;
  if (editorWindow_) editorWindow_->SetTopOffset(toolbarHeight_);
}

int32_t LinuxPlatform::SetCursorShape(int32_t shape) {
  // Shown at once: the commands that ask for the wait cursor run within one
  // frame. The previous shape is answered so that callers can restore it.
  int32_t previous = cursorShape_;
  cursorShape_ = shape;
  windowSystem_.SetSystemCursor(shape == PLATFORM_CURSOR_WAIT ? platform::kSystemCursorWait
                                                              : platform::kSystemCursorArrow);
  return previous;
}

void LinuxPlatform::FlashWindow() { windowSystem_.FlashWindow(); }

void LinuxPlatform::ShowMainWindow() {
  // Only a window still hidden is shown: showing it again would restore a
  // window the user minimised.
  if (!windowSystem_.IsWindowShown()) windowSystem_.ShowWindow();
}
