#pragma once
// The input devices of a running platform, over its window-system backend:
// the keyboard (DirectInputKeyboard), the mouse (Win32Mouse) and one game pad
// (DirectInputJoystick) per recorded controller. The keyboard and the mouse
// date what they see by one clock, the platform's time.
//
// Controller records: the first count of joysticks lists the backend's game
// controllers once into at most kMaxRecords records, which joysticks take as
// they open them. A joystick whose controller fails frees its record. The
// controllers are listed anew (at most once per kRelistSeconds of the clock)
// when a joystick finds no record it can open, or after a controller failed
// (the backend's list indexes may have moved, so until the new listing nothing
// opens): every joystick lets go of its controller and opens again, on its
// next poll, from the fresh list in list order. The number of joysticks stays
// the first count for the run.
//
// Start-up installs one (SetInputDeviceFactory) before the platform makes its
// mouse and keyboard, and removes it at shutdown; tests install one over the
// scripted backend. The backend must outlive the factory and its devices; a
// joystick that outlives the factory reads nothing.
#include <functional>
#include <string>
#include <vector>

#include "devices/InputDeviceFactory.h"

namespace platform {
class WindowSystem;
}

class DirectInputJoystick;

struct ControllerRecord {
  bool valid = false;  // set when recorded
  bool taken = false;  // a joystick has the controller open
  bool standardLayout = false;
  std::string instanceName;
  std::string productName;
};

class WindowSystemInputFactory : public InputDeviceFactory {
 public:
  static constexpr int kMaxRecords = 8;
  // The shortest time between two listings of the controllers.
  static constexpr double kRelistSeconds = 1.0;

  // clock: seconds of platform time; without one, the backend's counter.
  explicit WindowSystemInputFactory(platform::WindowSystem& backend, std::function<double()> clock = {});
  ~WindowSystemInputFactory() override;

  MouseDevice* CreateMouse() override;
  KeyboardDevice* CreateKeyboard() override;
  uint32_t EnumerateJoysticks() override;
  // Null for an index at or beyond the count.
  JoystickDevice* CreateJoystick(int index) override;

  const ControllerRecord& GetRecord(int record) const { return records_[record]; }

  // For the joysticks. Opens the first free record's controller, listing the
  // controllers again when none opens and the last listing is old enough;
  // answers the record and its kind (DirectInputJoystick's kinds), -1 when
  // no controller could be opened.
  int OpenFreeRecord(int32_t& kind);
  // Closes a record's controller and frees the record; failed: the
  // controller could not be read.
  void CloseRecord(int record, bool failed = false);
  // The backend's controller index of a record.
  int BackendIndexOf(int record) const { return record; }
  void AddJoystick(DirectInputJoystick* joystick);
  void RemoveJoystick(DirectInputJoystick* joystick);

 private:
  void ListControllers();
  int OpenFirstFree(int32_t& kind);

  platform::WindowSystem& backend_;
  std::function<double()> clock_;
  bool listed_ = false;
  bool stale_ = false;  // a controller failed since the last listing
  double listedAt_ = 0.0;
  uint32_t joystickCount_ = 0;  // the first listing's count
  ControllerRecord records_[kMaxRecords];
  std::vector<DirectInputJoystick*> joysticks_;
};
