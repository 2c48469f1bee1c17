#pragma once
// FixedJoint: holds two bodies (or a body and the world) rigidly together:
// anchor 1 kept on anchor 2 (rows 0 to 2) and turned as it (rows 3 to 5),
// six unbounded rows.
#include "physics/joints/Joint.h"

class FixedJoint : public Joint {
 public:
  void GetConstraintInfo(ConstraintInfo& info) override { info.m = info.nub = 6; }
  void GetConstraintRows(const ConstraintRows& rows) override;
  int GetJointType() const override { return JOINT_FIXED; }
};
