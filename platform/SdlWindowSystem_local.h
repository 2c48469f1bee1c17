#pragma once
// The SDL2 backend's class, shared by its implementation files
// (SdlWindowSystem.cpp: start, events, time; SdlWindowSystem_window.cpp: the
// main window; SdlWindowSystem_input.cpp: keyboard, cursor and game
// controllers). Only platform/ includes this.
#include <SDL2/SDL.h>

#include <memory>

#include "platform/Dialogs.h"
#include "platform/SdlWindowSystem.h"

namespace platform {

class SdlWindowSystem;

// The dialog service with a display: choice boxes as SDL message boxes over
// the main window, file and folder dialogs through zenity while the window
// keeps answering the desktop (SdlDialogService.cpp).
class SdlDialogService : public DialogService {
 public:
  explicit SdlDialogService(SdlWindowSystem& windowSystem) : windowSystem_(windowSystem) {}
  DialogAnswer Show(const DialogRequest& request) override;

 private:
  SdlWindowSystem& windowSystem_;
};

class SdlWindowSystem : public WindowSystem {
 public:
  SdlWindowSystem(uint32_t initialisedSubsystems) : subsystems_(initialisedSubsystems) {}
  ~SdlWindowSystem() override;

  bool PollEvent(WindowEvent& event) override;
  void WaitForEvent() override;
  void PostQuit() override;
  void SetRawEventFilter(RawEventFilter filter) override { rawEventFilter_ = std::move(filter); }
  uint64_t ReadCounter() override;
  uint64_t CounterFrequency() override;
  void Sleep(uint32_t milliseconds) override;
  void* CreateMainWindow(const char* title, int32_t width, int32_t height, uint32_t flags,
                         std::string& error) override;
  bool IsWindowShown() override;
  void ShowWindow() override;
  void SetWindowTitle(const char* title) override;
  WindowRect GetClientRect() override;
  void SetClientPosition(int32_t x, int32_t y) override;
  void SetClientSize(int32_t width, int32_t height) override;
  WindowBorders GetBorders() override;
  void MaximizeWindow() override;
  void MinimizeWindow() override;
  void SetFullscreen(bool fullscreen) override;
  void ShowCursor(bool shown) override;
  void SetSystemCursor(int32_t cursor) override;
  int32_t GetSystemCursor() override { return systemCursor_; }
  void FlashWindow() override;
  WindowRect GetScreenRect() override;
  WindowRect GetWorkArea() override;

  SDL_Window* GetSdlWindow() const { return window_; }
  // Installs the SDL dialog service as the process's one, for as long as this
  // backend lives.
  void InstallDialogService();
  bool ReadKeyboard(uint8_t keys[256]) override;
  void InjectKey(uint8_t scanCode, bool down) override;
  void GetCursorPosition(int32_t& x, int32_t& y) override;
  void SetCursorPosition(int32_t x, int32_t y) override;
  void SetMouseCapture(bool captured) override;
  std::vector<ControllerInfo> ListControllers() override;
  bool OpenController(int index) override;
  bool ReadController(int index, ControllerState& state) override;
  void CloseController(int index) override;

 private:
  // Turns one SDL event into ours; false for events the platform ignores.
  bool Translate(const SDL_Event& sdl, WindowEvent& event);
  bool TranslateWindowEvent(const SDL_WindowEvent& sdl, WindowEvent& event);

  uint32_t subsystems_;
  RawEventFilter rawEventFilter_;
  SDL_Window* window_ = nullptr;
  SDL_Cursor* arrowCursor_ = nullptr;
  SDL_Cursor* waitCursor_ = nullptr;
  int32_t systemCursor_ = kSystemCursorArrow;
  // Set once the platform showed the window; a window the user minimised
  // (which some desktops report as hidden) is never shown again by us.
  bool shownByUs_ = false;

  struct OpenedController {
    SDL_GameController* controller = nullptr;  // a pad with a known layout
    SDL_Joystick* joystick = nullptr;          // any other controller
  };
  OpenedController controllers_[kMaxControllers];
  // Keys injected down and not yet up, by scan code: SDL's keyboard state
  // follows only the desktop's own events, so the snapshot adds these.
  uint8_t injectedKeys_[256] = {};
  // Keys whose press event was handed out since the last ReadKeyboard (0x80).
  uint8_t pressedSinceRead_[256] = {};
  std::unique_ptr<SdlDialogService> dialogService_;
};

}  // namespace platform
