#pragma once
// Fixture of the physics tests: physics' global state, the physics classes
// registered (which installs physics' services into collision's seam) and a
// recording twin of the rendering seam. MassVolume stands in for the shapes:
// a volume whose mass and inertia tensor (in its own axes, about its centre)
// a test sets directly. Nodes made with Keep get an id and are destroyed at
// the end of the test, last made first.
#include <cstdint>
#include <vector>

#include "collision/shapes/CollisionVolume.h"
#include "common/GlobalStateFixture.h"
#include "physics/PhysicsMaster.h"
#include "physics/RigidBody.h"
#include "scene/FakeRenderServices.h"

class MassVolume : public CollisionVolume {
 public:
  MassVolume() : CollisionVolume(COLLISION_SPHERE) { UpdateActiveFlags(); }
  float GetBoundRadius() override { return 1.0f; }
  float3 GetSupportPoint(const float3& direction) override { return GetWorldPos() + direction.GetNormalized(); }
  float GetSupportDistance(const float3& direction) override { return direction.Dot(GetWorldPos()) + direction.Length(); }
  void DrawShape() override {}
  void UpdateShape() override { TouchBodyInertia(); }

  // Mass and principal moments about the centre, in the volume's axes.
  void SetMassAndInertia(float value, float ixx, float iyy, float izz) {
    mass = value;
    inertia[0] = {ixx, 0.0f, 0.0f};
    inertia[1] = {0.0f, iyy, 0.0f};
    inertia[2] = {0.0f, 0.0f, izz};
    UpdateShape();
  }
};

class PhysicsFixture : public GlobalStateTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  template <typename T>
  T* Keep(T* node) {
    node->MoveToIdSystem(0);
    made.push_back(node);
    return node;
  }
  PhysicsMaster* MakeMaster() { return Keep(new PhysicsMaster); }
  RigidBody* MakeBody(float3 pos = {}) {
    RigidBody* body = Keep(new RigidBody);
    body->SetPos(pos);
    return body;
  }
  // A volume at a local position below parent.
  MassVolume* MakeVolume(Node* parent, float3 localPos, float mass, float ixx, float iyy, float izz);

  FakeRenderServices render;
  std::vector<Node*> made;
};

// Position, orientation and speeds of every body of master, hashed bitwise.
uint64_t BodyStateHash(PhysicsMaster& master);
