#include "physics/PhysicsClasses.h"

#include "collision/CollisionClasses.h"
#include "physics/PhysicsMaster.h"
#include "physics/PhysicsSubsystem.h"
#include "physics/RigidBody.h"

namespace {

// The number of classes in the whole order: fourteen of collision, then
// RigidBody, RigidStruct, Anchor, Module and PhysicsMaster.
constexpr int kPhysicsClassOrderLength = 20;

void (*g_constructionClasses)() = nullptr;

}  // namespace

void SetConstructionClassRegistration(void (*registration)()) { g_constructionClasses = registration; }

int RegisterPhysicsClasses() {
  RegisterCollisionClasses();
  RegisterRigidBodyClass();
  // RigidStruct, Anchor and Module take their places here.
  if (g_constructionClasses) g_constructionClasses();
  RegisterPhysicsMasterClass();
  InstallPhysicsServices();
  return kPhysicsClassOrderLength;
}
