// Every joint kind's rows against the motion they constrain: for random body
// states and anchor placements, each row applied to the speeds (J·v) equals
// the rate of the error the row removes, taken by central differences along
// the bodies' motion; and c is k times that error. Rows that only hold on
// their constraint (the axis and orientation rows) are checked there, with
// the bodies moving freely otherwise.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "JointTestSupport.h"
#include "physics/joints/BallJoint.h"
#include "physics/joints/ContactJoint.h"
#include "physics/joints/FixedJoint.h"
#include "physics/joints/HingeJoint.h"
#include "physics/joints/SliderJoint.h"

namespace {

constexpr float kFps = 100.0f, kErp = 0.2f, kK = kFps * kErp;
constexpr float kDt = 1e-3f;
constexpr int kCases = 20;

quaternion TurnAbout(const float3& axis, float angle) {
  const float3 v = axis.GetNormalized() * std::sin(0.5f * angle);
  return {v.x, v.y, v.z, std::cos(0.5f * angle)};
}

}  // namespace

class JointRowsTest : public JointFixture {
 protected:
  // Body 1 and, unless toWorld, body 2 in random poses and speeds.
  void MakeBodies(std::mt19937& rng, bool toWorld) {
    body1 = MakeDynamic(RandomVector(rng, 2.0f), 1.5f, {0.3f, 0.4f, 0.5f});
    body1->SetOrient(RandomOrientation(rng));
    body1->SetSpeed(RandomVector(rng, 1.0f));
    body1->SetAngularSpeed(RandomVector(rng, 1.5f));
    body2 = nullptr;
    if (!toWorld) {
      body2 = MakeDynamic(RandomVector(rng, 2.0f), 2.0f, {0.6f, 0.5f, 0.4f});
      body2->SetOrient(RandomOrientation(rng));
      body2->SetSpeed(RandomVector(rng, 1.0f));
      body2->SetAngularSpeed(RandomVector(rng, 1.5f));
    }
  }
  void Remember() {
    start1 = {body1->GetPos(), body1->GetOrient()};
    if (body2) start2 = {body2->GetPos(), body2->GetOrient()};
  }
  void MoveTo(float t) {
    BodyPose p1 = PoseAfter(start1, body1->GetSpeed(), body1->GetAngularSpeed(), t);
    body1->SetPos(p1.pos);
    body1->SetOrient(p1.orient);
    if (!body2) return;
    BodyPose p2 = PoseAfter(start2, body2->GetSpeed(), body2->GetAngularSpeed(), t);
    body2->SetPos(p2.pos);
    body2->SetOrient(p2.orient);
  }
  // Rows first..first+n-1: J·v against the central difference of error.
  void ExpectRowsMeasureRate(const RowsRead& rows, int first, int n,
                             const std::function<std::vector<float>()>& error, const char* what) {
    Remember();
    MoveTo(kDt);
    std::vector<float> ahead = error();
    MoveTo(-kDt);
    std::vector<float> behind = error();
    MoveTo(0.0f);
    for (int i = 0; i < n; ++i) {
      const int r = first + i;
      float jv = rows.Part(r, 0).Dot(body1->GetSpeed()) + rows.Part(r, 1).Dot(body1->GetAngularSpeed());
      float scale = rows.Part(r, 0).Length() * body1->GetSpeed().Length() +
                    rows.Part(r, 1).Length() * body1->GetAngularSpeed().Length();
      if (body2) {
        jv += rows.Part(r, 2).Dot(body2->GetSpeed()) + rows.Part(r, 3).Dot(body2->GetAngularSpeed());
        scale += rows.Part(r, 2).Length() * body2->GetSpeed().Length() +
                 rows.Part(r, 3).Length() * body2->GetAngularSpeed().Length();
      }
      const float rate = (ahead[size_t(i)] - behind[size_t(i)]) / (2.0f * kDt);
      EXPECT_NEAR(jv, rate, 1e-3f * scale + 1e-5f) << what << " row " << r;
    }
  }

  // The central difference of the joint's position along the bodies' motion.
  float PositionRate(Joint& joint) {
    Remember();
    MoveTo(kDt);
    const float ahead = joint.GetPosition();
    MoveTo(-kDt);
    const float behind = joint.GetPosition();
    MoveTo(0.0f);
    return (ahead - behind) / (2 * kDt);
  }

  RigidBody* body1 = nullptr;
  RigidBody* body2 = nullptr;
  BodyPose start1, start2;
};

TEST_F(JointRowsTest, BallRowsMeasureTheAnchorsRelativeVelocity) {
  std::mt19937 rng(11);
  for (int n = 0; n < kCases; ++n) {
    MakeBodies(rng, n % 4 == 3);
    Pivot* a1 = AnchorAt(body1, body1->GetPos() + RandomVector(rng, 1.0f), RandomOrientation(rng));
    Pivot* a2 = AnchorAt(body2, a1->GetWorldPos() + RandomVector(rng, 0.2f), RandomOrientation(rng));
    auto* joint = Join<BallJoint>(body1, body2, a1, a2);
    RowsRead rows = ReadRows(*joint, kFps, kErp);
    ASSERT_EQ(rows.m, 3);
    ASSERT_EQ(rows.nub, 3);
    auto error = [&] {
      float3 e = a1->GetWorldPos() - a2->GetWorldPos();
      return std::vector<float>{e.x, e.y, e.z};
    };
    std::vector<float> e = error();
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(rows.c[size_t(i)], kK * e[size_t(i)], 1e-4f) << n;
    ExpectRowsMeasureRate(rows, 0, 3, error, "ball");
  }
}

