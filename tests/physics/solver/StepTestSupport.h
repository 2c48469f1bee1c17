#pragma once
// Shared pieces of the world-step tests: a fixture with one master and
// dynamic bodies made from a MassVolume, and contact joints filled by hand
// from the test's own geometry (planes and nearly aligned boxes) in place of
// the collision pass.
#include <cstdint>

#include "../PhysicsFixture.h"
#include "physics/joints/ContactJoint.h"
#include "physics/solver/StepWorld.h"

class IslandStepFixture : public PhysicsFixture {
 protected:
  void SetUp() override;

  // A dynamic body of the master with a volume of mass and principal moments at its origin.
  RigidBody* MakeDynamic(float3 pos, float mass, float3 moments);
  // A cube of edge 2·half and mass.
  RigidBody* MakeBox(float3 pos, float half, float mass) {
    float moment = mass * (2 * half) * (2 * half) / 6.0f;
    return MakeDynamic(pos, mass, {moment, moment, moment});
  }
  ContactJoint* AddContact(RigidBody* a, RigidBody* b, float3 p, float3 n, float depth, const SurfaceParams& s);
  // Contacts of a box's corners that reach within margin of the plane n·x = offset (body 2: the world).
  int AddPlaneContacts(RigidBody* box, float half, float3 n, float offset, const SurfaceParams& s);
  // Contacts of upper's four bottom corners against lower's top face.
  int AddBoxOnBoxContacts(RigidBody* upper, RigidBody* lower, float half, const SurfaceParams& s);
  // The pool cleared, as the collision pass of a step does first.
  void BeginStep() { ClearContactPool(); }
  void EndStep() { StepWorld(master, master->GetTimeStep()); }
  // Position, orientation and speeds of every body of the master, hashed bitwise.
  uint64_t StateHash() { return BodyStateHash(*master); }

  PhysicsMaster* master = nullptr;
  static constexpr float kMargin = 0.005f;
};
