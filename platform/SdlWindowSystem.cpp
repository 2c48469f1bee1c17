#include "platform/SdlWindowSystem_local.h"

#include <cstdlib>

#include "platform/Clock.h"
#include "platform/ScanCodes.h"

namespace platform {

static_assert(SDL_BUTTON_LEFT == 1 && SDL_BUTTON_MIDDLE == 2 && SDL_BUTTON_RIGHT == 3,
              "MakeMouseButtonMessage numbers the buttons as SDL does");

std::string ChooseVideoDriver(const char* display, const char* waylandDisplay, const char* videoDriver) {
  auto set = [](const char* value) { return value && *value; };
  if (set(videoDriver) || set(display) || set(waylandDisplay)) return "";
  return "offscreen";
}

bool IsDisplayDriver(const std::string& driver) {
  return !driver.empty() && driver != "offscreen" && driver != "dummy";
}

std::unique_ptr<WindowSystem> StartSdlWindowSystem(VideoStartReport& report) {
  report = VideoStartReport{};
  std::string driver =
      ChooseVideoDriver(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"), std::getenv("SDL_VIDEODRIVER"));
  // Closing the main window is a request the application may refuse, not a
  // quit of its own.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // An overriding hint wins over SDL_VIDEODRIVER, which the fallback must beat.
  if (!driver.empty()) SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, driver.c_str(), SDL_HINT_OVERRIDE);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::string failure = SDL_GetError();
    if (driver == "offscreen") {
      report.error = "the offscreen video driver failed: " + failure;
      return nullptr;
    }
    report.fallbackReason = failure;
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      report.error = std::string("no video driver started: ") + SDL_GetError();
      return nullptr;
    }
  }
  report.driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  uint32_t subsystems = SDL_INIT_VIDEO;
  // Game pads are read in the background too, as they were on their first
  // platform: a game keeps its pad while another window has the focus.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0)
    subsystems |= SDL_INIT_GAMECONTROLLER;
  else
    report.controllerError = SDL_GetError();
  auto windowSystem = std::make_unique<SdlWindowSystem>(subsystems);
  // Boxes need a desktop to appear on; without one the headless answers stand.
  if (IsDisplayDriver(report.driver)) windowSystem->InstallDialogService();
  return windowSystem;
}

SdlWindowSystem::~SdlWindowSystem() {
  if (dialogService_ && GetDialogService() == dialogService_.get()) SetDialogService(nullptr);
  for (int index = 0; index < kMaxControllers; ++index) CloseController(index);
  if (window_) SDL_DestroyWindow(window_);
  if (arrowCursor_) SDL_FreeCursor(arrowCursor_);
  if (waitCursor_) SDL_FreeCursor(waitCursor_);
  SDL_QuitSubSystem(subsystems_);
}

bool SdlWindowSystem::PollEvent(WindowEvent& event) {
  SDL_Event sdl;
  while (SDL_PollEvent(&sdl)) {
    // The editor's interface sees every event first and keeps the ones it uses.
    if (rawEventFilter_ && rawEventFilter_(&sdl)) continue;
    if (!Translate(sdl, event)) continue;
    // The keyboard's next read sees the key down even when it is up again.
    if (event.type == WindowEventType::KeyDown && event.scanCode) pressedSinceRead_[event.scanCode] = 0x80;
    return true;
  }
  return false;
}

void SdlWindowSystem::WaitForEvent() { SDL_WaitEvent(nullptr); }

void SdlWindowSystem::PostQuit() {
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
}

uint64_t SdlWindowSystem::ReadCounter() { return ReadTickCounter(); }
uint64_t SdlWindowSystem::CounterFrequency() { return TickFrequency(); }
void SdlWindowSystem::Sleep(uint32_t milliseconds) { SDL_Delay(milliseconds); }

bool SdlWindowSystem::Translate(const SDL_Event& sdl, WindowEvent& event) {
  event = WindowEvent{};
  switch (sdl.type) {
    case SDL_QUIT:
      event.type = WindowEventType::Quit;
      return true;
    case SDL_WINDOWEVENT:
      return TranslateWindowEvent(sdl.window, event);
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      event.type = sdl.type == SDL_KEYDOWN ? WindowEventType::KeyDown : WindowEventType::KeyUp;
      event.scanCode = ScanCodeFromUsage(sdl.key.keysym.scancode);
      event.control = (sdl.key.keysym.mod & KMOD_CTRL) != 0;
      return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      event.type = WindowEventType::Mouse;
      return MakeMouseButtonMessage(sdl.button.button, sdl.type == SDL_MOUSEBUTTONDOWN, sdl.button.clicks,
                                    sdl.button.x, sdl.button.y, event.mouse);
    case SDL_MOUSEWHEEL: {
      if (sdl.wheel.y == 0) return false;
      int x = 0, y = 0;
      SDL_GetMouseState(&x, &y);
      event.type = WindowEventType::Mouse;
      event.mouse = MakeMouseWheelMessage(sdl.wheel.y, sdl.wheel.direction == SDL_MOUSEWHEEL_FLIPPED, x, y);
      return true;
    }
    case SDL_MOUSEMOTION:
      event.type = WindowEventType::MouseMotion;
      event.x = sdl.motion.x;
      event.y = sdl.motion.y;
      return true;
    case SDL_DROPBEGIN:
      event.type = WindowEventType::DropBegin;
      return true;
    case SDL_DROPCOMPLETE:
      event.type = WindowEventType::DropComplete;
      return true;
    case SDL_DROPFILE: {
      event.type = WindowEventType::DropFile;
      if (sdl.drop.file) {
        event.path = sdl.drop.file;
        SDL_free(sdl.drop.file);
      }
      SDL_GetGlobalMouseState(&event.x, &event.y);
      return true;
    }
    case SDL_DROPTEXT:
      SDL_free(sdl.drop.file);
      return false;
    default:
      return false;
  }
}

bool SdlWindowSystem::TranslateWindowEvent(const SDL_WindowEvent& sdl, WindowEvent& event) {
  switch (sdl.event) {
    case SDL_WINDOWEVENT_CLOSE: event.type = WindowEventType::CloseRequested; return true;
    case SDL_WINDOWEVENT_EXPOSED: event.type = WindowEventType::Exposed; return true;
    case SDL_WINDOWEVENT_MINIMIZED: event.type = WindowEventType::Minimized; return true;
    case SDL_WINDOWEVENT_RESTORED: event.type = WindowEventType::Restored; return true;
    case SDL_WINDOWEVENT_MAXIMIZED: event.type = WindowEventType::Maximized; return true;
    case SDL_WINDOWEVENT_FOCUS_GAINED: event.type = WindowEventType::FocusGained; return true;
    case SDL_WINDOWEVENT_FOCUS_LOST: event.type = WindowEventType::FocusLost; return true;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      event.type = WindowEventType::Resized;
      event.x = sdl.data1;
      event.y = sdl.data2;
      return true;
    default:
      return false;
  }
}

}  // namespace platform
