/*
 * Holds the helpers the island steppers share: frame conversions for inertia and speeds, the
 * row-count report, integration with rollback, and row arrays carved from scratch. SavePoses must
 * fill saved for the same bodies, in the same order, before IntegrateIsland runs, because entry i
 * is restored to body i.
 */
#include "physics/solver/IslandBodies.h"

#include <cmath>

#include "core/Log.h"
#include "physics/RigidBody.h"
#include "physics/joints/Joint.h"
#include "physics/solver/Matrix.h"
#include "physics/solver/SolverMessage.h"

namespace {

bool IsFinite(const float3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool IsFinite(const quaternion& q) {
  return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

bool HasFiniteSpeeds(RigidBody* body) { return IsFinite(body->GetSpeed()) && IsFinite(body->GetAngularSpeed()); }

// Finite and still a rotation: a spin so large that the quaternion overflows
// normalises to zero.
bool HasUsablePose(RigidBody* body) {
  quaternion q = body->GetOrient();
  // The range 0.5 to 2 lets a slightly drifted quaternion through but rejects one that has
  // collapsed or blown up; for example, a squared length of 1.02 passes and 0 fails.
  float lengthSquared = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
  return IsFinite(body->GetPos()) && IsFinite(q) && lengthSquared > 0.5f && lengthSquared < 2.0f;
}

void PutBack(RigidBody* body, const SavedPose& saved) {
  body->SetPos(saved.pos);
  body->SetOrient(saved.orient);
  // The speeds are zeroed as well, because the ones that went bad would otherwise carry into the
  // next step.
  body->SetSpeed({});
  body->SetAngularSpeed({});
  body->ClearForceSums();
  if (body->TakeNonFiniteReport())
    LogPrintf("RigidBody %s: its state turned non-finite; put back to its position before the step, at rest",
              body->GetDisplayName().c_str());
}

}  // namespace

void ReportBadRowCounts() {
  ReportSolverMessage(SOLVER_MESSAGE_CHECK,
                      SOLVER_CHECK_TEXT("info[i].m >= 0 && info[i].m <= 6 && info[i].nub >= 0 && info[i].nub <= info[i].m"),
                      __FILE__, __LINE__);
}

Matrix33 TensorToWorld(RigidBody* body, const Matrix33& bodyTensor) {
  Matrix33 R = Matrix33::RotationOf(*body->GetWorldMatrix());
  return R.Transposed() * bodyTensor * R;
}

void InverseInertiaAndGyroscopic(RigidBody* body, const float3& w, Matrix33& inverseInertia, float3& gyroscopic) {
  const Matrix33 R = Matrix33::RotationOf(*body->GetWorldMatrix());
  const Matrix33 Rt = R.Transposed();
  inverseInertia = Rt * body->GetInverseInertia() * R;
  // wb is w in body axes, where the body inertia applies directly; Rt turns the product back.
  const float3 wb = R.Apply(w);
  gyroscopic = Rt.Apply(wb.Cross(body->GetInertia().Apply(wb)));
}

float3 WorldSpeed(RigidBody* body) {
  Pivot* parent = body->GetTransformParent();
  return parent ? parent->LocalDirToWorld(body->GetSpeed()) : body->GetSpeed();
}

float3 WorldAngularSpeed(RigidBody* body) {
  Pivot* parent = body->GetTransformParent();
  return parent ? parent->LocalDirToWorld(body->GetAngularSpeed()) : body->GetAngularSpeed();
}

void AddWorldSpeeds(RigidBody* body, float3 dv, float3 dw) {
  if (Pivot* parent = body->GetTransformParent()) {
    dv = parent->WorldDirToLocal(dv);
    dw = parent->WorldDirToLocal(dw);
  }
  body->SetSpeed(body->GetSpeed() + dv);
  body->SetAngularSpeed(body->GetAngularSpeed() + dw);
}

void SavePoses(RigidBody** bodies, int nb, SavedPose* saved) {
  for (int i = 0; i < nb; ++i) saved[i] = {bodies[i]->GetPos(), bodies[i]->GetOrient()};
}

void IntegrateIsland(RigidBody** bodies, int nb, const SavedPose* saved, float h) {
  for (int i = 0; i < nb; ++i) {
    RigidBody* body = bodies[i];
    // A body with bad speeds skips integration entirely; the pose check after it catches finite
    // speeds that still overflowed the pose.
    bool sound = HasFiniteSpeeds(body);
    if (sound) body->IntegrateBody(h);
    // The sums are cleared whether or not the body integrated, so bad forces do not carry over.
    body->ClearForceSums();
    if (!sound || !HasUsablePose(body)) PutBack(body, saved[i]);
  }
}

RowArrays TakeRowArrays(SolverScratch& scratch, int m, float cfm) {
  // Takes five arrays of m entries each from scratch, in the order of RowArrays' fields.
  RowArrays rows{scratch.Take<float>(m), scratch.Take<float>(m), scratch.Take<float>(m), scratch.Take<float>(m),
                 scratch.Take<int>(m)};
  ResetRowArrays(rows, m, cfm);
  return rows;
}
