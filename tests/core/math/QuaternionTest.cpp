#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "MathExpect.h"
#include "core/Random.h"
#include "core/math/Angles.h"
#include "core/math/Quaternion.h"
#include "core/math/RandomHelpers.h"

namespace {

const float kSqrtHalf = 0.70710678f;

quaternion QuaternionAxisAngle(float angle, float3 axis) {
  quaternion q;
  q.FromAxisAngle(angle, axis.GetNormalized());
  return q;
}

}  // namespace

TEST(Quaternion, AxisAngleTurnsRightHandedThenRotates) {
  struct Case {
    float angle;
    float3 axis, v, expected;
  } cases[] = {
      {kPi / 2, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
      {kPi / 2, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {kPi / 2, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
      {kPi, {0, 1, 0}, {1, 0, 0}, {-1, 0, 0}},
      {-kPi / 2, {0, 0, 1}, {1, 0, 0}, {0, -1, 0}},
      // A third of a turn about the diagonal cycles the axes x -> y -> z.
      {2 * kPi / 3, {1, 1, 1}, {1, 0, 0}, {0, 1, 0}},
      {2 * kPi / 3, {1, 1, 1}, {0, 0, 2}, {2, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "angle " << c.angle << " axis " << c.axis.x << ","
                                    << c.axis.y << "," << c.axis.z);
    quaternion q = QuaternionAxisAngle(c.angle, c.axis);
    ExpectNear(q.Rotate(c.v), c.expected);
    float rows[12];
    q.ToMatrix(rows);
    float3 viaMatrix(c.v.x * rows[0] + c.v.y * rows[4] + c.v.z * rows[8],
                     c.v.x * rows[1] + c.v.y * rows[5] + c.v.z * rows[9],
                     c.v.x * rows[2] + c.v.y * rows[6] + c.v.z * rows[10]);
    ExpectNear(viaMatrix, c.expected);
  }
  quaternion quarterZ = QuaternionAxisAngle(kPi / 2, {0, 0, 1});
  ExpectNear(quarterZ, {0, 0, -kSqrtHalf, kSqrtHalf});
  float rows[12];
  quarterZ.ToMatrix(rows);
  ExpectNear({rows[0], rows[1], rows[2]}, {0, 1, 0});
  ExpectNear({rows[4], rows[5], rows[6]}, {-1, 0, 0});
}

TEST(Quaternion, RotateAndMatrixScaleByTheSquaredLength) {
  // (0, 0, 1, 1): a quarter turn by -90 degrees about z with length² 2.
  quaternion q(0, 0, 1, 1);
  EXPECT_EQ(q.Rotate({1, 0, 0}), float3(0, -2, 0));
  float rows[12];
  q.ToMatrix(rows);
  EXPECT_EQ(float3(rows[0], rows[1], rows[2]), float3(0, -2, 0));
  EXPECT_EQ(rows[3], 0.0f);
}

TEST(Quaternion, RotateRoundsAsTheComponentFormula) {
  // Rotate works on four lanes at once for speed; each lane must still round
  // exactly as |q|² v + 2 (u x t - w t), t = u x v, written out component by
  // component, for unit and non-unit quaternions and any magnitudes.
  SeedRandom(7);
  for (int i = 0; i < 2000; ++i) {
    float scale = std::ldexp(1.0f, int(RandomRange(-30, 30)));
    quaternion q(RandomRange(-2, 2) * scale, RandomRange(-2, 2), RandomRange(-2, 2) / scale, RandomRange(-2, 2));
    float3 v(RandomRange(-9, 9), RandomRange(-9, 9) * scale, RandomRange(-9, 9));
    float3 u(q.x, q.y, q.z);
    float3 t = u.Cross(v);
    float3 s = u.Cross(t) - t * q.w;
    float3 expected = v * (q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w) + (s + s);
    float3 rotated = q.Rotate(v);
    ASSERT_EQ(std::memcmp(&rotated, &expected, sizeof expected), 0)
        << "case " << i << ": " << rotated.x << "," << rotated.y << "," << rotated.z << " against " << expected.x
        << "," << expected.y << "," << expected.z;
  }
}

TEST(Quaternion, ProductRotatesByTheLeftFactorFirst) {
  quaternion aboutZ = QuaternionAxisAngle(kPi / 2, {0, 0, 1});
  quaternion aboutX = QuaternionAxisAngle(kPi / 2, {1, 0, 0});
  // x -> (z quarter) y -> (x quarter) z
  ExpectNear(aboutZ.Multiply(aboutX).Rotate({1, 0, 0}), {0, 0, 1});
  // x -> (x quarter) x -> (z quarter) y
  ExpectNear((aboutX * aboutZ).Rotate({1, 0, 0}), {0, 1, 0});
}

TEST(Quaternion, FromDirectionTurnsPlusZOntoTheDirection) {
  quaternion q;
  q.FromDirection({0, 0, 1});
  EXPECT_EQ(q, quaternion());
  q.FromDirection({0, 0, -1});
  ExpectNear(q, {0, -1, 0, 0});  // the half turn about y
  q.FromDirection({0, 0, 0});     // no direction: no rotation
  EXPECT_EQ(q, quaternion());

  struct Case {
    float3 direction, expectedUnit;
  } cases[] = {
      {{1, 0, 0}, {1, 0, 0}},
      {{0, 5, 0}, {0, 1, 0}},
      {{-3, 0, 4}, {-0.6f, 0, 0.8f}},
      {{0, -4, -3}, {0, -0.8f, -0.6f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.direction.x << "," << c.direction.y << ","
                                    << c.direction.z);
    q.FromDirection(c.direction);
    ExpectNear(q.Rotate({0, 0, 1}), c.expectedUnit);
    EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-6f);
  }
}

TEST(Quaternion, SlerpTakesTheShorterArc) {
  quaternion q = QuaternionAxisAngle(1.0f, {1, 2, 3});
  quaternion minusQ(-q.x, -q.y, -q.z, -q.w);
  EXPECT_EQ(QuaternionSlerp(q, minusQ, 0.5f), q);

  quaternion quarterZ = QuaternionAxisAngle(kPi / 2, {0, 0, 1});
  // Halfway from the identity to a quarter turn is an eighth turn about z.
  ExpectNear(QuaternionSlerp(quaternion(), quarterZ, 0.5f), {0, 0, -0.38268343f, 0.92387953f});
  ExpectNear(QuaternionSlerp(quaternion(), quarterZ, 0.0f), quaternion());
  ExpectNear(QuaternionSlerp(quaternion(), quarterZ, 1.0f), quarterZ);
  // From the identity to -quarterZ goes the same short way.
  quaternion minusQuarter(0, 0, kSqrtHalf, -kSqrtHalf);
  ExpectNear(QuaternionSlerp(quaternion(), minusQuarter, 0.5f), {0, 0, -0.38268343f, 0.92387953f});
}

TEST(Quaternion, EulerAngles) {
  struct Single {
    float3 euler;
    quaternion expected;
  } singles[] = {
      {{kPi / 2, 0, 0}, {kSqrtHalf, 0, 0, kSqrtHalf}},
      {{0, kPi / 2, 0}, {0, kSqrtHalf, 0, kSqrtHalf}},
      {{0, 0, kPi / 2}, {0, 0, kSqrtHalf, kSqrtHalf}},
      {{0, 0, 0}, {0, 0, 0, 1}},
  };
  for (const Single& c : singles)
    ExpectNear(QuaternionFromEuler(c.euler.x, c.euler.y, c.euler.z), c.expected);

  const float3 roundTrips[] = {
      {0.3f, -0.5f, 1.2f}, {-2.0f, 0.2f, 3.0f}, {1.0f, 1.2f, -0.7f}, {0, 0, 0}, {3.0f, -1.4f, -3.0f}};
  for (const float3& e : roundTrips) {
    SCOPED_TRACE(testing::Message() << e.x << "," << e.y << "," << e.z);
    ExpectNear(QuaternionToEuler(QuaternionFromEuler(e.x, e.y, e.z)), e, 1e-4f);
  }

  // At the gimbal lock only x - z (y = +pi/2) or x + z (y = -pi/2) is
  // defined: x comes back 0 and z carries the rest.
  struct Gimbal {
    float3 euler, expected;
  } gimbals[] = {
      {{0, kPi / 2, 0}, {0, kPi / 2, 0}},
      {{0.3f, kPi / 2, 0.2f}, {0, kPi / 2, -0.1f}},
      {{0.3f, -kPi / 2, 0.2f}, {0, -kPi / 2, 0.5f}},
  };
  for (const Gimbal& c : gimbals) {
    SCOPED_TRACE(testing::Message() << c.euler.x << "," << c.euler.y << "," << c.euler.z);
    ExpectNear(QuaternionToEuler(QuaternionFromEuler(c.euler.x, c.euler.y, c.euler.z)),
               c.expected, 1e-4f);
  }
}

TEST(Quaternion, NormalizeToleratesNearUnitAndMendsZero) {
  quaternion nearUnit(0, 0, 0, std::sqrt(1.00005f));
  quaternion q = nearUnit;
  q.Normalize();
  EXPECT_EQ(q, nearUnit);

  q = quaternion(1, 1, 1, 1);
  q.Normalize();
  EXPECT_EQ(q, quaternion(0.5f, 0.5f, 0.5f, 0.5f));

  q = quaternion(0, 0, 0, 0);
  q.Normalize();
  EXPECT_EQ(q, quaternion());
}
