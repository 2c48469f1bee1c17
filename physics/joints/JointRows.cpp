/*
 * Turns a joint's anchors into shared solver rows: ReadJointFrame collects the anchors, bodies and
 * gain for one fill, and the Write functions put Jacobian rows at rowskip strides and error terms
 * into c. Body 2's columns are written only when it takes part (ball rows) or moves (orientation
 * rows); otherwise those entries are left as the caller set them.
 */
#include "physics/joints/JointRows.h"

#include "physics/RigidBody.h"

namespace {

constexpr float3 kUnit[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};

// c holds one float per row, so these three values go into consecutive entries, not at rowskip
// strides.
void WriteColumn(float* c, int first, const float3& v) {
  c[first] = v.x;
  c[first + 1] = v.y;
  c[first + 2] = v.z;
}

// The anchor when there is one, else the body it belongs to.
Pivot* AnchorPivot(Pivot* anchor, RigidBody* body) { return anchor ? anchor : body; }

}  // namespace

JointFrame ReadJointFrame(Joint& joint) {
  JointFrame f;
  f.body1 = joint.GetBody1();
  f.body2 = joint.GetBody2();
  // With no anchor this falls back to the body; with neither, a1 and q1 keep their defaults and z1
  // becomes world Z.
  if (Pivot* p = AnchorPivot(joint.GetAnchor1(), f.body1)) {
    f.a1 = p->GetWorldPos();
    f.z1 = p->GetWorldZAxis();
    f.q1 = p->GetWorldOrient();
  } else {
    f.z1 = {0.0f, 0.0f, 1.0f};
  }
  if (Pivot* p = AnchorPivot(joint.GetAnchor2(), f.body2)) {
    f.a2 = p->GetWorldPos();
    f.z2 = p->GetWorldZAxis();
    f.q2 = p->GetWorldOrient();
  } else {
    f.z2 = {0.0f, 0.0f, 1.0f};
  }
  if (f.body1) f.x1 = f.body1->GetWorldPos();
  if (f.body2) {
    f.x2 = f.body2->GetWorldPos();
    const int32 state = f.body2->GetState();
    // A kinematic body 2 gets no linear Jacobian in the ball rows; its motion goes into c there
    // instead.
    f.body2TakesPart = state == BODY_DYNAMIC || state == BODY_GHOST;
    f.body2Kinematic = state == BODY_KINEMATIC;
    f.body2Moves = state != BODY_STATIC;
  }
  return f;
}

JointFrame ReadJointFrame(Joint& joint, const ConstraintRows& rows) {
  JointFrame f = ReadJointFrame(joint);
  // A joint erp of 0 means use the record's; for example, fps 60 with erp 0.2 gives k = 12.
  const float erp = joint.GetErp() != 0.0f ? joint.GetErp() : rows.erp;
  f.k = rows.fps * erp;
  return f;
}

void WriteJointRow(float* array, int row, int rowskip, const float3& v) {
  float* out = array + row * rowskip;
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}

void WriteCrossRows(float* array, int row, int rowskip, const float3& r, float sign) {
  WriteJointRow(array, row, rowskip, float3(0.0f, -r.z, r.y) * sign);
  WriteJointRow(array, row + 1, rowskip, float3(r.z, 0.0f, -r.x) * sign);
  WriteJointRow(array, row + 2, rowskip, float3(-r.y, r.x, 0.0f) * sign);
}

void WriteBallRows(const JointFrame& f, const ConstraintRows& rows, int first) {
  const int skip = rows.rowskip;
  for (int i = 0; i < 3; ++i) {
    WriteJointRow(rows.J1l, first + i, skip, kUnit[i]);
    if (f.body2TakesPart) WriteJointRow(rows.J2l, first + i, skip, -kUnit[i]);
  }
  WriteCrossRows(rows.J1a, first, skip, f.a1 - f.x1, 1.0f);
  if (f.body2TakesPart) WriteCrossRows(rows.J2a, first, skip, f.a2 - f.x2, -1.0f);
  // For example, anchors 0.1 apart along x with k = 12 give c.x = 1.2.
  float3 c = (f.a1 - f.a2) * f.k;
  if (f.body2Kinematic) c -= f.body2->GetPointVelocity(f.a2);
  WriteColumn(rows.c, first, c);
}

void WriteOrientationRows(const JointFrame& f, const ConstraintRows& rows, int first) {
  const int skip = rows.rowskip;
  for (int i = 0; i < 3; ++i) {
    WriteJointRow(rows.J1a, first + i, skip, kUnit[i]);
    if (f.body2Moves) WriteJointRow(rows.J2a, first + i, skip, -kUnit[i]);
  }
  const quaternion conj2(-f.q2.x, -f.q2.y, -f.q2.z, f.q2.w);
  const quaternion e = f.q1.Multiply(conj2);
  float3 d(e.x, e.y, e.z);
  // q and -q are the same turn, so flipping d keeps the error on the shorter way round.
  if (e.w < 0.0f) d = -d;
  // e is the turn between the anchors in anchor 1's own axes: anchor 1's
  // world orientation takes it to world space, wherever the anchor sits on
  // its body.
  const float3 g = f.q1.Rotate(d);
  // A small turn's vector part is about half its angle, hence the 2: a 0.01 rad error gives c of
  // about 0.01 k.
  WriteColumn(rows.c, first, g * (2.0f * f.k));
}

void ApplyJointCfm(const Joint& joint, const ConstraintRows& rows) {
  if (joint.GetCfm() != 0.0f) rows.cfm[0] = joint.GetCfm();
}
