/*
 * Implements the rigid body: slots from its own arena, mass properties gathered from the collision
 * volumes of its subtree, forces and impulses, auto-idling and the integration of position and
 * orientation. LinkVolumes runs when the subtree changes and marks the mass stale. GetMass,
 * damping, GetInertiaAround and OnSubtreeChanged then call RefreshMassPropertiesIfStale, which
 * runs ComputeMassProperties. Every change of mass or tensor ends in RefreshInverseMass and
 * RefreshInverseInertia, whose results the solver reads. Methods that divide by the time step take
 * it from DivisibleTimeStep, which gives 0 unless the master's step is positive and finite.
 */
#include "physics/RigidBody.h"

#include <cmath>
#include <vector>

#include "collision/shapes/CollisionVolume.h"
#include "core/Log.h"
#include "core/Signal.h"
#include "physics/PhysicsMaster.h"
#include "physics/joints/Joint.h"
#include "platform/gfx/GfxSlotArena.h"

// Null until RegisterRigidBodyClass runs; that function returns early once this is set.
ClassType* RigidBody::ClassRecord = nullptr;

namespace {

// The exponent that turns a mass of unit density into its cube's edge.
constexpr float kCubeEdgeExponent = 0.3333f;
// Below this angle sinc takes its series.
constexpr float kSincSeriesLimit = 0.0001f;

// The series 1 - x²/6 avoids 0/0 near zero: Sinc(0) is 1.
float Sinc(float x) { return std::fabs(x) < kSincSeriesLimit ? 1.0f - x * x / 6.0f : std::sin(x) / x; }

// The inertia of a cube of unit density and that mass about its centre.
Matrix33 DefaultCubeInertia(float mass) {
  // The edge is about mass^(1/3), and the moment is mass·edge²/6. For mass 8: edge ≈ 2, moment ≈
  // 4·8/6 ≈ 5.33; for the default mass 1 the moment is 1/6.
  float s = std::pow(mass, kCubeEdgeExponent);
  float moment = s * 2.0f * s * mass / 12.0f;
  return Matrix33::Diagonal(moment, moment, moment);
}

// The body that owns the volumes of node: node itself when it is a body, else
// its nearest body ancestor.
RigidBody* NearestBody(Node* node) {
  // Walks up the parents, node first, and stops at the first RigidBody, so a volume under a nested
  // body belongs to that nested body.
  for (; node; node = node->GetParent())
    if (auto* body = dynamic_cast<RigidBody*>(node)) return body;
  return nullptr;
}

// q · (v, 0) with the Hamilton product.
quaternion TimesPure(const quaternion& q, const float3& v) { return q * quaternion(v.x, v.y, v.z, 0.0f); }

// Made on first use and never destroyed, so bodies deleted during static
// destruction still find it.
platform::GfxSlotArena& BodyArena() {
  static platform::GfxSlotArena* arena = new platform::GfxSlotArena(sizeof(RigidBody), 256);
  return *arena;
}

}  // namespace

void* RigidBody::operator new(size_t bytes) { return platform::AllocateFromArena(BodyArena(), bytes); }

void RigidBody::operator delete(void* body, size_t bytes) { platform::FreeToArena(BodyArena(), body, bytes); }

RigidBody::RigidBody() {
  inertia = DefaultCubeInertia(mass);
  RefreshInverseInertia();
}

// Each loop ends only because every detach takes the node off the head of its list.
RigidBody::~RigidBody() {
  while (volumes) volumes->DetachFromBody();
  while (joints) joints->joint->Detach();
  // Leaves the master's body list; the idle timer is reloaded from no master, which gives 0.
  SetMaster(nullptr);
}

ClassType* RigidBody::GetClass() const { return ClassRecord; }

// The volumes are linked before the notification goes on, and the mass is refreshed last so that
// it sees them.
void RigidBody::OnSubtreeChanged(Node* node, bool attached) {
  LinkVolumes(node, attached);
  Pivot::OnSubtreeChanged(node, attached);
  RefreshMassPropertiesIfStale();
}

// Pin 0 is "start", pin 1 is "stop"; any other pin gets an empty name.
const char* RigidBody::GetInputName(int pin) { return pin == 0 ? "start" : pin == 1 ? "stop" : ""; }

