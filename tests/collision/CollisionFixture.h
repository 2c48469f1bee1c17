#pragma once
// Fixture of the collision tests: collision's global state, CollisionVolume
// registered, a recording twin of the rendering seam and a fake physics seam
// installed. Two test shapes stand in for the real ones:
//   TestBall: a ball of a radius around the node (its type id a test chooses,
//     COLLISION_SPHERE by default);
//   TestBlock: an axis-aligned cube of a half size (COLLISION_BOX by default).
// Their pair tests are registered by the tests that need them. Volumes made
// with Make get an id and are destroyed at the end of the test.
#include <map>
#include <string>
#include <vector>

#include "collision/spaces/CollisionSpace.h"
#include "collision/shapes/CollisionVolume.h"
#include "collision/PhysicsSeam.h"
#include "common/GlobalStateFixture.h"
#include "scene/FakeRenderServices.h"

class TestBall : public CollisionVolume {
 public:
  explicit TestBall(int type = COLLISION_SPHERE, float ballRadius = 1.0f);
  float GetBoundRadius() override { return radius; }
  float GetVolume() override;
  float GetProjectedArea(const float3& direction) override;
  float3 GetSupportPoint(const float3& direction) override;
  float GetSupportDistance(const float3& direction) override;
  void DrawShape() override;
  // mass = density x volume, then the body is told.
  void UpdateShape() override;
  bool HasFiniteShape() override;
  // Hits at distance 1 and counts the calls.
  bool ShapeLineIntersect(const float3& start, const float3& direction, RayQuery& query) override;

  float radius;
  int shapeUpdates = 0;
  int lineTests = 0;
};

class TestBlock : public CollisionVolume {
 public:
  explicit TestBlock(int type = COLLISION_BOX, float halfSize = 1.0f);
  float GetBoundRadius() override;
  float3 GetSupportPoint(const float3& direction) override;
  float GetSupportDistance(const float3& direction) override;
  void DrawShape() override {}
  void UpdateShape() override {}

  float half;
};

// A space that records the calls volumes make on it.
class RecordingSpace : public CollisionSpace {
 public:
  int Render() override { return 0; }
  void AddVolume(CollisionVolume* volume) override;
  void RemoveVolume(CollisionVolume* volume) override;
  void UpdateVolume(CollisionVolume* volume) override;

  std::vector<std::string> calls;  // "add", "remove", "update"
};

// The physics seam with a master whose spaces a test sets; bodies that were
// marked dirty or told "touchinertia" are recorded.
class FakePhysics : public PhysicsServices {
 public:
  bool HasMaster() override { return master; }
  CollisionSpace* FindSpace(int spaceNum) override;
  void MarkMassDirty(RigidBody* body) override { dirtied.push_back(body); }
  void TouchInertia(RigidBody* body) override { touched.push_back(body); }
  Entity* GetBodyEntity(RigidBody*) override { return bodyEntity; }
  int GetStepNumber() override { return step; }

  bool master = true;
  int step = 0;
  std::map<int, CollisionSpace*> spaces;
  std::vector<RigidBody*> dirtied;
  std::vector<RigidBody*> touched;
  Entity* bodyEntity = nullptr;
};

class CollisionFixture : public GlobalStateTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  TestBall* MakeBall(float3 pos = {}, float radius = 1.0f, int type = COLLISION_SPHERE);
  TestBlock* MakeBlock(float3 pos = {}, float half = 1.0f, int type = COLLISION_BOX);
  RecordingSpace* MakeSpace();
  template <typename T>
  T* Keep(T* node) {
    node->MoveToIdSystem(0);
    made.push_back(node);
    return node;
  }

  // An opaque body (collision only compares and hands on the pointer) and
  // its list of volumes. They live as long as the fixture, since TearDown's
  // destroying a volume still attached unlinks it from that list.
  RigidBody* FakeBody() { return reinterpret_cast<RigidBody*>(&fakeBody); }
  CollisionVolume* bodyVolumes = nullptr;

  FakeRenderServices render;
  FakePhysics physics;
  std::vector<Node*> made;

 private:
  int fakeBody = 0;
};
