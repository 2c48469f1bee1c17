// The whole physics step (StepPhysics: the hash space, the near callback's
// contact joints and the dense or the iterative island step) against ODE
// doing the same with dHashSpace, dSpaceCollide (up to 8 contacts a pair),
// dWorldStep or dWorldQuickStep (5 iterations, W 1.3, as ours) and
// dJointGroupEmpty. Same scenes and parameters on both sides: unit boxes of
// mass 1 on the plane y = 0, gravity 10, friction 1 with the
// pyramid approximation, soft contact erp 0.5 and cfm 1e-5, a 1 cm surface
// layer, no damping; the gyroscopic term only with the iterative steppers.
// Every scene runs at three step lengths, 1/100, 1/60 and 1/240 s (Bullet's
// reference at 1/100 s only): a step length changes the contacts' error
// correction and how much the piles settle, so each is judged on its own.
// Scenes: a 20-box stack and a 10-level pyramid (55 boxes), dropped from 1 cm
// gaps, 1,000 boxes resting on the plane, one box falling 2 m onto the plane
// and a 10-box stack; 1,000 steps a run (the pyramid 100 with the iterative
// steps, a quarter of a second with the dense ones). Each run checks
// that both still stand (every box within 10 cm sideways of where it started,
// and sunk less than 2 cm a level); a dense run of ours that falls fails, an
// iterative one and any of ODE's is marked "fell".
//
// Bullet's discrete dynamics world (dynamic-tree broad phase, sequential
// impulse solver with its default 10 iterations, friction 1, no restitution,
// one fixed step of 0.01 per call) steps the same scenes beside them for
// reference; it is a different, iterative method, so no ratio is aimed at,
// and a pile of its that falls is likewise marked "fell" rather than failing.
#include <btBulletDynamicsCommon.h>
#include <ode/ode.h>

#include <memory>

#include <cmath>
#include <vector>

#include <benchmark/benchmark.h>

#include "collision/shapes/CollisionBox.h"
#include "collision/shapes/CollisionPlane.h"
#include "collision/spaces/CollisionSpaceHash.h"
#include "core/GlobalState.h"
#include "physics/NearCallback.h"
#include "physics/PhysicsClasses.h"
#include "physics/PhysicsMaster.h"
#include "physics/PhysicsSubsystem.h"
#include "physics/RigidBody.h"

