#include "core/math/Matrix4.h"

#include "core/Scalar.h"

void Matrix4::SetTranslation(float x, float y, float z) {
  SetIdentity();
  m[12] = x;
  m[13] = y;
  m[14] = z;
}

void Matrix4::FromRotation(const float rows[12]) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) m[4 * r + c] = rows[4 * r + c];
    m[4 * r + 3] = 0.0f;
  }
  m[12] = m[13] = m[14] = 0.0f;
  m[15] = 1.0f;
}

void Matrix4::CopyRotation(const Matrix4& from) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m[4 * r + c] = from.m[4 * r + c];
}

Matrix4 Matrix4::GetTransposedRotation() const {
  Matrix4 result;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) result.m[4 * r + c] = m[4 * c + r];
  return result;
}

float Matrix4::ComputeInverse(Matrix4& out) const {
  // Cofactor expansion through the 2x2 minors of rows 0-1 (s) and rows 2-3 (c).
  const float* a = m;
  float s0 = a[0] * a[5] - a[4] * a[1];
  float s1 = a[0] * a[6] - a[4] * a[2];
  float s2 = a[0] * a[7] - a[4] * a[3];
  float s3 = a[1] * a[6] - a[5] * a[2];
  float s4 = a[1] * a[7] - a[5] * a[3];
  float s5 = a[2] * a[7] - a[6] * a[3];
  float c5 = a[10] * a[15] - a[14] * a[11];
  float c4 = a[9] * a[15] - a[13] * a[11];
  float c3 = a[9] * a[14] - a[13] * a[10];
  float c2 = a[8] * a[15] - a[12] * a[11];
  float c1 = a[8] * a[14] - a[12] * a[10];
  float c0 = a[8] * a[13] - a[12] * a[9];

  float determinant = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
  if (determinant == 0.0f) return determinant;

  float adjugate[16] = {
      a[5] * c5 - a[6] * c4 + a[7] * c3,   -a[1] * c5 + a[2] * c4 - a[3] * c3,
      a[13] * s5 - a[14] * s4 + a[15] * s3, -a[9] * s5 + a[10] * s4 - a[11] * s3,
      -a[4] * c5 + a[6] * c2 - a[7] * c1,  a[0] * c5 - a[2] * c2 + a[3] * c1,
      -a[12] * s5 + a[14] * s2 - a[15] * s1, a[8] * s5 - a[10] * s2 + a[11] * s1,
      a[4] * c4 - a[5] * c2 + a[7] * c0,   -a[0] * c4 + a[1] * c2 - a[3] * c0,
      a[12] * s4 - a[13] * s2 + a[15] * s0, -a[8] * s4 + a[9] * s2 - a[11] * s0,
      -a[4] * c3 + a[5] * c1 - a[6] * c0,  a[0] * c3 - a[1] * c1 + a[2] * c0,
      -a[12] * s3 + a[13] * s1 - a[14] * s0, a[8] * s3 - a[9] * s1 + a[10] * s0,
  };
  // One division and sixteen products: a division costs several products.
  const float reciprocal = 1.0f / determinant;
  for (int i = 0; i < 16; ++i) out.m[i] = adjugate[i] * reciprocal;
  return determinant;
}

void Matrix4::GetInverse(Matrix4& out) const {
  if (ComputeInverse(out) == 0.0f)
    for (float& element : out.m) element = 0.0f;
}

quaternion Matrix4::ToQuaternion() const {
  const Matrix4& a = *this;
  float trace = a(0, 0) + a(1, 1) + a(2, 2);
  quaternion q;
  if (trace > 0.0f) {
    float s = std::sqrt(trace + 1.0f);
    float f = 0.5f / s;
    q.w = 0.5f * s;
    q.x = (a(2, 1) - a(1, 2)) * f;
    q.y = (a(0, 2) - a(2, 0)) * f;
    q.z = (a(1, 0) - a(0, 1)) * f;
  } else if (a(1, 1) < a(0, 0) && a(2, 2) < a(0, 0)) {
    float s = SafeSqrt(a(0, 0) + 1.0f - a(1, 1) - a(2, 2));
    float f = s != 0.0f ? 0.5f / s : 0.0f;
    q.x = 0.5f * s;
    q.w = (a(2, 1) - a(1, 2)) * f;
    q.y = (a(1, 0) + a(0, 1)) * f;
    q.z = (a(2, 0) + a(0, 2)) * f;
  } else if (a(2, 2) < a(1, 1)) {
    float s = SafeSqrt(a(1, 1) + 1.0f - a(2, 2) - a(0, 0));
    float f = s != 0.0f ? 0.5f / s : 0.0f;
    q.y = 0.5f * s;
    q.w = (a(0, 2) - a(2, 0)) * f;
    q.z = (a(2, 1) + a(1, 2)) * f;
    q.x = (a(1, 0) + a(0, 1)) * f;
  } else {
    float s = SafeSqrt(a(2, 2) + 1.0f - a(0, 0) - a(1, 1));
    float f = s != 0.0f ? 0.5f / s : 0.0f;
    q.z = 0.5f * s;
    q.w = (a(1, 0) - a(0, 1)) * f;
    q.x = (a(2, 0) + a(0, 2)) * f;
    q.y = (a(2, 1) + a(1, 2)) * f;
  }
  return q;
}
