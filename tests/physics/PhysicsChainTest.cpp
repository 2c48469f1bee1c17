// The whole step chain with the real world step installed: the hash space,
// the near callback, contact joints and the dense island step. A floating
// sphere driven by an "integrate" handler, bodies dropped on a plane, stacks
// and a pyramid (with either stepper).
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "StepFixture.h"
#include "collision/shapes/CollisionBox.h"
#include "core/ClassType.h"
#include "core/Random.h"
#include "core/ScriptFunction.h"
#include "physics/PhysicsSubsystem.h"
#include "physics/joints/ContactJoint.h"
#include "physics/solver/SolverMessage.h"
#include "physics/solver/StepIslandIterative.h"
#include "scene/NamedEvents.h"

namespace {

constexpr float kWaterDensity = 1000.0f;

// Floats its volume on the water plane y = 0: each step's "integrate" pushes
// rho g V up at the centre of the submerged part.
class Floater : public Node {
 public:
  static ClassType* ClassRecord;
  ClassType* GetClass() const override { return ClassRecord; }

  void OnIntegrate(float) {
    float3 centre;
    float submerged = volume->GetSubmergedVolume({0, 1, 0}, 0.0f, &centre);
    if (submerged > 0.0f) body->ApplyForce(centre, {0, kWaterDensity * master->GetGravity() * submerged, 0});
  }

  PhysicsMaster* master = nullptr;
  RigidBody* body = nullptr;
  CollisionVolume* volume = nullptr;
};

ClassType* Floater::ClassRecord = nullptr;

}  // namespace

class PhysicsChainTest : public StepFixture {
 protected:
  void SetUp() override {
    StepFixture::SetUp();
    InstallPhysicsServices();  // the dense island step in place of the counting one
    MakeHashSpace();
  }

  RigidBody* Add(CollisionVolume* volume) {
    auto* body = static_cast<RigidBody*>(volume->GetParent());
    master->AddBody(body);
    return body;
  }
  // How far the volume reaches below y = 0.
  static float Depth(CollisionVolume* volume) { return volume->GetSupportDistance({0, -1, 0}); }
  static CollisionVolume* VolumeOf(RigidBody* body) { return static_cast<CollisionVolume*>(body->GetFirstChild()); }
  static float DeepestPooledContact() {
    float deepest = 0.0f;
    for (int i = 0; i < GetContactPoolUsed(); ++i) deepest = std::fmax(deepest, GetPooledContact(i)->GetDepth());
    return deepest;
  }
  void Run(float seconds) {
    int steps = int(std::lround(seconds / master->GetTimeStep()));
    for (int i = 0; i < steps; ++i) master->StepPhysics(master->GetTimeStep());
  }
};

TEST_F(PhysicsChainTest, ASphereOfHalfTheWatersDensityFloatsHalfSubmerged) {
  if (!Floater::ClassRecord) {
    auto* type = new ClassType("Floater", nullptr, &Floater::ClassRecord);
    Floater::ClassRecord = type;
    type->SetParent(Node::ClassRecord);
    type->AddMethod("integrate(float)", Native<&Floater::OnIntegrate>, FUNCTION_HANDLER);
  }
  const float radius = 0.5f;
  CollisionVolume* sphere = Sphere({0, 0.4f, 0}, radius, true);
  sphere->SetDensity(kWaterDensity / 2);
  RigidBody* body = Add(sphere);
  body->SetDrag(0.02f);  // the water's drag: without it the float bobs forever
  auto* floater = Keep(new Floater);
  floater->master = master;
  floater->body = body;
  floater->volume = sphere;
  SubscribeToEvent("integrate", floater);
  Run(10.0f);
  EXPECT_NEAR(body->GetWorldPos().y, 0.0f, 0.02f * radius);
  EXPECT_LT(body->GetSpeed().Length(), 1e-3f);
}

TEST_F(PhysicsChainTest, DroppedBodiesComeToRestOnThePlane) {
  Ground();
  RigidBody* ball = Add(Sphere({0, 1.0f, 0}, 0.5f, true));
  RigidBody* box = Box({3, 1.5f, 0}, {1, 1, 1});
  const float allowed = master->GetContactMinDepth() + 0.001f;
  // The step of impact may reach deeper (a fall of 0.5 m moves 3 cm a step);
  // once down, neither may sink beyond the allowed depth.
  Run(1.0f);
  float deepest[2] = {-1e9f, -1e9f};
  for (int i = 0; i < 200; ++i) {
    master->StepPhysics(master->GetTimeStep());
    deepest[0] = std::fmax(deepest[0], Depth(VolumeOf(ball)));
    deepest[1] = std::fmax(deepest[1], Depth(VolumeOf(box)));
  }
  int which = 0;
  for (RigidBody* body : {ball, box}) {
    SCOPED_TRACE(which);
    EXPECT_LE(deepest[which], allowed);
    float depth = Depth(VolumeOf(body));
    EXPECT_GE(depth, -0.001f);  // resting on it, not above
    EXPECT_LT(body->GetSpeed().Length(), 1e-2f);
    EXPECT_LT(body->GetAngularSpeed().Length(), 1e-2f);
    ++which;
  }
}

TEST_F(PhysicsChainTest, AStackOfThreeBoxesStands) {
  Ground();
  std::vector<RigidBody*> boxes;
  for (int i = 0; i < 3; ++i) boxes.push_back(Box({0, 0.5f + float(i), 0}, {1, 1, 1}));
  const float allowed = master->GetContactMinDepth() + 0.001f;
  float deepest = -1e9f;
  for (int i = 0; i < 200; ++i) {
    master->StepPhysics(master->GetTimeStep());
    deepest = std::fmax(deepest, Depth(VolumeOf(boxes[0])));
  }
  EXPECT_LE(deepest, allowed);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    float3 pos = boxes[size_t(i)]->GetWorldPos();
    EXPECT_LT(std::hypot(pos.x, pos.z), 0.005f);
    // Each box sits on the one below, at most one allowed depth per contact lower.
    EXPECT_NEAR(pos.y, 0.5f + float(i), allowed * float(i + 1));
    EXPECT_LT(boxes[size_t(i)]->GetSpeed().Length(), 1e-2f);
  }
}