// Rows 0 to 2 as the ball's, wherever the anchors sit; rows 3 to 5 on a pair
// turned alike, each body spinning its own way.
TEST_F(JointRowsTest, FixedRowsMeasureAnchorVelocityAndRelativeTurn) {
  std::mt19937 rng(12);
  for (int n = 0; n < kCases; ++n) {
    MakeBodies(rng, n % 4 == 3);
    quaternion q = RandomOrientation(rng);
    Pivot* a1 = AnchorAt(body1, body1->GetPos() + RandomVector(rng, 1.0f), q);
    Pivot* a2 = AnchorAt(body2, a1->GetWorldPos() + RandomVector(rng, 0.2f), q);
    auto* joint = Join<FixedJoint>(body1, body2, a1, a2);
    RowsRead rows = ReadRows(*joint, kFps, kErp);
    ASSERT_EQ(rows.m, 6);
    ASSERT_EQ(rows.nub, 6);
    ExpectRowsMeasureRate(
        rows, 0, 3,
        [&] {
          float3 e = a1->GetWorldPos() - a2->GetWorldPos();
          return std::vector<float>{e.x, e.y, e.z};
        },
        "fixed point");
    // The relative turn as a world rotation vector, 2 × the vector part.
    auto turn = [&] {
      quaternion q1 = a1->GetWorldOrient(), q2 = a2->GetWorldOrient();
      quaternion e = q1.Multiply(quaternion(-q2.x, -q2.y, -q2.z, q2.w));
      float3 d = float3(e.x, e.y, e.z) * (e.w < 0.0f ? -2.0f : 2.0f);
      float3 g = q1.Rotate(d);
      return std::vector<float>{g.x, g.y, g.z};
    };
    ExpectRowsMeasureRate(rows, 3, 3, turn, "fixed turn");
    // Turned a little off: c is k times the error whose rate the rows measure.
    a2->SetWorldOrient(q.Multiply(TurnAbout(RandomVector(rng, 1.0f), 0.05f)));
    rows = ReadRows(*joint, kFps, kErp);
    std::vector<float> e = turn();
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(rows.c[size_t(3 + i)], kK * e[size_t(i)], 1e-4f) << n;
  }
}

TEST_F(JointRowsTest, HingeRowsMeasurePointAxisAndAngleRates) {
  std::mt19937 rng(13);
  std::uniform_real_distribution<float> angle(0.4f, 2.6f);
  for (int n = 0; n < kCases; ++n) {
    MakeBodies(rng, n % 4 == 3);
    quaternion q = RandomOrientation(rng);
    Pivot* a1 = AnchorAt(body1, body1->GetPos() + RandomVector(rng, 1.0f), q);
    const float3 z1 = a1->GetWorldZAxis();
    const float turn = (n % 2 ? -1.0f : 1.0f) * angle(rng);
    Pivot* a2 = AnchorAt(body2, a1->GetWorldPos() + RandomVector(rng, 0.2f), q.Multiply(TurnAbout(z1, turn)));
    auto* joint = Join<HingeJoint>(body1, body2, a1, a2);
    // A stop just past the angle: the limit row is written.
    const float theta = joint->GetPosition();
    EXPECT_NEAR(std::fabs(theta), std::fabs(turn), 1e-3f) << n;
    joint->GetLimitMotor()->SetLoStop(theta + 0.1f);
    RowsRead rows = ReadRows(*joint, kFps, kErp);
    ASSERT_EQ(rows.m, 6);
    ASSERT_EQ(rows.nub, 5);
    EXPECT_EQ(joint->GetLimitMotor()->limit, JOINT_LIMIT_LOW);
    ExpectRowsMeasureRate(
        rows, 0, 3,
        [&] {
          float3 e = a1->GetWorldPos() - a2->GetWorldPos();
          return std::vector<float>{e.x, e.y, e.z};
        },
        "hinge point");
    float3 p, qq;
    SolverPlaneSpace(-z1, p, qq);
    auto axisError = [&] {
      float3 nn = a1->GetWorldZAxis().Cross(a2->GetWorldZAxis());
      return std::vector<float>{nn.Dot(p), nn.Dot(qq)};
    };
    ExpectRowsMeasureRate(rows, 3, 2, axisError, "hinge axis");
    {
      // Tilted a little off the axis: c is k times that error.
      const quaternion saved = a2->GetWorldOrient();
      a2->SetWorldOrient(saved.Multiply(TurnAbout(p + qq * 0.5f, 0.05f)));
      RowsRead tilted = ReadRows(*joint, kFps, kErp);
      std::vector<float> e = axisError();
      EXPECT_GT(std::fabs(e[0]) + std::fabs(e[1]), 0.01f);
      for (int i = 0; i < 2; ++i) EXPECT_NEAR(tilted.c[size_t(3 + i)], kK * e[size_t(i)], 1e-4f) << n;
      a2->SetWorldOrient(saved);
      rows = ReadRows(*joint, kFps, kErp);
    }
    // Row 5 measures minus the angle's rate; GetPositionRate the rate.
    ExpectRowsMeasureRate(rows, 5, 1, [&] { return std::vector<float>{-joint->GetPosition()}; }, "hinge angle");
    EXPECT_NEAR(joint->GetPositionRate(), PositionRate(*joint), 2e-3f) << n;
    EXPECT_NEAR(rows.c[5], -kFps * joint->GetLimitMotor()->stopErp * (theta - (theta + 0.1f)), 1e-3f);
  }
}

