// Jointed bodies: a 30- and a 50-link hinge chain, one end hinged to the world,
// released at 45° below level, stepped by our dense step (method 1) and our
// iterative step (method 3, 20 iterations, relaxation 1.3) beside ODE's
// dWorldStep and dWorldQuickStep (20 iterations, W 1.3) and Bullet's
// sequential-impulse solver (20 iterations). Links are boxes of 0.1 × 0.1 × 1
// with density 1, gravity 10, world erp 0.2 and cfm 1e-5, no damping, no
// collisions; ODE and Bullet keep their gyroscopic terms as our steppers do
// (the dense one has none). 200 steps a run, of 1/100, 1/60 or 1/240 s for
// ours and ODE's (each judged on its own), 1/100 s for Bullet's reference. A
// run fails when the chain comes apart: a joint gap of more than 5 cm at the
// end, for ours only when its largest gap over a run is also more than a
// quarter above that of ODE's matching step on the same chain; ODE's is marked
// "apart", not failed.
#include <ode/ode.h>

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "collision/shapes/CollisionBox.h"
#include "core/GlobalState.h"
#include "physics/PhysicsClasses.h"
#include "physics/PhysicsMaster.h"
#include "physics/PhysicsSubsystem.h"
#include "physics/RigidBody.h"
#include "physics/joints/HingeJoint.h"
#include "physics/solver/StepWorld.h"

namespace {

constexpr int kSteps = 200;
constexpr int kIterations = 20;
// Bullet's step; ours and ODE's come from the run's steps per second.
constexpr float kStep = 0.01f;
float StepLength(const benchmark::State& state) { return 1.0f / float(state.range(2)); }
constexpr float kLength = 1.0f, kWidth = 0.1f;
const float3 kDown(0.70710677f, -0.70710677f, 0.0f);  // along the chain

float3 Joint(int i) { return kDown * (kLength * float(i)); }
float3 Centre(int i) { return kDown * (kLength * (float(i) + 0.5f)); }
const float kMass = kLength * kWidth * kWidth;  // density 1

template <typename T>
T* Named(T* node) {
  node->MoveToIdSystem(0);
  return node;
}

// Our chain in its master.
struct OurChain {
  PhysicsMaster* master = nullptr;
  std::vector<RigidBody*> links;
  std::vector<std::unique_ptr<HingeJoint>> hinges;
  std::vector<Pivot*> worldAnchors;

  OurChain(int method, int linkCount, float step) {
    master = Named(new PhysicsMaster);
    master->SetTimeStep(step);
    master->SetGravity(10.0f);
    master->SetMethod(int32(method));
    master->SetIterations(kIterations);
    for (int i = 0; i < linkCount; ++i) {
      auto* body = Named(new RigidBody);
      body->SetPos(Centre(i));
      body->SetOrient(QuaternionFromEuler(0.0f, 0.0f, -0.7853982f));
      auto* box = new CollisionBox;
      box->SetSize({kLength, kWidth, kWidth});
      box->AttachAsLastChild(body);
      master->AddBody(body);
      auto* a = new Pivot;
      a->AttachAsLastChild(body);
      a->SetWorldPos(Joint(i));
      a->SetWorldOrient({});
      Pivot* b = new Pivot;
      if (i > 0) {
        b->AttachAsLastChild(links.back());
      } else {
        Named(b);
        worldAnchors.push_back(b);
      }
      b->SetWorldPos(Joint(i));
      b->SetWorldOrient({});
      auto hinge = std::make_unique<HingeJoint>();
      hinge->SetAnchors(a, b);
      hinge->Attach(body, i > 0 ? links.back() : nullptr);
      hinges.push_back(std::move(hinge));
      links.push_back(body);
    }
  }
  ~OurChain() {
    hinges.clear();
    for (RigidBody* body : links) body->Destroy();
    for (Pivot* p : worldAnchors) p->Destroy();
    master->Destroy();
  }
  float Gap() const {
    float gap = 0.0f;
    for (const auto& hinge : hinges)
      gap = std::max(gap, (hinge->GetAnchor1()->GetWorldPos() - hinge->GetAnchor2()->GetWorldPos()).Length());
    return gap;
  }
};

// ODE's chain in its world.
struct OdeChain {
  dWorldID world;
  std::vector<dBodyID> links;
  std::vector<dJointID> hinges;
  bool quick;

