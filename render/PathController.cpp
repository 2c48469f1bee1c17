/*
 * Moves a position and orientation along a chain of PathPivot siblings and then places a target
 * pivot there, once per Update. Update pushes an UpdateRun onto the controller's list of running
 * updates. Advance then handles the ends of the path (ping-pong, loop or stop, plus the "pathdone"
 * call), Step crosses from pivot to pivot and sends each pivot's "reached" signal, and
 * AdvanceSection moves within one section using the Section data that PrepareSection caches. Every
 * step shares progress, direction, position, orientation and the resolved-pivot caches, and these
 * caches are invalidated whenever a reference is set or its target changes. After every call-out
 * the code checks run.alive, because the destructor clears that flag in every nested run. The file
 * ends by registering the class, its properties, Reset() and the PATH_ constants.
 */
#include "render/PathController.h"

#include <cmath>

#include "core/ClassType.h"
#include "core/FloatProperty.h"
#include "core/Log.h"
#include "core/Property.h"
#include "core/RefProperty.h"
#include "core/ScalarProperty.h"
#include "core/ScriptFunction.h"
#include "core/Signal.h"
#include "scene/NamedEvents.h"
#include "scene/PathPivot.h"

// Stays null until RegisterPathControllerClass runs. That function also uses it as its once-only
// guard.
ClassType* PathController::ClassRecord = nullptr;

// One running update of a controller. Updates nest when a call-out updates the
// same controller again; the destructor marks every one of them dead.
struct PathController::UpdateRun {
  // Cleared by the destructor. After a call-out, the code reads it before it touches any member of
  // the controller.
  bool alive = true;
  // The next enclosing run of the same controller. runningUpdates points at the innermost run.
  UpdateRun* outer = nullptr;
  // Counted across both Step and Advance, so sections crossed and loop restarts share the one
  // kMaxSectionsPerUpdate budget.
  int sections = 0;
  bool stopped = false;  // the section limit was reached
};

namespace {

// Hermite basis at u: the position and its derivative.
float3 HermitePoint(const float3& p0, const float3& m0, const float3& p1, const float3& m1, float u) {
  float u2 = u * u;
  float u3 = u2 * u;
  // h01 is computed first because h00 + h01 = 1. For example, at u = 0.5 the weights are h00 = h01
  // = 0.5, h10 = 0.125 and h11 = -0.125, so the point is the midpoint plus (m0 - m1) / 8.
  float h01 = 3.0f * u2 - 2.0f * u3;
  float h00 = 1.0f - h01;
  float h10 = u3 - 2.0f * u2 + u;
  float h11 = u3 - u2;
  return p0 * h00 + m0 * h10 + p1 * h01 + m1 * h11;
}

// Each weight is the u-derivative of a HermitePoint weight. At u = 0 the result is m0, and at u =
// 1 it is m1.
float3 HermiteDerivative(const float3& p0, const float3& m0, const float3& p1, const float3& m1, float u) {
  float u2 = u * u;
  return p0 * (6.0f * u2 - 6.0f * u) + m0 * (3.0f * u2 - 4.0f * u + 1.0f) + p1 * (6.0f * u - 6.0f * u2) +
         m1 * (3.0f * u2 - 2.0f * u);
}

Pivot* ResolvePivot(const ObjectRef& ref) {
  // An id of 0 means the reference is unset, so the result is null without any lookup.
  return ref.GetId() ? AsPivot(FindNodeById(ref.GetId())) : nullptr;
}

}  // namespace

// pathFlags still holds its initializer here (PATH_SPLINE, no reverse), so the direction starts at
// +1. SetPathFlags corrects it later if a reverse flag is set.
PathController::PathController() { direction = StartDirection(); }

PathController::~PathController() {
  // Walks from the innermost run outward. This lets each unwinding Step, Advance and Update see
  // that the controller is gone and return without touching it.
  for (UpdateRun* run = runningUpdates; run; run = run->outer) run->alive = false;
}

ClassType* PathController::GetClass() const { return ClassRecord; }

