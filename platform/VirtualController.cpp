#include "platform/VirtualController.h"

#include <SDL2/SDL.h>

namespace platform {

namespace {

SDL_Joystick* AsJoystick(void* joystick) { return static_cast<SDL_Joystick*>(joystick); }

// The device index of an attached joystick, -1 when it is no longer listed.
int DeviceIndexOf(SDL_JoystickID instanceId) {
  for (int index = 0; index < SDL_NumJoysticks(); ++index)
    if (SDL_JoystickGetDeviceInstanceID(index) == instanceId) return index;
  return -1;
}

}  // namespace

VirtualController::VirtualController(std::string name, bool standardLayout)
    : name_(std::move(name)), standardLayout_(standardLayout) {}

VirtualController::~VirtualController() { Detach(); }

bool VirtualController::Attach() {
  if (joystick_) return true;
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = standardLayout_ ? SDL_JOYSTICK_TYPE_GAMECONTROLLER : SDL_JOYSTICK_TYPE_UNKNOWN;
  desc.naxes = kAxes;
  desc.nbuttons = standardLayout_ ? kPadButtons : kRawButtons;
  desc.nhats = standardLayout_ ? 0 : 1;
  desc.name = name_.c_str();
  int deviceIndex = SDL_JoystickAttachVirtualEx(&desc);
  if (deviceIndex < 0) {
    error_ = SDL_GetError();
    return false;
  }
  SDL_Joystick* joystick = SDL_JoystickOpen(deviceIndex);
  if (!joystick) {
    error_ = SDL_GetError();
    SDL_JoystickDetachVirtual(deviceIndex);
    return false;
  }
  joystick_ = joystick;
  instanceId_ = SDL_JoystickInstanceID(joystick);
  error_.clear();
  return true;
}

void VirtualController::Detach() {
  if (!joystick_) return;
  int deviceIndex = DeviceIndexOf(instanceId_);
  if (deviceIndex >= 0) SDL_JoystickDetachVirtual(deviceIndex);
  SDL_JoystickClose(AsJoystick(joystick_));
  joystick_ = nullptr;
  instanceId_ = -1;
}

void VirtualController::SetAxis(int axis, int16_t value) {
  if (joystick_) SDL_JoystickSetVirtualAxis(AsJoystick(joystick_), axis, value);
}

void VirtualController::SetButton(int button, bool down) {
  if (joystick_) SDL_JoystickSetVirtualButton(AsJoystick(joystick_), button, down ? SDL_PRESSED : SDL_RELEASED);
}

void VirtualController::SetHat(uint8_t bits) {
  if (joystick_) SDL_JoystickSetVirtualHat(AsJoystick(joystick_), 0, bits);
}

}  // namespace platform
