#include "scene/SceneGlobals.h"

Node* SceneRoot = nullptr;
bool GamePlaying = false;
bool GamePaused = false;
int ScenePhase = SCENEPHASE_NONE;
float FrameTime = 0.0f;
float UpdateTimeStep = 0.0f;

void ResetSceneGlobals() {
  SceneRoot = nullptr;
  GamePlaying = false;
  GamePaused = false;
  ScenePhase = SCENEPHASE_NONE;
  FrameTime = 0.0f;
  UpdateTimeStep = 0.0f;
}
