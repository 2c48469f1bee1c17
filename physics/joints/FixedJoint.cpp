#include "physics/joints/FixedJoint.h"

#include "physics/joints/JointRows.h"

void FixedJoint::GetConstraintRows(const ConstraintRows& rows) {
  const JointFrame frame = ReadJointFrame(*this, rows);
  // The point rows measure both anchors' own velocities, so a welded pair that
  // spins keeps its anchors together wherever they sit on the bodies.
  WriteBallRows(frame, rows, 0);
  ApplyJointCfm(*this, rows);
  WriteOrientationRows(frame, rows, 3);
}
