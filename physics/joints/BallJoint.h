#pragma once
// BallJoint: keeps anchor 1 on anchor 2 and leaves the bodies free to turn
// about it: three unbounded rows while the joint is enabled, none otherwise.
#include "physics/joints/Joint.h"

class BallJoint : public Joint {
 public:
  void GetConstraintInfo(ConstraintInfo& info) override;
  void GetConstraintRows(const ConstraintRows& rows) override;
  int GetJointType() const override { return JOINT_BALL; }
};
