#include "scene/SceneGlobals.h"

#include "core/GlobalState.h"

Node* SceneRoot = nullptr;
bool GamePlaying = false;
bool GamePaused = false;
int ScenePhase = SCENEPHASE_NONE;

namespace {

void ResetSceneGlobals() {
  SceneRoot = nullptr;
  GamePlaying = false;
  GamePaused = false;
  ScenePhase = SCENEPHASE_NONE;
}

[[maybe_unused]] const bool kResetAdded = (AddGlobalStateReset(&ResetSceneGlobals), true);

}  // namespace
