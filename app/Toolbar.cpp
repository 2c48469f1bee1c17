#include "app/Toolbar.h"

void ToolbarModel::Create(int32_t bitmapId, const ToolbarButton* buttons, int32_t count) {
  bitmapId_ = bitmapId;
  buttons_.assign(buttons, buttons + (buttons && count > 0 ? count : 0));
  for (ToolbarButton& button : buttons_) button.held = false;
}

void ToolbarModel::Clear() {
  bitmapId_ = 0;
  buttons_.clear();
}

ToolbarButton* ToolbarModel::FindMutable(int32_t commandId) {
  return const_cast<ToolbarButton*>(Find(commandId));
}

const ToolbarButton* ToolbarModel::Find(int32_t commandId) const {
  for (const ToolbarButton& button : buttons_)
    if (button.style != TOOLBAR_STYLE_SEPARATOR && button.commandId == commandId) return &button;
  return nullptr;
}

namespace {

bool SetStateBit(ToolbarButton* button, uint8_t bit, bool on) {
  if (!button) return false;
  button->state = on ? uint8_t(button->state | bit) : uint8_t(button->state & ~bit);
  return true;
}

}  // namespace

bool ToolbarModel::Enable(int32_t commandId, bool enabled) {
  ToolbarButton* button = FindMutable(commandId);
  // A disabled button cannot stay held.
  if (button && !enabled) button->held = false;
  return SetStateBit(button, TOOLBAR_STATE_ENABLED, enabled);
}

bool ToolbarModel::Check(int32_t commandId, bool checked) {
  return SetStateBit(FindMutable(commandId), TOOLBAR_STATE_CHECKED, checked);
}

bool ToolbarModel::Hold(int32_t commandId, bool held) {
  ToolbarButton* button = FindMutable(commandId);
  if (!button || (held && !(button->state & TOOLBAR_STATE_ENABLED))) return false;
  button->held = held;
  return true;
}

bool ToolbarModel::IsPressed(int32_t commandId) const {
  const ToolbarButton* button = Find(commandId);
  return button && (button->held || (button->state & TOOLBAR_STATE_CHECKED));
}

bool ToolbarModel::IsEnabled(int32_t commandId) const {
  const ToolbarButton* button = Find(commandId);
  return button && (button->state & TOOLBAR_STATE_ENABLED);
}