const char* PathController::GetInputName(int pin) {
  static const char* const kNames[] = {"start", "stop", "reset"};
  // Pins outside 0..2 get an empty name.
  return pin >= 0 && pin < 3 ? kNames[pin] : "";
}

void PathController::ReceiveSignal(const Signal& signal) {
  // The id suffix of the signal's target selects the input pin, in the same order as GetInputName.
  // Any other suffix is ignored.
  switch (IdSuffix(signal.target.GetId())) {
    case 0: pathFlags |= PATH_ACTIVE; break;
    case 1: pathFlags &= ~uint32(PATH_ACTIVE); break;
    // Reset leaves the current pivot and the active flag as they are.
    case 2: Reset(); break;
    default: break;
  }
}

void PathController::Reset() {
  direction = StartDirection();
  progress = 0.0f;
}

void PathController::SetPathFlags(uint32 value) {
  // The start direction is read from the flags whenever reverse changes; a
  // controller made by the factory has the default flags, so reading it only
  // at construction would never see a loaded or edited reverse.
  bool reverseChanged = ((value ^ pathFlags) & PATH_REVERSE) != 0;
  pathFlags = value;
  // For example, setting the reverse flag makes the direction -1. Changing any other bit keeps the
  // direction, so a ping-pong turn survives the edit.
  if (reverseChanged) direction = StartDirection();
}

void PathController::SetPathPivotId(ObjectId id) {
  // Setting the same id again returns early, so the cached resolution stays valid.
  if (id == pathPivot.GetId()) return;
  currentCache.valid = false;
  pathPivot.Set(id);
}

void PathController::OnReferenceChanged(IdObject* changed, ObjectId newId) {
  // Either tracked reference may be the one that changed, so both caches are dropped before the
  // base class handles the change.
  currentCache.valid = false;
  targetCache.valid = false;
  RenderObject::OnReferenceChanged(changed, newId);
}

Pivot* PathController::Resolve(const ObjectRef& ref, ResolvedPivot& cache) {
  const IdObject* object = ref.Get();
  // A reference set before its target existed is not linked to it: look it up.
  if (!object) return ResolvePivot(ref);
  // Resolves again when the cache is invalid or the reference now links a different object. A null
  // result is cached too, for example when the linked object is not a pivot.
  if (!cache.valid || cache.object != object) cache = {object, ResolvePivot(ref), true};
  return cache.pivot;
}

// The method is const but fills the mutable cache.
Pivot* PathController::GetCurrentPivot() const { return Resolve(pathPivot, currentCache); }

// --- the path ------------------------------------------------------------------

Node* PathController::GetPathContainer() {
  // Without a current pivot the controller's own children form the path. With an id that no longer
  // resolves, there is no container, so every path query returns null.
  if (pathPivot.GetId() == 0) return this;
  Pivot* current = GetCurrentPivot();
  return current ? current->GetParent() : nullptr;
}

PathPivot* PathController::FirstPathPivot() {
  Node* container = GetPathContainer();
  // Scans the children front to back and skips any node that is not a PathPivot.
  for (Node* node = container ? container->GetFirstChild() : nullptr; node; node = node->GetNextSibling())
    if (PathPivot* pivot = AsPathPivot(node)) return pivot;
  return nullptr;
}

PathPivot* PathController::LastPathPivot() {
  Node* container = GetPathContainer();
  for (Node* node = container ? container->GetLastChild() : nullptr; node; node = node->GetPrevSibling())
    if (PathPivot* pivot = AsPathPivot(node)) return pivot;
  return nullptr;
}

PathPivot* PathController::NextPathPivot(Node* node, bool wrap) {
  if (!node) return nullptr;
  for (Node* sibling = node->GetNextSibling(); sibling; sibling = sibling->GetNextSibling())
    if (PathPivot* pivot = AsPathPivot(sibling)) return pivot;
  // Wrapping happens only when the caller asks for it and connect_ends is set. With a single path
  // pivot the wrap returns that same pivot.
  return wrap && HasPathFlag(PATH_CONNECT_ENDS) ? FirstPathPivot() : nullptr;
}

