#pragma once
// SliderJoint: anchor 1 turned as anchor 2 (rows 0 to 2) and anchor 2 kept
// on the line through anchor 1 along s = -z1 (rows 3 and 4), so the bodies
// slide along one axis; the limit-and-motor block acts along s (row 5, when
// the motor is powered or a stop is hit).
//
// The position is z1 · (a1 - a2), the offset of anchor 2 from anchor 1 along
// s; it and its rate do not take the flip sign. The rows across the axis and
// the limit row couple the bodies' turns through their midpoint.
#include "physics/joints/Joint.h"
#include "physics/joints/JointLimitMotor.h"

class SliderJoint : public Joint {
 public:
  SliderJoint() { Reset(); }
  void Reset() override { limitMotor.Reset(GetMaster()); }
  void GetConstraintInfo(ConstraintInfo& info) override;
  void GetConstraintRows(const ConstraintRows& rows) override;
  int GetJointType() const override { return JOINT_SLIDER; }
  JointLimitMotor* GetLimitMotor() override { return &limitMotor; }
  // Every step starts its rows from zero in the iterative step. Its rows
  // lean on each other through the axis: forces carried over into the next
  // step feed a wobble off the axis that the sweeps do not damp, and a light
  // body far from the joint, its axis tilted off level by turned anchor
  // frames, gains energy until the joint comes apart.
  int GetWarmStartRows() const override { return 0; }
  float GetPosition() override;
  float GetPositionRate() override;

 private:
  JointLimitMotor limitMotor;
};
