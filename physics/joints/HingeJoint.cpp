/*
 * Works out the hinge angle from the two anchor frames' orientations, gives the angle, its rate
 * and a torque with the flip sign, and writes the hinge's rows. Rows 0 to 2 come from the shared
 * ball rows, rows 3 and 4 are built here in the plane perpendicular to s, and row 5 is left to the
 * limit-and-motor block. GetConstraintInfo must run before GetConstraintRows, because it sets the
 * limit state that WriteRow reads.
 */
#include "physics/joints/HingeJoint.h"

#include <cmath>

#include "physics/RigidBody.h"
#include "physics/joints/ContactJoint.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

// The rotation r as an angle (0..2 pi) and a unit axis, the axis negated as
// the hinge reads it; r.w at or beyond +-1 (no turn) gives 0 about (1, 0, 0).
void QuaternionToAngleAxis(const quaternion& r, float& theta, float3& u) {
  theta = 0.0f;
  u = float3(1.0f, 0.0f, 0.0f);
  if (r.w > -1.0f && r.w < 1.0f) {
    // acos gives 0..pi, so theta is 0..2 pi, and sqrt(1 - w²) is sin(theta / 2). For example, r.w
    // = 0 gives theta = pi and scales the axis by -1.
    theta = 2.0f * std::acos(r.w);
    u = float3(r.x, r.y, r.z) * (-1.0f / std::sqrt(1.0f - r.w * r.w));
  }
}

}  // namespace

float HingeAngle(const JointFrame& f) {
  const quaternion conj1(-f.q1.x, -f.q1.y, -f.q1.z, f.q1.w);
  // r is anchor 2's orientation relative to anchor 1's.
  const quaternion r = conj1.Multiply(f.q2);
  float theta;
  float3 u;
  QuaternionToAngleAxis(r, theta, u);
  // This folds the turn into -pi..pi, so 3 pi / 2 becomes -pi / 2.
  if (theta > kPi) theta -= kTwoPi;
  // The sign follows the turn axis: an axis pointing against z1 means a turn the other way about
  // z1.
  if (u.Dot(f.z1) < 0.0f) theta = -theta;
  return theta;
}

float HingeJoint::GetPosition() {
  const float theta = HingeAngle(ReadJointFrame(*this));
  return IsFlipped() ? -theta : theta;
}

float HingeJoint::GetPositionRate() {
  const JointFrame f = ReadJointFrame(*this);
  // This is the relative spin, body 1's minus body 2's; a missing body adds nothing.
  float3 w = f.body1 ? f.body1->GetAngularSpeed() : float3();
  if (f.body2) w -= f.body2->GetAngularSpeed();
  const float rate = f.z1.Dot(w);
  return IsFlipped() ? -rate : rate;
}

void HingeJoint::ApplyTorque(float t) {
  if (IsFlipped()) t = -t;
  const JointFrame f = ReadJointFrame(*this);
  if (f.body1) f.body1->ApplyTorque(f.z1 * t);
  if (f.body2) f.body2->ApplyTorque(f.z1 * -t);
}

void HingeJoint::GetConstraintInfo(ConstraintInfo& info) {
  limitMotor.BeginRowCount(info);
  // The angle is computed only when a stop lies within reach of -pi..pi.
  if (limitMotor.lostop >= -kPi || limitMotor.histop <= kPi)
    if (limitMotor.TestLimit(HingeAngle(ReadJointFrame(*this)))) info.m = 6;
}

void HingeJoint::GetConstraintRows(const ConstraintRows& rows) {
  const JointFrame f = ReadJointFrame(*this, rows);
  const int skip = rows.rowskip;
  WriteBallRows(f, rows, 0);
  const float3 s = -f.z1;
  float3 p, q;
  SolverPlaneSpace(s, p, q);
  WriteJointRow(rows.J1a, 3, skip, p);
  WriteJointRow(rows.J1a, 4, skip, q);
  if (f.body2TakesPart) {
    WriteJointRow(rows.J2a, 3, skip, -p);
    WriteJointRow(rows.J2a, 4, skip, -q);
  }
  // z1 × z2 has the length of the sine of the tilt between the axes; its parts along p and q,
  // scaled by f.k, are the axis errors.
  const float3 n = f.z1.Cross(f.z2);
  rows.c[3] = f.k * n.Dot(p);
  rows.c[4] = f.k * n.Dot(q);
  // A kinematic body 2's spin along p and q enters the row targets.
  if (f.body2Kinematic) {
    const float3 w2 = f.body2->GetAngularSpeed();
    rows.c[3] -= w2.Dot(p);
    rows.c[4] -= w2.Dot(q);
  }
  ApplyJointCfm(*this, rows);
  limitMotor.WriteRow(f, rows, 5, s, true);
}
