#pragma once
// The SDL2 backend's class, shared by its implementation files
// (SdlWindowSystem.cpp: start, events, time, window; SdlWindowSystem_input.cpp:
// keyboard, cursor and game controllers). Only platform/ includes this.
#include <SDL2/SDL.h>

#include "platform/SdlWindowSystem.h"

namespace platform {

class SdlWindowSystem : public WindowSystem {
 public:
  SdlWindowSystem(uint32_t initialisedSubsystems) : subsystems_(initialisedSubsystems) {}
  ~SdlWindowSystem() override;

  bool PollEvent(WindowEvent& event) override;
  void WaitForEvent() override;
  void PostQuit() override;
  uint64_t ReadCounter() override;
  uint64_t CounterFrequency() override;
  void Sleep(uint32_t milliseconds) override;
  bool IsWindowShown() override;
  void ShowWindow() override;
  bool ReadKeyboard(uint8_t keys[256]) override;
  void GetCursorPosition(int32_t& x, int32_t& y) override;
  void SetCursorPosition(int32_t x, int32_t y) override;
  std::vector<ControllerInfo> ListControllers() override;
  bool OpenController(int index) override;
  bool ReadController(int index, ControllerState& state) override;
  void CloseController(int index) override;

 private:
  // Turns one SDL event into ours; false for events the platform ignores.
  bool Translate(const SDL_Event& sdl, WindowEvent& event);
  bool TranslateWindowEvent(const SDL_WindowEvent& sdl, WindowEvent& event);

  uint32_t subsystems_;
  SDL_Window* window_ = nullptr;
  // Set once the platform showed the window; a window the user minimised
  // (which some desktops report as hidden) is never shown again by us.
  bool shownByUs_ = false;

  struct OpenedController {
    SDL_GameController* controller = nullptr;  // a pad with a known layout
    SDL_Joystick* joystick = nullptr;          // any other controller
  };
  OpenedController controllers_[kMaxControllers];
};

}  // namespace platform
