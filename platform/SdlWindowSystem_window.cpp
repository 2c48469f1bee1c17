// The SDL backend's main window: creation, geometry, fullscreen, cursor and
// the display's bounds.
#include "platform/SdlWindowSystem_local.h"

namespace platform {

void* SdlWindowSystem::CreateMainWindow(const char* title, int32_t width, int32_t height, uint32_t flags,
                                        std::string& error) {
  if (window_) {
    error = "the main window exists already";
    return nullptr;
  }
  uint32_t sdlFlags = SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL;
  if (flags & kWindowBorderless) sdlFlags |= SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP;
  if (flags & kWindowResizable) sdlFlags |= SDL_WINDOW_RESIZABLE;
  window_ = SDL_CreateWindow(title, 0, 0, width, height, sdlFlags);
  if (!window_) {
    error = SDL_GetError();
    return nullptr;
  }
  // Drops are the application's to accept or refuse in SDL, not the window's.
  uint8_t drops = (flags & kWindowAcceptDrops) ? SDL_ENABLE : SDL_DISABLE;
  SDL_EventState(SDL_DROPBEGIN, drops);
  SDL_EventState(SDL_DROPFILE, drops);
  SDL_EventState(SDL_DROPCOMPLETE, drops);
  shownByUs_ = false;
  return window_;
}

bool SdlWindowSystem::IsWindowShown() { return window_ && shownByUs_; }

void SdlWindowSystem::ShowWindow() {
  if (!window_ || shownByUs_) return;
  SDL_ShowWindow(window_);
  shownByUs_ = true;
}

void SdlWindowSystem::SetWindowTitle(const char* title) {
  if (window_) SDL_SetWindowTitle(window_, title);
}

WindowRect SdlWindowSystem::GetClientRect() {
  WindowRect rect;
  if (!window_) return rect;
  SDL_GetWindowPosition(window_, &rect.x, &rect.y);
  SDL_GetWindowSize(window_, &rect.width, &rect.height);
  return rect;
}

void SdlWindowSystem::SetClientPosition(int32_t x, int32_t y) {
  if (window_) SDL_SetWindowPosition(window_, x, y);
}

void SdlWindowSystem::SetClientSize(int32_t width, int32_t height) {
  if (window_) SDL_SetWindowSize(window_, width, height);
}

WindowBorders SdlWindowSystem::GetBorders() {
  WindowBorders borders;
  // Fails (and leaves zeros) for a borderless window or a desktop that does
  // not tell; the client area is then the whole window.
  if (window_ && SDL_GetWindowBordersSize(window_, &borders.top, &borders.left, &borders.bottom, &borders.right) != 0)
    borders = WindowBorders{};
  return borders;
}

void SdlWindowSystem::MaximizeWindow() {
  if (window_) SDL_MaximizeWindow(window_);
}

void SdlWindowSystem::MinimizeWindow() {
  if (window_) SDL_MinimizeWindow(window_);
}

void SdlWindowSystem::SetFullscreen(bool fullscreen) {
  if (window_) SDL_SetWindowFullscreen(window_, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void SdlWindowSystem::ShowCursor(bool shown) { SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE); }

void SdlWindowSystem::SetSystemCursor(int32_t cursor) {
  if (cursor != kSystemCursorWait) cursor = kSystemCursorArrow;
  systemCursor_ = cursor;
  SDL_Cursor*& made = cursor == kSystemCursorWait ? waitCursor_ : arrowCursor_;
  // SDL keeps a cursor until it is freed; each shape is made once and kept.
  if (!made) made = SDL_CreateSystemCursor(cursor == kSystemCursorWait ? SDL_SYSTEM_CURSOR_WAIT : SDL_SYSTEM_CURSOR_ARROW);
  if (made) SDL_SetCursor(made);
}

void SdlWindowSystem::FlashWindow() {
  if (window_) SDL_FlashWindow(window_, SDL_FLASH_UNTIL_FOCUSED);
}

WindowRect SdlWindowSystem::GetScreenRect() {
  SDL_Rect bounds{};
  SDL_GetDisplayBounds(0, &bounds);
  return WindowRect{bounds.x, bounds.y, bounds.w, bounds.h};
}

WindowRect SdlWindowSystem::GetWorkArea() {
  SDL_Rect bounds{};
  SDL_GetDisplayUsableBounds(0, &bounds);
  return WindowRect{bounds.x, bounds.y, bounds.w, bounds.h};
}

}  // namespace platform
