#pragma once
// The engine's key codes: 72 codes, 0 to 71, the numbers of the script key
// constants. Each names one keyboard scan code (ScanCodes.h); KEY_NONE (71)
// names none. One table holds, per code, its constant, the name GetKeyName
// answers, its scan code and the character KeyToChar answers; the keyboard,
// its scan-code search and the script constants all read it.
#include <cstdint>

enum KeyCode : int32_t {
  KEY_0 = 0,
  KEY_1 = 1,
  KEY_2 = 2,
  KEY_3 = 3,
  KEY_4 = 4,
  KEY_5 = 5,
  KEY_6 = 6,
  KEY_7 = 7,
  KEY_8 = 8,
  KEY_9 = 9,
  KEY_F1 = 10,
  KEY_F2 = 11,
  KEY_F3 = 12,
  KEY_F4 = 13,
  KEY_F5 = 14,
  KEY_F6 = 15,
  KEY_F7 = 16,
  KEY_F8 = 17,
  KEY_F9 = 18,
  KEY_F10 = 19,
  KEY_F11 = 20,
  KEY_F12 = 21,
  KEY_A = 22,
  KEY_B = 23,
  KEY_C = 24,
  KEY_D = 25,
  KEY_E = 26,
  KEY_F = 27,
  KEY_G = 28,
  KEY_H = 29,
  KEY_I = 30,
  KEY_J = 31,
  KEY_K = 32,
  KEY_L = 33,
  KEY_M = 34,
  KEY_N = 35,
  KEY_O = 36,
  KEY_P = 37,
  KEY_Q = 38,
  KEY_R = 39,
  KEY_S = 40,
  KEY_T = 41,
  KEY_U = 42,
  KEY_V = 43,
  KEY_W = 44,
  KEY_X = 45,
  KEY_Y = 46,
  KEY_Z = 47,
  KEY_SPACE = 48,
  KEY_TAB = 49,
  KEY_RETURN = 50,
  KEY_BACKSPACE = 51,
  KEY_ESCAPE = 52,
  KEY_LSHIFT = 53,
  KEY_RSHIFT = 54,
  KEY_LALT = 55,
  KEY_RALT = 56,
  KEY_LCONTROL = 57,
  KEY_RCONTROL = 58,
  KEY_LWIN = 59,
  KEY_RWIN = 60,
  KEY_LEFT = 61,
  KEY_RIGHT = 62,
  KEY_UP = 63,
  KEY_DOWN = 64,
  KEY_INSERT = 65,
  KEY_DELETE = 66,
  KEY_HOME = 67,
  KEY_END = 68,
  KEY_PGUP = 69,
  KEY_PGDN = 70,
  KEY_NONE = 71,
};

// The number of codes in the table, and what the scan-code search answers for
// a scan code that no code names.
constexpr int32_t kKeyCodeCount = 72;
constexpr int32_t kKeyUnmapped = 72;

struct KeyInfo {
  int32_t code;
  const char* constant;  // the script constant, "KEY_A"
  const char* name;      // "A", "Left Shift"
  uint8_t scanCode;      // 0 for KEY_NONE
  char character;        // '?' for a key without one
};

// Row n describes code n.
extern const KeyInfo kKeyTable[kKeyCodeCount];

// The code whose scan code this is; kKeyUnmapped when none. Scan code 0 is
// KEY_NONE's.
int32_t FindKeyOfScanCode(uint8_t scanCode);
