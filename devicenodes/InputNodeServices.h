#pragma once
// What the input nodes ask of the application shell, which sits above them:
// the game pad of an index (the platform's joystick, made on first request)
// and the size of the view the mouse is read in. The shell installs both at
// class registration; until then there is no pad and no view, so nothing is
// under the mouse. Main thread only.
#include <cstdint>

#include "core/math/Vector.h"

class JoystickDevice;

using PadSource = JoystickDevice* (*)(uint32_t index);
using ViewSizeSource = int2 (*)();

// Null uninstalls.
void SetPadSource(PadSource source);
void SetViewSizeSource(ViewSizeSource source);

// The pad of an index, null when there is none.
JoystickDevice* GetInputNodePad(uint32_t index);
// The view's width and height in pixels; (0, 0) without a source.
int2 GetInputNodeViewSize();
