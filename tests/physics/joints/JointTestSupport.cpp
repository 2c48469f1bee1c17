#include "JointTestSupport.h"

#include <cmath>

Pivot* JointFixture::AnchorAt(Node* parent, float3 worldPos, quaternion worldOrient) {
  auto* pivot = new Pivot;
  if (parent)
    pivot->AttachAsLastChild(parent);
  else
    Keep(pivot);
  pivot->SetWorldPos(worldPos);
  pivot->SetWorldOrient(worldOrient);
  return pivot;
}

RowsRead JointFixture::ReadRows(Joint& joint, float fps, float erp, float cfm) {
  RowsRead out;
  ConstraintInfo info;
  joint.GetConstraintInfo(info);
  out.m = info.m;
  out.nub = info.nub;
  const size_t m = size_t(std::max(info.m, 0));
  out.J.assign(12 * m, 0.0f);
  out.c.assign(m, 0.0f);
  out.cfm.assign(m, cfm);
  out.lo.assign(m, -kSolverInfinity);
  out.hi.assign(m, kSolverInfinity);
  out.findex.assign(m, -1);
  if (m == 0) return out;
  ConstraintRows rows;
  rows.fps = fps;
  rows.erp = erp;
  rows.J1l = out.J.data();
  rows.J1a = rows.J1l + 3;
  rows.J2l = rows.J1l + 6;
  rows.J2a = rows.J1l + 9;
  rows.rowskip = 12;
  rows.c = out.c.data();
  rows.cfm = out.cfm.data();
  rows.lo = out.lo.data();
  rows.hi = out.hi.data();
  rows.findex = out.findex.data();
  joint.GetConstraintRows(rows);
  return out;
}

void JointFixture::TearDown() {
  for (Joint* joint : joints) delete joint;
  joints.clear();
  IslandStepFixture::TearDown();
}

BodyPose PoseAfter(const BodyPose& start, float3 v, float3 w, float t) {
  // A point moves at v + (p - x) × w: the body turns by |w| t about the axis w
  // in the sense the integrator's exact rotation uses.
  BodyPose out{start.pos + v * t, start.orient};
  const float speed = w.Length();
  if (speed > 0.0f) {
    const float half = 0.5f * speed * t;
    const float3 axis = w * (std::sin(half) / speed);
    out.orient = start.orient.Multiply(quaternion(axis.x, axis.y, axis.z, std::cos(half)));
  }
  return out;
}

quaternion RandomOrientation(std::mt19937& rng) {
  std::uniform_real_distribution<float> angle(-3.0f, 3.0f);
  return QuaternionFromEuler(angle(rng), angle(rng) * 0.5f, angle(rng));
}

float3 RandomVector(std::mt19937& rng, float scale) {
  std::uniform_real_distribution<float> u(-scale, scale);
  return {u(rng), u(rng), u(rng)};
}
