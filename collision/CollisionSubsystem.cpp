#include "collision/CollisionSubsystem.h"

#include "collision/spaces/CollisionSpace.h"
#include "collision/shapes/CollisionVolume.h"
#include "collision/PhysicsSeam.h"
#include "collision/narrowphase/ShapePairTable.h"
#include "collision/narrowphase/SupportFeature.h"
#include "core/GlobalState.h"
#include "scene/SceneSubsystem.h"

namespace {

bool g_registered = false;

}  // namespace

void ResetCollisionGlobals() {
  ClearShapePairTable();
  ClearFeatureColliders();
  ResetFeatureRings();
  ResetCollisionVolumeGlobals();
  ResetCollisionSpaceGlobals();
  ResetPhysicsServices();
}

void RegisterCollisionSubsystem() {
  if (g_registered) return;
  g_registered = true;
  RegisterSceneSubsystem();
  AddGlobalStateReset(&ResetCollisionGlobals);
}
