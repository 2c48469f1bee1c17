#pragma once
// Rotations as quaternions: x, y, z, w with w last; the default is the
// identity (0, 0, 0, 1).
//
// Convention: Rotate(v) is conj(q) (v, 0) q, the same as v times ToMatrix(q)
// as a row vector, and FromAxisAngle(angle, axis) then turns vectors by
// +angle about the axis (right-handed). The product a.Multiply(b) is the
// Hamilton product a b, which rotates by a first and then by b, matching the
// row-vector matrix product ToMatrix(a) x ToMatrix(b).
//
// Nothing normalises behind the caller's back: Rotate and ToMatrix of a
// quaternion of length s scale by s squared. Normalize of the zero quaternion
// gives the identity.
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/math/Vector.h"

struct quaternion {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 1.0f;

  quaternion() = default;
  constexpr quaternion(float x, float y, float z, float w) : x(x), y(y), z(z), w(w) {}

  // Exact comparison: != is true when any of the four components differs.
  bool operator==(const quaternion&) const = default;

  // The rotation by angle (radians) about the unit axis.
  void FromAxisAngle(float angle, const float3& axis);
  // The rotation that turns +Z onto the direction (any length). A zero
  // direction gives the identity.
  void FromDirection(float3 direction);

  // The Hamilton product this q.
  quaternion Multiply(const quaternion& q) const {
    return {w * q.x + x * q.w + y * q.z - z * q.y, w * q.y - x * q.z + y * q.w + z * q.x,
            w * q.z + x * q.y - y * q.x + z * q.w, w * q.w - x * q.x - y * q.y - z * q.z};
  }
  quaternion operator*(const quaternion& q) const { return Multiply(q); }

  // conj(q) (v, 0) q = |q|² v + 2 (u x t - w t) with u = (x, y, z), t = u x v:
  // the row vector v times ToMatrix(q), in fewer multiplications. Worked on
  // whole vectors of four lanes (the fourth is ignored), each lane with the
  // very operations of the component-wise formula, so the floats are its.
  float3 Rotate(const float3& v) const {
    using Lanes = float __attribute__((vector_size(16)));
    auto yzx = [](Lanes a) { return __builtin_shufflevector(a, a, 1, 2, 0, 3); };
    auto zxy = [](Lanes a) { return __builtin_shufflevector(a, a, 2, 0, 1, 3); };
    Lanes q = {x, y, z, w};
    // v and its yzx order each from an 8-byte load and a single one joined
    // by one shuffle: the same shuffle count as shuffling p, one step less
    // before the first products.
#if defined(__SSE2__)
    // The single loads already clear the upper lanes; built from plain
    // vectors the compiler clears them a second time.
    auto join = [](const float* pair, const float* single) {
      __m128 low = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pair)));
      return Lanes(_mm_movelh_ps(low, _mm_load_ss(single)));
    };
#else
    auto join = [](const float* pair, const float* single) {
      using Pair = float __attribute__((vector_size(8)));
      Pair low;
      __builtin_memcpy(&low, pair, sizeof low);
      return Lanes(__builtin_shufflevector(low, Pair{*single, 0.0f}, 0, 1, 2, 3));
    };
#endif
    Lanes p = join(&v.x, &v.z);
    Lanes pYzx = join(&v.y, &v.x);
    // Left alone, the compiler takes these vectors apart into single loads
    // again, with nearly twice the shuffles.
    __asm__("" : "+x"(p), "+x"(pYzx), "+x"(q));
    // a x b is yzx(c) with c = a b.yzx - a.yzx b: lane by lane the products
    // of Cross. For u x t the plain form a.yzx b.zxy - a.zxy b.yzx takes t's
    // two orders as c and zxy(c), each one shuffle from c, where shuffling t
    // and the result again put two more steps on the longest path.
    Lanes qYzx = yzx(q);
    Lanes c = q * pYzx - qYzx * p;
    Lanes t = yzx(c);
    Lanes s = (qYzx * c - zxy(q) * zxy(c)) - t * __builtin_shufflevector(q, q, 3, 3, 3, 3);
    // The squared length from the scalar members: summing the lanes of q * q
    // took three shuffles to reach them.
    float lengthSquared = x * x + y * y + z * z + w * w;
    Lanes r = p * lengthSquared + (s + s);
    return {r[0], r[1], r[2]};
  }

  // The rotation as a 3x3 matrix in three rows of four floats (the fourth of
  // each row is 0); see Matrix4::FromRotation. Inline: the world-matrix walk
  // forms one per pivot and keeps the rows in registers.
  void ToMatrix(float rows[12]) const {
    float xx = x * x, yy = y * y, zz = z * z, ww = w * w;
    rows[0] = xx + ww - yy - zz;
    rows[1] = 2.0f * x * y - 2.0f * w * z;
    rows[2] = 2.0f * x * z + 2.0f * w * y;
    rows[3] = 0.0f;
    rows[4] = 2.0f * x * y + 2.0f * w * z;
    rows[5] = ww - xx + yy - zz;
    rows[6] = 2.0f * y * z - 2.0f * w * x;
    rows[7] = 0.0f;
    rows[8] = 2.0f * x * z - 2.0f * w * y;
    rows[9] = 2.0f * y * z + 2.0f * w * x;
    rows[10] = ww - xx - yy + zz;
    rows[11] = 0.0f;
  }

  // Rescales to unit length unless the squared length is already within
  // 0.9999..1.0001.
  void Normalize();
};

// Spherical interpolation from a (t = 0) to b (t = 1) along the shorter arc;
// the result is not normalised. Inline: animation loops call it per key, and
// out of line its result went back through memory.
inline quaternion QuaternionSlerp(const quaternion& a, const quaternion& b, float t) {
  float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  quaternion end = b;
  if (dot < 0.0f) {
    end = quaternion(-b.x, -b.y, -b.z, -b.w);
    dot = -dot;
  }
  float wa, wb;
  if (dot < 0.9999f) {
    float theta = std::acos(dot);
    float sinTheta = std::sin(theta);
    wa = std::sin((1.0f - t) * theta) / sinTheta;
    wb = std::sin(t * theta) / sinTheta;
  } else {
    wa = 1.0f - t;
    wb = t;
  }
  return {wa * a.x + wb * end.x, wa * a.y + wb * end.y, wa * a.z + wb * end.z,
          wa * a.w + wb * end.w};
}


// Euler angles in radians to a quaternion and back; ToEuler inverts FromEuler
// for |y| below pi/2, picks x = 0 at the gimbal lock, and gives the angles of
// the rotation q stands for whatever its length. Both work in double inside.
quaternion QuaternionFromEuler(float x, float y, float z);
float3 QuaternionToEuler(const quaternion& q);
// The same conversions carried out in double, for orientations stored as
// text: degrees with six decimals resolve finer than float arithmetic does.
quaternion QuaternionFromEulerPrecise(double x, double y, double z);
void QuaternionToEulerPrecise(const quaternion& q, double angles[3]);

static_assert(sizeof(quaternion) == 16);
static_assert(std::is_trivially_copyable_v<quaternion> && std::is_standard_layout_v<quaternion>);
