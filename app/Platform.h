#pragma once
// The one interface through which the engine and the editor reach the
// operating system: the main window and its state, frame timing, the message
// pump and run loop, the input-device factories, dialogs and special folders.
//
// Exactly one platform object exists; start-up makes it and every other part
// calls it through GlobalPlatform. The operations keep their order: it is part
// of the interface. Texts returned stay valid until the next call of the same
// operation. Main thread only.
#include <cstdint>
#include <functional>

#include "core/math/Vector.h"
#include "platform/MouseMessage.h"
#include "platform/WindowEvent.h"

class JoystickDevice;
class KeyboardDevice;
class MouseDevice;
class PaneWindow;
class ToolbarModel;
struct ToolbarButton;

using WindowHandle = void*;

// State flags (TestStateFlags, SetStateFlags).
constexpr uint32_t PLATFORM_STATE_ACTIVE = 1;      // the application has the focus
constexpr uint32_t PLATFORM_STATE_FULLSCREEN = 2;
constexpr uint32_t PLATFORM_STATE_MINIMIZED = 4;
constexpr uint32_t PLATFORM_STATE_CURSOR = 8;      // the cursor is shown
constexpr uint32_t PLATFORM_STATE_RESERVED = 16;   // never changed by SetStateFlags

// Run flags (Init): keep running frames while not active / while minimised.
constexpr uint32_t PLATFORM_RUN_IN_BACKGROUND = 1;
constexpr uint32_t PLATFORM_RUN_MINIMIZED = 2;

// Window style flags (CreateMainWindow).
constexpr uint32_t PLATFORM_WINDOW_POPUP = 1;        // borderless, always on top
constexpr uint32_t PLATFORM_WINDOW_RESIZABLE = 2;
constexpr uint32_t PLATFORM_WINDOW_CLIENT_AREA = 4;  // geometry of the client area below the toolbar
constexpr uint32_t PLATFORM_WINDOW_ACCEPT_DROPS = 8;

// Cursor shapes (SetCursorShape).
constexpr int32_t PLATFORM_CURSOR_ARROW = 0;
constexpr int32_t PLATFORM_CURSOR_WAIT = 1;

// Capability bit: menus, a toolbar and editor windows are offered.
constexpr uint32_t PLATFORM_CAPS_EDITOR_UI = 8;

// The per-frame function of the run loop; false ends the loop.
using IdleCallback = std::function<bool()>;
// Sees a window event before the platform does; a non-zero answer ends its
// handling there (for a close request: the window stays).
using MessageHook = std::function<int(const platform::WindowEvent& event)>;
// One dropped file at a screen position; true when it was taken.
using DropFilesCallback = std::function<bool(const char* path, int32_t screenX, int32_t screenY)>;
using MouseCallback = std::function<void(const platform::MouseMessage& message)>;
using ResizeCallback = std::function<void(int32_t x, int32_t y, int32_t width, int32_t height)>;

class Platform {
 public:
  virtual ~Platform() = default;

  virtual bool Init(uint32_t runFlags) = 0;
  virtual void SetIdleCallback(IdleCallback callback) = 0;
  virtual const char* GetName() = 0;
  virtual const char* GetLastErrorText() = 0;
  virtual uint32_t GetCapabilities() = 0;
  // Holds its place in the order of operations; answers 1.
  virtual uint32_t GetInterfaceRevision() = 0;
  virtual uint32_t GetFrameCount() = 0;
  // The mean of the last five clamped frame times, in seconds.
  virtual float GetFrameTime() = 0;
  virtual float GetRawFrameTime() = 0;
  virtual uint64_t GetTimerFrequency() = 0;
  // Monotonic wall-clock seconds since the platform was made.
  virtual double GetTimeSeconds() = 0;
  virtual WindowHandle CreateMainWindow(const char* title, int32_t x, int32_t y, int32_t width, int32_t height,
                                        uint32_t styleFlags, int32_t iconId) = 0;
  virtual bool SetWindowTitle(const char* text) = 0;
  virtual bool SetStateFlags(uint32_t mask, uint32_t value) = 0;
  virtual uint32_t TestStateFlags(uint32_t mask) = 0;
  virtual void SetWindowPosition(int32_t x, int32_t y) = 0;
  virtual void SetWindowSize(int32_t width, int32_t height) = 0;
  virtual int2 GetWindowPosition() = 0;
  virtual int2 GetWindowSize() = 0;
  virtual void CreateMainFrame() = 0;
  virtual PaneWindow* GetMainView() = 0;
  virtual WindowHandle GetViewWindowHandle() = 0;
  virtual int2 GetClientPosition() = 0;
  virtual int2 GetClientSize() = 0;
  virtual bool IsEditorLayout() = 0;
  virtual void SetEditorLayout(bool editorLayout) = 0;
  virtual void RelayoutFrame(int32_t flag) = 0;
  virtual int2 GetScreenSize() = 0;
  virtual int2 GetWorkAreaPosition() = 0;
  virtual int2 GetWorkAreaSize() = 0;
  // Moves the main window, and shrinks it where it must, so that all of it
  // (frame, menu bar and toolbar included) lies on the display's work area.
  virtual void KeepWindowOnWorkArea() = 0;
  virtual void CreateToolbar(int32_t bitmapId, const ToolbarButton* buttons, int32_t count) = 0;
  virtual int32_t GetToolbarHeight() = 0;
  virtual WindowHandle GetToolbarHandle() = 0;
  virtual uint32_t GetNumJoysticks() = 0;
  virtual JoystickDevice* GetJoystick(uint32_t index) = 0;
  virtual MouseDevice* CreateMouse() = 0;
  virtual KeyboardDevice* CreateKeyboard() = 0;
  virtual void SetMessageHook(MessageHook hook) = 0;
  virtual void SetDropFilesCallback(DropFilesCallback callback) = 0;
  virtual void SetMouseCallback(MouseCallback callback) = 0;
  virtual void SetResizeCallback(ResizeCallback callback) = 0;
  virtual const char* GetUserDataFolder() = 0;
  virtual const char* GetStartupFolder() = 0;
  virtual const char* FileDialog(const char* filter, bool open, const char* initialFolder) = 0;
  virtual const char* BrowseForFolder(const char* title, const char* initialFolder) = 0;
  virtual int32_t ShowChoiceDialog(const char* caption, const char* text, const char* buttons) = 0;
  virtual const char* AboutBox(const char* ignored) = 0;
  virtual void FlashWindow() = 0;
  virtual WindowHandle GetWindowHandle() = 0;
  virtual void* GetInstanceHandle() = 0;
  // Holds its place in the order of operations; answers "".
  virtual const char* GetPlatformDetails() = 0;
  // Shows the main window when it is still hidden; a shown window (one the
  // user minimised included) stays as it is. Start-up shows it before it
  // draws the first loading-screen frame, and the run loop on every pass.
  virtual void ShowMainWindow() = 0;
  // The toolbar CreateToolbar made: its buttons with their states, which the
  // editor sets and reads and the drawing layer shows and holds.
  virtual ToolbarModel& GetToolbarModel() = 0;
  // Sets the mouse pointer's shape over the main window (PLATFORM_CURSOR_*)
  // and answers the previous one.
  virtual int32_t SetCursorShape(int32_t shape) = 0;
};

// The platform of the run, or null.
extern Platform* GlobalPlatform;
