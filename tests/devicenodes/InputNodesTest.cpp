// InputCode, KeyboardInterface and Joystick: signals from keys, the upgrade of
// old scan codes, the keyboard's queries on an enabled and a disabled node,
// the pad's queries with and without a pad, and the script constants.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "InputNodeFixture.h"
#include "core/ScriptFunction.h"
#include "core/Signal.h"
#include "devicenodes/InputCode.h"
#include "devicenodes/InputNodeServices.h"
#include "devicenodes/Joystick.h"
#include "devicenodes/KeyboardInterface.h"
#include "devices/DirectInputJoystick.h"
#include "scene/SceneVersionUpgrade.h"

namespace {

// Records the signals it receives as "<caller name>:<value>".
class InputSignalProbe : public Node {
 public:
  void ReceiveSignal(const Signal& signal) override {
    Entity* caller = FindEntityById(signal.caller.GetId());
    heard.push_back(std::string(caller ? caller->GetName() : "-") + ":" + std::to_string(int(signal.value)) +
                    (ResolveActivator(signal) ? ":activator" : ""));
  }
  std::vector<std::string> heard;
};

class InputNodesTest : public InputNodeTest {
 protected:
  void Press(int code) { backend.keys[kKeyTable[code].scanCode] = 0x80; }
  void Release(int code) { backend.keys[kKeyTable[code].scanCode] = 0; }
  void Frame(Node* node) {
    BeginFrame();
    node->Update(kFrameSeconds, UPDATE_GAME);
    EndFrame();
  }
  static int32 Constant(const char* name) {
    int32 value = -1;
    EXPECT_TRUE(LookupScriptConstant(name, value)) << name;
    return value;
  }
};

TEST_F(InputNodesTest, InputCodeSignalsPressOnTheOnWitnessAndReleaseOnTheOff) {
  auto* on = Place(new InputSignalProbe, "on");
  auto* off = Place(new InputSignalProbe, "off");
  InputCode* code = Make<InputCode>("code");
  EXPECT_EQ(code->GetKeyCode(), KEY_NONE);
  code->SetKeyCode(KEY_SPACE | 0x10000);  // only the low 16 bits name the key
  code->SetWitnessAt<0>(on->GetId());
  code->SetWitnessAt<1>(off->GetId());
  EXPECT_STREQ(code->GetOutputName(0), "on");
  EXPECT_STREQ(code->GetOutputName(1), "off");
  EXPECT_EQ(code->GetOutputTarget(1).GetId(), off->GetId());

  Frame(code);
  Press(KEY_SPACE);
  Frame(code);
  Frame(code);  // held: nothing new
  Release(KEY_SPACE);
  Frame(code);
  EXPECT_EQ(on->heard, std::vector<std::string>{"code:1"});
  EXPECT_EQ(off->heard, std::vector<std::string>{"code:0"});
  EXPECT_STREQ(code->GetKeyCodeName(), "Space");
}

TEST_F(InputNodesTest, InputCodeFromBeforeStepThirtyReadsItsScanCode) {
  struct Case {
    int32 stored;
    int32 expected;
  };
  const Case cases[] = {
      {30, KEY_A},      {1, KEY_ESCAPE},  {200, KEY_UP},  {29, KEY_LCONTROL}, {56, KEY_NONE}, {184, KEY_NONE},
      {0, KEY_NONE},    {84, KEY_NONE},   {220, KEY_RWIN}, {221, KEY_NONE},   {-1, KEY_NONE}, {100000, KEY_NONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    InputCode* code = Make<InputCode>("old");
    code->SetKeyCode(c.stored);
    UpgradeNodeVersion(InputCode::kScanCodeVersionStep, code);
    EXPECT_EQ(code->GetKeyCode(), c.expected);
    code->Destroy();
  }
  // Past the step, a key code is a key code.
  InputCode* recent = Make<InputCode>("recent");
  recent->SetKeyCode(30);
  UpgradeNodeVersion(InputCode::kScanCodeVersionStep + 1, recent);
  EXPECT_EQ(recent->GetKeyCode(), 30);
}

TEST_F(InputNodesTest, KeyboardInterfaceAnswersKeysOnlyWhileEnabled) {
  KeyboardInterface* keys = Make<KeyboardInterface>("keys");
  Press(KEY_A);
  Press(KEY_LSHIFT);
  BeginFrame();
  EXPECT_TRUE(keys->IsKeyPressed(KEY_A));
  EXPECT_TRUE(keys->IsKeyDown(KEY_A));
  EXPECT_EQ(keys->GetCurrentKeyPressed(), keyboard->GetCurrentKeyPressed());
  EXPECT_NE(keys->GetCurrentKeyDown(), int(KEY_NONE));
  EXPECT_STREQ(keys->GetKeyName(KEY_A), "A");

  // Disabled directly, or through a disabled parent.
  Folder* parent = Make<Folder>("parent");
  for (int how = 0; how < 2; ++how) {
    SCOPED_TRACE(how);
    if (how == 0) {
      keys->SetEnabled(false);
    } else {
      keys->SetEnabled(true);
      keys->AttachTo(parent);
      parent->SetEnabled(false);
    }
    EXPECT_FALSE(keys->IsKeyPressed(KEY_A));
    EXPECT_FALSE(keys->IsKeyDown(KEY_A));
    EXPECT_EQ(keys->GetCurrentKeyPressed(), int(KEY_NONE));
    EXPECT_EQ(keys->GetCurrentKeyDown(), int(KEY_NONE));
    // Modifiers and names answer whatever the node's state.
    EXPECT_TRUE(keys->IsShiftDown());
    EXPECT_FALSE(keys->IsCtrlDown());
    EXPECT_STREQ(keys->GetKeyName(KEY_A), "A");
  }
  EndFrame();
  Release(KEY_A);
  parent->SetEnabled(true);
  BeginFrame();
  EXPECT_TRUE(keys->IsKeyReleased(KEY_A));
  EndFrame();
}

TEST_F(InputNodesTest, KeyboardInterfaceConstantsInTheirOrder) {
  const char* const kOrder[] = {
      "KEY_ESCAPE", "KEY_1",        "KEY_2",    "KEY_3",      "KEY_4",     "KEY_5",      "KEY_6",     "KEY_7",
      "KEY_8",      "KEY_9",        "KEY_0",    "KEY_BACKSPACE", "KEY_TAB", "KEY_Q",     "KEY_W",     "KEY_E",
      "KEY_R",      "KEY_T",        "KEY_Y",    "KEY_U",      "KEY_I",     "KEY_O",      "KEY_P",     "KEY_RETURN",
      "KEY_LCONTROL", "KEY_A",      "KEY_S",    "KEY_D",      "KEY_F",     "KEY_G",      "KEY_H",     "KEY_J",
      "KEY_K",      "KEY_L",        "KEY_LSHIFT", "KEY_Z",    "KEY_X",     "KEY_C",      "KEY_V",     "KEY_B",
      "KEY_N",      "KEY_M",        "KEY_RSHIFT", "KEY_LALT", "KEY_SPACE", "KEY_F1",     "KEY_F2",    "KEY_F3",
      "KEY_F4",     "KEY_F5",       "KEY_F6",   "KEY_F7",     "KEY_F8",    "KEY_F9",     "KEY_F10",   "KEY_F11",
      "KEY_F12",    "KEY_RCONTROL", "KEY_RALT", "KEY_HOME",   "KEY_UP",    "KEY_PGUP",   "KEY_LEFT",  "KEY_RIGHT",
      "KEY_END",    "KEY_DOWN",     "KEY_PGDN", "KEY_INSERT", "KEY_DELETE", "KEY_LWIN",  "KEY_RWIN",  "KEY_NONE",
  };
  static_assert(std::size(kOrder) == 72);
  for (int i = 0; i < 72; ++i) {
    SCOPED_TRACE(kOrder[i]);
    int32 code = kKeyboardInterfaceConstantOrder[i];
    EXPECT_STREQ(kKeyTable[code].constant, kOrder[i]);
    EXPECT_EQ(Constant(kOrder[i]), code);
  }
  EXPECT_EQ(Constant("KEY_A"), 22);
  EXPECT_EQ(Constant("KEY_NONE"), 71);
}

TEST_F(InputNodesTest, JoystickConstantsAreTheInputIndexes) {
  const char* const kNames[] = {
      "LSTICK_LEFT", "LSTICK_RIGHT", "LSTICK_UP",  "LSTICK_DOWN", "RSTICK_LEFT", "RSTICK_RIGHT", "RSTICK_UP",
      "RSTICK_DOWN", "LPAD_LEFT",    "LPAD_RIGHT", "LPAD_UP",     "LPAD_DOWN",   "RPAD_LEFT",    "RPAD_RIGHT",
      "RPAD_UP",     "RPAD_DOWN",    "LTRIGGER_1", "LTRIGGER_2",  "LTRIGGER_3",  "LTRIGGER_4",   "RTRIGGER_1",
      "RTRIGGER_2",  "RTRIGGER_3",   "RTRIGGER_4", "SYS_START",   "SYS_MENU",    "SYS_OK",       "SYS_CANCEL",
  };
  for (int i = 0; i < 28; ++i) EXPECT_EQ(Constant(kNames[i]), i) << kNames[i];
  for (const char* name : {"Joystick", "KeyboardInterface", "ClickHandler", "InputCode"}) {
    ClassType* type = FindClass(name);
    ASSERT_NE(type, nullptr) << name;
    EXPECT_EQ(type->GetCategory(), "Input") << name;
    EXPECT_EQ(type->GetParent(), Node::ClassRecord) << name;
  }
}

TEST_F(InputNodesTest, JoystickWithoutAPadAnswersAtRest) {
  Joystick* pad = Make<Joystick>("pad");
  EXPECT_FALSE(pad->IsPresent());
  EXPECT_EQ(pad->GetStickPosition(0), float2(0.0f, 0.0f));
  EXPECT_EQ(pad->GetClampedStickPosition(1, true), float2(0.0f, 0.0f));
  EXPECT_EQ(pad->GetPressure(15), 0.0f);
  EXPECT_EQ(pad->GetPressureClamped(15), 0.0f);
  EXPECT_FALSE(pad->IsButtonPressed(15));
  EXPECT_FALSE(pad->IsButtonReleased(15));
  EXPECT_FALSE(pad->IsButtonDown(15));
  EXPECT_STREQ(pad->GetButtonName(15), "unknown");
}

JoystickDevice* g_pad = nullptr;

TEST_F(InputNodesTest, JoystickReadsTheFirstPadsSticksAndButtons) {
  backend.controllers.push_back({"pad", "Controller (XBOX 360 For Windows)", false});
  backend.controllerStates.resize(1);
  std::unique_ptr<JoystickDevice> device(factory->CreateJoystick(0));
  g_pad = device.get();
  SetPadSource([](uint32_t index) { return index == 0 ? g_pad : nullptr; });
  Joystick* pad = Make<Joystick>("pad");
  EXPECT_TRUE(pad->IsPresent());

  platform::ControllerState& state = backend.controllerStates[0];
  state.x = 500;    // left stick half right
  state.y = -1000;  // fully up
  state.rx = -250;  // right stick just left
  state.ry = 600;   // down
  state.buttons[0] = 1;
  ASSERT_TRUE(device->Poll());
  EXPECT_EQ(pad->GetStickPosition(0), float2(0.5f, 1.0f));
  EXPECT_EQ(pad->GetStickPosition(7), float2(0.5f, 1.0f));  // any other number: the left stick
  EXPECT_EQ(pad->GetStickPosition(Joystick::kRightStick), float2(-0.25f, -0.6f));
  const float t = 0.24f;
  EXPECT_EQ(pad->GetClampedStickPosition(0, false), float2((0.5f - t) / (1.0f - t), (1.0f - t) / (1.0f - t)));
  EXPECT_EQ(pad->GetClampedStickPosition(1, false), float2(-((0.25f - t) / (1.0f - t)), -((0.6f - t) / (1.0f - t))));
  EXPECT_EQ(pad->GetPressure(3), 0.0f);
  EXPECT_EQ(pad->GetPressure(2), 1.0f);
  EXPECT_EQ(pad->GetPressureClamped(1), (0.5f - t) / (1.0f - t));
  EXPECT_TRUE(pad->IsButtonPressed(15));
  EXPECT_TRUE(pad->IsButtonDown(15));
  EXPECT_STREQ(pad->GetButtonName(15), "A");
  state.buttons[0] = 0;
  ASSERT_TRUE(device->Poll());
  EXPECT_TRUE(pad->IsButtonReleased(15));
  pad->Destroy();
  g_pad = nullptr;
}

}  // namespace
