#pragma once
// 4x4 float matrices, row-major (element of row r, column c at index 4r + c),
// used with row vectors: a point transforms as p' = p M, rows 0-2 are the
// transformed axes and the translation sits in elements 12, 13, 14.
//
// A.Multiply(B) is A x B, which applies A first and B after it; a world
// matrix is the local matrix times the parent's world matrix. The default
// matrix is the identity. Products and inverses are plain cofactor and
// dot-product arithmetic with no hidden normalisation; an inverse of a
// singular matrix is reported (determinant 0) rather than divided by zero.
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/math/Quaternion.h"
#include "core/math/Vector.h"

struct Matrix4 {
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  float& operator()(int row, int column) { return m[4 * row + column]; }
  float operator()(int row, int column) const { return m[4 * row + column]; }
  bool operator==(const Matrix4&) const = default;

  void SetIdentity() { *this = Matrix4(); }
  // The identity with the translation x, y, z.
  void SetTranslation(float x, float y, float z);
  // A pure rotation from a 3x3 in three rows of four floats (the layout of
  // quaternion::ToMatrix; the fourth float of each row is ignored): column 3
  // and row 3 zero, element 15 one.
  void FromRotation(const float rows[12]);
  // Copies the upper 3x3 of the other matrix into this one; the rest stays.
  void CopyRotation(const Matrix4& from);
  // The transposed upper 3x3 as a pure rotation matrix (the inverse of a
  // rotation).
  Matrix4 GetTransposedRotation() const;
  // Row 0-3 as a vector (the x, y, z axes and the translation).
  float3 GetRow(int row) const { return {m[4 * row], m[4 * row + 1], m[4 * row + 2]}; }

  // out := this x b; out may be this, b or both. Row r of the product is
  // ((a0 b0 + a1 b1) + a2 b2) + a3 b3 over the rows bk of b, in that order.
  void Multiply(const Matrix4& b, Matrix4& out) const {
#if defined(__SSE2__)
    // The same products and sums four lanes at a time. Each ak is spread
    // over a register with pshufd, which (unlike shufps) leaves its source
    // intact, so the row of a is loaded once and spread four times with no
    // copy per spread: fewer instructions than the vectorised plain loop,
    // same results bit for bit.
    const __m128 b0 = _mm_loadu_ps(b.m), b1 = _mm_loadu_ps(b.m + 4);
    const __m128 b2 = _mm_loadu_ps(b.m + 8), b3 = _mm_loadu_ps(b.m + 12);
    // Row r of out needs only row r of this, so each row is stored as soon
    // as it is done even when out is this (b is all in registers by then).
    for (int r = 0; r < 4; ++r) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m + 4 * r));
      __m128 sum = _mm_mul_ps(_mm_castsi128_ps(_mm_shuffle_epi32(a, 0x00)), b0);
      sum = _mm_add_ps(sum, _mm_mul_ps(_mm_castsi128_ps(_mm_shuffle_epi32(a, 0x55)), b1));
      sum = _mm_add_ps(sum, _mm_mul_ps(_mm_castsi128_ps(_mm_shuffle_epi32(a, 0xaa)), b2));
      sum = _mm_add_ps(sum, _mm_mul_ps(_mm_castsi128_ps(_mm_shuffle_epi32(a, 0xff)), b3));
      _mm_storeu_ps(out.m + 4 * r, sum);
    }
#else
    Matrix4 result;
    for (int r = 0; r < 4; ++r) {
      const float* a = &m[4 * r];
      for (int c = 0; c < 4; ++c)
        result.m[4 * r + c] = a[0] * b.m[c] + a[1] * b.m[4 + c] + a[2] * b.m[8 + c] + a[3] * b.m[12 + c];
    }
    out = result;
#endif
  }
  Matrix4 operator*(const Matrix4& b) const {
    Matrix4 result;
    Multiply(b, result);
    return result;
  }
  // this := this x b.
  void MultiplyInPlace(const Matrix4& b) { Multiply(b, *this); }

  // Row vector (x, y, z) times the upper 3x3: a local direction to world.
  float3 RotateVector(float x, float y, float z) const {
    return {x * m[0] + y * m[4] + z * m[8], x * m[1] + y * m[5] + z * m[9],
            x * m[2] + y * m[6] + z * m[10]};
  }
  float3 RotateVector(const float3& v) const { return RotateVector(v.x, v.y, v.z); }
  // The upper 3x3 times the column vector: world to local for a rotation.
  float3 RotateVectorTransposed(float x, float y, float z) const {
    return {m[0] * x + m[1] * y + m[2] * z, m[4] * x + m[5] * y + m[6] * z,
            m[8] * x + m[9] * y + m[10] * z};
  }
  float3 RotateVectorTransposed(const float3& v) const {
    return RotateVectorTransposed(v.x, v.y, v.z);
  }
  // The point (p, 1) times the matrix, without the projective divide.
  float3 TransformPoint(const float3& p) const {
    float3 rotated = RotateVector(p);
    return {rotated.x + m[12], rotated.y + m[13], rotated.z + m[14]};
  }

  // Writes the inverse to out and returns the determinant; when the
  // determinant is 0 it returns at once and out is left untouched.
  float ComputeInverse(Matrix4& out) const;
  // out := the inverse, or the all-zero matrix when this one is singular.
  void GetInverse(Matrix4& out) const;

  // The rotation of the upper 3x3 as a quaternion (not normalised; an upper
  // 3x3 that is not a rotation gives a quaternion of no particular meaning).
  quaternion ToQuaternion() const;
};

// v times the transpose of a 3x3 stored as three rows of four floats (the
// rotation layout of quaternion::ToMatrix and of Matrix4 itself).
inline float3 MultiplyTransposed3x3(const float3& v, const float rows[12]) {
  return {v.x * rows[0] + v.y * rows[1] + v.z * rows[2], v.x * rows[4] + v.y * rows[5] + v.z * rows[6],
          v.x * rows[8] + v.y * rows[9] + v.z * rows[10]};
}

// The row vector (x, y, z, w) times the matrix.
inline float4 TransformVector4(float x, float y, float z, float w, const Matrix4& matrix) {
  const float* m = matrix.m;
  return {x * m[0] + y * m[4] + z * m[8] + w * m[12], x * m[1] + y * m[5] + z * m[9] + w * m[13],
          x * m[2] + y * m[6] + z * m[10] + w * m[14], x * m[3] + y * m[7] + z * m[11] + w * m[15]};
}

static_assert(sizeof(Matrix4) == 64);
static_assert(std::is_trivially_copyable_v<Matrix4> && std::is_standard_layout_v<Matrix4>);
