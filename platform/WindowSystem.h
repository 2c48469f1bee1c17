#pragma once
// The window-system backend: the fixed list of operations the application
// shell and the input devices need from a desktop. Two implementations exist:
// SDL2 (SdlWindowSystem.h), and a scripted one for tests (ScriptedWindowSystem.h)
// with queued events, a clock the test advances and a record of calls.
//
// The running platform installs its backend as the current one, so the input
// devices read the keyboard, cursor and game controllers through it. Every
// operation answers sensibly before a main window exists (no window: not
// shown, cursor at (0, 0)). Main thread only.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/WindowEvent.h"

namespace platform {

// At most this many game controllers are listed, the rest are ignored.
constexpr int kMaxControllers = 8;
constexpr int kControllerButtons = 32;

struct ControllerInfo {
  std::string instanceName;  // the name of this attached device
  std::string productName;   // the product's name ("... 360 ...")
  // The window system knows the device as a pad with the common layout (two
  // sticks, two triggers, four face buttons, a direction pad), and reads it
  // in that layout whatever its make.
  bool standardLayout = false;
};

// One reading of a game controller, in the form the game-pad conversion reads:
// axes -1000..1000 (x right, y down), point-of-view hats in hundredths of a
// degree clockwise from up or -1 when centred, one byte per button, 0 = up.
struct ControllerState {
  int32_t x = 0, y = 0, z = 0;
  int32_t rx = 0, ry = 0, rz = 0;
  int32_t pov[4] = {-1, -1, -1, -1};
  uint8_t buttons[kControllerButtons] = {};
};

struct WindowRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool operator==(const WindowRect&) const = default;
};

// The frame a desktop draws around a window's client area, in pixels.
struct WindowBorders {
  int32_t top = 0;
  int32_t left = 0;
  int32_t bottom = 0;
  int32_t right = 0;
};

// How the main window is made.
constexpr uint32_t kWindowBorderless = 1;  // no frame, always on top
constexpr uint32_t kWindowResizable = 2;
constexpr uint32_t kWindowAcceptDrops = 4;

// System cursors by their desktop numbers: the arrow and the wait cursor (busy).
constexpr int32_t kSystemCursorArrow = 32512;
constexpr int32_t kSystemCursorWait = 32514;

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;

  // Events. PollEvent removes the next queued event, false when none is queued.
  // WaitForEvent blocks until an event is queued and leaves it queued.
  virtual bool PollEvent(WindowEvent& event) = 0;
  virtual void WaitForEvent() = 0;
  // Queues a Quit event.
  virtual void PostQuit() = 0;
  // Sees every event of the desktop, in the window system's own form, before
  // it is translated; an event it answers true for never reaches PollEvent's
  // caller. Backends without native events ignore it.
  using RawEventFilter = std::function<bool(const void* nativeEvent)>;
  virtual void SetRawEventFilter(RawEventFilter filter) { (void)filter; }

  // A monotonic counter and its ticks per second; Sleep pauses the thread.
  virtual uint64_t ReadCounter() = 0;
  virtual uint64_t CounterFrequency() = 0;
  virtual void Sleep(uint32_t milliseconds) = 0;

  // The main window, made hidden and ready for OpenGL at the top-left of the
  // screen with a client area of the given size. Answers the window system's
  // own handle, null on failure (error tells why). One main window at a time.
  virtual void* CreateMainWindow(const char* title, int32_t width, int32_t height, uint32_t flags,
                                 std::string& error) = 0;
  // Showing the window never restores one that was minimised.
  virtual bool IsWindowShown() = 0;
  virtual void ShowWindow() = 0;
  virtual void SetWindowTitle(const char* title) = 0;
  // Positions and sizes of the main window's client area, in screen pixels.
  virtual WindowRect GetClientRect() = 0;
  virtual void SetClientPosition(int32_t x, int32_t y) = 0;
  virtual void SetClientSize(int32_t width, int32_t height) = 0;
  virtual WindowBorders GetBorders() = 0;
  virtual void MaximizeWindow() = 0;
  virtual void MinimizeWindow() = 0;
  // Fullscreen covers the window's display without changing its video mode.
  virtual void SetFullscreen(bool fullscreen) = 0;
  virtual void ShowCursor(bool shown) = 0;
  // The system cursor shape shown over the main window (kSystemCursor*; an
  // unknown number shows the arrow), and the one set last.
  virtual void SetSystemCursor(int32_t cursor) { (void)cursor; }
  virtual int32_t GetSystemCursor() { return kSystemCursorArrow; }
  // Draws the user's attention until the window has the focus.
  virtual void FlashWindow() = 0;
  // The primary display, and the part of it not taken by panels and docks.
  virtual WindowRect GetScreenRect() = 0;
  virtual WindowRect GetWorkArea() = 0;

  // The keyboard by scan code (ScanCodes.h): a byte with its high bit set is a
  // key that is down, or that went down since the last read (a tap shorter
  // than a frame reads as down once, and as up at the read after). False when
  // the keyboard cannot be read. The events the desktop has sent are gathered
  // first (they stay queued for PollEvent), so a loop that only reads the
  // keyboard still sees keys change.
  virtual bool ReadKeyboard(uint8_t keys[256]) = 0;
  // A key event made by the program, as if the desktop had sent it (recorded
  // input replays through this): it is queued for PollEvent like a real one,
  // and the next ReadKeyboard sees the key down or up. A key injected down
  // stays down until it is injected up, whatever the real keyboard does.
  virtual void InjectKey(uint8_t scanCode, bool down) = 0;
  // The cursor in client pixels of the main window, also while it is outside.
  virtual void GetCursorPosition(int32_t& x, int32_t& y) = 0;
  // Moves the cursor to a client point of the main window, in any window mode.
  virtual void SetCursorPosition(int32_t x, int32_t y) = 0;
  // While captured, the main window keeps receiving the mouse's buttons and
  // motion when the cursor leaves it (a drag that goes outside ends inside).
  virtual void SetMouseCapture(bool captured) = 0;

  // Game controllers attached now, at most kMaxControllers, in a stable order.
  virtual std::vector<ControllerInfo> ListControllers() = 0;
  // Opens the controller of that list index; false when it cannot be opened.
  virtual bool OpenController(int index) = 0;
  // Reads an open controller; false when it is gone or not open.
  virtual bool ReadController(int index, ControllerState& state) = 0;
  virtual void CloseController(int index) = 0;
};

// The backend of the running platform, or null.
void SetWindowSystem(WindowSystem* windowSystem);
WindowSystem* GetWindowSystem();

}  // namespace platform
