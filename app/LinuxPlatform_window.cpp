// The main window, its geometry and its state flags.
#include "app/LinuxPlatform.h"

WindowHandle LinuxPlatform::CreateMainWindow(const char*, int32_t, int32_t, int32_t, int32_t, uint32_t, int32_t) {
  lastError_ = "Failed to create main Win32 window";
  return nullptr;
}

bool LinuxPlatform::SetWindowTitle(const char* text) {
  title_ = text ? text : "";
  return true;
}

bool LinuxPlatform::SetStateFlags(uint32_t mask, uint32_t value) {
  mask &= ~PLATFORM_STATE_RESERVED;
  stateFlags_ = (stateFlags_ & ~mask) | (value & mask);
  return true;
}

void LinuxPlatform::SetWindowPosition(int32_t, int32_t) {}
void LinuxPlatform::SetWindowSize(int32_t, int32_t) {}
int2 LinuxPlatform::GetWindowPosition() { return int2(0, 0); }
int2 LinuxPlatform::GetWindowSize() { return int2(0, 0); }
void LinuxPlatform::CreateMainFrame() {}
int2 LinuxPlatform::GetClientPosition() { return int2(0, 0); }
int2 LinuxPlatform::GetClientSize() { return int2(0, 0); }
int2 LinuxPlatform::GetScreenSize() { return int2(0, 0); }
int2 LinuxPlatform::GetWorkAreaPosition() { return int2(0, 0); }
int2 LinuxPlatform::GetWorkAreaSize() { return int2(0, 0); }
void LinuxPlatform::CreateToolbar(int32_t, const ToolbarButton*, int32_t) {}
void LinuxPlatform::FlashWindow() {}
