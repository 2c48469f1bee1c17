/*
 * Reads a fresh frame for the slider's position and rate, counts its rows by testing the stops,
 * then writes the orientation lock, two rows across the axis and the limit-and-motor row.
 * GetConstraintInfo must run first in a step, because TestLimit sets the limit state that WriteRow
 * reads.
 */
#include "physics/joints/SliderJoint.h"

#include "physics/RigidBody.h"
#include "physics/joints/ContactJoint.h"

float SliderJoint::GetPosition() {
  const JointFrame f = ReadJointFrame(*this);
  return f.z1.Dot(f.a1 - f.a2);
}

float SliderJoint::GetPositionRate() {
  const JointFrame f = ReadJointFrame(*this);
  // A missing body counts as still, and turning speed is ignored.
  float3 v = f.body1 ? f.body1->GetSpeed() : float3();
  if (f.body2) v -= f.body2->GetSpeed();
  return f.z1.Dot(v);
}

void SliderJoint::GetConstraintInfo(ConstraintInfo& info) {
  limitMotor.BeginRowCount(info);
  // Stops are tested only when at least one is finite; otherwise BeginRowCount's counts stand.
  if (limitMotor.lostop > -kSolverInfinity || limitMotor.histop < kSolverInfinity)
    if (limitMotor.TestLimit(GetPosition())) info.m = 6;
}

void SliderJoint::GetConstraintRows(const ConstraintRows& rows) {
  const JointFrame f = ReadJointFrame(*this, rows);
  const int skip = rows.rowskip;
  WriteOrientationRows(f, rows, 0);
  const float3 s = -f.z1;
  float3 p, q;
  SolverPlaneSpace(s, p, q);
  WriteJointRow(rows.J1l, 3, skip, p);
  WriteJointRow(rows.J1l, 4, skip, q);
  if (f.body2TakesPart) {
    const float3 h = (f.x1 - f.x2) * 0.5f;
    WriteJointRow(rows.J2l, 3, skip, -p);
    WriteJointRow(rows.J2l, 4, skip, -q);
    for (float* J : {rows.J1a, rows.J2a}) {
      WriteJointRow(J, 3, skip, h.Cross(p));
      WriteJointRow(J, 4, skip, h.Cross(q));
    }
  }
  const float3 gap = f.a1 - f.a2;
  rows.c[3] = f.k * gap.Dot(p);
  rows.c[4] = f.k * gap.Dot(q);
  ApplyJointCfm(*this, rows);
  limitMotor.WriteRow(f, rows, 5, s, false);
}
