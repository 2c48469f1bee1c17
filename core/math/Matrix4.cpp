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

namespace {

using Lanes = float __attribute__((vector_size(16)));
using LaneBits = int __attribute__((vector_size(16)));

// Lanes whose sign bit is set in mask come out negated (exactly).
Lanes FlipSigns(Lanes v, LaneBits mask) { return reinterpret_cast<Lanes>(reinterpret_cast<LaneBits>(v) ^ mask); }

}  // namespace

float Matrix4::ComputeInverse(Matrix4& out) const {
  // Cofactor expansion through the 2x2 minors of rows 0-1 (s0-s5) and rows 2-3
  // (c0-c5), four lanes at a time. Every element is the sum of the same
  // products in the same order as written out per element, so the floats are
  // those of the scalar formula:
  //   s0 = a0 a5 - a4 a1, s1 = a0 a6 - a4 a2, s2 = a0 a7 - a4 a3,
  //   s3 = a1 a6 - a5 a2, s4 = a1 a7 - a5 a3, s5 = a2 a7 - a6 a3,
  //   and c0-c5 the same of rows 2 and 3 (c0 = a8 a13 - a12 a9, ...);
  //   determinant = s0 c5 - s1 c4 + s2 c3 + s3 c2 - s4 c1 + s5 c0.
  Lanes r0, r1, r2, r3;
  __builtin_memcpy(&r0, &m[0], sizeof r0);
  __builtin_memcpy(&r1, &m[4], sizeof r1);
  __builtin_memcpy(&r2, &m[8], sizeof r2);
  __builtin_memcpy(&r3, &m[12], sizeof r3);
  Lanes s0123 = __builtin_shufflevector(r0, r0, 0, 0, 0, 1) * __builtin_shufflevector(r1, r1, 1, 2, 3, 2) -
                __builtin_shufflevector(r1, r1, 0, 0, 0, 1) * __builtin_shufflevector(r0, r0, 1, 2, 3, 2);
  Lanes c0123 = __builtin_shufflevector(r2, r2, 0, 0, 0, 1) * __builtin_shufflevector(r3, r3, 1, 2, 3, 2) -
                __builtin_shufflevector(r3, r3, 0, 0, 0, 1) * __builtin_shufflevector(r2, r2, 1, 2, 3, 2);
  // (s4, s5, c4, c5)
  Lanes s45c45 = __builtin_shufflevector(r0, r2, 1, 2, 5, 6) * __builtin_shufflevector(r1, r3, 3, 3, 7, 7) -
                 __builtin_shufflevector(r1, r3, 1, 2, 5, 6) * __builtin_shufflevector(r0, r2, 3, 3, 7, 7);

  Lanes front = s0123 * __builtin_shufflevector(s45c45, c0123, 3, 2, 7, 6);  // s0 c5, s1 c4, s2 c3, s3 c2
  Lanes back = s45c45 * __builtin_shufflevector(c0123, c0123, 1, 0, 1, 0);   // s4 c1, s5 c0
  float determinant = front[0] - front[1] + front[2] + front[3] - back[0] + back[1];
  if (determinant == 0.0f) return determinant;

  // Row i of the adjugate is A x - B y + C z lane by lane, A, B and C taken
  // from the columns of rows 1, 0, 3, 2 with alternate lanes negated, and
  // x, y, z the minors (c, c, s, s) of one index each.
  Lanes low10 = __builtin_shufflevector(r1, r0, 0, 4, 1, 5), high10 = __builtin_shufflevector(r1, r0, 2, 6, 3, 7);
  Lanes low32 = __builtin_shufflevector(r3, r2, 0, 4, 1, 5), high32 = __builtin_shufflevector(r3, r2, 2, 6, 3, 7);
  // column k of rows 1, 0, 3, 2: (a[4 + k], a[k], a[12 + k], a[8 + k])
  Lanes v0 = __builtin_shufflevector(low10, low32, 0, 1, 4, 5);
  Lanes v1 = __builtin_shufflevector(low10, low32, 2, 3, 6, 7);
  Lanes v2 = __builtin_shufflevector(high10, high32, 0, 1, 4, 5);
  Lanes v3 = __builtin_shufflevector(high10, high32, 2, 3, 6, 7);
  const LaneBits odd = {0, int(0x80000000u), 0, int(0x80000000u)};
  const LaneBits even = {int(0x80000000u), 0, int(0x80000000u), 0};
  Lanes m5 = __builtin_shufflevector(s45c45, s45c45, 3, 3, 1, 1);  // c5 c5 s5 s5
  Lanes m4 = __builtin_shufflevector(s45c45, s45c45, 2, 2, 0, 0);  // c4 c4 s4 s4
  Lanes m3 = __builtin_shufflevector(c0123, s0123, 3, 3, 7, 7);
  Lanes m2 = __builtin_shufflevector(c0123, s0123, 2, 2, 6, 6);
  Lanes m1 = __builtin_shufflevector(c0123, s0123, 1, 1, 5, 5);
  Lanes m0 = __builtin_shufflevector(c0123, s0123, 0, 0, 4, 4);
  Lanes v0even = FlipSigns(v0, even), v0odd = FlipSigns(v0, odd);
  Lanes v1even = FlipSigns(v1, even), v1odd = FlipSigns(v1, odd);
  Lanes v2even = FlipSigns(v2, even), v2odd = FlipSigns(v2, odd);
  Lanes v3odd = FlipSigns(v3, odd);
  // e.g. element 0 = a5 c5 - a6 c4 + a7 c3, element 1 = -a1 c5 + a2 c4 - a3 c3
  Lanes row0 = v1odd * m5 - v2odd * m4 + v3odd * m3;
  Lanes row1 = v0even * m5 - v2even * m2 + FlipSigns(v3, even) * m1;
  Lanes row2 = v0odd * m4 - v1odd * m2 + v3odd * m0;
  Lanes row3 = v0even * m3 - v1even * m1 + v2even * m0;

  // One division and sixteen products: a division costs several products.
  const float reciprocal = 1.0f / determinant;
  row0 *= reciprocal;
  row1 *= reciprocal;
  row2 *= reciprocal;
  row3 *= reciprocal;
  __builtin_memcpy(&out.m[0], &row0, sizeof row0);
  __builtin_memcpy(&out.m[4], &row1, sizeof row1);
  __builtin_memcpy(&out.m[8], &row2, sizeof row2);
  __builtin_memcpy(&out.m[12], &row3, sizeof row3);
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
