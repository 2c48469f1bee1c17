#include "platform/ScriptedWindowSystem.h"

#include <algorithm>
#include <cstring>

namespace platform {

void ScriptedWindowSystem::QueueEvent(const WindowEvent& event) { batches_.back().push_back(event); }

void ScriptedWindowSystem::QueueEvent(WindowEventType type) {
  WindowEvent event;
  event.type = type;
  QueueEvent(event);
}

void ScriptedWindowSystem::QueueWait() { batches_.emplace_back(); }

size_t ScriptedWindowSystem::PendingEvents() const {
  size_t count = 0;
  for (const auto& batch : batches_) count += batch.size();
  return count;
}

int ScriptedWindowSystem::CountCalls(const std::string& call) const {
  return int(std::count(calls_.begin(), calls_.end(), call));
}

bool ScriptedWindowSystem::PollEvent(WindowEvent& event) {
  std::deque<WindowEvent>& batch = batches_.front();
  if (batch.empty()) return false;
  event = batch.front();
  batch.pop_front();
  if (gathered_ > 0)
    --gathered_;
  else
    ApplyKeyEvent(event);
  switch (event.type) {
    case WindowEventType::Minimized: windowMinimized = true; break;
    case WindowEventType::Restored:
    case WindowEventType::Maximized: windowMinimized = false; break;
    default: break;
  }
  return true;
}

void ScriptedWindowSystem::WaitForEvent() {
  calls_.push_back("WaitForEvent");
  while (batches_.front().empty() && batches_.size() > 1) batches_.pop_front();
  if (batches_.front().empty()) {
    ++stalls_;
    batches_.front().push_back(WindowEvent{});  // Quit
  }
}

void ScriptedWindowSystem::PostQuit() {
  calls_.push_back("PostQuit");
  batches_.front().push_back(WindowEvent{});
}

void ScriptedWindowSystem::Sleep(uint32_t milliseconds) {
  calls_.push_back("Sleep " + std::to_string(milliseconds));
  AdvanceTicks(int64_t(milliseconds) * int64_t(kFrequency / 1000));
}

void* ScriptedWindowSystem::CreateMainWindow(const char* title, int32_t width, int32_t height, uint32_t flags,
                                             std::string& error) {
  calls_.push_back("CreateMainWindow");
  if (failWindowCreation) {
    error = "the script refuses windows";
    return nullptr;
  }
  windowCreated = true;
  windowFlags = flags;
  windowTitle = title;
  WindowBorders frame = GetBorders();
  client = WindowRect{screen.x + frame.left, screen.y + frame.top, width, height};
  return &client;
}

void ScriptedWindowSystem::SetWindowTitle(const char* title) {
  calls_.push_back(std::string("SetWindowTitle ") + title);
  windowTitle = title;
}

void ScriptedWindowSystem::SetClientPosition(int32_t x, int32_t y) {
  calls_.push_back("SetClientPosition " + std::to_string(x) + " " + std::to_string(y));
  client.x = x;
  client.y = y;
}

void ScriptedWindowSystem::SetClientSize(int32_t width, int32_t height) {
  calls_.push_back("SetClientSize " + std::to_string(width) + " " + std::to_string(height));
  client.width = width;
  client.height = height;
}

void ScriptedWindowSystem::MaximizeWindow() {
  calls_.push_back("MaximizeWindow");
  windowMaximized = true;
  client = WindowRect{workArea.x + borders.left, workArea.y + borders.top,
                      workArea.width - borders.left - borders.right, workArea.height - borders.top - borders.bottom};
}

void ScriptedWindowSystem::MinimizeWindow() {
  calls_.push_back("MinimizeWindow");
  // The desktop reports it, as it would report a minimise by the user.
  WindowEvent minimized;
  minimized.type = WindowEventType::Minimized;
  batches_.front().push_back(minimized);
}

void ScriptedWindowSystem::SetFullscreen(bool fullscreen) {
  calls_.push_back(fullscreen ? "SetFullscreen on" : "SetFullscreen off");
  windowFullscreen = fullscreen;
  // Leaving fullscreen keeps the screen-sized client: putting the window back
  // is the caller's business.
  if (fullscreen) client = screen;
}

void ScriptedWindowSystem::SetSystemCursor(int32_t cursor) {
  calls_.push_back("SetSystemCursor " + std::to_string(cursor));
  systemCursor = cursor;
}

void ScriptedWindowSystem::ShowCursor(bool shown) {
  calls_.push_back(shown ? "ShowCursor on" : "ShowCursor off");
  cursorShown = shown;
}

void ScriptedWindowSystem::ShowWindow() {
  calls_.push_back("ShowWindow");
  windowShown = true;
}

void ScriptedWindowSystem::ApplyKeyEvent(const WindowEvent& event) {
  if (event.type == WindowEventType::KeyDown && event.scanCode) keys[event.scanCode] = pressedSinceRead_[event.scanCode] = 0x80;
  if (event.type == WindowEventType::KeyUp && event.scanCode) keys[event.scanCode] = 0;
}

bool ScriptedWindowSystem::ReadKeyboard(uint8_t out[256]) {
  const std::deque<WindowEvent>& arrived = batches_.front();
  for (; gathered_ < arrived.size(); ++gathered_) ApplyKeyEvent(arrived[gathered_]);
  if (!keyboardReadable) return false;
  for (int scanCode = 0; scanCode < 256; ++scanCode) out[scanCode] = keys[scanCode] | pressedSinceRead_[scanCode];
  std::memset(pressedSinceRead_, 0, sizeof pressedSinceRead_);
  return true;
}

void ScriptedWindowSystem::InjectKey(uint8_t scanCode, bool down) {
  WindowEvent event;
  event.type = down ? WindowEventType::KeyDown : WindowEventType::KeyUp;
  event.scanCode = scanCode;
  batches_.front().push_back(event);
}

void ScriptedWindowSystem::GetCursorPosition(int32_t& x, int32_t& y) {
  x = cursorX;
  y = cursorY;
}

void ScriptedWindowSystem::SetCursorPosition(int32_t x, int32_t y) {
  calls_.push_back("SetCursorPosition " + std::to_string(x) + " " + std::to_string(y));
  cursorX = x;
  cursorY = y;
}

void ScriptedWindowSystem::SetMouseCapture(bool captured) {
  calls_.push_back(captured ? "SetMouseCapture on" : "SetMouseCapture off");
  mouseCaptured = captured;
}

std::vector<ControllerInfo> ScriptedWindowSystem::ListControllers() {
  std::vector<ControllerInfo> listed = controllers;
  if (listed.size() > size_t(kMaxControllers)) listed.resize(kMaxControllers);
  return listed;
}

bool ScriptedWindowSystem::OpenController(int index) {
  if (index < 0 || index >= int(controllers.size()) || index >= kMaxControllers) return false;
  if (controllerOpen.size() < controllers.size()) controllerOpen.resize(controllers.size());
  controllerOpen[index] = true;
  return true;
}

bool ScriptedWindowSystem::ReadController(int index, ControllerState& state) {
  if (index < 0 || index >= int(controllerOpen.size()) || !controllerOpen[index]) return false;
  // A controller taken off the list is unplugged: its reads fail.
  if (index >= int(controllers.size())) return false;
  state = index < int(controllerStates.size()) ? controllerStates[index] : ControllerState{};
  return true;
}

void ScriptedWindowSystem::CloseController(int index) {
  if (index >= 0 && index < int(controllerOpen.size())) controllerOpen[index] = false;
}

}  // namespace platform
