#include <gtest/gtest.h>

#include "platform/ScanCodes.h"

// Keys arrive as USB HID usage ids (the numbers of SDL's scancodes); every key
// the engine names must reach the scan code of its engine key code.
TEST(ScanCodes, EveryEngineKeyReachesItsScanCode) {
  struct Case {
    const char* key;
    int usage;
    uint8_t scanCode;
  };
  const Case cases[] = {
      {"0", 39, 11},         {"1", 30, 2},          {"2", 31, 3},          {"3", 32, 4},
      {"4", 33, 5},          {"5", 34, 6},          {"6", 35, 7},          {"7", 36, 8},
      {"8", 37, 9},          {"9", 38, 10},         {"F1", 58, 59},        {"F2", 59, 60},
      {"F3", 60, 61},        {"F4", 61, 62},        {"F5", 62, 63},        {"F6", 63, 64},
      {"F7", 64, 65},        {"F8", 65, 66},        {"F9", 66, 67},        {"F10", 67, 68},
      {"F11", 68, 87},       {"F12", 69, 88},       {"A", 4, 30},          {"B", 5, 48},
      {"C", 6, 46},          {"D", 7, 32},          {"E", 8, 18},          {"F", 9, 33},
      {"G", 10, 34},         {"H", 11, 35},         {"I", 12, 23},         {"J", 13, 36},
      {"K", 14, 37},         {"L", 15, 38},         {"M", 16, 50},         {"N", 17, 49},
      {"O", 18, 24},         {"P", 19, 25},         {"Q", 20, 16},         {"R", 21, 19},
      {"S", 22, 31},         {"T", 23, 20},         {"U", 24, 22},         {"V", 25, 47},
      {"W", 26, 17},         {"X", 27, 45},         {"Y", 28, 21},         {"Z", 29, 44},
      {"Space", 44, 57},     {"Tab", 43, 15},       {"Return", 40, 28},    {"Backspace", 42, 14},
      {"Esc", 41, 1},        {"Left Shift", 225, 42}, {"Right Shift", 229, 54}, {"Left Alt", 226, 56},
      {"Right Alt", 230, 184}, {"Left Ctrl", 224, 29}, {"Right Ctrl", 228, 157}, {"Left Win", 227, 219},
      {"Right Win", 231, 220}, {"Left", 80, 203},   {"Right", 79, 205},    {"Up", 82, 200},
      {"Down", 81, 208},     {"Insert", 73, 210},   {"Delete", 76, 211},   {"Home", 74, 199},
      {"End", 77, 207},      {"Page Up", 75, 201},  {"Page Down", 78, 209},
  };
  EXPECT_EQ(std::size(cases), 71u);
  for (const Case& c : cases) EXPECT_EQ(platform::ScanCodeFromUsage(c.usage), c.scanCode) << c.key;
}

TEST(ScanCodes, KeysWithoutAnEngineCodeStillHaveTheirScanCode) {
  // Such a key must still read as pressed, so the keyboard can report a key
  // with no engine code.
  EXPECT_EQ(platform::ScanCodeFromUsage(45), 0x0C);  // minus
  EXPECT_EQ(platform::ScanCodeFromUsage(88), 0x9C);  // keypad enter, extended
  EXPECT_EQ(platform::ScanCodeFromUsage(98), 0x52);  // keypad 0
}

TEST(ScanCodes, UnmappedAndOutOfRangeUsagesGiveNoKey) {
  for (int usage : {0, 1, 115 /* F24 */, 511, 512, -1, 100000})
    EXPECT_EQ(platform::ScanCodeFromUsage(usage), 0) << usage;
}
