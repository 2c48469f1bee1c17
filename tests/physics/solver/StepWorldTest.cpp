// The world step and the dense island step: free fall against the
// integrator's closed form, bounce, friction on a slope, a box stack, the
// island rules and the faults, all with contacts filled by hand.
#include <cmath>

#include <gtest/gtest.h>

#include "common/LogRecorder.h"
#include "SolverTestSupport.h"
#include "StepTestSupport.h"
#include "physics/solver/SolverArena.h"
#include "physics/solver/StepIsland.h"

namespace {

constexpr float kPi = 3.14159265358979f;

SurfaceParams Bounce(float bounce) {
  SurfaceParams s;
  s.mode = CONTACT_BOUNCE | CONTACT_SOFT_ERP | CONTACT_SOFT_CFM;  // 0x1C
  s.bounce = bounce;
  s.soft_erp = 0.2f;
  s.soft_cfm = 0.0f;  // hard: any softening takes energy from the rebound
  return s;
}

// The advanced pyramid: both friction rows bounded by mu times the normal force.
SurfaceParams Pyramid(float mu) {
  SurfaceParams s;
  s.mode = CONTACT_APPROX1_1 | CONTACT_APPROX1_2;
  s.mu = mu;
  return s;
}

}  // namespace

class StepWorldTest : public StepFixture {};

// After n steps of h: v = -g h n and y = y0 - g h² n(n+1)/2 (velocity first,
// then position), close to the parabola within g h t.
TEST_F(StepWorldTest, FreeFallFollowsTheIntegratorsClosedForm) {
  const float y0 = 50.0f, g = 9.81f, h = 0.01f;
  master->SetGravity(g);
  master->SetTimeStep(h);
  RigidBody* body = MakeBox({1, y0, -2}, 0.5f, 2.0f);
  for (int n = 1; n <= 200; ++n) {
    BeginStep();
    EndStep();
    if (n % 50) continue;
    double closed = y0 - double(g) * h * h * n * (n + 1) / 2.0;
    double fallen = y0 - closed;
    EXPECT_NEAR(body->GetPos().y, closed, 1e-5 * fallen) << n;
    double t = n * double(h);
    EXPECT_NEAR(body->GetPos().y, y0 - 0.5 * g * t * t, g * h * t) << n;
    EXPECT_NEAR(body->GetSpeed().y, -g * h * n, 1e-5 * g * h * n) << n;
    EXPECT_EQ(body->GetPos().x, 1.0f);
    EXPECT_EQ(body->GetForce(), float3());
  }
}

// A ball dropped from 1 m onto a bouncing contact comes back to 1 m with
// bounce 1 and to 0.25 m with bounce 0.5.
TEST_F(StepWorldTest, BounceContactReturnsTheDropHeightTimesBounceSquared) {
  const float r = 0.1f;
  master->SetTimeStep(0.001f);
  struct Case {
    float bounce, apex;
  } cases[] = {{1.0f, 1.0f}, {0.5f, 0.25f}};
  for (const Case& c : cases) {
    RigidBody* ball = MakeDynamic({0, 1.0f + r, 0}, 1.0f, {0.004f, 0.004f, 0.004f});
    bool bounced = false;
    float apex = 0.0f;
    for (int step = 0; step < 2500; ++step) {
      BeginStep();
      float3 centre = ball->GetPos();
      float depth = r - centre.y;
      if (depth > 0.0f) {
        AddContact(ball, nullptr, {centre.x, 0, centre.z}, {0, 1, 0}, depth, Bounce(c.bounce));
        bounced = true;
      }
      EndStep();
      if (bounced && ball->GetSpeed().y > 0.0f) apex = std::max(apex, ball->GetPos().y - r);
      if (bounced && apex > 0.0f && ball->GetSpeed().y < 0.0f) break;
    }
    EXPECT_NEAR(apex, c.apex, 0.02f * c.apex) << c.bounce;
    ball->SetMaster(nullptr);
  }
}

// A box on a plane tilted 30° about z: friction row 1 (the plane-space
// tangent) runs down the slope. mu 0.7 holds, mu 0.3 slides with
// a = g (sin θ - μ cos θ).
TEST_F(StepWorldTest, BoxOnSlopeHoldsOrSlidesByFriction) {
  const float theta = kPi / 6.0f, half = 0.5f, g = 10.0f, h = 0.01f;
  master->SetGravity(g);
  master->SetTimeStep(h);
  const float3 n(-std::sin(theta), std::cos(theta), 0.0f);
  const float3 down(-std::cos(theta), -std::sin(theta), 0.0f);
  float3 t1, t2;
  PlaneSpace(n, t1, t2);
  EXPECT_NEAR(t1.Dot(down), 1.0f, 1e-6f);

  for (float mu : {0.7f, 0.3f}) {
    RigidBody* box = MakeBox(n * half, half, 1.0f);
    box->SetOrient(QuaternionFromEuler(0.0f, 0.0f, -theta));
    ASSERT_NEAR(box->GetWorldAxis(1).Dot(n), 1.0f, 1e-6f);
    const float3 start = box->GetPos();
    float speedAt1s = 0.0f;
    for (int step = 1; step <= 200; ++step) {
      BeginStep();
      AddPlaneContacts(box, half, n, 0.0f, Pyramid(mu));
      EndStep();
      if (step == 100) speedAt1s = box->GetSpeed().Dot(down);
    }
    float slid = (box->GetPos() - start).Dot(down);
    if (mu > std::tan(theta)) {
      EXPECT_LT(std::fabs(slid), 0.001f);
    } else {
      float a = g * (std::sin(theta) - mu * std::cos(theta));
      EXPECT_NEAR(speedAt1s, a * 1.0f, 0.02f * a);
      EXPECT_NEAR((box->GetSpeed().Dot(down) - speedAt1s) / 1.0f, a, 0.02f * a);
    }
    EXPECT_LT(std::fabs(box->GetPos().z - start.z), 1e-4f);
    box->SetMaster(nullptr);
  }
}
