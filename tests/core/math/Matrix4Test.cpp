#include <gtest/gtest.h>

#include <bit>

#include "MathExpect.h"
#include "core/math/Angles.h"
#include "core/math/Matrix4.h"

namespace {

Matrix4 Rotation(const quaternion& q) {
  float rows[12];
  q.ToMatrix(rows);
  Matrix4 m;
  m.FromRotation(rows);
  return m;
}

Matrix4 Rows(std::initializer_list<float> values) {
  Matrix4 m;
  int i = 0;
  for (float v : values) m.m[i++] = v;
  return m;
}

void ExpectMatrixNear(const Matrix4& actual, const Matrix4& expected, float tolerance = 1e-5f) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual.m[i], expected.m[i], tolerance) << "element " << i;
}

quaternion AxisAngle(float angle, float3 axis) {
  quaternion q;
  q.FromAxisAngle(angle, axis);
  return q;
}

}  // namespace

TEST(Matrix4, ProductAppliesTheLeftMatrixFirst) {
  Matrix4 translate;
  translate.SetTranslation(1, 0, 0);
  Matrix4 rotate = Rotation(AxisAngle(kPi / 2, {0, 0, 1}));
  // Origin moved to (1, 0, 0), then turned a quarter about z.
  ExpectNear((translate * rotate).TransformPoint({0, 0, 0}), {0, 1, 0});
  // Turned first (the origin stays), then moved.
  ExpectNear((rotate * translate).TransformPoint({0, 0, 0}), {1, 0, 0});
  Matrix4 product;
  translate.Multiply(rotate, product);
  ExpectNear(product.GetRow(3), {0, 1, 0});
  EXPECT_EQ(product.m[15], 1.0f);

  // The in-place form and an aliased out give the same product.
  Matrix4 inPlace = translate;
  inPlace.MultiplyInPlace(rotate);
  EXPECT_EQ(inPlace, product);
  Matrix4 aliased = rotate;
  translate.Multiply(aliased, aliased);
  EXPECT_EQ(aliased, product);

  // Quaternion products compose the same way as their matrices.
  quaternion a = AxisAngle(0.7f, float3(1, 2, 3).GetNormalized());
  quaternion b = AxisAngle(-1.9f, float3(-2, 0, 1).GetNormalized());
  ExpectMatrixNear(Rotation(a * b), Rotation(a) * Rotation(b));
}

// The product is computed four lanes at a time; every element must still be
// ((a0 b0 + a1 b1) + a2 b2) + a3 b3 rounded step by step, so that saved
// scenes and replays keep their exact floats. Wide value ranges make a
// changed order or a wrong lane show up in the last bits.
TEST(Matrix4, ProductKeepsTheOrderOfItsSumsBitForBit) {
  unsigned state = 12345;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    float unit = static_cast<float>(state >> 8) / 16777216.0f;  // 0..1
    float magnitude = (state & 3) == 0 ? 1e-3f : (state & 3) == 1 ? 1e3f : 1.0f;
    return (unit * 2 - 1) * magnitude;
  };
  for (int trial = 0; trial < 200; ++trial) {
    Matrix4 a, b;
    for (float& v : a.m) v = next();
    for (float& v : b.m) v = next();
    auto plainProduct = [](const Matrix4& x, const Matrix4& y) {
      Matrix4 p;
      for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
          float sum = x(r, 0) * y(0, c);
          sum = sum + x(r, 1) * y(1, c);
          sum = sum + x(r, 2) * y(2, c);
          p(r, c) = sum + x(r, 3) * y(3, c);
        }
      return p;
    };
    const Matrix4 expected = plainProduct(a, b), expectedSquare = plainProduct(a, a);
    Matrix4 product;
    a.Multiply(b, product);
    Matrix4 intoLeft = a, intoRight = b, intoAll = a;
    intoLeft.Multiply(b, intoLeft);
    a.Multiply(intoRight, intoRight);
    intoAll.Multiply(intoAll, intoAll);
    for (const Matrix4* result : {&product, &intoLeft, &intoRight, &intoAll})
      for (int i = 0; i < 16; ++i) {
        const Matrix4& want = result == &intoAll ? expectedSquare : expected;
        ASSERT_EQ(std::bit_cast<unsigned>(result->m[i]), std::bit_cast<unsigned>(want.m[i]))
            << "trial " << trial << " element " << i;
      }
  }
}

