#pragma once
// What both island steppers do alike with an island's bodies and joints:
// naming a joint side's body in the island, the world inverse inertia, the
// stored speeds turned to world space and back (a body under a transform
// parent keeps them in the parent's frame), the row-count check, and putting
// back a body whose state turned non-finite, and the per-row arrays of the
// island's system. Main thread only.
#include "core/math/Quaternion.h"
#include "core/math/Vector.h"
#include "core/math/Matrix33.h"
#include "physics/RigidBody.h"
#include "physics/joints/Joint.h"
#include "physics/solver/SolverArena.h"

// Reported when an island's constraint forces are not finite and are dropped.
inline constexpr const char* kIslandForcesDropped = "Constraint forces not finite, dropped for the island (%s:%d)";

// The body's index in the island, or -1 when it is absent, not dynamic, or not
// one of the island's bodies (a stale mark from another island or step).
// Inline, as is the row-count read below: the steppers ask once or twice per
// joint every step, and a call apiece was a measurable share of a small island.
inline int IslandIndex(RigidBody* body, RigidBody** bodies, int nb) {
  if (!body || body->GetState() < BODY_DYNAMIC) return -1;
  uint32 mark = body->GetIslandMark();
  return mark < uint32(nb) && bodies[mark] == body ? int(mark) : -1;
}
// Reports row counts no joint can have (through the solver's message hook).
void ReportBadRowCounts();
// The joint's row counts, checked; false (reported) when no joint can have
// them, more than six rows included.
inline bool ReadRowCounts(Joint* joint, ConstraintInfo& info) {
  info = ConstraintInfo{};
  joint->GetConstraintInfo(info);
  if (info.m >= 0 && info.m <= kMaxJointRows && info.nub >= 0 && info.nub <= info.m) return true;
  ReportBadRowCounts();
  return false;
}
// Rᵀ · I · R with R the rotation of the body's world matrix (its rows the
// body's axes): a body-frame tensor turned to world space.
Matrix33 TensorToWorld(RigidBody* body, const Matrix33& bodyTensor);
// The inverse inertia in world space, and the gyroscopic torque w × (I w) of
// the world angular speed w, worked in the body's axes (the same vector: a
// rotation keeps cross products) through one rotation.
void InverseInertiaAndGyroscopic(RigidBody* body, const float3& w, Matrix33& inverseInertia, float3& gyroscopic);

// The stored speeds in world space, and a world-space change of them added.
float3 WorldSpeed(RigidBody* body);
float3 WorldAngularSpeed(RigidBody* body);
void AddWorldSpeeds(RigidBody* body, float3 dv, float3 dw);

// Where each island body stood before integrating, so that one whose state
// turns non-finite goes back there at rest (logged once per body) instead of
// wrecking its island. Speeds are checked before integrating, so a bad one
// never reaches the pose.
struct SavedPose {
  float3 pos;
  quaternion orient;
};
void SavePoses(RigidBody** bodies, int nb, SavedPose* saved);
// Integrates every body over h and clears its sums, putting back any that went bad.
void IntegrateIsland(RigidBody** bodies, int nb, const SavedPose* saved, float h);

// The per-row arrays of an island's system, as the joints expect to find them
// before they write their rows: c 0, cfm the world's, bounds the solver's
// infinity, no friction index.
struct RowArrays {
  float* c = nullptr;
  float* cfm = nullptr;
  float* lo = nullptr;
  float* hi = nullptr;
  int* findex = nullptr;

  // The row record of a joint whose rows start at offset: its body-1 and
  // body-2 Jacobian rows at J1l and J2l, each row's angular part angular
  // floats after its linear part.
  // Inline: the iterative step asks once per joint.
  ConstraintRows Record(int offset, float fps, float erp, float* J1l, float* J2l, int rowskip, int angular) const {
    ConstraintRows record;
    record.fps = fps;
    record.erp = erp;
    record.J1l = J1l;
    record.J1a = J1l + angular;
    record.J2l = J2l;
    record.J2a = J2l + angular;
    record.rowskip = rowskip;
    record.c = c + offset;
    record.cfm = cfm + offset;
    record.lo = lo + offset;
    record.hi = hi + offset;
    record.findex = findex + offset;
    return record;
  }
};
// The first m entries of each array set as above. Inline: the iterative step
// sets one joint's few rows at a time.
inline void ResetRowArrays(const RowArrays& rows, int m, float cfm) {
  for (int i = 0; i < m; ++i) {
    rows.c[i] = 0.0f;
    rows.cfm[i] = cfm;
    rows.lo[i] = -kSolverInfinity;
    rows.hi[i] = kSolverInfinity;
    rows.findex[i] = -1;
  }
}
RowArrays TakeRowArrays(SolverScratch& scratch, int m, float cfm);
