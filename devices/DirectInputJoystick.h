#pragma once
// A game pad over the window-system backend: each Poll reads one controller
// (WindowSystem::ReadController) and, for a converted pad, turns the reading
// into the 28 inputs of JoystickDevice.h: sticks, triggers and the direction
// pad by halves and directions, buttons by their layout position.
//
// Which controller a joystick reads comes from the controller records of its
// factory (WindowSystemInputFactory): the first free one that opens. A pad the
// window system reads in the common layout, or one whose product name holds
// "360", is converted (kind 4); any other controller is opened and read but
// reports every input at rest (kind 0).
//
// A failed read releases the controller and its record ("Failed to acquire
// device"), sets every input at rest, and the next Poll opens again; the
// factory lists the controllers anew after a failure or when no record is
// free (at most once a second), so an unplugged pad that comes back is read
// again.
//
// The most recently activated input is one index shared by every pad (29 when
// none): a pad's current input may name an input another pad pressed.
#include <cstdint>
#include <string>

#include "devices/JoystickDevice.h"

namespace platform {
class WindowSystem;
struct ControllerState;
}  // namespace platform

class WindowSystemInputFactory;

class DirectInputJoystick : public JoystickDevice {
 public:
  static constexpr int kNumInputs = 28;
  static constexpr int32_t kNoInput = 29;
  static constexpr int32_t kKindGeneric = 0;
  static constexpr int32_t kKindConverted = 4;
  static constexpr uint32_t kUnknownCode = 0x20000;
  // The range the conversion reads axes in (the backend's -1000..1000).
  static constexpr double kAxisRange = 1000.0;

  // The backend must outlive the joystick; a factory that goes first lets it
  // go (ForgetFactory), and the joystick reads nothing from then on.
  DirectInputJoystick(WindowSystemInputFactory& factory, platform::WindowSystem& backend);
  ~DirectInputJoystick() override;

  bool IsPresent() override { return true; }
  bool Poll() override;
  void EndFrame() override;
  const char* GetErrorText() override { return error_.c_str(); }
  bool IsButtonPressed(int input) override;
  bool IsButtonReleased(int input) override;
  bool IsButtonDown(int input) override;
  float GetAxis(int input) override;
  float GetAxisClamped(int input) override;
  uint32_t GetButtonMask() override;
  int32_t GetCurrentInput() override { return current_; }
  int32_t GetLastInput() override { return last_; }
  int32_t UnusedInteger() override { return 0; }
  uint32_t GetButtonCode(int input) override;
  const char* GetButtonName(int input) override;
  int32_t GetNumAxes() override { return kNumInputs + 1; }
  void UnusedOperation(int, int) override {}
  float UnusedFloat() override { return 0.0f; }

  // Turns one reading into the inputs; answers the most recent input.
  int32_t Convert(const platform::ControllerState& reading);
  // Closes the controller and frees its record; every input is at rest.
  void ReleaseDevice();
  bool IsOpen() const { return record_ >= 0; }
  // Releases the controller and drops the factory, which is going away.
  void ForgetFactory();
  int32_t GetKind() const { return kind_; }
  // The state word of an input (bit 2 down, bit 1 changed), 0 outside 0..27.
  uint32_t GetState(int input) const { return IsInput(input) ? states_[input] : 0; }

  // The index shared by all pads; a fresh run starts at kNoInput.
  static void ResetMostRecentInput();

 private:
  static constexpr uint32_t kDown = 2;
  static constexpr uint32_t kChanged = 1;

  static bool IsInput(int input) { return input >= 0 && input < kNumInputs; }
  bool Open();
  void Release(bool failed);
  void Set(int input, float value);
  void ClearInputs();

  WindowSystemInputFactory* factory_;
  platform::WindowSystem& backend_;
  std::string error_;
  int record_ = -1;  // the open controller's record, -1 when none is open
  int32_t current_ = kNoInput;
  int32_t last_ = kNoInput;
  int32_t kind_ = kKindGeneric;
  uint32_t states_[kNumInputs] = {};
  float values_[kNumInputs] = {};
};
