#pragma once
// NullJoint: a joint with no rows. Welded modules are joined by merging their
// bodies instead; the joint only records that they belong together.
#include "physics/joints/Joint.h"

class NullJoint : public Joint {
 public:
  void GetConstraintInfo(ConstraintInfo& info) override { info.m = info.nub = 0; }
  void GetConstraintRows(const ConstraintRows&) override {}
  int GetJointType() const override { return JOINT_NULL; }
};
