/*
 * Connects physics to the layers around it. InstallPhysicsServices puts WorldServices into the
 * collision seam; WorldServices answers collision's questions through the global PhysicsMaster and
 * through the bodies themselves. InstallPhysicsServices also installs StepWorld as the world step.
 * RegisterPhysicsSubsystem registers collision first and adds ResetPhysicsGlobals to the global
 * reset. That reset clears the contact events, the near-callback globals, the world step, the
 * master globals and the anchor services.
 */
#include "physics/PhysicsSubsystem.h"

#include "collision/CollisionSubsystem.h"
#include "collision/PhysicsSeam.h"
#include "core/GlobalState.h"
#include "physics/CollisionEvents.h"
#include "physics/NearCallback.h"
#include "physics/PhysicsMaster.h"
#include "physics/RigidBody.h"
#include "physics/WorldStepSeam.h"
#include "physics/joints/AnchorServices.h"
#include "physics/solver/StepWorld.h"

namespace {

// Set by the first RegisterPhysicsSubsystem call, so later calls neither register collision nor
// add the reset a second time.
bool g_registered = false;

class WorldServices : public PhysicsServices {
 public:
  bool HasMaster() override { return GetGlobalPhysicsMaster() != nullptr; }
  CollisionSpace* FindSpace(int spaceNum) override {
    PhysicsMaster* master = GetGlobalPhysicsMaster();
    return master ? master->FindSpace(spaceNum) : nullptr;
  }
  int GetStepNumber() override { return GetPhysicsStepNumber(); }
  void MarkMassDirty(RigidBody* body) override { body->MarkMassStale(); }
  void TouchInertia(RigidBody* body) override { body->TouchInertia(); }
  // A RigidBody is itself an Entity, so the body is returned as it is.
  Entity* GetBodyEntity(RigidBody* body) override { return body; }
};

WorldServices g_services;

// The dense island step is the world step of every master.
void StepWorldOf(PhysicsMaster& master, float step) { StepWorld(&master, step); }

}  // namespace

void InstallPhysicsServices() {
  SetPhysicsServices(&g_services);
  SetWorldStepFunction(&StepWorldOf);
}

void ResetPhysicsGlobals() {
  ResetCollisionEvents();
  ResetNearCallbackGlobals();
  ResetWorldStep();
  ResetPhysicsMasterGlobals();
  ResetAnchorServices();
}

void RegisterPhysicsSubsystem() {
  if (g_registered) return;
  g_registered = true;
  RegisterCollisionSubsystem();
  AddGlobalStateReset(&ResetPhysicsGlobals);
}
