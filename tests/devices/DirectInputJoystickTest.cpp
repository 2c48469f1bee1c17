// Game pads over the scripted window system: the conversion of a reading into
// the 28 inputs, the kinds, the controller records, and a pad that goes away
// and comes back.
#include "devices/DirectInputJoystick.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "devices/WindowSystemInputFactory.h"
#include "platform/ScriptedWindowSystem.h"

namespace {

using platform::ControllerInfo;
using platform::ControllerState;

constexpr float kThreshold = 0.24f;

class JoystickTest : public testing::Test {
 protected:
  void SetUp() override { DirectInputJoystick::ResetMostRecentInput(); }
  void TearDown() override { DirectInputJoystick::ResetMostRecentInput(); }

  void Plug(const std::string& product, bool standardLayout = false) {
    backend.controllers.push_back(ControllerInfo{"pad " + std::to_string(backend.controllers.size()), product,
                                                 standardLayout});
    backend.controllerStates.resize(backend.controllers.size());
  }
  std::unique_ptr<DirectInputJoystick> Make(int index) {
    return std::unique_ptr<DirectInputJoystick>(static_cast<DirectInputJoystick*>(factory.CreateJoystick(index)));
  }
  // Polls one pad with a reading.
  void Read(DirectInputJoystick& pad, int controller, const ControllerState& state) {
    backend.controllerStates[size_t(controller)] = state;
    ASSERT_TRUE(pad.Poll());
  }

