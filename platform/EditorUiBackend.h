#pragma once
// The editor interface's backend: the Dear ImGui context, and how its frames
// reach the screen. The interface itself (menus, toolbar, panes, bars) is
// built above, by a build function that issues ImGui calls; this layer alone
// knows SDL and OpenGL.
//
// With a display (CreateSdlGlEditorUiBackend) the backend sees every SDL
// event first (one the interface wants, a click on a menu or a key in a text
// field, never reaches the game), hands it to ImGui in its order however
// short (through ImGui's own event queue where it has one, else through the
// input queue below), and draws an interface frame on every present of the
// OpenGL device: after the game's back buffer is blitted into the window and
// before the swap, so the back buffer and its screenshots stay free of it.
// The null backend (tests) runs CPU-only frames on demand: the test sets
// ImGui's input fields and calls RunFrame.
//
// One backend exists at a time; main thread only.
#include <functional>
#include <memory>

#include "platform/EditorInputQueue.h"

namespace platform {

class WindowSystem;

class EditorUiBackend {
 public:
  // Issues one frame's ImGui calls (between NewFrame and Render).
  using BuildFunction = std::function<void()>;

  virtual ~EditorUiBackend() = default;
  void SetBuild(BuildFunction build) { build_ = std::move(build); }
  // Runs one frame now for a display of width x height pixels: the null
  // backend only; the display backend's frames come with the presents.
  virtual void RunFrame(int width, int height) = 0;
  // True for the backend that draws on a display.
  virtual bool DrawsOnDisplay() const = 0;
  // The keys, text and buttons waiting for the interface's next frames; the
  // display backend fills it from the desktop's where ImGui has no queue of
  // its own (before 1.87; from 1.87 they go to ImGui's own), tests fill it
  // by hand.
  EditorInputQueue& GetInputQueue() { return input_; }

 protected:
  // The queued input this frame can take, NewFrame, the build function, Render.
  void BuildFrame();

  BuildFunction build_;
  EditorInputQueue input_;
};

// CPU-only frames (tests, a run without a GL device).
std::unique_ptr<EditorUiBackend> CreateNullEditorUiBackend();
// ImGui's SDL2 and OpenGL3 backends over the window system's main window (an
// SDL window with the device's GL context); installs the event filter and the
// present overlay, which it takes away again when destroyed.
std::unique_ptr<EditorUiBackend> CreateSdlGlEditorUiBackend(WindowSystem& windowSystem, void* window);

}  // namespace platform
