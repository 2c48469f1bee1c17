#include "devices/KeyCodes.h"

#include <array>

// Defined constexpr so that the order of its rows can be checked below.
constexpr KeyInfo kKeyTable[kKeyCodeCount] = {
    {KEY_0, "KEY_0", "0", 11, '0'},
    {KEY_1, "KEY_1", "1", 2, '1'},
    {KEY_2, "KEY_2", "2", 3, '2'},
    {KEY_3, "KEY_3", "3", 4, '3'},
    {KEY_4, "KEY_4", "4", 5, '4'},
    {KEY_5, "KEY_5", "5", 6, '5'},
    {KEY_6, "KEY_6", "6", 7, '6'},
    {KEY_7, "KEY_7", "7", 8, '7'},
    {KEY_8, "KEY_8", "8", 9, '8'},
    {KEY_9, "KEY_9", "9", 10, '9'},
    {KEY_F1, "KEY_F1", "F1", 59, '?'},
    {KEY_F2, "KEY_F2", "F2", 60, '?'},
    {KEY_F3, "KEY_F3", "F3", 61, '?'},
    {KEY_F4, "KEY_F4", "F4", 62, '?'},
    {KEY_F5, "KEY_F5", "F5", 63, '?'},
    {KEY_F6, "KEY_F6", "F6", 64, '?'},
    {KEY_F7, "KEY_F7", "F7", 65, '?'},
    {KEY_F8, "KEY_F8", "F8", 66, '?'},
    {KEY_F9, "KEY_F9", "F9", 67, '?'},
    {KEY_F10, "KEY_F10", "F10", 68, '?'},
    {KEY_F11, "KEY_F11", "F11", 87, '?'},
    {KEY_F12, "KEY_F12", "F12", 88, '?'},
    {KEY_A, "KEY_A", "A", 30, 'A'},
    {KEY_B, "KEY_B", "B", 48, 'B'},
    {KEY_C, "KEY_C", "C", 46, 'C'},
    {KEY_D, "KEY_D", "D", 32, 'D'},
    {KEY_E, "KEY_E", "E", 18, 'E'},
    {KEY_F, "KEY_F", "F", 33, 'F'},
    {KEY_G, "KEY_G", "G", 34, 'G'},
    {KEY_H, "KEY_H", "H", 35, 'H'},
    {KEY_I, "KEY_I", "I", 23, 'I'},
    {KEY_J, "KEY_J", "J", 36, 'J'},
    {KEY_K, "KEY_K", "K", 37, 'K'},
    {KEY_L, "KEY_L", "L", 38, 'L'},
    {KEY_M, "KEY_M", "M", 50, 'M'},
    {KEY_N, "KEY_N", "N", 49, 'N'},
    {KEY_O, "KEY_O", "O", 24, 'O'},
    {KEY_P, "KEY_P", "P", 25, 'P'},
    {KEY_Q, "KEY_Q", "Q", 16, 'Q'},
    {KEY_R, "KEY_R", "R", 19, 'R'},
    {KEY_S, "KEY_S", "S", 31, 'S'},
    {KEY_T, "KEY_T", "T", 20, 'T'},
    {KEY_U, "KEY_U", "U", 22, 'U'},
    {KEY_V, "KEY_V", "V", 47, 'V'},
    {KEY_W, "KEY_W", "W", 17, 'W'},
    {KEY_X, "KEY_X", "X", 45, 'X'},
    {KEY_Y, "KEY_Y", "Y", 21, 'Y'},
    {KEY_Z, "KEY_Z", "Z", 44, 'Z'},
    {KEY_SPACE, "KEY_SPACE", "Space", 57, ' '},
    {KEY_TAB, "KEY_TAB", "Tab", 15, '\t'},
    {KEY_RETURN, "KEY_RETURN", "Return", 28, '\n'},
    {KEY_BACKSPACE, "KEY_BACKSPACE", "Backspace", 14, '?'},
    {KEY_ESCAPE, "KEY_ESCAPE", "Esc", 1, '?'},
    {KEY_LSHIFT, "KEY_LSHIFT", "Left Shift", 42, '?'},
    {KEY_RSHIFT, "KEY_RSHIFT", "Right Shift", 54, '?'},
    {KEY_LALT, "KEY_LALT", "Left Alt", 56, '?'},
    {KEY_RALT, "KEY_RALT", "Right Alt", 184, '?'},
    {KEY_LCONTROL, "KEY_LCONTROL", "Left Ctrl", 29, '?'},
    {KEY_RCONTROL, "KEY_RCONTROL", "Right Ctrl", 157, '?'},
    {KEY_LWIN, "KEY_LWIN", "Left Win", 219, '?'},
    {KEY_RWIN, "KEY_RWIN", "Right Win", 220, '?'},
    {KEY_LEFT, "KEY_LEFT", "Left", 203, '?'},
    {KEY_RIGHT, "KEY_RIGHT", "Right", 205, '?'},
    {KEY_UP, "KEY_UP", "Up", 200, '?'},
    {KEY_DOWN, "KEY_DOWN", "Down", 208, '?'},
    {KEY_INSERT, "KEY_INSERT", "Insert", 210, '?'},
    {KEY_DELETE, "KEY_DELETE", "Delete", 211, '?'},
    {KEY_HOME, "KEY_HOME", "Home", 199, '?'},
    {KEY_END, "KEY_END", "End", 207, '?'},
    {KEY_PGUP, "KEY_PGUP", "Page Up", 201, '?'},
    {KEY_PGDN, "KEY_PGDN", "Page Down", 209, '?'},
    {KEY_NONE, "KEY_NONE", "Unknown", 0, '?'},
};

namespace {

constexpr bool RowsFollowTheCodes() {
  for (int32_t code = 0; code < kKeyCodeCount; ++code)
    if (kKeyTable[code].code != code) return false;
  return true;
}

// The search by scan code, done once: the lowest code naming each scan code.
std::array<int32_t, 256> BuildScanCodeLookup() {
  std::array<int32_t, 256> lookup;
  lookup.fill(kKeyUnmapped);
  for (int32_t code = kKeyCodeCount - 1; code >= 0; --code) lookup[kKeyTable[code].scanCode] = code;
  return lookup;
}

static_assert(RowsFollowTheCodes(), "row n of the key table describes code n");

}  // namespace

int32_t FindKeyOfScanCode(uint8_t scanCode) {
  static const std::array<int32_t, 256> lookup = BuildScanCodeLookup();
  return lookup[scanCode];
}
