#pragma once
// Sets the engine phase word (ScenePhase) for the life of a scope and puts the
// earlier value back, so that phases nest: a class conversion inside a load
// returns to the loading phase, and a load ends in the phase it began in.
#include "scene/SceneGlobals.h"

class ScenePhaseScope {
 public:
  explicit ScenePhaseScope(int phase) : previous_(ScenePhase) { ScenePhase = phase; }
  ~ScenePhaseScope() { ScenePhase = previous_; }
  ScenePhaseScope(const ScenePhaseScope&) = delete;
  ScenePhaseScope& operator=(const ScenePhaseScope&) = delete;

 private:
  int previous_;
};
