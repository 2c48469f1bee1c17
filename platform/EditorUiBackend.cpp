#include "platform/EditorUiBackend.h"

#include <SDL2/SDL.h>
#include <imgui.h>

#include "backends/imgui_impl_opengl3.h"
#include "platform/ImGuiVersion.h"
#include KAVEL_IMGUI_SDL_BACKEND_HEADER
#include "platform/WindowSystem.h"
#include "platform/gfx/PresentOverlay.h"

namespace platform {

namespace {

// A frame's time when the clock is not asked (null frames are driven by hand).
constexpr float kNullFrameSeconds = 1.0f / 60.0f;
// The interface's shaders: GLSL 1.30 runs on every context the device makes.
constexpr const char* kGlslVersion = "#version 130";

// Makes the ImGui context of the backend's lifetime: no settings file is
// read or written, so runs do not depend on a previous one.
ImGuiContext* MakeContext() {
  IMGUI_CHECKVERSION();
  ImGuiContext* context = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  ImGui::StyleColorsDark();
  return context;
}

class NullEditorUiBackend : public EditorUiBackend {
 public:
  NullEditorUiBackend() : context_(MakeContext()) {
    // The font atlas is built on the CPU; no texture is ever made of it.
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
  }
  ~NullEditorUiBackend() override { ImGui::DestroyContext(context_); }

  void RunFrame(int width, int height) override {
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(float(width), float(height));
    io.DeltaTime = kNullFrameSeconds;
    BuildFrame();
  }
  bool DrawsOnDisplay() const override { return false; }

 private:
  ImGuiContext* context_;
};

class SdlGlEditorUiBackend : public EditorUiBackend {
 public:
  SdlGlEditorUiBackend(WindowSystem& windowSystem, void* window)
      : windowSystem_(windowSystem), window_(static_cast<SDL_Window*>(window)), context_(MakeContext()) {
    windowSystem_.SetRawEventFilter([this](const void* event) { return Filter(*static_cast<const SDL_Event*>(event)); });
    SetPresentOverlay([this](int width, int height) { RunFrame(width, height); });
    SetOverlayContextEnding([this] { StopRenderer(); });
  }
  ~SdlGlEditorUiBackend() override {
    SetPresentOverlay({});
    SetOverlayContextEnding({});
    windowSystem_.SetRawEventFilter({});
    // A device still alive has its context current on this thread.
    if (SDL_GL_GetCurrentContext()) StopRenderer();
    ImGui::DestroyContext(context_);
  }

  void RunFrame(int width, int height) override {
    ImGui::SetCurrentContext(context_);
    // The GL context exists only once the device is made, and is current
    // during its present: that is where the renderer starts.
    if (!started_) {
      if (!SDL_GL_GetCurrentContext()) return;
      ImGui_ImplSDL2_InitForOpenGL(window_, SDL_GL_GetCurrentContext());
      ImGui_ImplOpenGL3_Init(kGlslVersion);
      started_ = true;
    }
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::GetIO().DisplaySize = ImVec2(float(width), float(height));
    BuildFrame();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  }
  bool DrawsOnDisplay() const override { return true; }

 private:
  // Frees the renderer's GL objects while their context is current; the
  // next present starts it again.
  void StopRenderer() {
    if (!started_) return;
    ImGui::SetCurrentContext(context_);
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    started_ = false;
  }

  // Hands the event to ImGui and keeps it from the game when the interface
  // wants it: a mouse event over a window of the interface, a key while one
  // of its text fields (or a focused bar) has the keyboard. Where ImGui
  // queues input events itself, its SDL backend takes every event: it names
  // the key, sets the modifiers the event carries and queues each change in
  // its order, so taps and clicks shorter than a frame count. The older
  // backend reads keys, buttons and the mouse's place as states when a frame
  // starts: keys, text and buttons go through the input queue instead.
  bool Filter(const SDL_Event& event) {
    if (!started_) return false;
    ImGui::SetCurrentContext(context_);
    if (kImGuiQueuesInputEvents || !QueueInput(event)) ImGui_ImplSDL2_ProcessEvent(&event);
    const ImGuiIO& io = ImGui::GetIO();
    switch (event.type) {
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
      case SDL_MOUSEWHEEL:
      case SDL_MOUSEMOTION:
        return io.WantCaptureMouse;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
      case SDL_TEXTINPUT:
        return io.WantCaptureKeyboard;
      default:
        return false;
    }
  }

  // Puts a key, typed text or a button of the three ImGui knows into the
  // input queue; false for any other event. A button is queued with the
  // place it was pressed at: the mouse may have moved on by the next frame,
  // and SDL may give no window the mouse at all (the offscreen driver).
  bool QueueInput(const SDL_Event& event) {
    switch (event.type) {
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        input_.AddKey(event.key.keysym.scancode, event.type == SDL_KEYDOWN, Modifiers(event.key.keysym.mod));
        return true;
      case SDL_TEXTINPUT:
        input_.AddText(event.text.text);
        return true;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        int button = ImGuiButton(event.button.button);
        if (button < 0) return false;
        input_.AddMouseButton(button, event.type == SDL_MOUSEBUTTONDOWN, float(event.button.x), float(event.button.y));
        return true;
      }
      default:
        return false;
    }
  }

  // ImGui's number of an SDL mouse button; -1 for one it has none for.
  static int ImGuiButton(uint8_t button) {
    switch (button) {
      case SDL_BUTTON_LEFT: return ImGuiMouseButton_Left;
      case SDL_BUTTON_RIGHT: return ImGuiMouseButton_Right;
      case SDL_BUTTON_MIDDLE: return ImGuiMouseButton_Middle;
      default: return -1;
    }
  }

  // The modifier keys as SDL reports them with the key event (the state
  // after the key's own change), not as they are when the queue is applied.
  static uint32_t Modifiers(uint16_t mod) {
    return ((mod & KMOD_CTRL) ? kEditorModCtrl : 0u) | ((mod & KMOD_SHIFT) ? kEditorModShift : 0u) |
           ((mod & KMOD_ALT) ? kEditorModAlt : 0u) | ((mod & KMOD_GUI) ? kEditorModSuper : 0u);
  }

  WindowSystem& windowSystem_;
  SDL_Window* window_;
  ImGuiContext* context_;
  bool started_ = false;
};

}  // namespace

void EditorUiBackend::BuildFrame() {
  input_.ApplyTo(ImGui::GetIO());
  ImGui::NewFrame();
  if (build_) build_();
  ImGui::Render();
}

std::unique_ptr<EditorUiBackend> CreateNullEditorUiBackend() { return std::make_unique<NullEditorUiBackend>(); }

std::unique_ptr<EditorUiBackend> CreateSdlGlEditorUiBackend(WindowSystem& windowSystem, void* window) {
  return std::make_unique<SdlGlEditorUiBackend>(windowSystem, window);
}

}  // namespace platform
