#include "app/MainLoop.h"

#include "app/EditorMenus.h"
#include "app/EditorState.h"
#include "app/Platform.h"
#include "app/SceneCommands.h"
#include "app/SceneUpdate.h"
#include "app/UndoManager.h"
#include "core/FrameProfiler.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "core/SettingsStores.h"
#include "devices/JoystickDevice.h"
#include "devices/KeyboardDevice.h"
#include "devices/MouseDevice.h"
#include "render/device/RenderDevice.h"
#include "resources/ResourceRef.h"
#include "resources/ResourceRegistry.h"
#include "scene/DeferredDeletion.h"
#include "scene/NamedEvents.h"
#include "scene/Node.h"
#include "scene/SceneGlobals.h"

float AutoSaveTimer = 0.0f;

namespace {

constexpr float kAutoSaveSeconds = 300.0f;
constexpr float kFastForwardFactor = 4.0f;

// Profiler slots of the three sections, handed out on first use.
struct Section {
  const char* name;
  int slot = -1;

  void Begin() {
    if (slot < 0)
      slot = ProfilerBegin(name);
    else
      ProfilerBeginSlot(slot, name);
  }
  void End() { ProfilerEndSlot(slot); }
};
Section g_beginSection{"Mainloop - begin"};
Section g_updateSection{"Mainloop - update"};
Section g_flipSection{"Mainloop - flip"};

// Set once the resources have let go of video memory for a lost device, until
// they have been given it back. While set, every frame goes on with the
// recovery where it stopped: a reset or a scene begin that failed is tried
// again, and the release is not repeated.
bool g_videoMemoryReleased = false;

bool IsStandalone() { return ConfigurationStore && ConfigurationStore->GetBool("standalone"); }

void PollInput() {
  if (GlobalMouse && GlobalMouse->IsPresent()) GlobalMouse->Poll();
  if (GlobalKeyboard && GlobalKeyboard->IsPresent() && GlobalPlatform &&
      GlobalPlatform->TestStateFlags(PLATFORM_STATE_ACTIVE))
    GlobalKeyboard->Poll();
  if (!GlobalPlatform) return;
  // The count is asked again for each index: it is the platform's to change.
  for (uint32_t i = 0; i < GlobalPlatform->GetNumJoysticks(); ++i) {
    JoystickDevice* joystick = GlobalPlatform->GetJoystick(i);
    if (joystick && joystick->IsPresent()) joystick->Poll();
  }
}

void EndInputFrame() {
  if (GlobalMouse && GlobalMouse->IsPresent()) GlobalMouse->EndFrame();
  if (GlobalKeyboard && GlobalKeyboard->IsPresent()) GlobalKeyboard->EndFrame();
}

bool KeyPressed(int code) { return GlobalKeyboard && GlobalKeyboard->IsKeyPressed(code); }

void RunEditorChores() {
  if (IsMenuItemChecked(FastForwardMenuItem)) UpdateTimeStep *= kFastForwardFactor;
  if (GamePlaying || GamePaused || !SceneRoot) return;
  // The timer counts real frame time, fast forward or not.
  AutoSaveTimer += FrameTime;
  if (AutoSaveTimer > kAutoSaveSeconds) {
    AutoSave();
    AutoSaveTimer = 0.0f;
  }
}

void SaveShortcut() {
  if (!GlobalKeyboard || !GlobalKeyboard->IsCtrlDown()) return;
  if (IsStandalone() || !KeyPressed(KEY_S) || GamePlaying) return;
  // A save the user cancelled, or one that failed, names no file worth
  // listing among the recent ones.
  if (SaveScene(GetCurrentScenePath(), SCENE_SAVE_COMMAND)) AddRecentFile(GetCurrentScenePath());
  RefreshEditorMenus();
}

void CallDeviceLostHook(ResourceRef* resource, void*) { resource->OnDeviceLost(); }
void CallDeviceRestoredHook(ResourceRef* resource, void*) { resource->OnDeviceRestored(); }

// True when the device is ready for the frame; false ends the frame.
bool RecoverLostDevice(RenderDevice* device) {
  bool lost = device->GetDeviceState() == DEVICE_LOST;
  if (!lost && !g_videoMemoryReleased) return true;
  if (!g_videoMemoryReleased) {
    SendEvent("releasevideomemory", nullptr, true);
    ForEachResource(&CallDeviceLostHook, nullptr);
    g_videoMemoryReleased = true;
  }
  if (lost && !device->ResetDevice()) return false;
  if (!device->BeginScene()) return false;
  ForEachResource(&CallDeviceRestoredHook, nullptr);
  g_videoMemoryReleased = false;
  SendEvent("restorevideomemory", nullptr, true);
  int2 size = GlobalPlatform ? GlobalPlatform->GetClientSize() : int2(0, 0);
  device->SetViewport(0, 0, size.x, size.y);
  device->EndScene();
  LogPrintf("Direct3D device lost - resources restored");
  return true;
}

}  // namespace

bool MainLoop() {
  PollInput();

  FrameTime = GlobalPlatform ? GlobalPlatform->GetFrameTime() : 0.0f;
  UpdateTimeStep = FrameTime;
  bool standalone = IsStandalone();
  if (!standalone) RunEditorChores();
  // One drag's steps merge while they arrive in consecutive frames.
  if (UndoManager* undo = GetUndoManager()) undo->AdvanceFrame();

  // A game ends itself by switching its scene root off: the player ends, the
  // editor stops the game and goes back to editing.
  if (SceneRoot && !SceneRoot->HasFlag(NODE_ENABLED)) {
    if (standalone) return false;
    StopGame();
  }

  SaveShortcut();

  RenderDevice* device = GetRenderDevice();
  if (device && !RecoverLostDevice(device)) return true;

  g_beginSection.Begin();
  if (device && !device->BeginScene()) {
    g_beginSection.End();
    return true;
  }
  g_beginSection.End();

  g_updateSection.Begin();
  if (SceneRoot)
    UpdateSceneTree(SceneRoot);
  else if (device)
    device->Clear(CLEAR_TARGET | CLEAR_DEPTH | CLEAR_STENCIL, 0);
  g_updateSection.End();

  if (NodeDeletionPending) {
    if (!SceneRoot)
      NodeDeletionPending = false;
    else if (DeleteMarkedNodes(SceneRoot))
      SceneRoot = nullptr;  // the root itself was marked: no scene is left
  }

  g_flipSection.Begin();
  if (device) device->EndScene();
  if (!standalone && KeyPressed(KEY_F11)) TakeScreenshot("bmp");
  if (device) device->Present();
  g_flipSection.End();

  EndInputFrame();
  return true;
}

void ResetMainLoop() {
  AutoSaveTimer = 0.0f;
  g_beginSection.slot = g_updateSection.slot = g_flipSection.slot = -1;
  g_videoMemoryReleased = false;
}
