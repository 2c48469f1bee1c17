#include "devices/WindowSystemInputFactory.h"

#include "devices/DirectInputKeyboard.h"
#include "devices/Win32Mouse.h"
#include "platform/WindowSystem.h"

WindowSystemInputFactory::WindowSystemInputFactory(platform::WindowSystem& backend, std::function<double()> clock)
    : backend_(backend), clock_(std::move(clock)) {
  if (clock_) return;
  clock_ = [&backend] {
    uint64_t frequency = backend.CounterFrequency();
    return frequency ? double(backend.ReadCounter()) / double(frequency) : 0.0;
  };
}

MouseDevice* WindowSystemInputFactory::CreateMouse() { return new Win32Mouse(backend_, clock_); }

KeyboardDevice* WindowSystemInputFactory::CreateKeyboard() { return new DirectInputKeyboard(backend_, clock_); }
