#pragma once
// The keys, typed text and mouse buttons that reach the editor's interface
// between two of its frames, kept in their order and handed to Dear ImGui as
// it can take them. ImGui reads keys and buttons as states at the start of a
// frame, so a tap shorter than a frame would be lost; here each frame takes
// the queued events in order until one would change a key or button that
// already changed in this frame, or would mix typed text with key changes.
// The rest waits for the next frame: a press and release within one frame
// become a press in one frame and a release in the next, and ten quick taps
// are ten presses, in the order they were made.
//
// Keys are ImGui's key indices (those the backend's key map uses). Main
// thread only.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

struct ImGuiIO;

namespace platform {

// Modifier keys held with a key event.
constexpr uint32_t kEditorModCtrl = 1;
constexpr uint32_t kEditorModShift = 2;
constexpr uint32_t kEditorModAlt = 4;
constexpr uint32_t kEditorModSuper = 8;

class EditorInputQueue {
 public:
  void AddKey(int key, bool down, uint32_t modifiers);
  // UTF-8 text typed (one or more characters).
  void AddText(const char* text);
  // Button 0 left, 1 right, 2 middle (ImGui's numbering).
  void AddMouseButton(int button, bool down);

  // Applies the events this frame can take to io; the rest stay queued.
  void ApplyTo(ImGuiIO& io);
  size_t Pending() const { return events_.size(); }
  void Clear() { events_.clear(); }

 private:
  enum class Kind { Key, Text, MouseButton };
  struct Event {
    Kind kind;
    int code = 0;  // the key or the button
    bool down = false;
    uint32_t modifiers = 0;
    std::string text;
  };

  std::deque<Event> events_;
};

}  // namespace platform