void RigidBody::ReceiveSignal(const Signal& signal) {
  // The suffix of the target's id selects the pin, and pins other than 0 and 1 are ignored.
  switch (IdSuffix(signal.target.GetId())) {
    case 0:
      SetState(BODY_DYNAMIC);
      RefreshInverseMass();
      break;
    case 1:
      SetState(BODY_STATIC);
      Freeze();
      // Recomputes the inverse mass from the mass the body keeps; a bad mass gives 0 and one log
      // line.
      RefreshInverseMass();
      break;
    default:
      break;
  }
}

// --- properties ----------------------------------------------------------------------

float RigidBody::GetMass() {
  RefreshMassPropertiesIfStale();
  return mass;
}

void RigidBody::SetMass(float value) {
  // The inertia becomes the cube's whatever the volumes are, and the stale flag is left as it was.
  // A mass of 0 or NaN gives inverse mass 0 and inverse inertia 0.
  mass = value;
  RefreshInverseMass();
  inertia = DefaultCubeInertia(mass);
  RefreshInverseInertia();
}

void RigidBody::SetState(int32 value) {
  // Setting the same state does not re-attach any joint.
  if (value == state) return;
  state = value;
  // Re-attaching edits the list being walked, so the joints are gathered first.
  std::vector<Joint*> held;
  for (JointNode* n = joints; n; n = n->next) held.push_back(n->joint);
  for (Joint* joint : held) joint->Reattach();
}

void RigidBody::SetBodyFlags(uint32 value) {
  value &= BODY_SCRIPT_FLAGS_MASK;
  if ((value ^ bodyflags) & BODY_AUTOINERTIA) ComputeMassProperties(false);
  bodyflags = (bodyflags & ~BODY_SCRIPT_FLAGS_MASK) | value;
}

// NaN fails the comparison and infinity fails isfinite, so both count as bad.
bool RigidBody::HasUsableMass() const { return mass > 0.0f && std::isfinite(mass); }

void RigidBody::RefreshInverseMass() {
  if (HasUsableMass()) {
    inverseMass = 1.0f / mass;
    // Cleared so that the next bad mass logs again.
    badMassLogged = false;
    return;
  }
  inverseMass = 0.0f;
  if (!badMassLogged) {
    badMassLogged = true;
    LogPrintf("RigidBody %s: mass %g is not positive and finite; forces and contacts will not move the body",
              GetDisplayName().c_str(), double(mass));
  }
}

void RigidBody::RefreshInverseInertia() {
  if (!inertia.IsFinite()) inertia = Matrix33::Zero();
  // A usable mass with a finite tensor inverts it; if that inverse comes out non-finite, it is
  // zeroed on the next line.
  inverseInertia = HasUsableMass() ? inertia.Inverse() : Matrix33::Zero();
  if (!inverseInertia.IsFinite()) inverseInertia = Matrix33::Zero();
}

// --- script methods --------------------------------------------------------------------

float RigidBody::DivisibleTimeStep(const char* caller) {
  float step = master ? master->GetTimeStep() : 0.0f;
  // NaN fails both tests, so it too is refused.
  if (step > 0.0f && std::isfinite(step)) return step;
  if (!master)
    LogPrintf("RigidBody::%s %s: the body has no physics master; nothing applied", caller, GetDisplayName().c_str());
  else
    LogPrintf("RigidBody::%s %s: the master's time step %g is not above 0; nothing applied", caller,
              GetDisplayName().c_str(), double(step));
  return 0.0f;
}

void RigidBody::ApplyImpulse(float3 position, float3 impulse) {
  float step = DivisibleTimeStep("ApplyImpulse");
  // An impulse J spread over one step dt is the force J/dt. For example J = (0,2,0) and dt = 0.02
  // give (0,100,0), passed through ApplyForce so that it also makes torque.
  if (step > 0.0f) ApplyForce(position, impulse / step);
}

void RigidBody::ApplyForce(float3 position, float3 value) {
  force += value;
  // The torque follows the header's convention F × (p - x), with x the body's world position.
  torque += value.Cross(position - GetWorldPos());
}

