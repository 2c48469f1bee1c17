#pragma once
// KeyboardInterface (category "Input"): the keyboard for scripts, with the key
// constants (KEY_ESCAPE ... KEY_NONE). The key-state queries and the current
// keys answer only while the node is enabled (false and KEY_NONE otherwise);
// the modifier queries and key names answer whatever the node's state. Without
// a keyboard every query answers at rest.
#include "scene/Node.h"

class ClassType;

class KeyboardInterface : public Node {
 public:
  static ClassType* ClassRecord;

  ClassType* GetClass() const override;

  bool IsKeyPressed(int code);
  bool IsKeyReleased(int code);
  bool IsKeyDown(int code);
  bool IsShiftDown();
  bool IsCtrlDown();
  bool IsAltDown();
  int GetCurrentKeyPressed();
  int GetCurrentKeyDown();
  const char* GetKeyName(int code);
};

// The key constants in the order they are registered.
extern const int32 kKeyboardInterfaceConstantOrder[72];

void RegisterKeyboardInterfaceClass();
