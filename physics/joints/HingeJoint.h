#pragma once
// HingeJoint: anchor 1 kept on anchor 2 (rows 0 to 2) and anchor 2's Z axis
// kept parallel to anchor 1's (rows 3 and 4), so the bodies turn about one
// axis, s = -z1; the limit-and-motor block acts about s (row 5, when the
// motor is powered or a stop is hit).
//
// The angle is the turn of anchor 2's orientation against anchor 1's about
// z1, in -pi..pi (0 when they are turned alike); stops beyond -pi..pi on both
// sides are never tested. The angle, its rate and ApplyTorque take the flip
// sign, so they read the same whichever body ended up first.
#include "physics/joints/Joint.h"
#include "physics/joints/JointLimitMotor.h"

class HingeJoint : public Joint {
 public:
  HingeJoint() { Reset(); }
  void Reset() override { limitMotor.Reset(GetMaster()); }
  void GetConstraintInfo(ConstraintInfo& info) override;
  void GetConstraintRows(const ConstraintRows& rows) override;
  int GetJointType() const override { return JOINT_HINGE; }
  JointLimitMotor* GetLimitMotor() override { return &limitMotor; }
  // Every step starts its rows from zero in the iterative step. Its rows
  // lean on each other through the axis: forces carried over into the next
  // step feed a wobble off the axis that the sweeps do not damp, and a light
  // body far from the joint, its axis tilted off level by turned anchor
  // frames, gains energy until the joint comes apart.
  int GetWarmStartRows() const override { return 0; }
  float GetPosition() override;
  float GetPositionRate() override;
  // t × z1 to body 1's torque and -t × z1 to body 2's.
  void ApplyTorque(float t);

 private:
  JointLimitMotor limitMotor;
};

// The hinge angle of a frame, without the flip sign.
float HingeAngle(const JointFrame& frame);
