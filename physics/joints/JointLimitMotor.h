#pragma once
// JointLimitMotor: the stops and the motor that the hinge and the slider
// share, acting along the joint's axis s through one bounded row (row 5).
//
// The motor drives the joint's rate towards vel with at most fmax of force or
// torque; a stop pushes back through a one-sided row once the position passes
// it. SetMotorTarget drives towards a position and, when TestLimit sees it
// reached, closes the stops to a 0.0001-wide window around it, so the joint
// holds there. A motor driving into a stop spends fmax directly as a force
// and the stop's row holds; a motor driving away from a stop keeps its own
// row. Equal stops make one unbounded row that ignores the motor, and a motor
// standing (vel 0) at a stop leaves the joint to the stop's row.
#include "core/Types.h"
#include "physics/joints/JointRows.h"

class PhysicsMaster;

enum JointLimit : int32 { JOINT_LIMIT_FREE = 0, JOINT_LIMIT_LOW = 1, JOINT_LIMIT_HIGH = 2 };
enum JointTargetMode : int32 { JOINT_TARGET_NONE = 0, JOINT_TARGET_DOWN = 1, JOINT_TARGET_UP = 2 };

struct JointLimitMotor {
  int32 limit = JOINT_LIMIT_FREE;
  float vel = 0.0f;   // motor target rate
  float fmax = 0.0f;  // largest motor force or torque; 0: no motor
  float lostop = -kSolverInfinity;
  float histop = kSolverInfinity;
  float normalCfm = 0.0f;  // the motor row's cfm
  float stopErp = 0.0f;
  float stopCfm = 0.0f;
  float bounce = 0.0f;
  int32 targetMode = JOINT_TARGET_NONE;
  float limitError = 0.0f;  // position less the stop passed

  // Free, no motor, no stops, no bounce; the cfms and the stop erp from the
  // world when there is one. The target mode is kept.
  void Reset(PhysicsMaster* world);
  // Each drags the other stop along when they would cross.
  void SetLoStop(float value);
  void SetHiStop(float value);
  void SetVel(float value) { vel = value; }
  void SetFMax(float value) { fmax = value; }
  // Drives from current towards target at |speed|: opens the stop on the far
  // side of the target there; a target equal to current holds it.
  void SetMotorTarget(float current, float target, float speed);
  // Sets the limit state and error for position; a target being driven to is
  // reached when its stop is hit. True when a stop is hit.
  bool TestLimit(float position);
  bool IsPowered() const { return fmax > 0.0f; }
  // The row counts of a hinge or a slider before its stops are tested: five
  // unbounded rows, and the bounded sixth while the motor is powered; the
  // limit state back to free.
  void BeginRowCount(ConstraintInfo& info);
  // Whether a limit-and-motor row is to be written (after TestLimit).
  bool HasRow() const { return IsPowered() || limit != JOINT_LIMIT_FREE; }

  // Writes row `row` along axis s: on the angular blocks (rotational) or the
  // linear ones, the latter with the angular coupling of the bodies' midpoint.
  // A motor that drives into the stop adds its force to the bodies here.
  void WriteRow(const JointFrame& frame, const ConstraintRows& rows, int row, const float3& s, bool rotational);
};
