#pragma once
// ContactJoint: one contact point between two bodies as up to three
// constraint rows: the normal row (the bodies may not approach along the
// normal; its force only pushes) and two friction rows along the tangents,
// bounded by the friction coefficients. The contact generation fills the
// contact and the surface record, then the solver asks for the rows.
//
// The normal points from body 2 into body 1 (a flipped joint negates the
// stored normal and surface motion), so row 0, n · (velocity of body 2 at p -
// velocity of body 1 at p), is positive while the bodies approach; the
// friction rows measure t · (velocity of body 1 - velocity of body 2).
//
// The contact pool: contact joints for the whole program, made by the first
// PhysicsMaster alive and deleted with the last, filled anew each step. It
// starts with kContactPoolSize joints and grows to the most one step used,
// at most kContactPoolLimit; a step that needs more gets no joint for the
// rest (logged once).
// Taking a joint adds it to a world; clearing the pool detaches every joint
// in use and takes it out of its world. No allocation happens per contact.
#include <cmath>

#include "core/math/Vector.h"
#include "physics/joints/Joint.h"

// Mode bits of the surface record.
enum : uint32 {
  CONTACT_MU2 = 0x1,          // mu2 bounds the second friction row (else mu bounds both)
  CONTACT_FDIR1 = 0x2,        // fdir1 gives the first friction direction
  CONTACT_BOUNCE = 0x4,
  CONTACT_SOFT_ERP = 0x8,     // soft_erp replaces the world's erp for the normal row
  CONTACT_SOFT_CFM = 0x10,    // soft_cfm is the normal row's cfm
  CONTACT_MOTION = 0x20,      // the surface moves with the motion vector
  CONTACT_SLIP1 = 0x40,       // slip1 is the first friction row's cfm
  CONTACT_SLIP2 = 0x80,       // slip2 is the second friction row's cfm
  CONTACT_APPROX1_1 = 0x1000, // the first friction row's bounds scale with the normal force
  CONTACT_APPROX1_2 = 0x2000, // the same for the second friction row
};

struct SurfaceParams {
  uint32 mode = 0;
  float mu = 0.0f;
  float mu2 = 0.0f;
  float bounce = 0.0f;
  float bounce_vel = 0.0f;
  float soft_erp = 0.0f;
  float soft_cfm = 0.0f;
  float3 motion;
  float slip1 = 0.0f;
  float slip2 = 0.0f;
  float3 fdir1;
  float depthOffset = 0.0f;  // depth that is allowed before the normal row pushes
};

class ContactJoint : public Joint {
 public:
  ContactJoint();
  // Contact joints live in an arena of cache-line-aligned slots: the pool's
  // joints lie side by side whatever the heap held before, so a step's rows
  // read the same cache lines run after run.
  static void* operator new(size_t bytes);
  static void operator delete(void* joint, size_t bytes);
  // Position, normal, depth, mode and mu back to 0.
  void Reset() override;
  // m := 1, nub := 0; friction rows by mu (and mu2 under CONTACT_MU2); an
  // infinite coefficient (the solver's infinity) makes its rows unbounded.
  // Negative coefficients are set to 0. m is kept for GetConstraintRows.
  void GetConstraintInfo(ConstraintInfo& info) override;
  void GetConstraintRows(const ConstraintRows& rows) override;
  int GetJointType() const override { return JOINT_CONTACT; }

  void SetContact(const float3& contactPosition, const float3& contactNormal, float contactDepth) {
    position = contactPosition;
    normal = contactNormal;
    depth = contactDepth;
  }
  void CopySurfaceParams(const SurfaceParams& params) { surface = params; }
  const SurfaceParams& GetSurface() const { return surface; }
  SurfaceParams& GetSurface() { return surface; }
  const float3& GetContactPosition() const { return position; }
  const float3& GetNormal() const { return normal; }
  float GetDepth() const { return depth; }
  int32 GetRowCount() const { return m; }

 private:
  friend void CreateContactPool();
  friend ContactJoint* TakeContactJoint(PhysicsMaster* master);
  struct PoolTag {};
  explicit ContactJoint(PoolTag);

  int32 m = 0;
  float3 position;
  float3 normal;
  float depth = 0.0f;
  SurfaceParams surface;
};

// Two unit vectors perpendicular to the unit vector n with t1 × t2 = n: t1
// lies in the y-z plane when n leans toward z, else in the x-y plane (the
// usual plane-space construction of rigid-body solvers). Differs from the
// math library's PlaneSpace in its switch-over at exactly sqrt(1/2), which the
// joint and contact rows have always used. Inline: every contact's rows take
// one, and a call costs the contact rows their registers.
inline void SolverPlaneSpace(const float3& n, float3& t1, float3& t2) {
  constexpr float kSqrtHalf = 0.7071067811865475f;
  if (std::fabs(n.z) > kSqrtHalf) {
    float a = n.y * n.y + n.z * n.z;
    float k = 1.0f / std::sqrt(a);
    t1 = {0.0f, -n.z * k, n.y * k};
    t2 = {a * k, -n.x * t1.z, n.x * t1.y};
  } else {
    float a = n.x * n.x + n.y * n.y;
    float k = 1.0f / std::sqrt(a);
    t1 = {-n.y * k, n.x * k, 0.0f};
    t2 = {-n.z * t1.y, n.z * t1.x, a * k};
  }
}

inline constexpr int kContactPoolSize = 256;
inline constexpr int kContactPoolLimit = 65536;

// Makes the pool (nothing when it exists) and deletes it.
void CreateContactPool();
void DeleteContactPool();
bool HasContactPool();
// The next free joint, added to master's world; null when a step already took
// kContactPoolLimit or the pool is missing.
ContactJoint* TakeContactJoint(PhysicsMaster* master);
// Every joint in use detached and out of its world; used count 0.
void ClearContactPool();
// The step's contact pass: BeginContactReuse takes the joints in use out of
// their bodies only, TakeContactJoint finishes clearing each one as it hands
// it out again (its cache lines are then read once for the clearing and the
// new contact) and EndContactReuse clears those not handed out. Between the
// two, the worlds' lists and counts still hold the joints not yet taken
// again; they end as ClearContactPool then the takes would leave them.
void BeginContactReuse();
void EndContactReuse();
int GetContactPoolUsed();
// Joints made so far (the high-water mark, at least kContactPoolSize).
int GetContactPoolSize();
ContactJoint* GetPooledContact(int index);