// On the slider's constraint the two bodies turn alike (with the world: not
// at all); there every row measures its error's rate exactly.
TEST_F(JointRowsTest, SliderRowsMeasureTurnCrossAxisAndOffsetRates) {
  std::mt19937 rng(14);
  for (int n = 0; n < kCases; ++n) {
    const bool toWorld = n % 4 == 3;
    MakeBodies(rng, toWorld);
    if (toWorld)
      body1->SetAngularSpeed({});
    else
      body2->SetAngularSpeed(body1->GetAngularSpeed());
    quaternion q = RandomOrientation(rng);
    Pivot* a1 = AnchorAt(body1, body1->GetPos() + RandomVector(rng, 1.0f), q);
    Pivot* a2 = AnchorAt(body2, a1->GetWorldPos() + RandomVector(rng, 0.5f), q);
    auto* joint = Join<SliderJoint>(body1, body2, a1, a2);
    const float position = joint->GetPosition();
    joint->GetLimitMotor()->SetHiStop(position - 0.1f);
    RowsRead rows = ReadRows(*joint, kFps, kErp);
    ASSERT_EQ(rows.m, 6);
    EXPECT_EQ(joint->GetLimitMotor()->limit, JOINT_LIMIT_HIGH);
    auto turn = [&] {
      quaternion q1 = a1->GetWorldOrient(), q2 = a2->GetWorldOrient();
      quaternion e = q1.Multiply(quaternion(-q2.x, -q2.y, -q2.z, q2.w));
      float3 g = q1.Rotate(float3(e.x, e.y, e.z) * (e.w < 0.0f ? -2.0f : 2.0f));
      return std::vector<float>{g.x, g.y, g.z};
    };
    ExpectRowsMeasureRate(rows, 0, 3, turn, "slider turn");
    {
      a2->SetWorldOrient(q.Multiply(TurnAbout(RandomVector(rng, 1.0f), 0.05f)));
      RowsRead turned = ReadRows(*joint, kFps, kErp);
      std::vector<float> e = turn();
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(turned.c[size_t(i)], kK * e[size_t(i)], 1e-4f) << n;
      a2->SetWorldOrient(q);
      rows = ReadRows(*joint, kFps, kErp);
    }
    // The cross directions turn with anchor 1.
    float3 p, qq;
    SolverPlaneSpace(-a1->GetWorldZAxis(), p, qq);
    const float3 pLocal = a1->WorldDirToLocal(p), qLocal = a1->WorldDirToLocal(qq);
    for (int i = 0; i < 2; ++i) {
      float3 dir = i ? qq : p;
      float3 gap = a1->GetWorldPos() - a2->GetWorldPos();
      EXPECT_NEAR(rows.c[size_t(3 + i)], kK * gap.Dot(dir), 1e-4f) << n;
    }
    ExpectRowsMeasureRate(
        rows, 3, 2,
        [&] {
          float3 gap = a1->GetWorldPos() - a2->GetWorldPos();
          return std::vector<float>{gap.Dot(a1->LocalDirToWorld(pLocal)), gap.Dot(a1->LocalDirToWorld(qLocal))};
        },
        "slider cross");
    ExpectRowsMeasureRate(rows, 5, 1, [&] { return std::vector<float>{-joint->GetPosition()}; }, "slider offset");
  }
}

// The slider's rate is its offset's rate while the bodies do not turn.
TEST_F(JointRowsTest, SliderRateIsTheOffsetsRate) {
  std::mt19937 rng(15);
  for (int n = 0; n < 8; ++n) {
    MakeBodies(rng, false);
    body1->SetAngularSpeed({});
    body2->SetAngularSpeed({});
    quaternion q = RandomOrientation(rng);
    Pivot* a1 = AnchorAt(body1, body1->GetPos() + RandomVector(rng, 1.0f), q);
    Pivot* a2 = AnchorAt(body2, a1->GetWorldPos() + RandomVector(rng, 0.5f), q);
    auto* joint = Join<SliderJoint>(body1, body2, a1, a2);
    EXPECT_NEAR(joint->GetPositionRate(), PositionRate(*joint), 2e-3f) << n;
  }
}
