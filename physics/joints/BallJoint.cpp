/*
 * Three unbounded rows when enabled and none otherwise: the ball rows from the joint frame at row
 * 0, then the joint's cfm.
 */
#include "physics/joints/BallJoint.h"

#include "physics/joints/JointRows.h"

void BallJoint::GetConstraintInfo(ConstraintInfo& info) {
  info.m = info.nub = IsEnabled() ? 3 : 0;
}

void BallJoint::GetConstraintRows(const ConstraintRows& rows) {
  if (!IsEnabled()) return;
  WriteBallRows(ReadJointFrame(*this, rows), rows, 0);
  ApplyJointCfm(*this, rows);
}
