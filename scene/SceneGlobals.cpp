#include "scene/SceneGlobals.h"

Node* SceneRoot = nullptr;
bool GamePlaying = false;
bool GamePaused = false;
int ScenePhase = SCENEPHASE_NONE;

void ResetSceneGlobals() {
  SceneRoot = nullptr;
  GamePlaying = false;
  GamePaused = false;
  ScenePhase = SCENEPHASE_NONE;
}
