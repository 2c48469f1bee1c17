#pragma once
// The pieces of constraint rows that several joint kinds share: the world
// geometry of a joint's two anchors and bodies, the three rows that pin two
// anchor points together, and the three that lock two anchor orientations.
// Every row follows the solver's convention (Joint.h): the solver drives
// J·v towards -c, so c is k times the error a row removes.
#include "core/math/Quaternion.h"
#include "core/math/Vector.h"
#include "physics/joints/Joint.h"

// One row fill's view of a joint: anchors in world space (a missing anchor
// stands at its body's origin in its body's axes; a missing body at the world
// origin), the bodies' positions and the error gain k := fps × erp, the
// joint's own erp when it is not zero.
struct JointFrame {
  RigidBody* body1 = nullptr;
  RigidBody* body2 = nullptr;
  float3 a1, a2;  // anchor positions
  float3 z1, z2;  // anchor Z axes
  quaternion q1, q2;
  float3 x1, x2;  // body positions
  float k = 0.0f;
  bool body2TakesPart = false;  // exists and is dynamic or a ghost
  bool body2Kinematic = false;
  bool body2Moves = false;  // exists and is not static
};

JointFrame ReadJointFrame(Joint& joint);
// The same with k from the row record.
JointFrame ReadJointFrame(Joint& joint, const ConstraintRows& rows);

// Writes v into the three floats of row `row` of array.
void WriteJointRow(float* array, int row, int rowskip, const float3& v);
// Writes the matrix [r] (with [r]·w = r × w), or its negative, into three rows from `row`.
void WriteCrossRows(float* array, int row, int rowskip, const float3& r, float sign);

// Rows first..first+2 keep anchor 1 on anchor 2: J v is the velocity of
// anchor 1 less that of anchor 2 (a kinematic body 2's moves c instead).
void WriteBallRows(const JointFrame& frame, const ConstraintRows& rows, int first);
// Rows first..first+2 keep anchor 1 turned as anchor 2.
void WriteOrientationRows(const JointFrame& frame, const ConstraintRows& rows, int first);
// The joint's own cfm, when it has one, replaces row 0's.
void ApplyJointCfm(const Joint& joint, const ConstraintRows& rows);
