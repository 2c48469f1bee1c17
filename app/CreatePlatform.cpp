#include "app/CreatePlatform.h"

#include "core/Log.h"
#include "platform/EditorUiBackend.h"
#include "platform/SdlWindowSystem.h"

LinuxPlatform* CreateLinuxPlatform(const std::string& commandLine) {
  platform::VideoStartReport report;
  std::unique_ptr<platform::WindowSystem> windowSystem = platform::StartSdlWindowSystem(report);
  if (!report.fallbackReason.empty())
    LogPrintfTo("warning", "CreateLinuxPlatform: video driver failed (%s), using \"offscreen\"",
                report.fallbackReason.c_str());
  if (!windowSystem) {
    LogPrintfTo("error", "CreateLinuxPlatform: %s", report.error.c_str());
    return nullptr;
  }
  LogPrintfTo("info", "CreateLinuxPlatform: video driver \"%s\"", report.driver.c_str());
  if (!report.controllerError.empty())
    LogPrintfTo("warning", "CreateLinuxPlatform: no game controllers (%s)", report.controllerError.c_str());
  return new LinuxPlatform(std::move(windowSystem), commandLine);
}

void StartDisplayEditorInterface(LinuxPlatform& platform) {
  platform::WindowSystem* windowSystem = platform::GetWindowSystem();
  if (!windowSystem || !platform.GetWindowHandle()) {
    LogPrintfTo("error", "StartDisplayEditorInterface: no main window to draw the editor in");
    return;
  }
  platform.StartEditorInterface(platform::CreateSdlGlEditorUiBackend(*windowSystem, platform.GetWindowHandle()));
}
