#pragma once
// The keys, typed text and mouse buttons that reach the editor's interface
// between two of its frames, kept in their order and handed to Dear ImGui as
// it can take them. ImGui before 1.87 reads keys and buttons as states at the
// start of a frame, so a tap shorter than a frame would be lost; here each
// frame takes the queued events in order until one would change a key or
// button that already changed in this frame, or would mix typed text with key
// changes. The rest waits for the next frame: a press and release within one
// frame become a press in one frame and a release in the next, and ten quick
// taps are ten presses, in the order they were made.
//
// From 1.87 ImGui keeps such a queue itself, and the display backend hands
// the desktop's keys to it instead (kImGuiQueuesInputEvents): there the
// backend's key map is empty and nothing this queue wrote would reach a key.
// The queue stays the path of the older ImGui, and of tests that set a key
// map of their own.
//
// Keys are ImGui's legacy key indices: those io.KeyMap maps (the SDL
// backend's, before 1.87, maps SDL scancodes). Main thread only.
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
  // Button 0 left, 1 right, 2 middle (ImGui's numbering), pressed or
  // released at x, y (display pixels): the frame that takes the change sees
  // the mouse there.
  void AddMouseButton(int button, bool down, float x, float y);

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
    float x = 0.0f, y = 0.0f;  // a button's place
    std::string text;
  };

  std::deque<Event> events_;
};

}  // namespace platform
