#include "devicenodes/InputNodeServices.h"

namespace {

PadSource g_padSource = nullptr;
ViewSizeSource g_viewSizeSource = nullptr;

}  // namespace

void SetPadSource(PadSource source) { g_padSource = source; }
void SetViewSizeSource(ViewSizeSource source) { g_viewSizeSource = source; }

JoystickDevice* GetInputNodePad(uint32_t index) { return g_padSource ? g_padSource(index) : nullptr; }

int2 GetInputNodeViewSize() { return g_viewSizeSource ? g_viewSizeSource() : int2(0, 0); }
