// The per-frame update and the fixed step of PhysicsMaster, and the editor's
// pause and step items.
#include <bit>
#include <cmath>
#include <vector>

#include "collision/spaces/CollisionSpace.h"
#include "core/FrameProfiler.h"
#include "core/Log.h"
#include "physics/CollisionEvents.h"
#include "physics/NearCallback.h"
#include "physics/PhysicsMaster.h"
#include "physics/RigidBody.h"
#include "physics/WorldStepSeam.h"
#include "physics/joints/ContactJoint.h"
#include "scene/NamedEvents.h"
#include "scene/SceneGlobals.h"

namespace {

// Damping factors are fractions of the speed removed per step.
constexpr float kMaxDampingFactor = 1.0f;
// A spin above 100 radians per second gets at least half its speed damped.
constexpr float kFastSpinSquared = 10000.0f;
constexpr float kFastSpinDamping = 0.5f;

// Runs the master's passes with the near callback seeing it as the world.
class SteppingScope {
 public:
  explicit SteppingScope(PhysicsMaster* master) : previous(SetSteppingMaster(master)) {}
  ~SteppingScope() { SetSteppingMaster(previous); }

 private:
  PhysicsMaster* previous;
};

// A profiler section of the step, begun only while the profiler runs: the
// look-up of a section's slot by name costs more than a small world's step
// parts, and a switched-off profiler records nothing anyway.
int BeginSection(const char* name) { return ProfilerIsEnabled() ? ProfilerBegin(name) : -1; }

// The collision spaces of one step: a few inline, more on the heap.
class SpaceList {
 public:
  void Add(CollisionSpace* space) {
    if (count < kInline)
      inlineSpaces[count] = space;
    else
      more.push_back(space);
    ++count;
  }
  int Count() const { return count; }
  CollisionSpace* operator[](int i) const { return i < kInline ? inlineSpaces[i] : more[size_t(i - kInline)]; }

 private:
  static constexpr int kInline = 4;
  CollisionSpace* inlineSpaces[kInline] = {};
  std::vector<CollisionSpace*> more;
  int count = 0;
};

}  // namespace

// One per update frame on the stack; the destructor of the master marks them.
struct PhysicsMaster::LifeWatch {
  explicit LifeWatch(PhysicsMaster& watched) : master(watched), next(watched.lifeWatches) {
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic push
// A false alarm: the destructor unlinks the watch before its frame ends.
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif
    watched.lifeWatches = this;
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic pop
#endif
  }
  ~LifeWatch() {
    if (died) return;
    for (LifeWatch** link = &master.lifeWatches; *link; link = &(*link)->next)
      if (*link == this) {
        *link = next;
        break;
      }
  }
  PhysicsMaster& master;
  LifeWatch* next;
  bool died = false;
};

void PhysicsMaster::Update(float timeStep, int) { UpdatePhysics(timeStep); }

void PhysicsMaster::UpdatePhysics(float dt) {
  LifeWatch watch(*this);
  SteppingScope stepping(this);
  switch (method) {
    case PHYSICS_OFF:
      CheckCollisions();
      break;
    case PHYSICS_LCP:
    case PHYSICS_ITERATIVE:
      RunFixedSteps(dt, watch);
      break;
    case PHYSICS_LCP_SINGLESTEP:
      if (!stepRequest) {
        int checks = BeginSection("PhysicsMaster - Check collisions");
        CheckCollisions();
        ProfilerEndSlot(checks);
      } else if (IsUsableStep(timestep)) {
        StepPhysics(timestep);
        if (!watch.died) accumulator = 0.0f;
      }
      break;
    default:
      break;
  }
  if (!watch.died) stepRequest = 0;
}

bool PhysicsMaster::RunFixedSteps(float dt, const LifeWatch& watch) {
  const float length = timestep * slowmotion;
  if (!IsUsableStep(length)) return true;
  if (!std::isfinite(accumulator)) accumulator = 0.0f;
  accumulator += dt;
  if (!std::isfinite(accumulator)) accumulator = 0.0f;
  const int32 startMethod = method;
  for (int steps = 0; length < accumulator; ++steps) {
    if (steps == kMaxStepsPerUpdate) {
      if (!stepCapLogged)
        LogPrintf("PhysicsMaster %s: more than %d steps of %g s in one update; the rest of %g s is dropped",
                  GetDisplayName().c_str(), kMaxStepsPerUpdate, double(length), double(accumulator));
      stepCapLogged = true;
      accumulator = 0.0f;
      break;
    }
    float rest = accumulator - length;
    if (!(rest < accumulator)) {  // the step is lost in the accumulator's rounding
      LogUnusableStep();
      accumulator = 0.0f;
      break;
    }
    accumulator = rest;
    StepPhysics(timestep);
    if (watch.died) return false;
    if (startMethod == PHYSICS_LCP && method != PHYSICS_LCP) break;
  }
  return true;
}

bool PhysicsMaster::IsUsableStep(float length) {
  bool usable = std::isfinite(length) && length > 0.0f;
  if (usable) return true;
  LogUnusableStep();
  return false;
}

