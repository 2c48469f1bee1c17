#include "devices/DirectInputJoystick.h"

#include <algorithm>

#include "devices/WindowSystemInputFactory.h"
#include "platform/WindowSystem.h"

namespace {

constexpr char kAcquireError[] = "Failed to acquire device";
// The press threshold of the analog inputs: the single-precision 0.24.
constexpr float kThreshold = 0.24f;

struct InputInfo {
  const char* name;
  float threshold;
  uint32_t code;
};

// By input index, which is also the script constant of the input.
constexpr InputInfo kInputs[DirectInputJoystick::kNumInputs] = {
    {"LStick Left", kThreshold, 0x551},  {"LStick Right", kThreshold, 0x552}, {"LStick Up", kThreshold, 0x554},
    {"LStick Down", kThreshold, 0x558},  {"RStick Left", kThreshold, 0x951},  {"RStick Right", kThreshold, 0x952},
    {"RStick Up", kThreshold, 0x954},    {"RStick Down", kThreshold, 0x958},  {"LPad Left", kThreshold, 0x501},
    {"LPad Right", kThreshold, 0x502},   {"LPad Up", kThreshold, 0x504},      {"LPad Down", kThreshold, 0x508},
    {"X", kThreshold, 0x901},            {"B", kThreshold, 0x902},            {"Y", kThreshold, 0x904},
    {"A", kThreshold, 0x908},            {"LT", kThreshold, 0x1610},          {"LB", kThreshold, 0x2610},
    {"Unknown", 0.0f, 0x20000},          {"Unknown", 0.0f, 0x20000},          {"RT", kThreshold, 0x1a10},
    {"RB", kThreshold, 0x2a10},          {"Unknown", 0.0f, 0x20000},          {"Unknown", 0.0f, 0x20000},
    {"Start", 0.0f, 0x11000},            {"Menu", 0.0f, 0x12000},             {"Unknown", 0.0f, 0x20000},
    {"Unknown", 0.0f, 0x20000},
};

// The inputs of buttons 0-7 of a reading, in button order.
constexpr int kButtonInputs[] = {15, 13, 12, 14, 16, 20, 27, 24};

// The inputs reported by GetButtonMask, by mask bit: the left trigger and
// shoulder, then the right ones.
constexpr int kLeftTrigger = 16, kRightTrigger = 20, kLeftShoulder = 17, kRightShoulder = 21;

// Point-of-view directions, in hundredths of a degree clockwise from up.
constexpr int32_t kPovUpRight = 4500, kPovDownRight = 13500, kPovDownLeft = 22500, kPovUpLeft = 31500;

int32_t g_mostRecentInput = DirectInputJoystick::kNoInput;

float Scaled(int32_t axis) { return float(double(axis) / DirectInputJoystick::kAxisRange); }

}  // namespace

void DirectInputJoystick::ResetMostRecentInput() { g_mostRecentInput = kNoInput; }

DirectInputJoystick::DirectInputJoystick(WindowSystemInputFactory& factory, platform::WindowSystem& backend)
    : factory_(&factory), backend_(backend) {
  factory_->AddJoystick(this);
}

DirectInputJoystick::~DirectInputJoystick() {
  ReleaseDevice();
  if (factory_) factory_->RemoveJoystick(this);
}

void DirectInputJoystick::ForgetFactory() {
  ReleaseDevice();
  factory_ = nullptr;
}

bool DirectInputJoystick::Open() {
  int32_t kind = kKindGeneric;
  int record = factory_ ? factory_->OpenFreeRecord(kind) : -1;
  if (record < 0) {
    error_ = kAcquireError;
    return false;
  }
  record_ = record;
  kind_ = kind;
  error_.clear();
  return true;
}

void DirectInputJoystick::ReleaseDevice() { Release(false); }

void DirectInputJoystick::Release(bool failed) {
  if (record_ < 0) return;
  if (factory_) factory_->CloseRecord(record_, failed);
  record_ = -1;
  // An unplugged pad must not go on reporting the sticks and buttons it held.
  ClearInputs();
}

void DirectInputJoystick::ClearInputs() {
  std::fill(std::begin(states_), std::end(states_), 0u);
  std::fill(std::begin(values_), std::end(values_), 0.0f);
}