  OdeChain(bool quickStep, int linkCount) : world(dWorldCreate()), quick(quickStep) {
    dWorldSetGravity(world, 0, -10, 0);
    dWorldSetERP(world, 0.2);
    dWorldSetCFM(world, 1e-5);
    dWorldSetQuickStepNumIterations(world, kIterations);
    dWorldSetQuickStepW(world, 1.3);
    dMatrix3 R;
    dRFromAxisAndAngle(R, 0, 0, 1, -0.7853982);
    for (int i = 0; i < linkCount; ++i) {
      dBodyID b = dBodyCreate(world);
      dMass m;
      dMassSetBoxTotal(&m, kMass, kLength, kWidth, kWidth);
      dBodySetMass(b, &m);
      if (!quick) dBodySetGyroscopicMode(b, 0);  // as our dense step
      float3 c = Centre(i);
      dBodySetPosition(b, c.x, c.y, c.z);
      dBodySetRotation(b, R);
      dJointID j = dJointCreateHinge(world, nullptr);
      dJointAttach(j, b, i > 0 ? links.back() : nullptr);
      float3 p = Joint(i);
      dJointSetHingeAnchor(j, p.x, p.y, p.z);
      dJointSetHingeAxis(j, 0, 0, -1);
      links.push_back(b);
      hinges.push_back(j);
    }
  }
  ~OdeChain() { dWorldDestroy(world); }
  void Step(float step) {
    if (quick)
      dWorldQuickStep(world, step);
    else
      dWorldStep(world, step);
  }
  float Gap() const {
    float gap = 0.0f;
    for (dJointID j : hinges) {
      dVector3 a, b;
      dJointGetHingeAnchor(j, a);
      dJointGetHingeAnchor2(j, b);
      gap = std::max(gap, float(std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                                          (a[2] - b[2]) * (a[2] - b[2]))));
    }
    return gap;
  }
};

// The largest joint gap after any step of a run, ours and ODE's with its
// matching step. The gap swings from step to step while the chain falls (at
// 1/60 s both chains peak near 9 cm and end anywhere between 3 and 5 cm), so
// a chain is judged by its peak beside ODE's, not by where one run ends.
struct PeakGaps {
  float ours = 0.0f;
  float ode = 0.0f;
};
PeakGaps MeasurePeakGaps(int method, int linkCount, float step) {
  PeakGaps peaks;
  {
    OurChain chain(method, linkCount, step);
    for (int i = 0; i < kSteps; ++i) {
      StepWorld(chain.master, step);
      peaks.ours = std::max(peaks.ours, chain.Gap());
    }
  }
  OdeChain chain(method == PHYSICS_ITERATIVE, linkCount);
  for (int i = 0; i < kSteps; ++i) {
    chain.Step(step);
    peaks.ode = std::max(peaks.ode, chain.Gap());
  }
  return peaks;
}

void Ours(benchmark::State& state) {
  RegisterCoreSubsystem();
  RegisterPhysicsSubsystem();
  ResetGlobalState();
  RegisterPhysicsClasses();
  const int method = int(state.range(0));
  const int linkCount = int(state.range(1));
  const float step = StepLength(state);
  dInitODE2(0);
  const PeakGaps peaks = MeasurePeakGaps(method, linkCount, step);
  float gap = 0.0f;
  for (auto _ : state) {
    state.PauseTiming();
    auto chain = std::make_unique<OurChain>(method, linkCount, step);
    state.ResumeTiming();
    for (int i = 0; i < kSteps; ++i) StepWorld(chain->master, step);
    state.PauseTiming();
    gap = std::max(gap, chain->Gap());
    chain.reset();
    state.ResumeTiming();
  }
  state.counters["gap_cm"] = gap * 100.0f;
  state.counters["peak_gap_cm"] = peaks.ours * 100.0f;
  state.counters["ode_peak_gap_cm"] = peaks.ode * 100.0f;
  // Apart: wider than 5 cm at the end and a peak more than a quarter above
  // ODE's (whose own peak moves by about a tenth from run to run with its
  // shuffles).
  if (!(gap < 0.05f) && !(peaks.ours <= 1.25f * peaks.ode)) state.SkipWithError("our chain came apart");
  state.SetItemsProcessed(state.iterations() * kSteps);
}