void PhysicsMaster::LogUnusableStep() {
  uint32 bits = std::bit_cast<uint32>(timestep * slowmotion);
  if (!badStepLogged || bits != badStepBits)
    LogPrintf("PhysicsMaster %s: time step %g x slowmotion %g is not a usable step; the world does not step",
              GetDisplayName().c_str(), double(timestep), double(slowmotion));
  badStepLogged = true;
  badStepBits = bits;
}

void PhysicsMaster::StepPhysics(float dt) {
  if (!IsUsableStep(dt)) return;
  LifeWatch watch(*this);
  SteppingScope stepping(this);
  int section = BeginSection("PhysicsMaster - Integrate notification");
  EventArgs args;
  args.Push(0).PushValue(dt);
  SendEvent("integrate", &args, false);
  ProfilerEndSlot(section);
  if (watch.died) return;

  ApplyDamping(dt);
  SetPairCheckCount(0);
  BeginContactReuse();
  AdvancePhysicsStepNumber();
  // The spaces are listed before any of them runs; a world has one or a few,
  // so the list stays on the stack unless it is long.
  SpaceList spaces;
  if (CollisionSpace* first = GetFirstSpace()) {
    spaces.Add(first);
    for (Node* node = first->GetNextSibling(); node; node = node->GetNextSibling()) {
      CollisionSpace* space = CollisionSpace::From(node);
      if (!space) break;
      spaces.Add(space);
    }
  }
  section = BeginSection("Physics - BroadPhase Collision");
  for (int i = 0; i < spaces.Count(); ++i) spaces[i]->BroadPhase();
  ProfilerEndSlot(section);
  section = BeginSection("Physics - NarrowPhase Collision");
  for (int i = 0; i < spaces.Count(); ++i) spaces[i]->NarrowPhase(nullptr, &NearCallback);
  EndContactReuse();
  ProfilerEndSlot(section);

  section = BeginSection("PhysicsMaster - Physics");
  if (method >= PHYSICS_LCP && method <= PHYSICS_ITERATIVE) RunWorldStep(*this, dt);
  ProfilerEndSlot(section);
  DeliverPassResults(watch);
}

void PhysicsMaster::CheckCollisions() {
  LifeWatch watch(*this);
  SteppingScope stepping(this);
  SetPairCheckCount(0);
  ClearContactPool();
  AdvancePhysicsStepNumber();
  if (CollisionSpace* space = GetFirstSpace()) {
    space->BroadPhase();
    space->NarrowPhase(nullptr, &NearCallback);
  }
  ClearContactPool();
  DeliverPassResults(watch);
}

bool PhysicsMaster::DeliverPassResults(const LifeWatch& watch) {
  DispatchCollisionEvents();
  if (watch.died) return false;
  DispatchPairSignals();
  return !watch.died;
}

void PhysicsMaster::ApplyDamping(float) {
  for (RigidBody* body = bodies; body; body = body->GetNextBody()) {
    int32 state = body->GetState();
    if (state != BODY_DYNAMIC && state != BODY_GHOST) continue;
    // A factor of zero adds a signed zero to the sums, which changes none of
    // them (they start at +0): the work, a normalisation and a tensor product
    // per body, is left out, as it is in a world without damping.
    const float linear = std::fmin(damping + body->GetDrag(), kMaxDampingFactor);
    if (linear != 0.0f) body->ApplyDampingForce(linear);
    float angular = std::fmin(angulardamping + body->GetAngularDrag(), kMaxDampingFactor);
    float3 spin = body->GetAngularSpeed();
    if (spin.Dot(spin) > kFastSpinSquared) angular = std::fmax(angular, kFastSpinDamping);
    if (angular != 0.0f) body->ApplyDampingTorque(angular);
  }
}

bool PhysicsMaster::TakeTableFaultLog(const DataBaseFile* table) {
  int which = table == contactDb ? 0 : table == materialDb ? 1 : -1;
  if (which < 0 || tableFaultLogged[which]) return false;
  tableFaultLogged[which] = true;
  return true;
}

void PhysicsMaster::MarkWatchesDead() {
  for (LifeWatch* watch = lifeWatches; watch; watch = watch->next) watch->died = true;
  lifeWatches = nullptr;
}

// --- the editor's items ---------------------------------------------------------------

void PhysicsMaster::TogglePause() {
  if (method == PHYSICS_LCP || method == PHYSICS_ITERATIVE) {
    pausedMethod = method;
    SetMethod(PHYSICS_LCP_SINGLESTEP);
  } else if (method == PHYSICS_LCP_SINGLESTEP) {
    SetMethod(pausedMethod);
  } else {
    SetMethod(PHYSICS_LCP);
  }
}

bool PhysicsMenuHandler(int32 code, int32 query) {
  PhysicsMaster* master = GetGlobalPhysicsMaster();
  if (!master) return false;
  enum : int32 { kExecute = 0, kEnabled = 1, kChecked = 2 };
  if (code == PHYSICS_MENU_PAUSE) {
    if (query == kExecute) master->TogglePause();
    return query == kChecked ? master->IsPaused() : true;
  }
  if (code == PHYSICS_MENU_STEP) {
    bool usable = GamePlaying && !GamePaused && master->IsPaused();
    if (query == kExecute) {
      if (master->IsPaused()) master->RequestStep();
      return true;
    }
    return query == kEnabled ? usable : false;
  }
  return false;
}