void RigidBody::ApplyDampingForce(float k) {
  RefreshMassPropertiesIfStale();
  float step = DivisibleTimeStep("ApplyDampingForce");
  if (step <= 0.0f || !HasUsableMass()) return;
  // For mass 2, step 0.02 and k 1, the factor is -100. A speed of (1,0,0) then gets a force of
  // (-100,0,0), which removes that speed in one step.
  force += speed * (-(mass / step) * k);
}

void RigidBody::ApplyDampingTorque(float k) {
  RefreshMassPropertiesIfStale();
  float step = DivisibleTimeStep("ApplyDampingTorque");
  if (step <= 0.0f) return;
  float3 axis = angularspeed.GetNormalized();
  float moment = inertia.Apply(axis).Length();
  torque += angularspeed * (-(moment / step) * k);
}

void RigidBody::Freeze() {
  speed = {};
  angularspeed = {};
  force = {};
  torque = {};
}

void RigidBody::EnableGravity(bool on) {
  if (on)
    bodyflags |= BODY_GRAVITY;
  else
    bodyflags &= ~uint32(BODY_GRAVITY);
}

float3 RigidBody::GetPointVelocity(const float3& point) {
  float3 offset = point - GetWorldPos();
  Pivot* parent = GetTransformParent();
  // Without a parent the world offset is used as it is. With one, the offset goes into the
  // parent's space, where the speeds are held, and the result comes back to world space.
  if (!parent) return speed + offset.Cross(angularspeed);
  float3 local = speed + parent->WorldDirToLocal(offset).Cross(angularspeed);
  return parent->LocalDirToWorld(local);
}

float RigidBody::GetInertiaAround(float3 axis) {
  RefreshMassPropertiesIfStale();
  return inertia.Apply(axis).Length();
}

void RigidBody::OnLoaded() {
  // Without a global master the body stays where it was.
  if (PhysicsMaster* global = GetGlobalPhysicsMaster()) SetMaster(global);
}

// --- operations of the world -------------------------------------------------------

float RigidBody::MasterIdleTime() const { return master ? master->GetIdleTime() : 0.0f; }

void RigidBody::SetMaster(PhysicsMaster* newMaster) {
  if (master) master->RemoveBody(this);
  if (newMaster) newMaster->AddBody(this);
  // Reloaded from the master the body now has; with none it is 0.
  idleTimer = MasterIdleTime();
}

void RigidBody::SetIdle(bool on) {
  bool was = (bodyflags & BODY_IDLE) != 0;
  if (was == on) return;
  if (on)
    bodyflags |= BODY_IDLE;
  else
    bodyflags &= ~uint32(BODY_IDLE);
  idleTimer = MasterIdleTime();
}

void RigidBody::UpdateAutoIdle(float dt) {
  // Runs only when BODY_AUTOIDLE is set and BODY_IDLE is clear: the mask must equal BODY_AUTOIDLE
  // alone.
  if (!master || (bodyflags & (BODY_AUTOIDLE | BODY_IDLE)) != BODY_AUTOIDLE) return;
  float threshold = master->GetIdleThresholdSquared();
  // Squared lengths are compared with the squared threshold. Any motion above it reloads the
  // timer; otherwise the timer counts down. With an idle time of 2 and dt 0.5, the fifth still
  // step brings it to -0.5 and sets BODY_IDLE.
  if (speed.LengthSquared() > threshold || angularspeed.LengthSquared() > threshold)
    idleTimer = master->GetIdleTime();
  else
    idleTimer -= dt;
  if (idleTimer < 0.0f) bodyflags |= BODY_IDLE;
}

