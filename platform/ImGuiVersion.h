#pragma once
// The one place that tells the Dear ImGui versions we build with apart:
// Debian 12 ships 1.86, Debian 13 ships 1.90. What differs between them for
// the editor is named here, so that the rest of the code reads the same on
// both.
#include <imgui.h>

// 1.87 brought ImGui's own queue of input events (AddKeyEvent and friends)
// and named keys for every key; 1.89 made the modifiers keys of their own
// (ImGuiMod_Ctrl). Between the two, modifiers had a call that later went away,
// and no Debian release ships those versions.
static_assert(IMGUI_VERSION_NUM < 18700 || IMGUI_VERSION_NUM >= 18900,
              "Dear ImGui 1.87 and 1.88 are not supported: use 1.86 or 1.89 and later");

namespace platform {

// True where ImGui takes input as events in their order, spreading taps
// shorter than a frame over frames itself; before that it read keys and
// buttons as states at the start of a frame.
inline constexpr bool kImGuiQueuesInputEvents = IMGUI_VERSION_NUM >= 18700;

// The keypad's Enter key (renamed in 1.87).
#if IMGUI_VERSION_NUM >= 18700
inline constexpr ImGuiKey kImGuiKeypadEnter = ImGuiKey_KeypadEnter;
#else
inline constexpr ImGuiKey kImGuiKeypadEnter = ImGuiKey_KeyPadEnter;
#endif

}  // namespace platform

// ImGui's SDL2 backend header (named after SDL2 from 1.87 on).
#if __has_include("backends/imgui_impl_sdl2.h")
#define KAVEL_IMGUI_SDL_BACKEND_HEADER "backends/imgui_impl_sdl2.h"
#else
#define KAVEL_IMGUI_SDL_BACKEND_HEADER "backends/imgui_impl_sdl.h"
#endif
