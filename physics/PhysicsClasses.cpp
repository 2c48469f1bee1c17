#include "physics/PhysicsClasses.h"

#include "collision/CollisionClasses.h"
#include "physics/PhysicsMaster.h"
#include "physics/PhysicsSubsystem.h"
#include "physics/RigidBody.h"

namespace {

// The number of classes in the whole order: fourteen of collision, then
// RigidBody, RigidStruct, Anchor, Module and PhysicsMaster.
constexpr int kPhysicsClassOrderLength = 20;

void (*const kPhysicsClassRegistrations[])() = {
    &RegisterCollisionClasses,
    &RegisterRigidBodyClass,
    // RigidStruct, Anchor and Module take their places here.
    &RegisterPhysicsMasterClass,
};

}  // namespace

int RegisterPhysicsClasses() {
  for (auto registration : kPhysicsClassRegistrations) registration();
  InstallPhysicsServices();
  return kPhysicsClassOrderLength;
}
