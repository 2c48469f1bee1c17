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
