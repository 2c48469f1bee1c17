// IntegrateBody: positions and orientations against exact rigid motion.
#include <cmath>

#include <gtest/gtest.h>

#include "PhysicsFixture.h"

namespace {

struct double3 {
  double x, y, z;
};

double3 D(const float3& v) { return {v.x, v.y, v.z}; }
double Dot(const double3& a, const double3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double3 Cross(const double3& a, const double3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Length(const double3& a) { return std::sqrt(Dot(a, a)); }

// Rotation of v by angle about the unit axis k (right-handed).
double3 Rodrigues(const double3& v, const double3& k, double angle) {
  double c = std::cos(angle), s = std::sin(angle);
  double3 kv = Cross(k, v);
  double kd = Dot(k, v) * (1.0 - c);
  return {v.x * c + kv.x * s + k.x * kd, v.y * c + kv.y * s + k.y * kd, v.z * c + kv.z * s + k.z * kd};
}

double AngleBetween(const double3& a, const double3& b) { return std::atan2(Length(Cross(a, b)), Dot(a, b)); }

double QuaternionLength(const quaternion& q) {
  return std::sqrt(double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z + double(q.w) * q.w);
}

}  // namespace

class IntegrateBodyTest : public PhysicsFixture {
 protected:
  // A tilted body with three marker points at its local axes.
  RigidBody* MakeTiltedBody(float3 w) {
    RigidBody* body = MakeBody({0.5f, -0.25f, 0.0f});
    body->SetOrient(QuaternionFromEuler(0.4f, -0.9f, 0.3f));
    body->SetAngularSpeed(w);
    return body;
  }
};

// Each point's displacement over one small step, divided by the step, is the
// point velocity the body reports (and the contact rows use).
TEST_F(IntegrateBodyTest, PointDisplacementOverAStepIsThePointVelocity) {
  const float h = 0.001f;
  for (float3 w : {float3(0, 0, 1), float3(0.6f, -0.3f, 0.74f), float3(-1, 0.2f, 0)}) {
    RigidBody* body = MakeTiltedBody(w);
    body->SetSpeed({0.3f, 0.1f, -0.2f});
    const float3 locals[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.5f, -0.7f, 0.2f}};
    float3 before[4], velocity[4];
    for (int i = 0; i < 4; ++i) {
      before[i] = body->LocalToWorld(locals[i]);
      velocity[i] = body->GetPointVelocity(before[i]);
    }
    body->IntegrateBody(h);
    for (int i = 0; i < 4; ++i) {
      float3 moved = (body->LocalToWorld(locals[i]) - before[i]) / h;
      EXPECT_LT((moved - velocity[i]).Length(), 1e-3f * velocity[i].Length())
          << "w (" << w.x << ", " << w.y << ", " << w.z << ") point " << i;
    }
  }
}

// One second of steps: the axes follow the exact rotation about w (offsets
// turn at r × w, a rotation by -|w| t about w). The finite rotation is exact up
// to rounding; the first-order step is off by at most h |w|² t.
TEST_F(IntegrateBodyTest, OneSecondOfStepsFollowsTheExactRotation) {
  const float h = 0.01f;
  const int steps = 100;
  const float3 w(1.2f, -0.8f, 1.6f);
  for (bool finite : {false, true}) {
    RigidBody* body = MakeTiltedBody(w);
    if (finite) body->SetBodyFlags(body->GetBodyFlags() | BODY_FINITEROT);
    double3 start[3];
    for (int i = 0; i < 3; ++i) start[i] = D(body->GetWorldAxis(i));
    for (int s = 0; s < steps; ++s) body->IntegrateBody(h);
    double3 k = D(w.GetNormalized());
    double angle = -double(w.Length()) * h * steps;
    double bound = finite ? 1e-4 : double(h) * w.LengthSquared() * h * steps;
    for (int i = 0; i < 3; ++i) {
      double error = AngleBetween(D(body->GetWorldAxis(i)), Rodrigues(start[i], k, angle));
      EXPECT_LT(error, bound) << (finite ? "finite" : "first order") << " axis " << i;
    }
    EXPECT_NEAR(QuaternionLength(body->GetOrient()), 1.0, finite ? 1e-6 : 1e-4);
  }
}

// With a finite-rotation axis, the spin about that axis is turned exactly
// and the rest to first order: a spin along the axis alone matches the
// finite rotation.
TEST_F(IntegrateBodyTest, AFiniteRotationAxisTakesTheSpinAlongIt) {
  const float3 w(0, 3.0f, 0);
  RigidBody* body = MakeTiltedBody(w);
  body->SetBodyFlags(body->GetBodyFlags() | BODY_FINITEROT);
  body->SetFiniteRotationAxis({0, 1, 0});
  double3 start = D(body->GetWorldAxis(0));
  for (int s = 0; s < 100; ++s) body->IntegrateBody(0.01f);
  EXPECT_LT(AngleBetween(D(body->GetWorldAxis(0)), Rodrigues(start, {0, 1, 0}, -3.0)), 1e-4);
}

TEST_F(IntegrateBodyTest, LinearSpeedMovesThePosition) {
  RigidBody* body = MakeBody({1, 1, 1});
  body->SetSpeed({2, 0, -4});
  body->IntegrateBody(0.5f);
  EXPECT_EQ(body->GetPos(), float3(2, 1, -1));
}

// A body at rest is not touched, so its transform is not rewritten.
TEST_F(IntegrateBodyTest, ABodyAtRestIsLeftAlone) {
  RigidBody* body = MakeBody({1, 2, 3});
  body->GetWorldMatrix();
  body->IntegrateBody(0.01f);
  EXPECT_TRUE(body->IsWorldMatrixValid());
  EXPECT_EQ(body->GetPos(), float3(1, 2, 3));
}

// Below a turned parent the speeds are in the parent's space, and so is the
// point velocity before it is brought back to world space.
TEST_F(IntegrateBodyTest, SpeedsBelowATransformParentAreInItsSpace) {
  auto* parent = Keep(new Pivot);
  quaternion quarter;
  quarter.FromAxisAngle(std::acos(-1.0f) / 2, {0, 1, 0});
  parent->SetOrient(quarter);
  auto* body = new RigidBody;
  body->AttachAsLastChild(parent);
  body->SetSpeed({1, 0, 0});
  body->SetAngularSpeed({0, 0, 2});
  float3 point = body->GetWorldPos() + parent->LocalDirToWorld({0, 1, 0});
  float3 expected = parent->LocalDirToWorld(float3(1, 0, 0) + float3(0, 1, 0).Cross({0, 0, 2}));
  EXPECT_LT((body->GetPointVelocity(point) - expected).Length(), 1e-6f);

  float3 before = body->LocalToWorld({0, 1, 0});
  body->IntegrateBody(0.001f);
  float3 moved = (body->LocalToWorld({0, 1, 0}) - before) / 0.001f;
  EXPECT_LT((moved - expected).Length(), 1e-2f);
}
