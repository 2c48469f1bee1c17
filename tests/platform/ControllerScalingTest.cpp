#include <gtest/gtest.h>

#include "platform/ControllerScaling.h"

TEST(ControllerScaling, StickAxesScaleToPlusMinusOneThousand) {
  struct Case {
    int16_t raw;
    int32_t scaled;
  };
  const Case cases[] = {{0, 0},        {32767, 1000}, {-32768, -1000}, {-32767, -1000}, {16384, 500},
                        {-16384, -500}, {16, 0},      {17, 1},         {-17, -1},       {8000, 244}};
  for (const Case& c : cases) EXPECT_EQ(platform::ScaleStickAxis(c.raw), c.scaled) << c.raw;
}

TEST(ControllerScaling, TriggersScaleToZeroToOneThousand) {
  EXPECT_EQ(platform::ScaleTrigger(0), 0);
  EXPECT_EQ(platform::ScaleTrigger(32767), 1000);
  EXPECT_EQ(platform::ScaleTrigger(16384), 500);
  EXPECT_EQ(platform::ScaleTrigger(-5), 0);
}

TEST(ControllerScaling, HatsGiveHundredthsOfADegreeOrMinusOne) {
  struct Case {
    uint8_t bits;  // 1 up, 2 right, 4 down, 8 left
    int32_t pov;
  };
  const Case cases[] = {{0, -1},      {1, 0},        {1 | 2, 4500},  {2, 9000}, {2 | 4, 13500},
                        {4, 18000},   {4 | 8, 22500}, {8, 27000},    {8 | 1, 31500},
                        {1 | 4, -1},  {2 | 8, -1},   {1 | 2 | 8, 0}, {15, -1}};
  for (const Case& c : cases) EXPECT_EQ(platform::HatToPov(c.bits), c.pov) << int(c.bits);
}

TEST(ControllerScaling, PadReadingsTakeTheShapeTheConversionReads) {
  platform::PadReadings readings;
  readings.axes[0] = 32767;   // left stick right
  readings.axes[1] = -32768;  // left stick up
  readings.axes[2] = -16384;
  readings.axes[3] = 16384;
  readings.axes[4] = 32767;  // left trigger fully pulled
  readings.axes[5] = 8000;
  readings.buttons[0] = true;   // A
  readings.buttons[9] = true;   // left shoulder
  readings.buttons[6] = true;   // start
  readings.buttons[11] = true;  // pad up
  readings.buttons[14] = true;  // pad right
  platform::ControllerState state = platform::ConvertPadReadings(readings);
  EXPECT_EQ(state.x, 1000);
  EXPECT_EQ(state.y, -1000);
  EXPECT_EQ(state.rx, -500);
  EXPECT_EQ(state.ry, 500);
  EXPECT_EQ(state.z, 244 - 1000);
  EXPECT_EQ(state.pov[0], 4500);
  EXPECT_EQ(state.pov[1], -1);
  const uint8_t expected[11] = {0x80, 0, 0, 0, 0x80, 0, 0, 0x80, 0, 0, 0};
  for (int i = 0; i < 11; ++i) EXPECT_EQ(state.buttons[i], expected[i]) << i;

  EXPECT_EQ(platform::ConvertPadReadings(platform::PadReadings{}).pov[0], -1);
  EXPECT_EQ(platform::ConvertPadReadings(platform::PadReadings{}).z, 0);
}
