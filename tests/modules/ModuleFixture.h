#pragma once
// Fixture of the construction tests: physics and the construction classes
// registered, a world, and helpers that build bodies holding modules with
// anchors. Roots made here are destroyed at the end, last first.
#include <vector>

#include "collision/shapes/CollisionVolume.h"
#include "common/GlobalStateFixture.h"
#include "modules/Anchor.h"
#include "modules/Module.h"
#include "physics/PhysicsMaster.h"
#include "physics/RigidBody.h"
#include "scene/FakeRenderServices.h"

// A volume with a given mass and a unit-sphere inertia.
class PointMass : public CollisionVolume {
 public:
  explicit PointMass(float value) : CollisionVolume(COLLISION_SPHERE) {
    mass = value;
    for (int i = 0; i < 3; ++i) inertia[i] = float3{i == 0 ? 0.4f * value : 0.0f, i == 1 ? 0.4f * value : 0.0f,
                                                    i == 2 ? 0.4f * value : 0.0f};
    UpdateActiveFlags();
  }
  float GetBoundRadius() override { return 1.0f; }
  float3 GetSupportPoint(const float3& d) override { return GetWorldPos() + d.GetNormalized(); }
  float GetSupportDistance(const float3& d) override { return d.Dot(GetWorldPos()) + d.Length(); }
  void DrawShape() override {}
  void UpdateShape() override { TouchBodyInertia(); }
};

class ModuleFixture : public GlobalStateTest {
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
  RigidBody* MakeBody(float3 pos = {}, Node* parent = nullptr);
  // A module below parent at a local position, with a volume of mass at its origin.
  Module* MakeModule(Node* parent, float3 localPos, float mass = 1.0f, const char* name = "Battery");
  // An anchor of type below node at a local position and orientation.
  Anchor* MakeAnchor(Node* node, int type, float3 localPos = {}, quaternion localOrient = {});

  // A module without a body (named as its kind) with a "PrimaryAnchor" first;
  // the anchor's child, when turn is not zero, has the raw orientation
  // (0, 0, sin(turn/2), cos(turn/2)).
  Module* MakeCoded(const char* kind, float turn = 0.0f);
  static Anchor* Primary(Module* module) { return static_cast<Anchor*>(module->FindByName("PrimaryAnchor")); }

  // A world and two bodies a metre apart along x, each with one module (of
  // the given masses) and one anchor facing the other; the anchors meet.
  void MakePair(int typeA, int typeB, float massA = 1.0f, float massB = 1.0f);

  RigidBody* bodyA = nullptr;
  RigidBody* bodyB = nullptr;
  Module* moduleA = nullptr;
  Module* moduleB = nullptr;
  Anchor* a = nullptr;
  Anchor* b = nullptr;
  FakeRenderServices render;
  std::vector<Node*> made;
};
