#pragma once
// Fixture of the world-step tests: a counting world step, a recorder node
// whose handlers log the collision events and "integrate" it receives, a
// space that records its phases, and a hash space with spheres, planes and
// boxes under bodies.
#include <string>
#include <vector>

#include "PhysicsFixture.h"
#include "collision/spaces/CollisionSpace.h"
#include "core/Signal.h"
#include "physics/CollisionEvents.h"
#include "scene/Node.h"

// What the recorders saw, in order: "integrate", "broad N", "narrow N",
// "world", "trig", "probe", "collision", "enter", "leave".
extern std::vector<std::string> g_calls;
extern std::vector<float> g_worldSteps;

struct ReceivedEvent {
  std::string name;
  ObjectId receiver = 0;
  std::vector<Word> block;  // the words of the block from word 0 on
};

class Recorder : public Node {
 public:
  static ClassType* ClassRecord;
  ClassType* GetClass() const override { return ClassRecord; }

  void OnIntegrate(float step);
  void OnTrig(Word* block) { Record("trig", block); }
  void OnProbe(Word* block) { Record("probe", block); }
  void OnCollision(Word* block) { Record("collision", block); }
  int GetNumInputs() override { return 2; }
  void ReceiveSignal(const Signal& signal) override;

  std::vector<ReceivedEvent> events;
  std::vector<float> integrateSteps;
  std::vector<Signal> signals;
  // Run inside the next handler of any kind, once.
  void (*onHandle)(Recorder* self) = nullptr;

 private:
  void Record(const char* name, Word* block);
};

// Records its phases in g_calls as "broad N" and "narrow N".
class PhaseSpace : public CollisionSpace {
 public:
  explicit PhaseSpace(int number) { SetSpaceNum(number); }
  void BroadPhase() override;
  void NarrowPhase(void* data, CollisionCallback callback) override;
  int Render() override { return 0; }
};

class StepFixture : public PhysicsFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  Recorder* MakeRecorder();
  CollisionSpace* MakeHashSpace();
  // A sphere of radius r at pos: under a new body when withBody, else alone.
  CollisionVolume* Sphere(float3 pos, float radius, bool withBody, uint32 flags = COLL_DEFAULT_FLAGS);
  // The ground plane y = 0, normal +Y, without a body.
  CollisionVolume* Ground();
  // A box of size under a new body at pos, in the space and in the master's world.
  RigidBody* Box(float3 pos, float3 size);
  // A pyramid of unit boxes (Box) standing on y = 0: levels boxes in the
  // bottom row, neighbours gap apart.
  std::vector<RigidBody*> BoxPyramid(int levels, float gap);

  PhysicsMaster* master = nullptr;
  CollisionSpace* space = nullptr;
};

// The float in an event word.
float FloatAt(const ReceivedEvent& event, int word);