TEST(Matrix4, VectorTransforms) {
  Matrix4 m = Rotation(AxisAngle(kPi / 2, {0, 0, 1}));  // rows (0,1,0), (-1,0,0), (0,0,1)
  m.m[12] = 1;
  m.m[13] = 2;
  m.m[14] = 3;
  ExpectNear(m.RotateVector(1, 0, 0), {0, 1, 0});
  ExpectNear(m.RotateVectorTransposed(1, 0, 0), {0, -1, 0});
  ExpectNear(MultiplyTransposed3x3({1, 0, 0}, m.m), {0, -1, 0});
  ExpectNear(m.TransformPoint({1, 0, 0}), {1, 3, 3});
  float4 point = TransformVector4(1, 0, 0, 1, m);
  float4 direction = TransformVector4(1, 0, 0, 0, m);
  ExpectNear(float3(point.x, point.y, point.z), {1, 3, 3});
  EXPECT_EQ(point.w, 1.0f);
  ExpectNear(float3(direction.x, direction.y, direction.z), {0, 1, 0});
  EXPECT_EQ(direction.w, 0.0f);

  Matrix4 expectedInverseRotation =
      Rows({0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  ExpectMatrixNear(m.GetTransposedRotation(), expectedInverseRotation);
}

TEST(Matrix4, InverseOfAScaleAndTranslation) {
  Matrix4 m = Rows({2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 8, 0, 1, 2, 3, 1});
  Matrix4 inverse;
  EXPECT_FLOAT_EQ(m.ComputeInverse(inverse), 64.0f);
  ExpectMatrixNear(inverse, Rows({0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0.125f, 0, -0.5f, -0.5f, -0.375f, 1}));

  // A general matrix times its inverse is the identity.
  Matrix4 general = Rotation(AxisAngle(0.9f, float3(1, -2, 2).GetNormalized()));
  general.m[3] = 0.25f;
  general.m[12] = -4;
  general.m[13] = 7;
  general.m[14] = 0.5f;
  general.GetInverse(inverse);
  ExpectMatrixNear(general * inverse, Matrix4());
  ExpectMatrixNear(inverse * general, Matrix4());
}

TEST(Matrix4, InverseOfASingularMatrixIsZero) {
  const Matrix4 singular[] = {
      Rows({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
      Rows({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1}),    // flattens y
      Rows({1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 1, 3, 1, 4, 1}),    // row 1 = 2 row 0
      Rows({1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 0, 0, 0, 1}),    // rank-2 upper 3x3
  };
  Matrix4 zero = Rows({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  for (const Matrix4& m : singular) {
    Matrix4 untouched = Rows({7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7});
    Matrix4 out = untouched;
    EXPECT_EQ(m.ComputeInverse(out), 0.0f);
    EXPECT_EQ(out, untouched);
    m.GetInverse(out);
    EXPECT_EQ(out, zero);
  }
}

TEST(Matrix4, ToQuaternionInEachBranch) {
  struct Case {
    const char* branch;
    Matrix4 m;
    quaternion expected;
  } cases[] = {
      // trace > 0: a quarter turn about z.
      {"trace", Rows({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}),
       {0, 0, -0.70710678f, 0.70710678f}},
      {"trace", Matrix4(), {0, 0, 0, 1}},
      // 150 degrees about x, y, z: the trace is negative and the axis
      // element is the largest diagonal one. The branch makes that
      // component positive, giving -q for FromAxisAngle's q.
      {"x", Rotation(AxisAngle(150 * kPi / 180, {1, 0, 0})), {0.96592583f, 0, 0, -0.25881905f}},
      {"y", Rotation(AxisAngle(150 * kPi / 180, {0, 1, 0})), {0, 0.96592583f, 0, -0.25881905f}},
      {"z", Rotation(AxisAngle(150 * kPi / 180, {0, 0, 1})), {0, 0, 0.96592583f, -0.25881905f}},
      // 160 degrees about tilted axes, so every element of the branch counts:
      // (n sin 80°, -cos 80°) for the unit axis n.
      {"x", Rotation(AxisAngle(160 * kPi / 180, float3(1, 0.3f, 0.2f).GetNormalized())),
       {0.92642920f, 0.27792876f, 0.18528584f, -0.17364818f}},
      {"y", Rotation(AxisAngle(160 * kPi / 180, float3(0.2f, 1, 0.3f).GetNormalized())),
       {0.18528584f, 0.92642920f, 0.27792876f, -0.17364818f}},
      {"z", Rotation(AxisAngle(160 * kPi / 180, float3(0.3f, 0.2f, 1).GetNormalized())),
       {0.27792876f, 0.18528584f, 0.92642920f, -0.17364818f}},
      // Half turns: w is 0.
      {"x", Rows({1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1}), {1, 0, 0, 0}},
      {"y", Rows({-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1}), {0, 1, 0, 0}},
      {"z", Rows({-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}), {0, 0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.branch);
    ExpectNear(c.m.ToQuaternion(), c.expected);
  }
}

TEST(Matrix4, RotationHelpers) {
  Matrix4 m;
  m.SetTranslation(4, 5, 6);
  EXPECT_EQ(m, Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1}));
  Matrix4 rotation = Rows({0, 1, 0, 9, -1, 0, 0, 9, 0, 0, 1, 9, 9, 9, 9, 9});
  m.CopyRotation(rotation);
  EXPECT_EQ(m, Rows({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1}));
  m.FromRotation(rotation.m);
  EXPECT_EQ(m, Rows({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
}