// Ten cubes stacked for 10 s in the default world stay put: each drifts under
// 1 cm sideways (the top ones creep by 6 to 9 mm under the cone model's
// random friction directions) and no contact reaches deeper than
// "contactmindepth" plus 1 mm. The floor is a static box, so every pair rests on four corners (the
// box-plane test gives a box three, and a stack on them leans).
TEST_F(PhysicsChainTest, TenBoxStackStandsForTenSeconds) {
  auto* floor = Keep(new CollisionBox);
  floor->SetSize({20, 1, 20});
  floor->SetPos({0, -0.5f, 0});
  space->AddVolume(floor);
  SeedRandom(1);  // the cone model's friction directions
  std::vector<RigidBody*> boxes;
  for (int i = 0; i < 10; ++i) boxes.push_back(Box({0, 0.5f + float(i), 0}, {1, 1, 1}));
  float deepest = 0.0f;
  const int steps = int(std::lround(10.0f / master->GetTimeStep()));
  for (int step = 0; step < steps; ++step) {
    master->StepPhysics(master->GetTimeStep());
    deepest = std::fmax(deepest, DeepestPooledContact());
  }
  for (int i = 0; i < 10; ++i) {
    float3 pos = boxes[size_t(i)]->GetWorldPos();
    EXPECT_LT(std::hypot(pos.x, pos.z), 0.01f) << "box " << i;
  }
  EXPECT_LT(deepest, master->GetContactMinDepth() + 0.001f);
}

// A pyramid of cubes, four rows at the bottom 2 cm apart, built and stepped
// 1,000 times twice, each time in a world of its own, ends in bitwise the
// same state (the cone model's random friction directions and the iterative
// stepper's shuffle seeded alike), with either stepper.
TEST_F(PhysicsChainTest, PyramidRunsAreBitwiseRepeatable) {
  for (int32 method : {PHYSICS_LCP, PHYSICS_ITERATIVE}) {
    SCOPED_TRACE(method);
    uint64_t hashes[2];
    for (uint64_t& hash : hashes) {
      master = MakeMaster();
      master->SetMethod(method);
      MakeHashSpace();
      Ground();
      SeedRandom(1);
      SetIterativeSeed(0);
      std::vector<RigidBody*> boxes = BoxPyramid(4, 0.02f);
      for (int step = 0; step < 1000; ++step) master->StepPhysics(master->GetTimeStep());
      hash = BodyStateHash(*master);
      for (RigidBody* box : boxes) EXPECT_GT(box->GetWorldPos().y, 0.45f);  // it still stands
    }
    EXPECT_EQ(hashes[0], hashes[1]);
  }
}

// The same pyramid on the iterative stepper, with the pyramid friction model
// of the benchmarks, ends in a recorded state: making the stepper faster must
// not change a bit of what it computes.
TEST_F(PhysicsChainTest, IterativePyramidEndsInItsRecordedState) {
  master->SetMethod(PHYSICS_ITERATIVE);
  master->SetFrictionModel(FRICTION_ADVANCED_PYRAMID);
  Ground();
  SeedRandom(1);
  SetIterativeSeed(0);
  BoxPyramid(4, 0.02f);
  for (int step = 0; step < 1000; ++step) master->StepPhysics(master->GetTimeStep());
  EXPECT_EQ(BodyStateHash(*master), 0xe7fb9c6476b7bde3ull);
}

namespace {

int g_pivotErrors = 0;
void CountPivotErrors(int, const char* format, const char*, int) {
  if (std::string(format) == kSolverPivotError) ++g_pivotErrors;
}

}  // namespace

// The 10-level pyramid of the physics benchmark (55 unit boxes dropped from
// 1 cm gaps, friction 1 with the pyramid model, no damping) on the dense
// step: its LCPs are solved without a pivoting failure (a resting row's w of
// -1e-12 where it is 0 used to give a negative step), and it stands.
TEST_F(PhysicsChainTest, DensePyramidOfFiftyFiveBoxesSolvesEveryStep) {
  master->SetTimeStep(0.01f);
  master->SetDamping(0.0f);
  master->SetAngularDamping(0.0f);
  master->SetFrictionModel(FRICTION_ADVANCED_PYRAMID);
  master->SetMethod(PHYSICS_LCP);
  Ground();
  std::vector<RigidBody*> boxes;
  std::vector<float3> starts;
  for (int level = 0; level < 10; ++level)
    for (int i = 0; i < 10 - level; ++i) {
      starts.push_back({(float(i) - float(10 - level - 1) * 0.5f) * 1.02f, 0.5f + 1.01f * float(level) + 0.01f, 0});
      boxes.push_back(Box(starts.back(), {1, 1, 1}));
    }
  g_pivotErrors = 0;
  SolverMessageHook previous = SetSolverMessageHook(&CountPivotErrors);
  for (int step = 0; step < 100; ++step) master->StepPhysics(0.01f);
  SetSolverMessageHook(previous);
  EXPECT_EQ(g_pivotErrors, 0);
  for (size_t i = 0; i < boxes.size(); ++i) {
    const float3 pos = boxes[i]->GetWorldPos();
    EXPECT_LT(std::hypot(pos.x - starts[i].x, pos.z - starts[i].z), 0.1f) << i;
  }
}