PathPivot* PathController::PrevPathPivot(Node* node, bool wrap) {
  if (!node) return nullptr;
  for (Node* sibling = node->GetPrevSibling(); sibling; sibling = sibling->GetPrevSibling())
    if (PathPivot* pivot = AsPathPivot(sibling)) return pivot;
  return wrap && HasPathFlag(PATH_CONNECT_ENDS) ? LastPathPivot() : nullptr;
}

PathPivot* PathController::StepPathPivots(Node* node, int steps, bool wrap) {
  PathPivot* reached = nullptr;
  // With steps = 0 the loop never runs and the result is null. With steps = -2, it makes two
  // PrevPathPivot moves, each starting from the pivot reached before.
  for (int i = 0; i < std::abs(steps); ++i) {
    reached = steps > 0 ? NextPathPivot(node, wrap) : PrevPathPivot(node, wrap);
    if (!reached) return nullptr;
    node = reached;
  }
  return reached;
}

PathPivot* PathController::Neighbour(Node* node, int towards, bool wrap) {
  return towards > 0 ? NextPathPivot(node, wrap) : PrevPathPivot(node, wrap);
}

PathPivot* PathController::PathStart() { return direction > 0 ? FirstPathPivot() : LastPathPivot(); }

// --- moving ----------------------------------------------------------------------

void PathController::PrepareSection(Pivot* from) {
  // Only these two bits change the section's geometry, so toggling any other flag keeps the cached
  // section.
  const uint32 shape = pathFlags & (PATH_SPLINE | PATH_CONNECT_ENDS);
  const uint64 linkChanges = GetLinkChangeCount();
  const uint64 pathChanges = GetPathChangeCount();
  // Every input to the cached section must match. A moved, added or relinked pivot bumps one of
  // the two counters.
  if (section.keep && section.from == from && section.direction == direction && section.shape == shape &&
      section.linkChanges == linkChanges && section.pathChanges == pathChanges)
    return;

  section.from = from;
  section.direction = direction;
  section.shape = shape;
  section.linkChanges = linkChanges;
  section.pathChanges = pathChanges;
  section.oriented = false;
  // A plain Pivot's moves are not counted as path changes, and a world matrix
  // that follows the camera changes without any change being counted.
  section.keep = AsPathPivot(from) && !from->IsCameraDependent();

  // Wrap is true here, so with connect_ends the last pivot's section runs to the first pivot.
  PathPivot* to = Neighbour(from, direction, true);
  // A pivot whose only neighbour is itself (one pivot with connect_ends) counts as the end of the
  // path.
  if (to == from) to = nullptr;
  section.to = to;
  section.p0 = from->GetWorldPos();
  // At the end of the path only from and p0 are filled. The other fields keep the values of an
  // earlier section.
  if (!to) return;
  section.keep = section.keep && !to->IsCameraDependent();
  section.p1 = to->GetWorldPos();
  section.speed0 = GetRelativePathSpeed(from);
  section.speed1 = to->GetPathSpeed();
  if (shape & PATH_SPLINE) {
    const float3& p0 = section.p0;
    const float3& p1 = section.p1;
    Pivot* before = Neighbour(from, -direction, true);
    Pivot* after = Neighbour(to, direction, true);
    if (before) section.keep = section.keep && !before->IsCameraDependent();
    if (after) section.keep = section.keep && !after->IsCameraDependent();
    // Each tangent is half the chord between the neighbours on either side. At an open end it
    // falls back to the section's own chord. For example, before = (0,0,0) and p1 = (2,0,0) give
    // m0 = (1,0,0).
    section.m0 = before ? (p1 - before->GetWorldPos()) * 0.5f : p1 - p0;
    section.m1 = after ? (after->GetWorldPos() - p0) * 0.5f : p1 - p0;
  }
}