void Ode(benchmark::State& state) {
  dInitODE2(0);
  const bool quick = state.range(0) != 0;
  const int linkCount = int(state.range(1));
  const float step = StepLength(state);
  float gap = 0.0f;
  for (auto _ : state) {
    state.PauseTiming();
    auto chain = std::make_unique<OdeChain>(quick, linkCount);
    state.ResumeTiming();
    for (int i = 0; i < kSteps; ++i) chain->Step(step);
    state.PauseTiming();
    gap = std::max(gap, chain->Gap());
    chain.reset();
    state.ResumeTiming();
  }
  state.counters["gap_cm"] = gap * 100.0f;
  // Marked, not failed: the anchor's 50-link chain at 1/60 s with the quick
  // step peaks near 9 cm and ends some runs past 5 cm, and the row still
  // shows both times.
  state.counters["apart"] = gap < 0.05f ? 0.0f : 1.0f;
  state.SetItemsProcessed(state.iterations() * kSteps);
}

void Bullet(benchmark::State& state) {
  const int linkCount = int(state.range(0));
  float gap = 0.0f;
  for (auto _ : state) {
    state.PauseTiming();
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
    world.setGravity(btVector3(0, -10, 0));
    world.getSolverInfo().m_numIterations = kIterations;
    world.getSolverInfo().m_erp = 0.2f;
    world.getSolverInfo().m_globalCfm = 1e-5f;
    btBoxShape shape(btVector3(0.5f * kLength, 0.5f * kWidth, 0.5f * kWidth));
    btVector3 inertia;
    shape.calculateLocalInertia(kMass, inertia);
    std::vector<std::unique_ptr<btDefaultMotionState>> states;
    std::vector<std::unique_ptr<btRigidBody>> links;
    std::vector<std::unique_ptr<btHingeConstraint>> hinges;
    const btQuaternion turn(btVector3(0, 0, 1), -0.7853982f);
    for (int i = 0; i < linkCount; ++i) {
      float3 c = Centre(i);
      states.push_back(std::make_unique<btDefaultMotionState>(btTransform(turn, btVector3(c.x, c.y, c.z))));
      btRigidBody::btRigidBodyConstructionInfo info(kMass, states.back().get(), &shape, inertia);
      links.push_back(std::make_unique<btRigidBody>(info));
      btRigidBody* body = links.back().get();
      body->setActivationState(DISABLE_DEACTIVATION);
      world.addRigidBody(body, 0, 0);  // no collisions
      // The joint at the link's upper end, in each body's own frame.
      const btVector3 upper(-0.5f * kLength, 0, 0), lower(0.5f * kLength, 0, 0), axis(0, 0, 1);
      if (i == 0) {
        hinges.push_back(std::make_unique<btHingeConstraint>(*body, upper, axis));
      } else {
        hinges.push_back(std::make_unique<btHingeConstraint>(*body, *links[size_t(i - 1)], upper, lower, axis, axis));
      }
      world.addConstraint(hinges.back().get(), true);
    }
    state.ResumeTiming();
    for (int step = 0; step < kSteps; ++step) world.stepSimulation(kStep, 0);
    state.PauseTiming();
    for (int i = 1; i < linkCount; ++i) {
      btVector3 a = links[size_t(i)]->getWorldTransform() * btVector3(-0.5f * kLength, 0, 0);
      btVector3 b = links[size_t(i - 1)]->getWorldTransform() * btVector3(0.5f * kLength, 0, 0);
      gap = std::max(gap, float((a - b).length()));
    }
    for (auto& hinge : hinges) world.removeConstraint(hinge.get());
    for (auto& body : links) world.removeRigidBody(body.get());
    state.ResumeTiming();
  }
  state.counters["gap_cm"] = gap * 100.0f;
  if (!(gap < 0.05f)) state.SkipWithError("Bullet's chain came apart");
  state.SetItemsProcessed(state.iterations() * kSteps);
}

}  // namespace

// Arguments: the method (ours: 1 dense, 3 iterative; ODE: 0 dWorldStep, 1 dWorldQuickStep), the links, the steps
// per second.
BENCHMARK(Ours)
    ->ArgsProduct({{PHYSICS_LCP, PHYSICS_ITERATIVE}, {30, 50}, {100, 60, 240}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Ode)->ArgsProduct({{0, 1}, {30, 50}, {100, 60, 240}})->Unit(benchmark::kMillisecond);
BENCHMARK(Bullet)->Arg(30)->Arg(50)->Unit(benchmark::kMillisecond);
