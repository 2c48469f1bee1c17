#include "platform/WindowSystem.h"

namespace platform {
namespace {
WindowSystem* g_windowSystem = nullptr;
}

void SetWindowSystem(WindowSystem* windowSystem) { g_windowSystem = windowSystem; }
WindowSystem* GetWindowSystem() { return g_windowSystem; }

}  // namespace platform
