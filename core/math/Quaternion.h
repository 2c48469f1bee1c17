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
    using Pair = float __attribute__((vector_size(8)));
    Lanes q = {x, y, z, w};
    // (x, y) in one 8-byte load and z beside it: one shuffle joins them where
    // three single loads took two.
    Pair xy;
    __builtin_memcpy(&xy, &v.x, sizeof xy);
    Lanes p = __builtin_shufflevector(xy, Pair{v.z, 0.0f}, 0, 1, 2, 3);
    // p is built once and its yzx order shuffled from it: left alone, the
    // compiler builds both orders from the three loads, four shuffles more
    // (shuffles bound this function's throughput).
    __asm__("" : "+x"(p), "+x"(q));
    // a x b is yzx(a b.yzx - a.yzx b): lane by lane the products of Cross.
    Lanes qYzx = yzx(q);
    Lanes t = yzx(q * yzx(p) - qYzx * p);
    Lanes s = yzx(q * yzx(t) - qYzx * t) - t * __builtin_shufflevector(q, q, 3, 3, 3, 3);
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
