/*
 * Keeps the world step in one global pointer; RunWorldStep forwards to it and does nothing while
 * it is null.
 */
#include "physics/WorldStepSeam.h"

namespace {

WorldStepFunction g_worldStep = nullptr;

}  // namespace

void SetWorldStepFunction(WorldStepFunction function) { g_worldStep = function; }
WorldStepFunction GetWorldStepFunction() { return g_worldStep; }

void RunWorldStep(PhysicsMaster& master, float step) {
  if (g_worldStep) g_worldStep(master, step);
}

void ResetWorldStep() { g_worldStep = nullptr; }