void PathController::PrepareSectionOrientations() {
  // Orientations are computed at most once per prepared section, because PrepareSection resets
  // oriented whenever it rebuilds the section.
  if (section.oriented) return;
  // Taking a rotation out of a world matrix is dear: only when it is used.
  section.q0 = section.from->GetWorldOrient();
  if (section.to) section.q1 = section.to->GetWorldOrient();
  section.oriented = true;
}

float PathController::AdvanceSection(float t) {
  // No time, or time that is not a finite positive number, moves nothing.
  if (!(t > 0.0f && t < INFINITY)) return 0.0f;
  Pivot* from = GetCurrentPivot();
  if (!from) {
    // With no current pivot, travel starts at the path start. That pivot is stored so later calls
    // resolve it.
    from = PathStart();
    if (!from) return 0.0f;
    SetCurrentPivot(from);
  }
  PrepareSection(from);
  // At the end of the path the place and orientation are pinned to from. No time is consumed and
  // none is given back, so Step stops.
  if (!section.to) {
    PrepareSectionOrientations();
    position = section.p0;
    orientation = section.q0;
    return 0.0f;
  }
  const float3& p0 = section.p0;
  const float3& p1 = section.p1;
  const float3& m0 = section.m0;
  const float3& m1 = section.m1;
  const bool spline = (section.shape & PATH_SPLINE) != 0;

  if (!std::isfinite(progress)) progress = 0.0f;
  float u = progress;
  float rate = speed;
  // Without section_speed, speed is in units per second. It is divided by the slope's length at
  // the current u and scaled by the relative speed interpolated along the section. For example, a
  // straight section 10 long with speed 2 and relative speeds 1 gives a rate of 0.2, or 5 seconds
  // per section. Lengths up to 0.001 are not divided, so a zero-length section gets no huge rate.
  if (!HasPathFlag(PATH_SECTION_SPEED)) {
    float3 slope = spline ? HermiteDerivative(p0, m0, p1, m1, u) : p1 - p0;
    float length = slope.Length();
    if (length > 0.001f) rate /= length;
    rate *= section.speed0 + u * (section.speed1 - section.speed0);
  }
  if (!std::isfinite(rate)) {
    if (!badRateLogged) {
      badRateLogged = true;
      LogPrintf("PathController %s: speed or pathspeed gives no finite rate; the controller stands still",
                GetDisplayName().c_str());
    }
    rate = 0.0f;
  }

  progress += rate * t;
  float left = 0.0f;
  // For example, progress 0.9 + 0.2 * 1.5 = 1.2 at rate 0.2 gives 1 second back, and progress is
  // clamped to 1.
  if (progress >= 1.0f) {
    // A section that does not move gives no time back (no division by 0).
    left = rate > 0.0f ? (progress - 1.0f) / rate : 0.0f;
    progress = 1.0f;
  } else if (!std::isfinite(progress)) {
    progress = 0.0f;  // a negative speed overflowed
  }

  u = progress;
  float3 place = spline ? HermitePoint(p0, m0, p1, m1, u) : p0 * (1.0f - u) + p1 * u;
  if (HasPathFlag(PATH_ORIENT_FROM_DIR)) {
    // The orientation follows the motion from the previous place. When nothing moved, the last
    // orientation is kept.
    if (place != position) orientation = DirectionToQuaternion(place - position);
  } else {
    PrepareSectionOrientations();
    // Interpolates spherically between the two pivots' world orientations by the same u as the
    // position.
    orientation = QuaternionSlerp(section.q0, section.q1, u);
  }
  position = place;
  return left;
}

bool PathController::CountSection(UpdateRun& run) {
  // With a limit of 1000, the 1001st call fails. It also sets run.stopped, so Advance stops as
  // well.
  if (++run.sections <= kMaxSectionsPerUpdate) return true;
  run.stopped = true;
  if (!sectionLimitLogged) {
    sectionLimitLogged = true;
    LogPrintf("PathController %s: more than %d sections in one update (speed or pathspeed out of range?); "
              "the rest of the time is dropped",
              GetDisplayName().c_str(), kMaxSectionsPerUpdate);
  }
  return false;
}