  platform::ScriptedWindowSystem backend;
  WindowSystemInputFactory factory{backend};
};

TEST_F(JoystickTest, AStickAtTheThresholdIsNotDownJustAboveItIs) {
  Plug("Controller (XBOX 360 For Windows)");
  auto pad = Make(0);
  ControllerState state;
  state.x = 240;  // 0.24 right
  Read(*pad, 0, state);
  EXPECT_EQ(pad->GetKind(), DirectInputJoystick::kKindConverted);
  EXPECT_FALSE(pad->IsButtonDown(1));
  EXPECT_EQ(pad->GetAxis(1), 0.0f);
  state.x = 250;
  Read(*pad, 0, state);
  EXPECT_TRUE(pad->IsButtonPressed(1));
  EXPECT_EQ(pad->GetAxis(1), 0.25f);
  EXPECT_EQ(pad->GetAxisClamped(1), (0.25f - kThreshold) / (1.0f - kThreshold));
  EXPECT_EQ(pad->GetAxis(0), 0.0f);
}

TEST_F(JoystickTest, PointOfViewEdgesActivateBothNeighbours) {
  Plug("360 pad");
  auto pad = Make(0);
  struct Case {
    int32_t pov;
    bool left, right, up, down;  // inputs 8, 9, 10, 11
  };
  const Case cases[] = {
      {4500, false, true, true, false},  {31500, true, false, true, false}, {-1, false, false, false, false},
      {0, false, false, true, false},    {13500, false, true, false, true}, {22500, true, false, false, true},
      {18000, false, false, false, true}, {36000, false, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pov);
    ControllerState state;
    state.pov[0] = c.pov;
    Read(*pad, 0, state);
    EXPECT_EQ(pad->IsButtonDown(8), c.left);
    EXPECT_EQ(pad->IsButtonDown(9), c.right);
    EXPECT_EQ(pad->IsButtonDown(10), c.up);
    EXPECT_EQ(pad->IsButtonDown(11), c.down);
  }
}

TEST_F(JoystickTest, ButtonsAndAxisHalvesLandOnTheirInputs) {
  Plug("360 pad");
  auto pad = Make(0);
  const int buttonInputs[] = {15, 13, 12, 14, 16, 20, 27, 24};
  for (int button = 0; button < 8; ++button) {
    SCOPED_TRACE(button);
    ControllerState state;
    state.buttons[button] = 0x80;
    Read(*pad, 0, state);
    for (int input = 0; input < DirectInputJoystick::kNumInputs; ++input)
      EXPECT_EQ(pad->IsButtonDown(input), input == buttonInputs[button]) << input;
    EXPECT_EQ(pad->GetAxis(buttonInputs[button]), 1.0f);
  }
  // Buttons beyond the eighth convert to nothing.
  ControllerState extra;
  extra.buttons[8] = 1;
  Read(*pad, 0, extra);
  for (int input = 0; input < DirectInputJoystick::kNumInputs; ++input) EXPECT_FALSE(pad->IsButtonDown(input));

  struct Half {
    int32_t ControllerState::*axis;
    int32_t value;
    int input;
  };
  const Half halves[] = {
      {&ControllerState::x, -500, 0},  {&ControllerState::x, 500, 1},  {&ControllerState::y, -500, 2},
      {&ControllerState::y, 500, 3},   {&ControllerState::rx, -500, 4}, {&ControllerState::rx, 500, 5},
      {&ControllerState::ry, -500, 6}, {&ControllerState::ry, 500, 7}, {&ControllerState::z, -500, 17},
      {&ControllerState::z, 500, 21},
  };
  for (const Half& half : halves) {
    SCOPED_TRACE(half.input);
    ControllerState state;
    state.*half.axis = half.value;
    Read(*pad, 0, state);
    for (int input = 0; input < DirectInputJoystick::kNumInputs; ++input)
      EXPECT_EQ(pad->GetAxis(input), input == half.input ? 0.5f : 0.0f) << input;
  }
}

TEST_F(JoystickTest, StatesAgeOnlyThroughPolls) {
  Plug("360 pad");
  auto pad = Make(0);
  ControllerState down;
  down.buttons[0] = 1;
  std::string trace;
  const ControllerState readings[] = {down, down, ControllerState{}, ControllerState{}};
  for (const ControllerState& reading : readings) {
    Read(*pad, 0, reading);
    trace += pad->IsButtonPressed(15) ? 'P' : pad->IsButtonReleased(15) ? 'R' : pad->IsButtonDown(15) ? 'D' : '-';
  }
  EXPECT_EQ(trace, "PDR-");
  Read(*pad, 0, down);
  pad->EndFrame();
  EXPECT_FALSE(pad->IsButtonPressed(15));
  EXPECT_TRUE(pad->IsButtonDown(15));
}

TEST_F(JoystickTest, CurrentAndLastInputFollowTheOneIndexSharedByAllPads) {
  Plug("360 one");
  Plug("360 two");
  auto first = Make(0);
  auto second = Make(1);
  ASSERT_TRUE(first->Poll());
  ASSERT_TRUE(second->Poll());
  EXPECT_EQ(first->GetCurrentInput(), DirectInputJoystick::kNoInput);
  EXPECT_EQ(first->GetLastInput(), DirectInputJoystick::kNoInput);

  ControllerState a;
  a.buttons[0] = 1;  // input 15 on the first pad
  Read(*first, 0, a);
  EXPECT_EQ(first->GetCurrentInput(), 15);
  EXPECT_EQ(first->GetLastInput(), 15);

  ControllerState b;
  b.buttons[1] = 1;  // input 13 on the second pad takes the shared index
  Read(*second, 1, b);
  EXPECT_EQ(second->GetCurrentInput(), 13);
  // The first pad, polled again with A still held, does not hold 13 down:
  // the shared index falls back to none.
  Read(*first, 0, a);
  EXPECT_EQ(first->GetCurrentInput(), DirectInputJoystick::kNoInput);
  EXPECT_EQ(first->GetLastInput(), DirectInputJoystick::kNoInput);
  // The second pad, polled with B still held, makes its held input the index.
  Read(*second, 1, b);
  EXPECT_EQ(second->GetCurrentInput(), 13);

  // Releasing the most recent input clears the index; an input still down
  // takes it at the next reading (inputs are set in conversion order, and 15
  // came before 13 went up).
  ControllerState both = a;
  both.buttons[1] = 1;  // 15 held, 13 goes down
  Read(*first, 0, both);
  EXPECT_EQ(first->GetCurrentInput(), 13);
  Read(*first, 0, a);  // 13 up, 15 still held
  EXPECT_EQ(first->GetCurrentInput(), DirectInputJoystick::kNoInput);
  Read(*first, 0, a);
  EXPECT_EQ(first->GetCurrentInput(), 15);
  EXPECT_EQ(first->GetLastInput(), 15);
}

TEST_F(JoystickTest, APadWithoutTheNameOrTheLayoutReadsAtRest) {
  Plug("Generic USB Joystick");
  auto pad = Make(0);
  ControllerState state;
  state.x = 1000;
  state.buttons[0] = 1;
  state.pov[0] = 0;
  Read(*pad, 0, state);
  EXPECT_EQ(pad->GetKind(), DirectInputJoystick::kKindGeneric);
  EXPECT_STREQ(pad->GetErrorText(), "");
  for (int input = 0; input < DirectInputJoystick::kNumInputs; ++input) {
    EXPECT_FALSE(pad->IsButtonDown(input));
    EXPECT_EQ(pad->GetAxis(input), 0.0f);
    EXPECT_STREQ(pad->GetButtonName(input), "unknown");
    EXPECT_EQ(pad->GetButtonCode(input), DirectInputJoystick::kUnknownCode);
  }
  EXPECT_EQ(pad->GetCurrentInput(), DirectInputJoystick::kNoInput);
}

TEST_F(JoystickTest, TheStandardLayoutConvertsWhateverTheName) {
  Plug("Wireless Gamepad", true);
  auto pad = Make(0);
  ControllerState state;
  state.buttons[0] = 1;
  Read(*pad, 0, state);
  EXPECT_EQ(pad->GetKind(), DirectInputJoystick::kKindConverted);
  EXPECT_TRUE(pad->IsButtonDown(15));
  EXPECT_STREQ(pad->GetButtonName(15), "A");
}

TEST_F(JoystickTest, NamesCodesMaskAndIndexesOutOfRange) {
  Plug("360 pad");
  auto pad = Make(0);
  EXPECT_EQ(pad->GetButtonMask(), 0u);  // nothing open yet
  ControllerState state;
  state.buttons[4] = 1;  // LT, input 16
  state.buttons[5] = 1;  // RT, input 20
  state.z = -600;        // LB, input 17
  Read(*pad, 0, state);
  EXPECT_EQ(pad->GetButtonMask(), 1u | 2u | 4u);
  state.z = 600;  // RB, input 21
  Read(*pad, 0, state);
  EXPECT_EQ(pad->GetButtonMask(), 1u | 2u | 8u);

  EXPECT_STREQ(pad->GetButtonName(0), "LStick Left");
  EXPECT_STREQ(pad->GetButtonName(25), "Menu");
  EXPECT_STREQ(pad->GetButtonName(18), "Unknown");
  EXPECT_EQ(pad->GetButtonCode(20), 0x1a10u);
  EXPECT_EQ(pad->GetButtonCode(24), 0x11000u);
  EXPECT_EQ(pad->GetNumAxes(), 29);
  for (int input : {-1, -1000, 28, 29, 1000}) {
    SCOPED_TRACE(input);
    EXPECT_FALSE(pad->IsButtonDown(input));
    EXPECT_FALSE(pad->IsButtonPressed(input));
    EXPECT_FALSE(pad->IsButtonReleased(input));
    EXPECT_EQ(pad->GetAxis(input), 0.0f);
    EXPECT_EQ(pad->GetAxisClamped(input), 0.0f);
    EXPECT_STREQ(pad->GetButtonName(input), "Unknown");
    EXPECT_EQ(pad->GetButtonCode(input), DirectInputJoystick::kUnknownCode);
  }
}

TEST_F(JoystickTest, NineControllersGiveEightRecordsEachOpenedOnce) {
  for (int i = 0; i < 9; ++i) Plug(i % 2 ? "360 pad" : "stick");
  EXPECT_EQ(factory.EnumerateJoysticks(), 8u);
  EXPECT_EQ(factory.CreateJoystick(8), nullptr);
  std::unique_ptr<DirectInputJoystick> pads[8];
  for (int i = 0; i < 8; ++i) {
    pads[i] = Make(i);
    ASSERT_TRUE(pads[i]->Poll()) << i;
    EXPECT_EQ(pads[i]->GetKind(), i % 2 ? DirectInputJoystick::kKindConverted : DirectInputJoystick::kKindGeneric);
    EXPECT_TRUE(factory.GetRecord(i).taken);
  }
}

TEST_F(JoystickTest, NoControllerToOpenFailsWithTheAcquireError) {
  auto pad = std::make_unique<DirectInputJoystick>(factory, backend);
  EXPECT_FALSE(pad->Poll());
  EXPECT_STREQ(pad->GetErrorText(), "Failed to acquire device");
  EXPECT_EQ(pad->GetCurrentInput(), DirectInputJoystick::kNoInput);
}

TEST_F(JoystickTest, AnUnpluggedPadFreesItsRecordAndComesBackAfterTheNextListing) {
  Plug("360 pad");
  auto pad = Make(0);
  ControllerState held;
  held.x = 800;
  Read(*pad, 0, held);
  EXPECT_TRUE(pad->IsButtonDown(1));

  backend.controllers.clear();  // unplugged
  EXPECT_FALSE(pad->Poll());
  EXPECT_STREQ(pad->GetErrorText(), "Failed to acquire device");
  EXPECT_FALSE(factory.GetRecord(0).taken);
  // Nothing held on an unplugged pad goes on being reported.
  EXPECT_FALSE(pad->IsButtonDown(1));
  EXPECT_EQ(pad->GetAxis(1), 0.0f);

  Plug("360 pad");
  held.x = -800;
  backend.controllerStates[0] = held;
  // Within a second of the last listing the controllers are not listed again,
  // and the list indexes may have moved since a controller went away.
  backend.AdvanceSeconds(0.9);
  EXPECT_FALSE(pad->Poll());
  backend.AdvanceSeconds(0.1);
  EXPECT_TRUE(pad->Poll());
  EXPECT_STREQ(pad->GetErrorText(), "");
  EXPECT_TRUE(pad->IsButtonPressed(0));
}

TEST_F(JoystickTest, ANewListingHappensAtMostOncePerSecond) {
  auto pad = std::make_unique<DirectInputJoystick>(factory, backend);
  EXPECT_EQ(factory.EnumerateJoysticks(), 0u);
  Plug("360 pad");
  EXPECT_FALSE(pad->Poll());  // listed at the start, less than a second ago
  backend.AdvanceSeconds(0.5);
  EXPECT_FALSE(pad->Poll());
  backend.AdvanceSeconds(0.5);
  EXPECT_TRUE(pad->Poll());  // listed anew
  EXPECT_TRUE(factory.GetRecord(0).valid);
  EXPECT_EQ(pad->GetKind(), DirectInputJoystick::kKindConverted);
  // The count of joysticks stays the first one for the run.
  EXPECT_EQ(factory.EnumerateJoysticks(), 0u);
}

TEST_F(JoystickTest, ANewListingLetsEveryPadOpenAgainInListOrder) {
  Plug("360 one");
  Plug("360 two");
  auto first = Make(0);
  auto second = Make(1);
  ASSERT_TRUE(first->Poll());
  ASSERT_TRUE(second->Poll());
  // The first controller goes; the second moves to the front of the list.
  backend.controllers.erase(backend.controllers.begin());
  backend.controllerStates.erase(backend.controllerStates.begin());
  ControllerState held;
  held.buttons[0] = 1;
  backend.controllerStates[0] = held;
  backend.AdvanceSeconds(1.0);
  // The first pad's read at index 0 fails (the scripted slot closes as the
  // window system's would for a device that is gone).
  backend.CloseController(0);
  EXPECT_FALSE(first->Poll());
  // A controller went away, so the list is taken anew before anything opens.
  EXPECT_TRUE(first->Poll());
  EXPECT_TRUE(first->IsButtonDown(15));
  EXPECT_FALSE(second->IsOpen());
  EXPECT_FALSE(second->Poll());
  EXPECT_STREQ(second->GetErrorText(), "Failed to acquire device");
}

TEST_F(JoystickTest, AJoystickThatOutlivesItsFactoryReadsNothing) {
  auto factory2 = std::make_unique<WindowSystemInputFactory>(backend);
  Plug("360 pad");
  std::unique_ptr<JoystickDevice> pad(factory2->CreateJoystick(0));
  ASSERT_TRUE(pad->Poll());
  factory2.reset();
  EXPECT_FALSE(pad->Poll());
  EXPECT_FALSE(pad->IsButtonDown(0));
}

}  // namespace
