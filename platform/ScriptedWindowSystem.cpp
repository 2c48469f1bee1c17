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

void ScriptedWindowSystem::ShowWindow() {
  calls_.push_back("ShowWindow");
  windowShown = true;
}

bool ScriptedWindowSystem::ReadKeyboard(uint8_t out[256]) {
  if (!keyboardReadable) return false;
  std::memcpy(out, keys, sizeof keys);
  return true;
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
  state = index < int(controllerStates.size()) ? controllerStates[index] : ControllerState{};
  return true;
}

void ScriptedWindowSystem::CloseController(int index) {
  if (index >= 0 && index < int(controllerOpen.size())) controllerOpen[index] = false;
}

}  // namespace platform
