#include "devices/WindowSystemInputFactory.h"

#include <algorithm>

#include "devices/DirectInputJoystick.h"
#include "devices/DirectInputKeyboard.h"
#include "devices/Win32Mouse.h"
#include "platform/WindowSystem.h"

static_assert(WindowSystemInputFactory::kMaxRecords == platform::kMaxControllers,
              "one record per controller the backend can list");

WindowSystemInputFactory::WindowSystemInputFactory(platform::WindowSystem& backend, std::function<double()> clock)
    : backend_(backend), clock_(std::move(clock)) {
  if (clock_) return;
  clock_ = [&backend] {
    uint64_t frequency = backend.CounterFrequency();
    return frequency ? double(backend.ReadCounter()) / double(frequency) : 0.0;
  };
}

WindowSystemInputFactory::~WindowSystemInputFactory() {
  // Joysticks the platform still holds keep reading nothing.
  for (DirectInputJoystick* joystick : joysticks_) joystick->ForgetFactory();
}

MouseDevice* WindowSystemInputFactory::CreateMouse() { return new Win32Mouse(backend_, clock_); }

KeyboardDevice* WindowSystemInputFactory::CreateKeyboard() { return new DirectInputKeyboard(backend_, clock_); }

uint32_t WindowSystemInputFactory::EnumerateJoysticks() {
  if (!listed_) {
    ListControllers();
    joystickCount_ = 0;
    for (const ControllerRecord& record : records_) joystickCount_ += record.valid ? 1 : 0;
  }
  return joystickCount_;
}

JoystickDevice* WindowSystemInputFactory::CreateJoystick(int index) {
  if (index < 0 || uint32_t(index) >= EnumerateJoysticks()) return nullptr;
  return new DirectInputJoystick(*this, backend_);
}

void WindowSystemInputFactory::ListControllers() {
  std::vector<platform::ControllerInfo> listed = backend_.ListControllers();
  for (int i = 0; i < kMaxRecords; ++i) {
    ControllerRecord& record = records_[i];
    record = ControllerRecord{};
    if (i >= int(listed.size())) continue;
    record.valid = true;
    record.standardLayout = listed[size_t(i)].standardLayout;
    record.instanceName = listed[size_t(i)].instanceName;
    record.productName = listed[size_t(i)].productName;
  }
  listed_ = true;
  listedAt_ = clock_();
}

int WindowSystemInputFactory::OpenFirstFree(int32_t& kind) {
  for (int i = 0; i < kMaxRecords; ++i) {
    ControllerRecord& record = records_[i];
    if (!record.valid || record.taken) continue;
    if (!backend_.OpenController(BackendIndexOf(i))) continue;
    record.taken = true;
    // The layout mapping, where the window system has one, puts the buttons
    // where the conversion expects them; the name marks the pads that report
    // that layout by themselves.
    bool converted = record.standardLayout || record.productName.find("360") != std::string::npos;
    kind = converted ? DirectInputJoystick::kKindConverted : DirectInputJoystick::kKindGeneric;
    return i;
  }
  return -1;
}

int WindowSystemInputFactory::OpenFreeRecord(int32_t& kind) {
  EnumerateJoysticks();
  if (!stale_) {
    int record = OpenFirstFree(kind);
    if (record >= 0) return record;
  }
  if (clock_() - listedAt_ < kRelistSeconds) return -1;
  // The list indexes of the backend change with a new listing: every open
  // controller is let go first, and each joystick opens again when it polls.
  for (DirectInputJoystick* joystick : joysticks_) joystick->ReleaseDevice();
  ListControllers();
  stale_ = false;
  return OpenFirstFree(kind);
}

void WindowSystemInputFactory::CloseRecord(int record, bool failed) {
  if (record < 0 || record >= kMaxRecords) return;
  if (failed) stale_ = true;
  backend_.CloseController(BackendIndexOf(record));
  records_[record].taken = false;
}

void WindowSystemInputFactory::AddJoystick(DirectInputJoystick* joystick) { joysticks_.push_back(joystick); }

void WindowSystemInputFactory::RemoveJoystick(DirectInputJoystick* joystick) {
  joysticks_.erase(std::remove(joysticks_.begin(), joysticks_.end(), joystick), joysticks_.end());
}
