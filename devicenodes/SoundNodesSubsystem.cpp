#include "devicenodes/SoundNodesSubsystem.h"

#include "core/GlobalState.h"
#include "devicenodes/SoundLayer.h"
#include "devicenodes/SoundReceiver.h"
#include "scene/SceneSubsystem.h"

namespace {

bool g_registered = false;

}  // namespace

void ResetSoundNodeGlobals() {
  SoundReceiver::ResetGlobals();
  SoundLayer::ResetGlobals();
}

void RegisterSoundNodesSubsystem() {
  if (g_registered) return;
  g_registered = true;
  RegisterSceneSubsystem();
  AddGlobalStateReset(&ResetSoundNodeGlobals);
}
