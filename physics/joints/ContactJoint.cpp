#include "physics/joints/ContactJoint.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/Log.h"

#include "physics/PhysicsMaster.h"
#include "physics/RigidBody.h"
#include "platform/gfx/GfxSlotArena.h"

namespace {

std::vector<ContactJoint*> g_pool;
bool g_poolMade = false;
int g_poolUsed = 0;
// Joints [g_poolUsed, g_poolStale) were in use before BeginContactReuse and
// are not handed out again yet: out of their bodies, still in their worlds.
int g_poolStale = 0;
bool g_poolLimitLogged = false;

bool IsInfinite(float mu) { return mu >= kSolverInfinity; }
// The bound a coefficient gives: an infinite one stays the largest float.
float Bound(float mu) { return std::min(mu, kSolverInfinity); }

void WriteRow(float* array, int row, int rowskip, const float3& v) {
  float* out = array + row * rowskip;
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}

// Made on first use and never destroyed, so joints deleted during static
// destruction still find it.
platform::GfxSlotArena& ContactArena() {
  static platform::GfxSlotArena* arena = new platform::GfxSlotArena(sizeof(ContactJoint), kContactPoolSize);
  return *arena;
}

}  // namespace

void* ContactJoint::operator new(size_t bytes) { return platform::AllocateFromArena(ContactArena(), bytes); }

void ContactJoint::operator delete(void* joint, size_t bytes) { platform::FreeToArena(ContactArena(), joint, bytes); }

ContactJoint::ContactJoint() = default;
ContactJoint::ContactJoint(PoolTag) : Joint(Unlinked{}) {}

void ContactJoint::Reset() {
  position = {};
  normal = {};
  depth = 0.0f;
  surface.mode = 0;
  surface.mu = 0.0f;
}

void ContactJoint::GetConstraintInfo(ConstraintInfo& info) {
  info.m = 1;
  info.nub = 0;
  if (surface.mu < 0.0f) surface.mu = 0.0f;
  if (surface.mode & CONTACT_MU2) {
    if (surface.mu > 0.0f) info.m = 2;
    if (IsInfinite(surface.mu)) info.nub = 1;
    if (surface.mu2 < 0.0f) surface.mu2 = 0.0f;
    if (surface.mu2 > 0.0f) info.m = surface.mu > 0.0f ? 3 : 2;
    if (IsInfinite(surface.mu2)) ++info.nub;
  } else {
    if (surface.mu > 0.0f) info.m = 3;
    if (IsInfinite(surface.mu)) info.nub = 2;
  }
  m = info.m;
}

void ContactJoint::GetConstraintRows(const ConstraintRows& rows) {
  RigidBody* body1 = GetBody1();
  RigidBody* body2 = GetBody2();
  const int skip = rows.rowskip;
  float3 n = normal;
  float3 motion = surface.motion;
  if (IsFlipped()) {
    n = -n;
    motion = -motion;
  }
  const float3 p = position;
  // The world matrix's row 3, which is GetWorldPos, read inline: a call here
  // costs the contact rows their registers.
  const float3 x1 = body1 ? body1->GetWorldMatrix()->GetRow(3) : float3();
  const float3 x2 = body2 ? body2->GetWorldMatrix()->GetRow(3) : float3();
  const bool body2Counts = body2 && body2->GetState() != BODY_STATIC;
  const bool body2Kinematic = body2 && body2->GetState() == BODY_KINEMATIC;
  const float3 body2Velocity = body2Kinematic ? body2->GetPointVelocity(p) : float3();

  // Normal row: n · (velocity of body 2 at p - velocity of body 1 at p).
  const float3 j1a = (p - x1).Cross(n);
  const float3 j2a = (x2 - p).Cross(n);
  WriteRow(rows.J1l, 0, skip, -n);
  WriteRow(rows.J1a, 0, skip, j1a);
  if (body2Counts) {
    WriteRow(rows.J2l, 0, skip, n);
    WriteRow(rows.J2a, 0, skip, j2a);
  }
  float erp = (surface.mode & CONTACT_SOFT_ERP) ? surface.soft_erp : rows.erp;
  float penetration = std::max(depth - surface.depthOffset, 0.0f);
  PhysicsMaster* world = GetMaster();
  float maxVelocity = world ? world->GetContactMaxVel() : kSolverInfinity;
  float c0 = std::min(rows.fps * erp * penetration, maxVelocity);
  if (surface.mode & CONTACT_MOTION) c0 += n.Dot(motion);
  if (body2Kinematic) c0 += n.Dot(body2Velocity);
  if (surface.mode & CONTACT_SOFT_CFM) rows.cfm[0] = surface.soft_cfm;
  if ((surface.mode & CONTACT_BOUNCE) && body1) {
    // Row 0 applied to the present speeds, positive while the bodies approach:
    // the bodies' point velocities at p in world space, as the steps see
    // them (a body under a turned parent keeps its speeds in the parent's axes).
    float approach = -n.Dot(body1->GetPointVelocity(p));
    if (body2) approach += n.Dot(body2->GetPointVelocity(p));
    if (surface.bounce_vel >= 0.0f && approach > surface.bounce_vel)
      c0 = std::max(c0, surface.bounce * approach);
  }
  rows.c[0] = c0;
  rows.lo[0] = 0.0f;
  rows.hi[0] = kSolverInfinity;
  if (m < 2) return;

  float3 t1, t2;
  if (surface.mode & CONTACT_FDIR1) {
    t1 = surface.fdir1;
    t2 = n.Cross(t1);
  } else {
    SolverPlaneSpace(n, t1, t2);
  }
  // Friction rows: t · (velocity of body 1 at p - velocity of body 2 at p).
  auto frictionRow = [&](int row, const float3& t, float mu, uint32 approxBit, uint32 slipBit, float slip) {
    WriteRow(rows.J1l, row, skip, t);
    WriteRow(rows.J1a, row, skip, (x1 - p).Cross(t));
    if (body2Counts) {
      WriteRow(rows.J2l, row, skip, -t);
      WriteRow(rows.J2a, row, skip, t.Cross(x2 - p));
    }
    if (surface.mode & CONTACT_MOTION) rows.c[row] -= t.Dot(motion);
    if (body2Kinematic) rows.c[row] -= t.Dot(body2Velocity);
    rows.lo[row] = -Bound(mu);
    rows.hi[row] = Bound(mu);
    if (surface.mode & approxBit) rows.findex[row] = 0;
    if (surface.mode & slipBit) rows.cfm[row] = slip;
  };
  frictionRow(1, t1, surface.mu, CONTACT_APPROX1_1, CONTACT_SLIP1, surface.slip1);
  if (m < 3) return;
  float mu2 = (surface.mode & CONTACT_MU2) ? surface.mu2 : surface.mu;
  frictionRow(2, t2, mu2, CONTACT_APPROX1_2, CONTACT_SLIP2, surface.slip2);
}

