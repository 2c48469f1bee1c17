#include <gtest/gtest.h>

#include "platform/MouseMessage.h"

using platform::MouseMessage;
using platform::MouseMessageKind;

TEST(MouseMessage, ButtonsTranslateWithTheSecondPressAsDoubleClick) {
  struct Case {
    int button;
    bool pressed;
    int clicks;
    MouseMessageKind kind;
  };
  const Case cases[] = {
      {1, true, 1, MouseMessageKind::LeftDown},
      {1, false, 1, MouseMessageKind::LeftUp},
      {1, true, 2, MouseMessageKind::LeftDoubleClick},
      {1, false, 2, MouseMessageKind::LeftUp},
      {1, true, 3, MouseMessageKind::LeftDown},  // a third press starts a new pair
      {1, true, 4, MouseMessageKind::LeftDoubleClick},
      {2, true, 1, MouseMessageKind::MiddleDown},
      {2, false, 1, MouseMessageKind::MiddleUp},
      {2, true, 2, MouseMessageKind::MiddleDoubleClick},
      {3, true, 1, MouseMessageKind::RightDown},
      {3, false, 1, MouseMessageKind::RightUp},
      {3, true, 2, MouseMessageKind::RightDoubleClick},
      {1, true, 0, MouseMessageKind::LeftDown},  // a system that counts no clicks
  };
  for (const Case& c : cases) {
    MouseMessage message;
    ASSERT_TRUE(platform::MakeMouseButtonMessage(c.button, c.pressed, c.clicks, 12, -3, message))
        << c.button << " " << c.pressed << " " << c.clicks;
    EXPECT_EQ(message, (MouseMessage{c.kind, 12, -3, 0})) << c.button << " " << c.pressed << " " << c.clicks;
  }
}

TEST(MouseMessage, SideButtonsHaveNoMessage) {
  MouseMessage message;
  EXPECT_FALSE(platform::MakeMouseButtonMessage(4, true, 1, 0, 0, message));
  EXPECT_FALSE(platform::MakeMouseButtonMessage(5, false, 1, 0, 0, message));
  EXPECT_FALSE(platform::MakeMouseButtonMessage(0, true, 1, 0, 0, message));
}

TEST(MouseMessage, WheelCountsOneHundredTwentyPerNotchAwayFromTheUser) {
  struct Case {
    int notches;
    bool flipped;
    int32_t delta;
  };
  const Case cases[] = {{1, false, 120}, {-1, false, -120}, {2, false, 240}, {1, true, -120}, {-3, true, 360}};
  for (const Case& c : cases) {
    MouseMessage message = platform::MakeMouseWheelMessage(c.notches, c.flipped, 7, 8);
    EXPECT_EQ(message, (MouseMessage{MouseMessageKind::Wheel, 7, 8, c.delta})) << c.notches << " " << c.flipped;
  }
}
