// The SDL backend's input sources: the keyboard snapshot by scan code, the
// cursor, and game controllers read into the shape of ControllerState.
#include <cstdint>
#include <cstring>

#include "platform/ControllerScaling.h"
#include "platform/ScanCodes.h"
#include "platform/SdlWindowSystem_local.h"

namespace platform {

namespace {

// Marks the key of SDL usage `usage` down in keys when SDL holds it down.
inline void MarkDown(const uint8_t* state, int usage, uint8_t keys[256]) {
  if (!state[usage]) return;
  if (uint8_t scanCode = ScanCodeFromUsage(usage)) keys[scanCode] = 0x80;
}

}  // namespace

bool SdlWindowSystem::ReadKeyboard(uint8_t keys[256]) {
  // SDL's key state follows the events it has taken from the desktop; without
  // this a caller that waits on a key would never see it change.
  SDL_PumpEvents();
  int count = 0;
  const uint8_t* state = SDL_GetKeyboardState(&count);
  if (!state) return false;
  // Scan code 0 is never a key: neither injection nor an event sets it.
  for (int scanCode = 0; scanCode < 256; ++scanCode) keys[scanCode] = injectedKeys_[scanCode] | pressedSinceRead_[scanCode];
  keys[0] = 0;
  std::memset(pressedSinceRead_, 0, sizeof pressedSinceRead_);
  // Few keys are down at a time: SDL's array is read eight usages a word and
  // only the words holding a pressed key are looked at one by one.
  int usage = 0;
  for (; usage + 8 <= count; usage += 8) {
    uint64_t word;
    std::memcpy(&word, state + usage, sizeof word);
    if (word == 0) continue;
    for (int k = usage; k < usage + 8; ++k) MarkDown(state, k, keys);
  }
  for (; usage < count; ++usage) MarkDown(state, usage, keys);
  return true;
}

void SdlWindowSystem::InjectKey(uint8_t scanCode, bool down) {
  if (scanCode == 0) return;
  injectedKeys_[scanCode] = down ? 0x80 : 0;
  // A real key event in SDL's queue, so the window procedure sees it as it
  // would see the desktop's.
  SDL_Event sdl{};
  sdl.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  sdl.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  sdl.key.windowID = window_ ? SDL_GetWindowID(window_) : 0;
  sdl.key.keysym.scancode = SDL_Scancode(UsageFromScanCode(scanCode));
  sdl.key.keysym.sym = SDL_GetKeyFromScancode(sdl.key.keysym.scancode);
  sdl.key.keysym.mod = SDL_GetModState();
  SDL_PushEvent(&sdl);
}

void SdlWindowSystem::GetCursorPosition(int32_t& x, int32_t& y) {
  // The global position minus the window's, so the answer holds outside the
  // window too (a drag that leaves it keeps its coordinates).
  int globalX = 0, globalY = 0;
  SDL_GetGlobalMouseState(&globalX, &globalY);
  int windowX = 0, windowY = 0;
  if (window_) SDL_GetWindowPosition(window_, &windowX, &windowY);
  x = globalX - windowX;
  y = globalY - windowY;
}

void SdlWindowSystem::SetCursorPosition(int32_t x, int32_t y) {
  if (window_)
    SDL_WarpMouseInWindow(window_, x, y);
  else
    SDL_WarpMouseGlobal(x, y);
}

void SdlWindowSystem::SetMouseCapture(bool captured) {
  // Capture needs the focus; without it (or on a driver that cannot capture)
  // the window simply keeps the ordinary mouse reports.
  if (window_) SDL_CaptureMouse(captured ? SDL_TRUE : SDL_FALSE);
}

std::vector<ControllerInfo> SdlWindowSystem::ListControllers() {
  std::vector<ControllerInfo> list;
  if (!(subsystems_ & SDL_INIT_GAMECONTROLLER)) return list;
  int count = SDL_NumJoysticks();
  for (int index = 0; index < count && index < kMaxControllers; ++index) {
    ControllerInfo info;
    const char* name = SDL_JoystickNameForIndex(index);
    info.instanceName = name ? name : "";
    info.standardLayout = SDL_IsGameController(index);
    const char* product = info.standardLayout ? SDL_GameControllerNameForIndex(index) : nullptr;
    info.productName = product ? product : info.instanceName;
    list.push_back(info);
  }
  return list;
}

bool SdlWindowSystem::OpenController(int index) {
  if (index < 0 || index >= kMaxControllers || !(subsystems_ & SDL_INIT_GAMECONTROLLER)) return false;
  CloseController(index);
  OpenedController& opened = controllers_[index];
  if (SDL_IsGameController(index))
    opened.controller = SDL_GameControllerOpen(index);
  else
    opened.joystick = SDL_JoystickOpen(index);
  return opened.controller || opened.joystick;
}

namespace {

static_assert(SDL_CONTROLLER_AXIS_MAX == 6 && SDL_CONTROLLER_BUTTON_DPAD_RIGHT == 14,
              "PadReadings keeps the window system's order of axes and buttons");

void ReadPad(SDL_GameController* pad, ControllerState& state) {
  PadReadings readings;
  for (int axis = 0; axis < SDL_CONTROLLER_AXIS_MAX; ++axis)
    readings.axes[axis] = SDL_GameControllerGetAxis(pad, SDL_GameControllerAxis(axis));
  for (int button = 0; button <= SDL_CONTROLLER_BUTTON_DPAD_RIGHT; ++button)
    readings.buttons[button] = SDL_GameControllerGetButton(pad, SDL_GameControllerButton(button)) != 0;
  state = ConvertPadReadings(readings);
}

void ReadJoystick(SDL_Joystick* joystick, ControllerState& state) {
  int32_t* axes[] = {&state.x, &state.y, &state.z, &state.rx, &state.ry, &state.rz};
  int axisCount = SDL_JoystickNumAxes(joystick);
  for (int i = 0; i < axisCount && i < int(std::size(axes)); ++i)
    *axes[i] = ScaleStickAxis(SDL_JoystickGetAxis(joystick, i));
  int hatCount = SDL_JoystickNumHats(joystick);
  for (int i = 0; i < hatCount && i < 4; ++i) state.pov[i] = HatToPov(SDL_JoystickGetHat(joystick, i));
  int buttonCount = SDL_JoystickNumButtons(joystick);
  for (int i = 0; i < buttonCount && i < kControllerButtons; ++i)
    state.buttons[i] = SDL_JoystickGetButton(joystick, i) ? 0x80 : 0;
}

}  // namespace

bool SdlWindowSystem::ReadController(int index, ControllerState& state) {
  if (index < 0 || index >= kMaxControllers) return false;
  OpenedController& opened = controllers_[index];
  state = ControllerState{};
  if (opened.controller && SDL_GameControllerGetAttached(opened.controller)) {
    ReadPad(opened.controller, state);
    return true;
  }
  if (opened.joystick && SDL_JoystickGetAttached(opened.joystick)) {
    ReadJoystick(opened.joystick, state);
    return true;
  }
  return false;
}

void SdlWindowSystem::CloseController(int index) {
  if (index < 0 || index >= kMaxControllers) return;
  OpenedController& opened = controllers_[index];
  if (opened.controller) SDL_GameControllerClose(opened.controller);
  if (opened.joystick) SDL_JoystickClose(opened.joystick);
  opened = OpenedController{};
}

}  // namespace platform
