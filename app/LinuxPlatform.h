#pragma once
// The platform object on a Linux desktop, over a window-system backend (SDL2
// in the program, the scripted backend in tests). LinuxPlatform.cpp holds the
// state, frame timing, the run loop and the devices; LinuxPlatform_events.cpp
// the handling of window events; LinuxPlatform_window.cpp the main window,
// its geometry and state; LinuxPlatform_dialogs.cpp dialogs and folders.
//
// Frame timing: each frame's time is measured on the backend's counter from
// one frame's end to the next, clamped to at most 0.1 s (a counter that ran
// backwards gives 0.000001 s), and averaged over the last five frames. With
// a fixed frame time (recorded input replayed, tests) every frame lasts that
// long whatever the counter says, and the platform's time in seconds is the
// frame time played since it was fixed, so a run repeats exactly.
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "app/Platform.h"
#include "app/Toolbar.h"
#include "app/editorwindow/EditorWindow.h"
#include "platform/Dialogs.h"
#include "platform/EditorUiBackend.h"
#include "platform/WindowSystem.h"

class LinuxPlatform : public Platform {
 public:
  // Uses a backend the caller keeps alive, or one it owns. The command line
  // (the program's arguments joined by blanks) decides the start-up folder.
  explicit LinuxPlatform(platform::WindowSystem& windowSystem, const std::string& commandLine = "");
  explicit LinuxPlatform(std::unique_ptr<platform::WindowSystem> windowSystem, const std::string& commandLine = "");
  ~LinuxPlatform() override;
  LinuxPlatform(const LinuxPlatform&) = delete;
  LinuxPlatform& operator=(const LinuxPlatform&) = delete;

  // Runs frames until the idle callback answers false (true) or the program
  // is asked to quit (false); true at once without an idle callback.
  bool RunLoop();
  // Handles every queued window event; false as soon as it meets Quit.
  // What the interface's last frame kept (a node menu pick, a scene tree
  // click) runs first; then the picks it posted, as Command events, then a
  // layout the splitter bars asked for.
  bool PumpMessages();

  // Brings the editor's interface up over the backend: from now on the
  // platform offers menus, a toolbar and editor windows (capability 8), the
  // toolbar takes its rows above the view and CreateMainFrame makes the split
  // frame with the scene tree pane docked left. Without it the main window is
  // the game view alone.
  void StartEditorInterface(std::unique_ptr<platform::EditorUiBackend> backend);
  EditorUi* GetEditorUi() { return editorWindow_ ? editorWindow_->GetUi() : nullptr; }
  platform::EditorUiBackend* GetEditorUiBackend() { return editorUiBackend_.get(); }
  MainFrame* GetMainFrame() { return editorWindow_ ? editorWindow_->GetFrame() : nullptr; }
  // Queues a menu or toolbar pick for the next PumpMessages.
  void PostCommand(int32_t commandId) { postedCommands_.push_back(commandId); }

  bool Init(uint32_t runFlags) override;
  void SetIdleCallback(IdleCallback callback) override { idleCallback_ = std::move(callback); }
  const char* GetName() override { return "Linux"; }
  const char* GetLastErrorText() override { return lastError_.c_str(); }
  uint32_t GetCapabilities() override;
  uint32_t GetInterfaceRevision() override { return 1; }
  uint32_t GetFrameCount() override { return frameCount_; }
  float GetFrameTime() override { return smoothedFrameTime_; }
  float GetRawFrameTime() override { return rawFrameTime_; }
  uint64_t GetTimerFrequency() override { return frequencyAtMark_; }
  double GetTimeSeconds() override;
  WindowHandle CreateMainWindow(const char* title, int32_t x, int32_t y, int32_t width, int32_t height,
                                uint32_t styleFlags, int32_t iconId) override;
  bool SetWindowTitle(const char* text) override;
  bool SetStateFlags(uint32_t mask, uint32_t value) override;
  uint32_t TestStateFlags(uint32_t mask) override { return stateFlags_ & mask; }
  void SetWindowPosition(int32_t x, int32_t y) override;
  void SetWindowSize(int32_t width, int32_t height) override;
  int2 GetWindowPosition() override;
  int2 GetWindowSize() override;
  void CreateMainFrame() override;
  PaneWindow* GetMainView() override { return editorWindow_ ? editorWindow_->GetMainView() : nullptr; }
  WindowHandle GetViewWindowHandle() override { return viewWindow_; }
  int2 GetClientPosition() override;
  int2 GetClientSize() override;
  bool IsEditorLayout() override { return editorWindow_ && editorWindow_->IsEditorLayout(); }
  void SetEditorLayout(bool editorLayout) override;
  void RelayoutFrame(int32_t flag) override;
  int2 GetScreenSize() override;
  int2 GetWorkAreaPosition() override;
  int2 GetWorkAreaSize() override;
  void KeepWindowOnWorkArea() override;
  void CreateToolbar(int32_t bitmapId, const ToolbarButton* buttons, int32_t count) override;
  int32_t GetToolbarHeight() override { return toolbarHeight_; }
  WindowHandle GetToolbarHandle() override { return toolbar_; }
  uint32_t GetNumJoysticks() override;
  JoystickDevice* GetJoystick(uint32_t index) override;
  MouseDevice* CreateMouse() override;
  KeyboardDevice* CreateKeyboard() override;
  void SetMessageHook(MessageHook hook) override { messageHook_ = std::move(hook); }
  void SetDropFilesCallback(DropFilesCallback callback) override { dropFilesCallback_ = std::move(callback); }
  void SetMouseCallback(MouseCallback callback) override { mouseCallback_ = std::move(callback); }
  void SetResizeCallback(ResizeCallback callback) override { resizeCallback_ = std::move(callback); }
  const char* GetUserDataFolder() override;
  const char* GetStartupFolder() override { return startupFolder_.c_str(); }
  const char* FileDialog(const char* filter, bool open, const char* initialFolder) override;
  const char* BrowseForFolder(const char* title, const char* initialFolder) override;
  int32_t ShowChoiceDialog(const char* caption, const char* text, const char* buttons) override;
  const char* AboutBox(const char* ignored) override;
  void FlashWindow() override;
  WindowHandle GetWindowHandle() override { return mainWindow_; }
  void* GetInstanceHandle() override { return nullptr; }
  const char* GetPlatformDetails() override { return ""; }
  void ShowMainWindow() override;
  ToolbarModel& GetToolbarModel() override { return toolbarModel_; }
  int32_t SetCursorShape(int32_t shape) override;

