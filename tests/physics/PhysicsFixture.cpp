/*
 * Sets up and tears down the physics test fixture, and hashes body state bitwise. SetUp registers
 * the physics subsystem before the global state's own setup and the physics classes after it, then
 * sends rendering to the recording fake. TearDown destroys the kept roots newest first, and only
 * then tears down global state.
 */
#include "PhysicsFixture.h"

#include "physics/PhysicsClasses.h"
#include "physics/PhysicsSubsystem.h"

void PhysicsFixture::SetUp() {
  RegisterPhysicsSubsystem();
  GlobalStateTest::SetUp();
  RegisterPhysicsClasses();
  SetRenderServices(&render);
}

void PhysicsFixture::TearDown() {
  // Children die with their parents: only the roots are destroyed, last first.
  for (auto it = made.rbegin(); it != made.rend(); ++it)
    if (!(*it)->GetParent()) (*it)->Destroy();
  made.clear();
  GlobalStateTest::TearDown();
}

MassVolume* PhysicsFixture::MakeVolume(Node* parent, float3 localPos, float mass, float ixx, float iyy, float izz) {
  auto* volume = new MassVolume;
  volume->SetPos(localPos);
  volume->SetMassAndInertia(mass, ixx, iyy, izz);
  volume->AttachAsLastChild(parent);
  return volume;
}

uint64_t BodyStateHash(PhysicsMaster& master) {
  uint64_t hash = 1469598103934665603ull;
  auto mix = [&](const void* data, size_t size) {
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    // Each byte is xored in and then multiplied, so the hash depends on the order of the bodies
    // and of the thirteen floats.
    for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
  };
  for (RigidBody* body = master.GetFirstBody(); body; body = body->GetNextBody()) {
    float3 pos = body->GetPos(), v = body->GetSpeed(), w = body->GetAngularSpeed();
    quaternion q = body->GetOrient();
    // Raw float bits are hashed, so even a last-bit change, or -0 against 0, gives another hash.
    float all[13] = {pos.x, pos.y, pos.z, q.x, q.y, q.z, q.w, v.x, v.y, v.z, w.x, w.y, w.z};
    mix(all, sizeof all);
  }
  return hash;
}
