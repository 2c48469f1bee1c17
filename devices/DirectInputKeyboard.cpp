#include "devices/DirectInputKeyboard.h"

#include <cstdint>
#include <cstring>

#include "core/Log.h"
#include "platform/WindowSystem.h"

namespace {

bool IsKeyCode(int code) { return code >= 0 && code < kKeyCodeCount; }

}  // namespace

DirectInputKeyboard::DirectInputKeyboard(platform::WindowSystem& backend, std::function<double()> clock)
    : backend_(backend), clock_(std::move(clock)) {}

bool DirectInputKeyboard::IsPresent() { return GlobalKeyboard != nullptr; }

uint8_t DirectInputKeyboard::StateOf(int code) const {
  return IsKeyCode(code) ? states_[kKeyTable[code].scanCode] : 0;
}

void DirectInputKeyboard::ClearStates() { std::memset(states_, 0, sizeof states_); }

void DirectInputKeyboard::Poll() {
  if (!enabled_) return;
  uint8_t snapshot[256];
  if (!backend_.ReadKeyboard(snapshot)) {
    ClearStates();
    return;
  }
  currentPressed_ = KEY_NONE;
  // Ascending scan codes: of several keys that go down in one poll, the
  // highest is the current key pressed and the lowest the current key down.
  // Eight scan codes a word: a word whose keys all kept their state (the
  // common case) is passed over whole.
  static_assert(kDown == 0x80 >> 6);
  for (int first = 0; first < 256; first += 8) {
    uint64_t snapshotWord, oldWord;
    std::memcpy(&snapshotWord, snapshot + first, sizeof snapshotWord);
    std::memcpy(&oldWord, states_ + first, sizeof oldWord);
    if (((snapshotWord >> 6) & 0x0202020202020202ull) == oldWord) continue;
    for (int scanCode = first; scanCode < first + 8; ++scanCode) {
      uint8_t old = states_[scanCode];
      uint8_t down = (snapshot[scanCode] & 0x80) ? kDown : 0;
      if (down == old) continue;
      uint8_t state = down | ((down != (old & kDown)) ? kChanged : 0);
      states_[scanCode] = state;
      TrackCurrentKeys(uint8_t(scanCode), state);
    }
  }
}

void DirectInputKeyboard::TrackCurrentKeys(uint8_t scanCode, uint8_t state) {
  if (state != kPressed && state != kReleased) return;
  int32_t code = FindKeyOfScanCode(scanCode);
  if (state == kPressed) {
    currentPressed_ = code;
    if (currentDown_ == KEY_NONE) currentDown_ = code;
  } else if (currentDown_ == code) {
    currentDown_ = KEY_NONE;
  }
}

bool DirectInputKeyboard::IsKeyDown(int code) { return (StateOf(code) & kDown) != 0; }
bool DirectInputKeyboard::IsKeyReleased(int code) { return StateOf(code) == kReleased; }
bool DirectInputKeyboard::IsKeyPressed(int code) { return StateOf(code) == kPressed; }

bool DirectInputKeyboard::ConsumeKeyPressed(int code) {
  if (!IsKeyPressed(code)) return false;
  states_[kKeyTable[code].scanCode] = kDown;
  return true;
}

void DirectInputKeyboard::ConsumeAllPressed() {
  for (uint8_t& state : states_)
    if (state == kPressed) state = kDown;
}

void DirectInputKeyboard::SetEnabled(bool enabled) {
  enabled_ = enabled;
  if (!enabled) ClearStates();
}

void DirectInputKeyboard::WaitKeyReleased(int code) {
  if (!IsKeyCode(code)) return;
  // The snapshot changes only as the backend gathers the desktop's events, and
  // a key-up may never come (the window lost the keyboard meanwhile): the wait
  // is bounded by platform time, and pauses between reads.
  double start = clock_ ? clock_() : 0.0;
  for (;;) {
    Poll();
    if (!IsKeyDown(code)) return;
    if (!clock_ || clock_() - start >= kWaitLimitSeconds) {
      LogPrintfTo("warning", "WaitKeyReleased: key \"%s\" still down after %g s, waiting no longer",
                  kKeyTable[code].name, kWaitLimitSeconds);
      return;
    }
    backend_.Sleep(kWaitPollMilliseconds);
  }
}

bool DirectInputKeyboard::IsShiftDown() { return IsKeyDown(KEY_LSHIFT) || IsKeyDown(KEY_RSHIFT); }
bool DirectInputKeyboard::IsAltDown() { return IsKeyDown(KEY_LALT) || IsKeyDown(KEY_RALT); }
bool DirectInputKeyboard::IsCtrlDown() { return IsKeyDown(KEY_LCONTROL) || IsKeyDown(KEY_RCONTROL); }

char DirectInputKeyboard::KeyToChar(int code) { return IsKeyCode(code) ? kKeyTable[code].character : '?'; }

const char* DirectInputKeyboard::GetKeyName(int code) {
  return IsKeyCode(code) ? kKeyTable[code].name : kKeyTable[KEY_NONE].name;
}
