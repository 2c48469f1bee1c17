#pragma once
// The window-system backend of the tests: events come from a script the test
// queues, the counter is a clock the test advances by hand, and every call
// that acts on the desktop (show, sleep, wait) is recorded as one line.
//
// Events are queued in batches. PollEvent hands out the first batch only;
// the next batch arrives when the program waits for an event, as a message
// that comes in while a real program sleeps. A wait with nothing left to
// deliver would block a real program forever; here it delivers Quit instead
// and counts as a stall, so a faulty loop ends and the test can see why.
//
// Key events move the keyboard snapshot (keys) as a desktop's would: when
// PollEvent hands them out, or earlier, when ReadKeyboard gathers the events
// of the batch that has arrived. A test may also set keys directly.
#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "platform/WindowSystem.h"

namespace platform {

class ScriptedWindowSystem : public WindowSystem {
 public:
  static constexpr uint64_t kFrequency = 1000000;  // one tick per microsecond

  // Adds an event to the last batch.
  void QueueEvent(const WindowEvent& event);
  void QueueEvent(WindowEventType type);
  // Starts a new batch: the events queued after it arrive during a wait.
  void QueueWait();
  size_t PendingEvents() const;

  // Moves the clock; a negative step makes the counter run backwards.
  void AdvanceTicks(int64_t ticks) { counter_ += uint64_t(ticks); }
  void AdvanceSeconds(double seconds) { AdvanceTicks(std::llround(seconds * double(kFrequency))); }

  const std::vector<std::string>& Calls() const { return calls_; }
  int CountCalls(const std::string& call) const;
  int Stalls() const { return stalls_; }

  // What the input operations report.
  uint8_t keys[256] = {};  // by scan code, 0x80 = down
  bool keyboardReadable = true;
  int32_t cursorX = 0;
  int32_t cursorY = 0;
  std::vector<ControllerInfo> controllers;
  std::vector<ControllerState> controllerStates;  // by controller index
  std::vector<bool> controllerOpen;

  // The main window's state as the window system sees it. A new window's
  // frame starts at the screen's top-left corner; borderless and fullscreen
  // windows have no frame.
  bool failWindowCreation = false;
  bool windowCreated = false;
  uint32_t windowFlags = 0;
  std::string windowTitle;
  bool windowShown = false;
  bool windowMinimized = false;
  bool windowMaximized = false;
  bool windowFullscreen = false;
  bool cursorShown = true;
  int32_t systemCursor = kSystemCursorArrow;
  bool mouseCaptured = false;
  WindowRect client;
  WindowBorders borders{30, 4, 4, 4};
  WindowRect screen{0, 0, 1920, 1080};
  WindowRect workArea{0, 0, 1920, 1040};

  bool PollEvent(WindowEvent& event) override;
  void WaitForEvent() override;
  void PostQuit() override;
  uint64_t ReadCounter() override { return counter_; }
  uint64_t CounterFrequency() override { return kFrequency; }
  void Sleep(uint32_t milliseconds) override;
  void* CreateMainWindow(const char* title, int32_t width, int32_t height, uint32_t flags,
                         std::string& error) override;
  bool IsWindowShown() override { return windowShown; }
  void ShowWindow() override;
  void SetWindowTitle(const char* title) override;
  WindowRect GetClientRect() override { return client; }
  void SetClientPosition(int32_t x, int32_t y) override;
  void SetClientSize(int32_t width, int32_t height) override;
  WindowBorders GetBorders() override {
    return windowFullscreen || (windowFlags & kWindowBorderless) ? WindowBorders{} : borders;
  }
  void MaximizeWindow() override;
  void MinimizeWindow() override;
  void SetFullscreen(bool fullscreen) override;
  void ShowCursor(bool shown) override;
  void SetSystemCursor(int32_t cursor) override;
  int32_t GetSystemCursor() override { return systemCursor; }
  void FlashWindow() override { calls_.push_back("FlashWindow"); }
  WindowRect GetScreenRect() override { return screen; }
  WindowRect GetWorkArea() override { return workArea; }
  bool ReadKeyboard(uint8_t keys[256]) override;
  // Queued in the batch that has arrived, so the next ReadKeyboard gathers it.
  void InjectKey(uint8_t scanCode, bool down) override;
  void GetCursorPosition(int32_t& x, int32_t& y) override;
  void SetCursorPosition(int32_t x, int32_t y) override;
  void SetMouseCapture(bool captured) override;
  std::vector<ControllerInfo> ListControllers() override;
  bool OpenController(int index) override;
  bool ReadController(int index, ControllerState& state) override;
  void CloseController(int index) override;

 private:
  // Sets the snapshot byte of a key event's scan code.
  void ApplyKeyEvent(const WindowEvent& event);

  std::deque<std::deque<WindowEvent>> batches_{1};
  // Keys that went down since the last ReadKeyboard (0x80), up again or not.
  uint8_t pressedSinceRead_[256] = {};
  // How many events at the front of the first batch ReadKeyboard has applied
  // to the snapshot already; PollEvent does not apply them again.
  size_t gathered_ = 0;
  uint64_t counter_ = 1000000000;  // far from zero, so a test can run it backwards
  std::vector<std::string> calls_;
  int stalls_ = 0;
};

}  // namespace platform