bool DirectInputJoystick::Poll() {
  current_ = -1;
  bool read = false;
  if (IsOpen() || Open()) {
    platform::ControllerState reading;
    read = backend_.ReadController(factory_->BackendIndexOf(record_), reading);
    if (read && kind_ == kKindConverted) {
      last_ = Convert(reading);
      current_ = IsInput(last_) && states_[last_] != 0 ? last_ : kNoInput;
    }
    if (!read) {
      // The backend's read already re-acquires where the window system can;
      // a failure means the controller is gone.
      error_ = kAcquireError;
      Release(true);
    }
  }
  if (current_ < 0) current_ = kNoInput;
  return read;
}

void DirectInputJoystick::EndFrame() {
  for (uint32_t& state : states_) state &= ~kChanged;
}

void DirectInputJoystick::Set(int input, float value) {
  uint32_t old = states_[input] & kDown;
  bool down = value > kInputs[input].threshold;
  states_[input] = down ? kDown : 0;
  values_[input] = down ? value : 0.0f;
  if (states_[input] != old) {
    states_[input] |= kChanged;
    if (down)
      g_mostRecentInput = input;
    else if (g_mostRecentInput == input)
      g_mostRecentInput = kNoInput;
  }
  if (down && g_mostRecentInput == kNoInput) g_mostRecentInput = input;
}

int32_t DirectInputJoystick::Convert(const platform::ControllerState& reading) {
  int32_t pov = reading.pov[0];
  Set(10, (pov >= 0 && pov <= kPovUpRight) || pov >= kPovUpLeft ? 1.0f : 0.0f);
  Set(9, pov >= kPovUpRight && pov <= kPovDownRight ? 1.0f : 0.0f);
  Set(11, pov >= kPovDownRight && pov <= kPovDownLeft ? 1.0f : 0.0f);
  Set(8, pov >= kPovDownLeft && pov <= kPovUpLeft ? 1.0f : 0.0f);
  for (int button = 0; button < int(std::size(kButtonInputs)); ++button)
    Set(kButtonInputs[button], reading.buttons[button] ? 1.0f : 0.0f);
  // Each axis feeds two inputs: its negative half, then its positive half.
  const std::pair<int32_t, int> axes[] = {{reading.x, 0}, {reading.y, 2}, {reading.rx, 4}, {reading.ry, 6}};
  for (auto [axis, first] : axes) {
    float value = Scaled(axis);
    Set(first, std::max(-value, 0.0f));
    Set(first + 1, std::max(value, 0.0f));
  }
  float z = Scaled(reading.z);
  Set(kLeftShoulder, std::max(-z, 0.0f));
  Set(kRightShoulder, std::max(z, 0.0f));
  // The shared index names an input of another pad only while it is down here too.
  if (IsInput(g_mostRecentInput) && states_[g_mostRecentInput] == 0) g_mostRecentInput = kNoInput;
  return g_mostRecentInput;
}

bool DirectInputJoystick::IsButtonPressed(int input) {
  return IsOpen() && IsInput(input) && (states_[input] & (kDown | kChanged)) == (kDown | kChanged);
}

bool DirectInputJoystick::IsButtonReleased(int input) {
  return IsOpen() && IsInput(input) && (states_[input] & (kDown | kChanged)) == kChanged;
}

bool DirectInputJoystick::IsButtonDown(int input) { return IsOpen() && IsInput(input) && (states_[input] & kDown); }

float DirectInputJoystick::GetAxis(int input) { return IsInput(input) ? values_[input] : 0.0f; }

float DirectInputJoystick::GetAxisClamped(int input) {
  if (!IsInput(input)) return 0.0f;
  float threshold = kind_ == kKindConverted ? kInputs[input].threshold : 0.0f;
  float value = values_[input];
  return value > threshold ? (value - threshold) / (1.0f - threshold) : 0.0f;
}

uint32_t DirectInputJoystick::GetButtonMask() {
  if (!IsOpen()) return 0;
  uint32_t mask = 0;
  const int byBit[] = {kLeftTrigger, kRightTrigger, kLeftShoulder, kRightShoulder};
  for (int bit = 0; bit < int(std::size(byBit)); ++bit)
    if (states_[byBit[bit]] & kDown) mask |= 1u << bit;
  return mask;
}

uint32_t DirectInputJoystick::GetButtonCode(int input) {
  return kind_ == kKindConverted && IsInput(input) ? kInputs[input].code : kUnknownCode;
}

const char* DirectInputJoystick::GetButtonName(int input) {
  if (kind_ != kKindConverted) return "unknown";
  return IsInput(input) ? kInputs[input].name : "Unknown";
}
