#pragma once
// A game controller made in software, for tests and benchmarks that drive the
// real SDL path without hardware: SDL's virtual joysticks. The SDL window-system
// backend must be running (it starts SDL's game-controller subsystem); the
// backend then lists, opens and reads the controller like a plugged-in one.
//
// With the standard layout the window system knows the controller as a pad of
// the common layout and reads it through that mapping: axes and buttons are
// numbered as in PadReadings (ControllerScaling.h). Otherwise it is a raw
// joystick: six axes (x, y, z, x rotation, y rotation, z rotation), one hat
// and kRawButtons buttons, read as they stand.
//
// New values are seen once the window system has taken its events (the main
// loop's event poll, or WindowSystem::ReadKeyboard). Main thread only.
#include <cstdint>
#include <string>

namespace platform {

class VirtualController {
 public:
  static constexpr int kAxes = 6;
  static constexpr int kPadButtons = 15;
  static constexpr int kRawButtons = 11;

  VirtualController(std::string name, bool standardLayout);
  ~VirtualController();  // detaches
  VirtualController(const VirtualController&) = delete;
  VirtualController& operator=(const VirtualController&) = delete;

  // Plugs the controller in (at rest); false with the reason in the error
  // when SDL refuses. Attaching an attached controller changes nothing.
  bool Attach();
  // Unplugs it; its readers see it gone.
  void Detach();
  bool IsAttached() const { return joystick_ != nullptr; }
  const std::string& GetError() const { return error_; }

  // -32768..32767, 0 at rest (a pad's triggers: 0 released, 32767 pulled).
  void SetAxis(int axis, int16_t value);
  void SetButton(int button, bool down);
  // Hat bits: 1 up, 2 right, 4 down, 8 left (raw joysticks only).
  void SetHat(uint8_t bits);

 private:
  std::string name_;
  bool standardLayout_;
  std::string error_;
  void* joystick_ = nullptr;  // SDL's joystick, opened while attached
  int32_t instanceId_ = -1;
};

}  // namespace platform