// The orientation moves by q · (w, 0): with Rotate(v) = conj(q) v q, the
// world offset r of a point then changes at r × w, the body's point velocity.
void RigidBody::IntegrateBody(float dt) {
  if (Pivot* parent = GetTransformParent())
    if (parent->GetWorldOrient() != quaternion()) parent->UpdateWorldMatrix();
  // A body with no speed keeps its position and orientation untouched.
  if (speed == float3() && angularspeed == float3()) return;
  SetPos(GetPos() + speed * dt);

  float halfStep = dt * 0.5f;
  quaternion q = GetOrient();
  float3 firstOrder = angularspeed;
  // With finiteRotationAxis set, only the part of the angular speed along it turns exactly and the
  // rest takes the first-order step; with no axis, all of it turns exactly. For w = (0,0,π) and dt
  // 1: θ = π/2, v = (0,0,1), cos θ = 0, a half turn about z.
  if (bodyflags & BODY_FINITEROT) {
    float3 finite = angularspeed;
    if (finiteRotationAxis != float3()) {
      finite = finiteRotationAxis * angularspeed.Dot(finiteRotationAxis);
      firstOrder = angularspeed - finite;
    } else {
      firstOrder = {};
    }
    float theta = finite.Length() * halfStep;
    float3 v = finite * (Sinc(theta) * halfStep);
    q = q * quaternion(v.x, v.y, v.z, std::cos(theta));
  }
  if (firstOrder != float3()) {
    // First order: q plus dt/2 times q·(w,0).
    quaternion dq = TimesPure(q, firstOrder);
    q = {q.x + halfStep * dq.x, q.y + halfStep * dq.y, q.z + halfStep * dq.z, q.w + halfStep * dq.w};
  }
  SetOrient(q);
}

void RigidBody::RefreshMassPropertiesIfStale() {
  if (IsMassStale()) ComputeMassProperties(false);
}

void RigidBody::ComputeMassProperties(bool recentre) {
  float total = 0.0f;
  float3 centre;
  for (CollisionVolume* v = volumes; v; v = v->GetNextOfBody()) {
    total += v->GetMass();
    centre += v->GetBoundCenter() * v->GetMass();
  }
  // With total 0 the centre stays at the origin and the mass is 0. Masses 1 at (0,0,0) and 3 at
  // (4,0,0) give total 4 and centre (3,0,0).
  if (total != 0.0f) centre = centre / total;
  mass = total;

  // Only with a nonzero mass, and only for dynamic or ghost bodies. The children's world positions
  // are taken before the move because moving the body carries them along.
  if (recentre && total != 0.0f && (state == BODY_DYNAMIC || state == BODY_GHOST)) {
    // Only the origin moves: every pivot child is put back where it was.
    std::vector<std::pair<Pivot*, float3>> children;
    for (Node* child = GetFirstChild(); child; child = child->GetNextSibling())
      if (Pivot* pivot = AsPivot(child)) children.emplace_back(pivot, pivot->GetWorldPos());
    SetWorldPos(centre);
    for (auto& [pivot, where] : children) pivot->SetWorldPos(where);
  }

  float3 origin = GetWorldPos();
  Matrix33 world;
  for (CollisionVolume* v = volumes; v; v = v->GetNextOfBody()) {
    // Massless volumes add nothing to the tensor.
    if (v->GetMass() == 0.0f) continue;
    Matrix33 rotation = Matrix33::RotationOf(*v->GetWorldMatrix());
    Matrix33 local;
    for (int i = 0; i < 3; ++i) local.row[i] = v->GetInertia()[i];
    // Each volume's tensor is turned into world axes and gets the point-mass term for its offset
    // from the body's origin; that origin is the new centre when the body was recentred.
    world = world + rotation.Transposed() * local * rotation;
    world = world + PointMassInertia(v->GetMass(), origin - v->GetBoundCenter());
  }
  Matrix33 axes = Matrix33::RotationOf(*GetWorldMatrix());
  // Back from world axes into the body's own axes.
  inertia = axes * world * axes.Transposed();
  RefreshInverseInertia();
  RefreshInverseMass();
  // Cleared only after both inverses are fresh.
  bodyflags &= ~BODY_MASS_DIRTY;
}

void RigidBody::LinkVolumes(Node* node, bool attach) {
  if (!node) return;
  // Walks node and its subtree. Attaching takes only volumes whose nearest body is this one;
  // detaching takes only volumes linked to this body.
  for (Node* n = node; n; n = n->GetNextInSubtree(node, true)) {
    auto* volume = dynamic_cast<CollisionVolume*>(n);
    if (!volume) continue;
    if (attach) {
      if (NearestBody(volume) == this) volume->AttachToBody(this, &volumes);
    } else if (volume->GetBody() == this) {
      volume->DetachFromBody();
    }
  }
  // Marked stale even when no volume was found.
  MarkMassStale();
}

void RigidBody::RelinkAllVolumes() {
  while (volumes) volumes->DetachFromBody();
  // Every link is dropped first, so each volume is linked once, from the whole subtree.
  LinkVolumes(this, true);
}