  // Every frame from now on lasts seconds of frame time; 0 goes back to the
  // measured time.
  void SetFixedFrameTime(float seconds);
  float GetFixedFrameTime() const { return fixedFrameTime_; }

  // The history of clamped frame times before the current one, oldest first.
  const float* GetFrameTimeHistory() const { return history_; }
  float GetClampedFrameTime() const { return clampedFrameTime_; }
  int32_t GetCursorShape() const { return cursorShape_; }

 private:
  static constexpr int kJoystickSlots = 8;

  // The window procedure: what one window event does to the platform.
  void HandleWindowEvent(const platform::WindowEvent& event);
  // The size events' part of the window procedure.
  void HandleSizeEvent(const platform::WindowEvent& event);
  // Hands one dropped file to the drop callback.
  void DeliverDrop(const std::string& path, int32_t screenX, int32_t screenY);
  // The path of a file or folder dialog's answer, or "" (logged when refused;
  // a dialog that could not open is also reported in a message box).
  std::string TakeDialogPath(const char* operation, const char* dialogName, const platform::DialogAnswer& answer);
  // Whether the run flags let a frame run in the current window state.
  bool MayRunFrame() const;
  // Run-loop steps 6 to 10: measures the frame that just ran.
  void MeasureFrame();

  std::unique_ptr<platform::WindowSystem> ownedWindowSystem_;
  platform::WindowSystem& windowSystem_;
  // The dialog layer's failure report before this platform pointed it at the log.
  platform::DialogFailureHook previousDialogFailureHook_ = nullptr;

  std::string title_;
  std::string lastError_;
  std::string startupFolder_;
  WindowHandle mainWindow_ = nullptr;
  WindowHandle viewWindow_ = nullptr;
  WindowHandle toolbar_ = nullptr;
  uint32_t runFlags_ = 0;
  uint32_t styleFlags_ = 0;
  uint32_t stateFlags_ = PLATFORM_STATE_ACTIVE | PLATFORM_STATE_CURSOR;
  MessageHook messageHook_;
  DropFilesCallback dropFilesCallback_;
  MouseCallback mouseCallback_;
  ResizeCallback resizeCallback_;
  IdleCallback idleCallback_;
  int32_t toolbarHeight_ = 0;
  ToolbarModel toolbarModel_;
  int32_t cursorShape_ = PLATFORM_CURSOR_ARROW;

  uint32_t frameCount_ = 0;
  uint64_t lastCounter_ = 0;
  uint64_t frequency_ = 0;
  uint64_t secondMark_ = 0;
  uint64_t frequencyAtMark_ = 0;
  int64_t gatheredTicks_ = 0;
  float clampedFrameTime_ = 0.01f;
  float rawFrameTime_ = 0.01f;
  float smoothedFrameTime_ = 0.01f;
  float history_[4] = {0.01f, 0.01f, 0.01f, 0.01f};
  uint64_t startCounter_ = 0;  // GetTimeSeconds counts from here
  float fixedFrameTime_ = 0.0f;  // 0: measured
  double fixedSeconds_ = 0.0;    // frame time played since it was fixed

  JoystickDevice* joysticks_[kJoystickSlots] = {};

  // The client rectangle before fullscreen, restored after it.
  platform::WindowRect savedPlacement_;
  // Files of the drop in progress (between its begin and its completion).
  struct DroppedFile {
    std::string path;
    int32_t screenX, screenY;
  };
  bool dropping_ = false;
  std::vector<DroppedFile> droppedFiles_;

  // The editor's interface and its windows, when the interface is up.
  std::unique_ptr<platform::EditorUiBackend> editorUiBackend_;
  std::unique_ptr<EditorWindow> editorWindow_;
  std::deque<int32_t> postedCommands_;

  std::string userDataFolder_;
  std::string fileDialogResult_;
  std::string folderDialogResult_;
  std::string aboutResult_;
};
