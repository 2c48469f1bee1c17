#include "collision/PhysicsSeam.h"

namespace {

PhysicsServices g_nullServices;
PhysicsServices* g_services = &g_nullServices;

}  // namespace

bool PhysicsServices::HasMaster() { return false; }
CollisionSpace* PhysicsServices::FindSpace(int) { return nullptr; }
int PhysicsServices::GetStepNumber() { return 0; }
void PhysicsServices::MarkMassDirty(RigidBody*) {}
void PhysicsServices::TouchInertia(RigidBody*) {}
Entity* PhysicsServices::GetBodyEntity(RigidBody*) { return nullptr; }

PhysicsServices& GetPhysicsServices() { return *g_services; }
void SetPhysicsServices(PhysicsServices* services) { g_services = services ? services : &g_nullServices; }
void ResetPhysicsServices() { g_services = &g_nullServices; }
