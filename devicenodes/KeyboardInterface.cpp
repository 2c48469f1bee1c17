#include "devicenodes/KeyboardInterface.h"

#include <vector>

#include "core/ScriptFunction.h"
#include "devicenodes/InputNodeClass.h"
#include "devices/KeyboardDevice.h"

ClassType* KeyboardInterface::ClassRecord = nullptr;

// The keyboard's rows, left to right, then the keys around them: the order
// scripts have always seen the constants in.
const int32 kKeyboardInterfaceConstantOrder[72] = {
    KEY_ESCAPE, KEY_1,     KEY_2,      KEY_3,        KEY_4,    KEY_5,     KEY_6,     KEY_7,     KEY_8,
    KEY_9,      KEY_0,     KEY_BACKSPACE, KEY_TAB,   KEY_Q,    KEY_W,     KEY_E,     KEY_R,     KEY_T,
    KEY_Y,      KEY_U,     KEY_I,      KEY_O,        KEY_P,    KEY_RETURN, KEY_LCONTROL, KEY_A, KEY_S,
    KEY_D,      KEY_F,     KEY_G,      KEY_H,        KEY_J,    KEY_K,     KEY_L,     KEY_LSHIFT, KEY_Z,
    KEY_X,      KEY_C,     KEY_V,      KEY_B,        KEY_N,    KEY_M,     KEY_RSHIFT, KEY_LALT, KEY_SPACE,
    KEY_F1,     KEY_F2,    KEY_F3,     KEY_F4,       KEY_F5,   KEY_F6,    KEY_F7,    KEY_F8,    KEY_F9,
    KEY_F10,    KEY_F11,   KEY_F12,    KEY_RCONTROL, KEY_RALT, KEY_HOME,  KEY_UP,    KEY_PGUP,  KEY_LEFT,
    KEY_RIGHT,  KEY_END,   KEY_DOWN,   KEY_PGDN,     KEY_INSERT, KEY_DELETE, KEY_LWIN, KEY_RWIN, KEY_NONE,
};

ClassType* KeyboardInterface::GetClass() const { return ClassRecord; }

bool KeyboardInterface::IsKeyPressed(int code) { return IsEnabled() && GlobalKeyboard && GlobalKeyboard->IsKeyPressed(code); }

bool KeyboardInterface::IsKeyReleased(int code) {
  return IsEnabled() && GlobalKeyboard && GlobalKeyboard->IsKeyReleased(code);
}

bool KeyboardInterface::IsKeyDown(int code) { return IsEnabled() && GlobalKeyboard && GlobalKeyboard->IsKeyDown(code); }

bool KeyboardInterface::IsShiftDown() { return GlobalKeyboard && GlobalKeyboard->IsShiftDown(); }
bool KeyboardInterface::IsCtrlDown() { return GlobalKeyboard && GlobalKeyboard->IsCtrlDown(); }
bool KeyboardInterface::IsAltDown() { return GlobalKeyboard && GlobalKeyboard->IsAltDown(); }

int KeyboardInterface::GetCurrentKeyPressed() {
  return IsEnabled() && GlobalKeyboard ? GlobalKeyboard->GetCurrentKeyPressed() : KEY_NONE;
}

int KeyboardInterface::GetCurrentKeyDown() {
  return IsEnabled() && GlobalKeyboard ? GlobalKeyboard->GetCurrentKeyDown() : KEY_NONE;
}

const char* KeyboardInterface::GetKeyName(int code) {
  return GlobalKeyboard ? GlobalKeyboard->GetKeyName(code) : "Unknown";
}

void RegisterKeyboardInterfaceClass() {
  if (KeyboardInterface::ClassRecord) return;
  ClassType* type = MakeInputNodeClass(
      "KeyboardInterface", [] { return static_cast<Entity*>(new KeyboardInterface); },
      &KeyboardInterface::ClassRecord);
  type->AddMethod("IsKeyPressed(int):bool", Native<&KeyboardInterface::IsKeyPressed>, FUNCTION_METHOD);
  type->AddMethod("IsKeyReleased(int):bool", Native<&KeyboardInterface::IsKeyReleased>, FUNCTION_METHOD);
  type->AddMethod("IsKeyDown(int):bool", Native<&KeyboardInterface::IsKeyDown>, FUNCTION_METHOD);
  type->AddMethod("IsShiftDown():bool", Native<&KeyboardInterface::IsShiftDown>, FUNCTION_METHOD);
  type->AddMethod("IsCtrlDown():bool", Native<&KeyboardInterface::IsCtrlDown>, FUNCTION_METHOD);
  type->AddMethod("IsAltDown():bool", Native<&KeyboardInterface::IsAltDown>, FUNCTION_METHOD);
  type->AddMethod("GetCurrentKeyPressed():int", Native<&KeyboardInterface::GetCurrentKeyPressed>, FUNCTION_METHOD);
  type->AddMethod("GetCurrentKeyDown():int", Native<&KeyboardInterface::GetCurrentKeyDown>, FUNCTION_METHOD);
  type->AddMethod("GetKeyName(int):string", Native<&KeyboardInterface::GetKeyName>, FUNCTION_METHOD);
  std::vector<NamedConstant> constants;
  for (int32 code : kKeyboardInterfaceConstantOrder) constants.push_back({kKeyTable[code].constant, code});
  type->AddConstants(constants);
}