// --- the pool ------------------------------------------------------------------------

void CreateContactPool() {
  if (g_poolMade) return;
  g_pool.resize(kContactPoolSize);
  for (ContactJoint*& joint : g_pool) joint = new ContactJoint(ContactJoint::PoolTag{});
  g_poolMade = true;
  g_poolUsed = 0;
  g_poolLimitLogged = false;
}

void DeleteContactPool() {
  if (!g_poolMade) return;
  ClearContactPool();
  for (ContactJoint* joint : g_pool) delete joint;
  g_pool.clear();
  g_pool.shrink_to_fit();
  g_poolMade = false;
}

bool HasContactPool() { return g_poolMade; }

ContactJoint* TakeContactJoint(PhysicsMaster* master) {
  if (!g_poolMade) return nullptr;
  if (g_poolUsed >= kContactPoolLimit) {
    if (!g_poolLimitLogged)
      LogPrintf("TakeContactJoint: more than %d contacts in one step; the rest get no joint", kContactPoolLimit);
    g_poolLimitLogged = true;
    return nullptr;
  }
  // The pool keeps its high-water mark: joints are made only past it.
  if (g_poolUsed == int(g_pool.size())) g_pool.push_back(new ContactJoint(ContactJoint::PoolTag{}));
  const bool stale = g_poolUsed < g_poolStale;
  ContactJoint* joint = g_pool[size_t(g_poolUsed++)];
  if (stale) {
    // Still in the last pass's world: cleared and added in one go.
    joint->AddToWorld(master);
    return joint;
  }
  // A joint past the used mark is new or was cleared by ClearContactPool or
  // EndContactReuse (out of every world and body, its forces, flags and
  // contact reset): of AddToWorld only joining the world is left to do.
  if (master) master->AddJoint(joint);
  return joint;
}

void ClearContactPool() {
  // Newest first: each body's joint list has its newest joint at the head, so
  // every unlink finds its node at once instead of walking past the step's
  // other contacts on that body. The lists end the same either way.
  for (int i = std::max(g_poolUsed, g_poolStale) - 1; i >= 0; --i) g_pool[size_t(i)]->AddToWorld(nullptr);
  g_poolUsed = 0;
  g_poolStale = 0;
}

void BeginContactReuse() {
  // Out of the bodies now, newest first as ClearContactPool does: a body's
  // list then holds only the pass's own contacts before its other joints, so
  // the pair tests' joint look-ups and every unlink stay short.
  for (int i = g_poolUsed - 1; i >= 0; --i) g_pool[size_t(i)]->Detach();
  g_poolStale = std::max(g_poolUsed, g_poolStale);
  g_poolUsed = 0;
}

void EndContactReuse() {
  for (int i = g_poolStale - 1; i >= g_poolUsed; --i) g_pool[size_t(i)]->AddToWorld(nullptr);
  g_poolStale = 0;
}

int GetContactPoolUsed() { return g_poolUsed; }

ContactJoint* GetPooledContact(int index) {
  return g_poolMade && index >= 0 && index < int(g_pool.size()) ? g_pool[size_t(index)] : nullptr;
}

int GetContactPoolSize() { return int(g_pool.size()); }
