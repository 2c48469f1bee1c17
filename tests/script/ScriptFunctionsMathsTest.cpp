// Mathematics, random numbers, noise, quaternion builders and line crossing of
// the built-in function library, called as scripts call them.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "core/Random.h"
#include "core/math/Angles.h"
#include "script/LibraryFixture.h"

namespace {


struct FloatCase {
  const char* name;
  std::vector<float> arguments;
  float expected;
  float tolerance = 0.0f;  // 0: exact
};

class ScriptFunctionsMathsTest : public LibraryTest {
 protected:
  static float CallFloats(const char* name, const std::vector<float>& arguments) {
    Word block[kBlockWords] = {};
    for (size_t i = 0; i < arguments.size(); ++i) block[1 + i] = FloatToWord(arguments[i]);
    GetGlobalFunction(IdOf(name))->Call(nullptr, block);
    return WordToFloat(block[0]);
  }
  static void ExpectNear(const quaternion& a, const quaternion& b) {
    EXPECT_NEAR(a.x, b.x, 1e-6f);
    EXPECT_NEAR(a.y, b.y, 1e-6f);
    EXPECT_NEAR(a.z, b.z, 1e-6f);
    EXPECT_NEAR(a.w, b.w, 1e-6f);
  }
  static void ExpectNear(const float3& a, const float3& b, float tolerance = 1e-6f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
  }
};

TEST_F(ScriptFunctionsMathsTest, FloatFunctionsAtTheirEdges) {
  const float nan = std::nanf("");
  const FloatCase cases[] = {
      {"fclamp", {5, 0, 1}, 1},
      {"fclamp", {-1, 0, 1}, 0},
      {"fclamp", {0.25f, 0, 1}, 0.25f},
      {"fsign", {0}, 1},
      {"fsign", {-0.0f}, 1},
      {"fsign", {-3}, -1},
      {"fsign", {nan}, -1},
      {"round", {-0.5f}, 0},
      {"round", {2.5f}, 3},
      {"round", {-1.5f}, -1},
      {"round", {-2.7f}, -3},
      {"max", {2, 3}, 3},
      {"max", {-2, -3}, -2},
      {"min", {2, 3}, 2},
      {"lerp", {2, 4, 0.25f}, 2.5f},
      {"lerp", {2, 4, 2}, 6},
      {"pow", {2, 10}, 1024},
      {"sqrt", {16}, 4},
      {"sqrt", {-4}, 0},  // never NaN
      {"fabs", {-3.5f}, 3.5f},
      {"cos", {0}, 1},
      {"asin", {1}, 1.5707964f},
      {"atan", {1}, 0.78539819f},
      // atan2(y, x): the signed angle from the x axis to (x, y)
      {"atan2", {1, 0}, kPi / 2, 1e-6f},
      {"atan2", {-1, 0}, -kPi / 2, 1e-6f},
      {"atan2", {0, -1}, kPi, 1e-6f},
      {"atan2", {5, 5}, kPi / 4, 1e-6f},
      {"atan2", {0, 0}, 0},
      {"ensure02pi", {-kPi / 2}, 1.5f * kPi, 1e-5f},
      {"ensure02pi", {5 * kPi}, kPi, 1e-5f},
      {"ensureminuspitopi", {1.5f * kPi}, -kPi / 2, 1e-5f},
      {"ensureminuspitopi", {1}, 1},
      {"perlin", {0.3f, 0, 0.5f}, 0},  // no octaves
  };
  for (const FloatCase& c : cases) {
    float result = CallFloats(c.name, c.arguments);
    SCOPED_TRACE(testing::Message() << c.name << " of " << testing::PrintToString(c.arguments));
    if (c.tolerance == 0.0f)
      EXPECT_EQ(result, c.expected);
    else
      EXPECT_NEAR(result, c.expected, c.tolerance);
  }
}

TEST_F(ScriptFunctionsMathsTest, IntegerFunctionsWrapAndRefuseEmptyRanges) {
  EXPECT_EQ(Call("abs", -5), 5);
  EXPECT_EQ(Call("abs", INT_MIN), INT_MIN);
  SeedRandom(1);
  EXPECT_EQ(Call("rand", 0), 0);
  EXPECT_EQ(Call("rand", -3), 0);
  EXPECT_EQ(Call("rand", INT_MIN), 0);
  // The refusals drew nothing: the first draw after the seed comes next.
  EXPECT_EQ(Call("rand", 32768), 41);
}

TEST_F(ScriptFunctionsMathsTest, RandAndFrandFollowTheCRuntimeSequenceAfterASeed) {
  SeedRandom(1);
  std::vector<int32> draws;
  for (int i = 0; i < 5; ++i) draws.push_back(Call("rand", 32768));
  EXPECT_EQ(draws, (std::vector<int32>{41, 18467, 6334, 26500, 19169}));

  SeedRandom(1);
  EXPECT_EQ(Call("rand", 10), 1);     // 41 % 10
  EXPECT_EQ(Call("rand", 1000), 467); // 18467 % 1000
  EXPECT_EQ(Call<float>("frand"), float(6334 / 32767.0));

  SeedRandom(7);
  int32 first = Call("rand", 32768);
  SeedRandom(7);
  EXPECT_EQ(Call("rand", 32768), first);
}

TEST_F(ScriptFunctionsMathsTest, RandomVectorTakesTheDrawsInOrderAndIsUnitLength) {
  SeedRandom(1);
  float3 v = Call<float3>("GetRandomVector3f");
  // Draws 41, 18467, 6334 mapped to -1..1: (-0.99750, 0.12717, -0.61339), normalised.
  float length = std::sqrt(0.99750f * 0.99750f + 0.12717f * 0.12717f + 0.61339f * 0.61339f);
  ExpectNear(v, float3(-0.99750f / length, 0.12717f / length, -0.61339f / length), 1e-4f);
  EXPECT_NEAR(v.Length(), 1.0f, 1e-6f);
}

TEST_F(ScriptFunctionsMathsTest, NoiseIsFixedAtIntegersAndBlendsBetween) {
  float at3 = Call<float>("noise", 3.0f);
  float at4 = Call<float>("noise", 4.0f);
  EXPECT_GT(at3, -1.0f);
  EXPECT_LE(at3, 1.0f);
  EXPECT_NEAR(Call<float>("noise", 3.25f), at3 * 0.75f + at4 * 0.25f, 1e-6f);
  // One octave is the noise itself; a second adds the noise at 2x scaled by the persistence.
  EXPECT_EQ(Call<float>("perlin", 3.0f, 1, 0.5f), at3);
  EXPECT_NEAR(Call<float>("perlin", 2.0f, 2, 0.5f), Call<float>("noise", 2.0f) + 0.5f * at4, 1e-6f);
}

TEST_F(ScriptFunctionsMathsTest, RotationBuildersTurnTheAxesRightHanded) {
  struct Case {
    const char* name;
    float3 from;
    float3 to;
  };
  const Case cases[] = {
      {"GetRotationX", {0, 1, 0}, {0, 0, 1}},
      {"GetRotationY", {0, 0, 1}, {1, 0, 0}},
      {"GetRotationZ", {1, 0, 0}, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    quaternion q = Call<quaternion>(c.name, kPi / 2);
    ExpectNear(q.Rotate(c.from), c.to);
  }
  // h = -angle / 2: (sin h, 0, 0, cos h)
  ExpectNear(Call<quaternion>("GetRotationX", 1.0f), quaternion(std::sin(-0.5f), 0, 0, std::cos(-0.5f)));
  ExpectNear(Call<quaternion>("GetRotationY", 0.0f), quaternion(0, 0, 0, 1));
}

TEST_F(ScriptFunctionsMathsTest, EulerAxisAngleAndMatrixGiveTheirQuaternions) {
  // Euler angles x, y, z in that order (half-angle products).
  float3 angles(0.1f, 0.2f, 0.3f);
  double cx = std::cos(0.05), sx = std::sin(0.05), cy = std::cos(0.1), sy = std::sin(0.1), cz = std::cos(0.15),
         sz = std::sin(0.15);
  ExpectNear(Call<quaternion>("EulerToQuaternion", angles),
             quaternion(float(cy * cz * sx - sy * sz * cx), float(cy * sz * sx + cz * sy * cx),
                        float(cy * sz * cx - cz * sy * sx), float(sx * sy * sz + cx * cy * cz)));

  // A rotation vector: its length the angle, its direction the axis.
  ExpectNear(Call<quaternion>("AxisAngleToQuaternion", float3(0, 0, 0)), quaternion(0, 0, 0, 1));
  ExpectNear(Call<quaternion>("AxisAngleToQuaternion", float3(0, 0, kPi / 2)),
             Call<quaternion>("GetRotationZ", kPi / 2));
  ExpectNear(Call<quaternion>("AxisAngleToQuaternion", float3(0, 0, -2)), Call<quaternion>("GetRotationZ", -2.0f));

  // The rows of a rotation matrix give its quaternion back.
  quaternion q = Call<quaternion>("GetRotationY", 0.7f) * Call<quaternion>("GetRotationX", -0.4f);
  float rows[12];
  q.ToMatrix(rows);
  quaternion back = Call<quaternion>("MatrixToQuaternion", float3(rows[0], rows[1], rows[2]),
                                     float3(rows[4], rows[5], rows[6]), float3(rows[8], rows[9], rows[10]));
  if (back.w * q.w < 0) back = quaternion(-back.x, -back.y, -back.z, -back.w);
  ExpectNear(back, q);
}

TEST_F(ScriptFunctionsMathsTest, LinesCrossAnywhereAndParallelLinesGiveZero) {
  struct Case {
    float2 p0, p1, q0, q1;
    float2 expected;
  };
  const Case cases[] = {
      {{0, 0}, {2, 2}, {0, 2}, {2, 0}, {1, 1}},
      // Beyond both segments: the lines still cross.
      {{0, 0}, {1, 0}, {3, -1}, {3, -2}, {3, 0}},
      {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 0}},  // parallel
      {{5, 5}, {5, 5}, {0, 1}, {1, 1}, {0, 0}},  // no direction
  };
  for (const Case& c : cases) {
    float2 result = Call<float2>("LineVsLineIntersect", c.p0, c.p1, c.q0, c.q1);
    EXPECT_NEAR(result.x, c.expected.x, 1e-6f);
    EXPECT_NEAR(result.y, c.expected.y, 1e-6f);
  }
}

}  // namespace
