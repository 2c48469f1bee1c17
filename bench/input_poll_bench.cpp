// One frame's input polling over the SDL backend, headless, with four virtual
// pads of the common layout plugged in (two sticks held off centre, buttons
// down): the engine's keyboard, mouse and four game pads (DirectInputJoystick)
// through WindowSystemInputFactory, against SDL alone reading the same state
// (keyboard array, cursor, and each pad's six axes and fifteen buttons). Both
// frames take the window system's events once, as the main loop does.
//
// Most of a frame is the event pump's system calls, so a loaded machine moves
// both sides a lot; compare them with --benchmark_enable_random_interleaving
// and several repetitions.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "devices/DirectInputJoystick.h"
#include "devices/DirectInputKeyboard.h"
#include "devices/Win32Mouse.h"
#include "devices/WindowSystemInputFactory.h"
#include "platform/SdlWindowSystem.h"
#include "platform/VirtualController.h"

namespace {

constexpr int kPads = 4;

// The SDL backend with a window and four pads that hold some input.
struct Rig {
  Rig() {
    platform::VideoStartReport report;
    backend = platform::StartSdlWindowSystem(report);
    if (!backend) return;
    std::string error;
    window = static_cast<SDL_Window*>(backend->CreateMainWindow("input poll bench", 320, 240, 0, error));
    for (int i = 0; i < kPads; ++i) {
      pads.push_back(std::make_unique<platform::VirtualController>("Bench Pad " + std::to_string(i), true));
      if (!pads.back()->Attach()) return;
      pads.back()->SetAxis(0, 20000);
      pads.back()->SetAxis(3, -12000);
      pads.back()->SetButton(0, true);
      pads.back()->SetButton(9, true);
    }
    platform::WindowEvent event;
    while (backend->PollEvent(event)) {
    }
    ready = true;
  }
  ~Rig() { pads.clear(); }

  std::unique_ptr<platform::WindowSystem> backend;
  SDL_Window* window = nullptr;  // the backend's main window
  std::vector<std::unique_ptr<platform::VirtualController>> pads;
  bool ready = false;
};

Rig& GetRig() {
  static Rig rig;
  return rig;
}

void BM_EngineDevices(benchmark::State& state) {
  Rig& rig = GetRig();
  if (!rig.ready) return state.SkipWithError("no SDL backend or virtual pads");
  WindowSystemInputFactory factory(*rig.backend, [] { return 0.0; });
  std::unique_ptr<KeyboardDevice> keyboard(factory.CreateKeyboard());
  std::unique_ptr<MouseDevice> mouse(factory.CreateMouse());
  std::vector<std::unique_ptr<JoystickDevice>> joysticks;
  for (uint32_t i = 0; i < factory.EnumerateJoysticks(); ++i) joysticks.emplace_back(factory.CreateJoystick(int(i)));
  if (joysticks.size() != size_t(kPads)) return state.SkipWithError("the pads were not listed");
  for (auto _ : state) {
    // The keyboard's read takes the window system's events first.
    keyboard->Poll();
    mouse->Poll();
    for (auto& joystick : joysticks) joystick->Poll();
    benchmark::DoNotOptimize(joysticks[0]->GetAxis(1));
    benchmark::DoNotOptimize(mouse->GetPosition());
  }
  if (!joysticks[0]->IsButtonDown(15)) state.SkipWithError("the pads were not read");
}
BENCHMARK(BM_EngineDevices);

void BM_SdlAlone(benchmark::State& state) {
  Rig& rig = GetRig();
  if (!rig.ready) return state.SkipWithError("no SDL backend or virtual pads");
  std::vector<SDL_GameController*> controllers;
  for (int i = 0; i < SDL_NumJoysticks(); ++i)
    if (SDL_IsGameController(i)) controllers.push_back(SDL_GameControllerOpen(i));
  SDL_Window* window = rig.window;
  int32_t sum = 0;
  for (auto _ : state) {
    SDL_PumpEvents();
    int count = 0;
    const uint8_t* keys = SDL_GetKeyboardState(&count);
    uint8_t space = keys[SDL_SCANCODE_SPACE];
    benchmark::DoNotOptimize(space);
    // The cursor in the window's client pixels, also outside the window.
    int x = 0, y = 0, wx = 0, wy = 0;
    SDL_GetGlobalMouseState(&x, &y);
    if (window) SDL_GetWindowPosition(window, &wx, &wy);
    benchmark::DoNotOptimize(x - wx + y - wy);
    for (SDL_GameController* controller : controllers) {
      if (!SDL_GameControllerGetAttached(controller)) continue;
      for (int axis = 0; axis < SDL_CONTROLLER_AXIS_MAX; ++axis)
        sum += SDL_GameControllerGetAxis(controller, SDL_GameControllerAxis(axis));
      for (int button = 0; button <= SDL_CONTROLLER_BUTTON_DPAD_RIGHT; ++button)
        sum += SDL_GameControllerGetButton(controller, SDL_GameControllerButton(button));
    }
    benchmark::DoNotOptimize(sum);
  }
  for (SDL_GameController* controller : controllers) SDL_GameControllerClose(controller);
}
BENCHMARK(BM_SdlAlone);

}  // namespace

int main(int argc, char** argv) {
  // Headless: no display is needed or used.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
