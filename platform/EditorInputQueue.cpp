#include "platform/EditorInputQueue.h"

#include <imgui.h>

#include <bitset>

namespace platform {

namespace {

constexpr int kKeyCount = int(sizeof(ImGuiIO::KeysDown) / sizeof(ImGuiIO::KeysDown[0]));
constexpr int kButtonCount = int(sizeof(ImGuiIO::MouseDown) / sizeof(ImGuiIO::MouseDown[0]));

}  // namespace

void EditorInputQueue::AddKey(int key, bool down, uint32_t modifiers) {
  // A key ImGui has no place for is dropped here, not at every frame.
  if (key < 0 || key >= kKeyCount) return;
  events_.push_back(Event{Kind::Key, key, down, modifiers, 0.0f, 0.0f, {}});
}

void EditorInputQueue::AddText(const char* text) {
  if (text && *text) events_.push_back(Event{Kind::Text, 0, false, 0, 0.0f, 0.0f, text});
}

void EditorInputQueue::AddMouseButton(int button, bool down, float x, float y) {
  if (button >= 0 && button < kButtonCount) events_.push_back(Event{Kind::MouseButton, button, down, 0, x, y, {}});
}

void EditorInputQueue::ApplyTo(ImGuiIO& io) {
  std::bitset<kKeyCount> keysChanged;
  std::bitset<kButtonCount> buttonsChanged;
  bool textTyped = false;
  size_t taken = 0;
  for (; taken < events_.size(); ++taken) {
    const Event& event = events_[taken];
    if (event.kind == Kind::Key) {
      // Text before a key change within one frame could be taken after it.
      if (keysChanged[size_t(event.code)] || textTyped) break;
      keysChanged.set(size_t(event.code));
      io.KeysDown[event.code] = event.down;
      io.KeyCtrl = (event.modifiers & kEditorModCtrl) != 0;
      io.KeyShift = (event.modifiers & kEditorModShift) != 0;
      io.KeyAlt = (event.modifiers & kEditorModAlt) != 0;
      io.KeySuper = (event.modifiers & kEditorModSuper) != 0;
    } else if (event.kind == Kind::Text) {
      if (keysChanged.any()) break;
      io.AddInputCharactersUTF8(event.text.c_str());
      textTyped = true;
    } else {
      if (buttonsChanged[size_t(event.code)]) break;
      buttonsChanged.set(size_t(event.code));
      io.MouseDown[event.code] = event.down;
      io.MousePos = ImVec2(event.x, event.y);
    }
  }
  events_.erase(events_.begin(), events_.begin() + std::ptrdiff_t(taken));
}

}  // namespace platform
