#include "render/RenderSubsystem.h"

#include "core/GlobalState.h"
#include "render/Camera.h"
#include "render/RenderPass.h"
#include "render/device/DeviceObjectHooks.h"
#include "scene/SceneSubsystem.h"

namespace {

bool g_registered = false;

void ResetClientWidthSource() { SetClientWidthSource(nullptr); }

}  // namespace

void RegisterRenderSubsystem() {
  if (g_registered) return;
  g_registered = true;
  RegisterSceneSubsystem();
  AddGlobalStateReset(&ResetDeviceObjectHooks);
  AddGlobalStateReset(&ResetRenderPass);
  AddGlobalStateReset(&ResetClientWidthSource);
}