float PathController::Step(float t, UpdateRun& run) {
  float left = AdvanceSection(t);
  while (left > 0.0f) {
    if (!CountSection(run)) return 0.0f;
    progress = 0.0f;
    Pivot* current = GetCurrentPivot();
    // No wrap here, so leaving the last pivot (the closing section of connect_ends included) hands
    // the leftover time to Advance as the end of the path.
    PathPivot* next = current ? Neighbour(current, direction, false) : nullptr;
    if (!next) return left;
    // The id is kept because the signal is a call-out that may destroy next, so the pivot is
    // looked up again afterwards.
    if (ObjectId reached = next->GetWitnessId()) {
      ObjectId nextId = next->GetId();
      SendSignal(ObjectRef::MakeFromEntity(this), ObjectRef::FromId(reached), nullptr, 1.0f);
      // The controller died during the call-out, so Step returns without touching any member.
      if (!run.alive) return 0.0f;
      next = AsPathPivot(FindNodeById(nextId));
      if (!next) {
        // The pivot died, so the current pivot is cleared and the next AdvanceSection restarts at
        // PathStart.
        SetCurrentPivot(nullptr);
        return 0.0f;
      }
    }
    SetCurrentPivot(next);
    // next has no onward neighbour even with wrap, so it is an end. The place is already p1, which
    // is next's position.
    if (!Neighbour(next, direction, true)) return left;
    left = AdvanceSection(left);
  }
  return left;
}

void PathController::Advance(float dt, UpdateRun& run) {
  if (!HasPathFlag(PATH_ACTIVE)) return;
  float left = dt;
  for (;;) {
    left = Step(left, run);
    // The loop stops when the controller died, when the section limit was hit, or when no time is
    // left; a NaN leftover also fails the last test.
    if (!run.alive || run.stopped || !(left > 0.0f)) return;
    // The end of the path.
    if (HasPathFlag(PATH_PINGPONG))
      direction = -direction;
    else
      SetCurrentPivot(PathStart());
    progress = 0.0f;
    if (!HasPathFlag(PATH_LOOP)) break;
    // Each restart is counted, so a loop whose sections give time back forever still ends.
    if (!CountSection(run)) return;
  }
  pathFlags &= ~uint32(PATH_ACTIVE);
  if (Entity* told = witness.GetId() ? FindEntityById(witness.GetId()) : nullptr) {
    // The event block is zero-filled, with word 1 carrying the controller's id for the witness's
    // "pathdone" script method.
    Word block[kEventBlockWords] = {};
    block[1] = GetId();
    CallScriptFunction(told, "pathdone", block);
  }
}

void PathController::PlaceTarget(UpdateRun& run) {
  Pivot* moved = Resolve(target, targetCache);
  // Nothing is placed without a target or while no current pivot is set.
  if (!moved || pathPivot.GetId() == 0) return;
  // The place and turn are copied into locals so they stay valid if a listener destroys this
  // controller during SetWorldPos.
  const float3 place = position;
  const quaternion turn = orientation;
  if (HasPathFlag(PATH_LOOKAT_ONLY)) {
    float3 toward = place - moved->GetWorldPos();
    // A zero vector has no direction, so the orientation is left unchanged.
    if (toward != float3()) moved->SetWorldOrient(DirectionToQuaternion(toward));
    return;
  }
  ObjectId movedId = moved->GetId();
  moved->SetWorldPos(place);
  // The target's "pos" listeners may have destroyed it, or this controller.
  if (!run.alive) return;
  // The orientation is applied only if the target still exists as a Pivot after its listeners ran.
  if (Pivot* still = AsPivot(FindNodeById(movedId))) still->SetWorldOrient(turn);
}