namespace {

constexpr float kHalf = 0.5f;
// Bullet's step; ours and ODE's come from the run's steps per second.
constexpr float kStep = 0.01f;
float StepLength(const benchmark::State& state) { return 1.0f / float(state.range(2)); }
constexpr int kSteps = 1000;
// The pyramid's islands are large and slow on both sides: a tenth of the steps
// keeps a full benchmark run short.
int StepsOf(int scene) { return scene == 1 ? kSteps / 10 : kSteps; }
// The dense steps solve the pyramid's one island of about 1,200 rows as one
// LCP, some 50 ms a step for ours and up to 250 ms for ODE's: they run a
// quarter of a second of the scene, which holds the fall of every level
// (the top one lands after 0.14 s) and its first rest, one iteration a run.
constexpr float kDensePyramidSeconds = 0.25f;
int StepsOf(int scene, bool dense, int perSecond) {
  return scene == 1 && dense ? int(std::lround(kDensePyramidSeconds * float(perSecond))) : StepsOf(scene);
}
int StepsOf(const benchmark::State& state, bool dense) {
  return StepsOf(int(state.range(0)), dense, int(state.range(2)));
}
constexpr float kFriction = 1.0f;
constexpr float kSoftErp = 0.5f;
constexpr int kOdeContactsPerPair = 8;
// The iterative steppers' sweeps (the master's default) and relaxation.
constexpr int kQuickIterations = 5;

// Box centres: 0 a 20-box stack, 1 a 10-level pyramid, 2 1,000 boxes on the
// plane, 3 one box falling from 2 m, 4 a 10-box stack.
std::vector<float3> Layout(int kind) {
  std::vector<float3> centres;
  if (kind == 0 || kind == 4) {
    const int boxes = kind == 0 ? 20 : 10;
    for (int i = 0; i < boxes; ++i) centres.push_back({0, kHalf + 1.01f * float(i) + 0.01f, 0});
  } else if (kind == 3) {
    centres.push_back({0, kHalf + 2.0f, 0});
  } else if (kind == 1) {
    for (int l = 0; l < 10; ++l)
      for (int i = 0; i < 10 - l; ++i)
        centres.push_back({(float(i) - float(10 - l - 1) * 0.5f) * 1.02f, kHalf + 1.01f * float(l) + 0.01f, 0});
  } else {
    for (int i = 0; i < 1000; ++i) centres.push_back({float(i % 32) * 1.5f, kHalf, float(i / 32) * 1.5f});
  }
  return centres;
}

// Where a box is to end: where it started, but the falling box on the plane.
float3 RestOf(int kind, float3 start) { return kind == 3 ? float3(start.x, kHalf, start.z) : start; }

bool Stands(const float3& pos, const float3& start) {
  float levels = start.y + 1.0f;
  return std::hypot(pos.x - start.x, pos.z - start.z) < 0.1f && pos.y > start.y - 0.02f * levels;
}

template <typename T>
T* Named(T* node) {
  node->MoveToIdSystem(0);
  return node;
}

void Ours(benchmark::State& state) {
  RegisterCoreSubsystem();
  RegisterPhysicsSubsystem();
  ResetGlobalState();
  RegisterPhysicsClasses();
  const std::vector<float3> centres = Layout(int(state.range(0)));
  const float step = StepLength(state);
  const bool dense = state.range(1) == PHYSICS_LCP;
  bool stands = true;
  for (auto _ : state) {
    state.PauseTiming();
    auto* master = Named(new PhysicsMaster);
    master->SetTimeStep(step);
    master->SetDamping(0.0f);
    master->SetAngularDamping(0.0f);
    master->SetFrictionModel(FRICTION_ADVANCED_PYRAMID);
    master->SetMethod(int32(state.range(1)));
    master->SetIterations(kQuickIterations);
    auto* space = Named(new CollisionSpaceHash);
    master->SetCollisionSpaceId(space->GetId());
    auto* plane = Named(new CollisionPlane);
    plane->SetWorldSide(1);
    space->AddVolume(plane);
    std::vector<RigidBody*> bodies;
    for (float3 c : centres) {
      auto* body = Named(new RigidBody);
      body->SetPos(c);
      auto* box = new CollisionBox;
      box->SetSize({1, 1, 1});
      box->AttachAsLastChild(body);
      space->AddVolume(box);
      master->AddBody(body);
      bodies.push_back(body);
    }
    state.ResumeTiming();
    for (int i = 0; i < StepsOf(state, dense); ++i) master->StepPhysics(step);
    state.PauseTiming();
    for (size_t i = 0; i < bodies.size(); ++i) {
      stands = stands && Stands(bodies[i]->GetWorldPos(), RestOf(int(state.range(0)), centres[i]));
      bodies[i]->Destroy();
    }
    plane->Destroy();
    space->Destroy();
    master->Destroy();
    state.ResumeTiming();
  }
  // Five sweeps do not hold a tall stack up (nor do ODE's): an iterative run
  // that falls is timed and marked.
  if (!stands && state.range(1) != PHYSICS_ITERATIVE) state.SkipWithError("our pile fell");
  state.counters["fell"] = stands ? 0 : 1;
  state.SetItemsProcessed(state.iterations() * StepsOf(state, dense));
}

struct OdeWorld {
  dWorldID world;
  dJointGroupID group;
};

void OdeNear(void* data, dGeomID a, dGeomID b) {
  auto* w = static_cast<OdeWorld*>(data);
  dContact contacts[kOdeContactsPerPair];
  int count = dCollide(a, b, kOdeContactsPerPair, &contacts[0].geom, sizeof(dContact));
  for (int i = 0; i < count; ++i) {
    dContact& c = contacts[i];
    c.surface = {};
    c.surface.mode = dContactSoftERP | dContactSoftCFM | dContactApprox1;
    c.surface.mu = kFriction;
    c.surface.soft_erp = kSoftErp;
    c.surface.soft_cfm = kMinContactCfm;
    dJointID j = dJointCreateContact(w->world, w->group, &c);
    dJointAttach(j, dGeomGetBody(a), dGeomGetBody(b));
  }
}

void Ode(benchmark::State& state) {
  dInitODE2(0);
  const std::vector<float3> centres = Layout(int(state.range(0)));
  const float step = StepLength(state);
  bool stands = true;
  for (auto _ : state) {
    state.PauseTiming();
    OdeWorld w{dWorldCreate(), dJointGroupCreate(0)};
    dWorldSetGravity(w.world, 0, -10, 0);
    dWorldSetERP(w.world, 0.2);
    dWorldSetCFM(w.world, 1e-5);
    dWorldSetContactSurfaceLayer(w.world, 0.01);
    dWorldSetContactMaxCorrectingVel(w.world, 10);
    const bool quick = state.range(1) != 0;
    dWorldSetQuickStepNumIterations(w.world, kQuickIterations);
    dWorldSetQuickStepW(w.world, 1.3);
    dSpaceID space = dHashSpaceCreate(nullptr);
    dCreatePlane(space, 0, 1, 0, 0);
    std::vector<dBodyID> bodies;
    for (float3 c : centres) {
      dBodyID b = dBodyCreate(w.world);
      dMass m;
      dMassSetBoxTotal(&m, 1.0, 1, 1, 1);
      dBodySetMass(b, &m);
      if (!quick) dBodySetGyroscopicMode(b, 0);  // our iterative step has the term, the dense one not
      dBodySetPosition(b, c.x, c.y, c.z);
      dGeomSetBody(dCreateBox(space, 1, 1, 1), b);
      bodies.push_back(b);
    }
    state.ResumeTiming();
    for (int i = 0; i < StepsOf(state, !quick); ++i) {
      dSpaceCollide(space, &w, &OdeNear);
      if (quick)
        dWorldQuickStep(w.world, step);
      else
        dWorldStep(w.world, step);
      dJointGroupEmpty(w.group);
    }
    state.PauseTiming();
    for (size_t i = 0; i < bodies.size(); ++i) {
      const dReal* p = dBodyGetPosition(bodies[i]);
      stands = stands && Stands({float(p[0]), float(p[1]), float(p[2])}, RestOf(int(state.range(0)), centres[i]));
    }
    dSpaceDestroy(space);
    dJointGroupDestroy(w.group);
    dWorldDestroy(w.world);
    state.ResumeTiming();
  }
  // The anchor's fall is marked, not failed: at 1/60 s ODE's dense 20-box
  // stack topples where ours stands, and the row still shows both times.
  state.counters["fell"] = stands ? 0 : 1;
  state.SetItemsProcessed(state.iterations() * StepsOf(state, state.range(1) == 0));
}

void Bullet(benchmark::State& state) {
  const std::vector<float3> centres = Layout(int(state.range(0)));
  bool stands = true;
  for (auto _ : state) {
    state.PauseTiming();
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
    world.setGravity(btVector3(0, -10, 0));
    btStaticPlaneShape planeShape(btVector3(0, 1, 0), 0);
    btBoxShape boxShape(btVector3(kHalf, kHalf, kHalf));
    btVector3 inertia;
    boxShape.calculateLocalInertia(1, inertia);
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    auto add = [&](btCollisionShape* shape, float mass, const btVector3& inertiaOf, const btVector3& at) {
      btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertiaOf);
      info.m_startWorldTransform.setOrigin(at);
      info.m_friction = kFriction;
      info.m_restitution = 0;
      bodies.push_back(std::make_unique<btRigidBody>(info));
      world.addRigidBody(bodies.back().get());
    };
    add(&planeShape, 0, btVector3(0, 0, 0), btVector3(0, 0, 0));
    for (float3 c : centres) add(&boxShape, 1, inertia, btVector3(c.x, c.y, c.z));
    state.ResumeTiming();
    for (int step = 0; step < StepsOf(int(state.range(0))); ++step) world.stepSimulation(kStep, 0);
    state.PauseTiming();
    for (size_t i = 0; i < centres.size(); ++i) {
      const btVector3& p = bodies[i + 1]->getWorldTransform().getOrigin();
      stands = stands && Stands({float(p.x()), float(p.y()), float(p.z())}, RestOf(int(state.range(0)), centres[i]));
    }
    for (auto& body : bodies) world.removeRigidBody(body.get());
    state.ResumeTiming();
  }
  // Recorded, not an error: the iterative solver lets a tall stack sway.
  state.counters["fell"] = stands ? 0 : 1;
  state.SetItemsProcessed(state.iterations() * StepsOf(int(state.range(0))));
}

}  // namespace

// Arguments: the scene (0 the 20-box stack, 1 the 55-box pyramid, 2 1,000
// boxes on the plane, 3 one falling box, 4 the 10-box stack); ours' method (1 dense, 3 iterative), ODE's stepper (0
// dWorldStep, 1 dWorldQuickStep); the steps per second.
// The dense pyramid runs once per repetition (see kDensePyramidSeconds).
BENCHMARK(Ours)
    ->ArgsProduct({{0, 2, 3, 4}, {PHYSICS_LCP, PHYSICS_ITERATIVE}, {100, 60, 240}})
    ->ArgsProduct({{1}, {PHYSICS_ITERATIVE}, {100, 60, 240}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(Ours)->ArgsProduct({{1}, {PHYSICS_LCP}, {100, 60, 240}})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Ode)
    ->ArgsProduct({{0, 2, 3, 4}, {0, 1}, {100, 60, 240}})
    ->ArgsProduct({{1}, {1}, {100, 60, 240}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(Ode)->ArgsProduct({{1}, {0}, {100, 60, 240}})->Unit(benchmark::kMillisecond)->Iterations(1);
// Bullet has one stepper: the scene is its only argument.
BENCHMARK(Bullet)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(2);