void PathController::Update(float timeStep, int) {
  // The path pivots move without telling the controller (scripts, the editor,
  // this update): its boxes are read afresh after every frame.
  renderflags &= ~(RENDER_CACHE_OBB | RENDER_CACHE_AABB);
  // When inactive, the boxes are still invalidated but no run is pushed.
  if (!HasPathFlag(PATH_ACTIVE)) return;
  // The run lives on the stack for this call. Nested updates each push their own run in front of
  // it.
  UpdateRun run;
  run.outer = runningUpdates;
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic push
// A false alarm: the run is unlinked below, or the destructor has cleared the
// list with the controller, before this frame ends.
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif
  runningUpdates = &run;
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic pop
#endif
  Advance(timeStep, run);
  // The target is placed only if the controller survived Advance, even when Advance stopped early.
  if (run.alive) PlaceTarget(run);
  // If the controller died, its member no longer exists, so it must not be written.
  if (run.alive) runningUpdates = run.outer;
}

// --- registration ------------------------------------------------------------------

void RegisterPathControllerClass() {
  // The class is registered only once.
  if (PathController::ClassRecord) return;
  // The parent is registered first, because SetParent reads RenderObject::ClassRecord.
  RegisterRenderObjectClass();
  auto* type = new ClassType(
      "PathController", [] { return static_cast<Entity*>(new PathController); }, &PathController::ClassRecord);
  PathController::ClassRecord = type;
  type->SetParent(RenderObject::ClassRecord);
  type->SetCategory("Animation");
  type->SetFlags(type->GetFlags() | CLASS_UPDATE_IN_EDITOR);

  // Reference type codes are PT_CLASS_REF plus a class index: Pivot for target and pathpivot, Node
  // for witness. Both ClassRecords are dereferenced here, so those classes must already be
  // registered.
  int pivotReference = PT_CLASS_REF + Pivot::ClassRecord->GetClassIndex();
  int nodeReference = PT_CLASS_REF + Node::ClassRecord->GetClassIndex();
  Property* speed =
      type->AddProperty("speed:0,", new FloatProperty, Getter<&PathController::GetSpeed>, Setter<&PathController::SetSpeed>);
  speed->SetDefault(1.0f);
  Property* flags = type->AddProperty(
      "pathflags:active,loop,pingpong,spline,reverse,connect_ends,look_at_only,orient_from_dir,section_speed",
      new BitfieldProperty, Getter<&PathController::GetPathFlags>, Setter<&PathController::SetPathFlags>);
  // The default matches the member initializer: a spline that is not active until started.
  flags->SetDefault(uint32(PATH_SPLINE));
  type->AddProperty("target", new RefProperty(pivotReference), Getter<&PathController::GetTargetId>,
                    Setter<&PathController::SetTargetId>);
  type->AddProperty("pathpivot", new RefProperty(pivotReference), Getter<&PathController::GetPathPivotId>,
                    Setter<&PathController::SetPathPivotId>);
  // The setter stores any value. AdvanceSection restarts a non-finite progress at 0.
  type->AddProperty("progress:0,1,,0.001", new FloatProperty, Getter<&PathController::GetProgress>,
                    Setter<&PathController::SetProgress>);
  type->AddProperty("witness", new RefProperty(nodeReference), Getter<&PathController::GetWitnessId>,
                    Setter<&PathController::SetWitnessId>);

  type->AddMethod("Reset()", Native<&PathController::Reset>, FUNCTION_METHOD);

  // The array is static, so it is built once. It has one constant for each of the nine path flags.
  static const NamedConstant kConstants[] = {
      {"PATH_ACTIVE", PATH_ACTIVE},
      {"PATH_LOOP", PATH_LOOP},
      {"PATH_PINGPONG", PATH_PINGPONG},
      {"PATH_SPLINE", PATH_SPLINE},
      {"PATH_REVERSE", PATH_REVERSE},
      {"PATH_CONNECT_ENDS", PATH_CONNECT_ENDS},
      {"PATH_LOOKAT_ONLY", PATH_LOOKAT_ONLY},
      {"PATH_ORIENT_FROM_DIR", PATH_ORIENT_FROM_DIR},
      {"PATH_SECTION_SPEED", PATH_SECTION_SPEED},
  };
  type->AddConstants(kConstants);
}
