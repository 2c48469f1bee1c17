#include "core/math/Quaternion.h"

#include <cmath>
#include <numbers>

#include "core/math/Angles.h"

void quaternion::FromAxisAngle(float angle, const float3& axis) {
  float half = -angle * 0.5f;
  float s = std::sin(half);
  x = axis.x * s;
  y = axis.y * s;
  z = axis.z * s;
  w = std::cos(half);
}

void quaternion::FromDirection(float3 direction) {
  direction.Normalize();
  if (direction == float3()) {
    *this = quaternion();
  } else if (direction.z < -0.99999f) {
    *this = quaternion(0.0f, std::sin(-kPi / 2.0f), 0.0f, std::cos(-kPi / 2.0f));
  } else if (direction.z >= 0.999999f) {
    *this = quaternion();
  } else {
    float3 axis(-direction.y, direction.x, 0.0f);
    axis.Normalize();
    FromAxisAngle(std::acos(direction.z), axis);
  }
}

void quaternion::Normalize() {
  float lengthSquared = x * x + y * y + z * z + w * w;
  if (lengthSquared >= 0.9999f && lengthSquared <= 1.0001f) return;
  if (lengthSquared == 0.0f) {  // no rotation to keep: take the identity
    *this = quaternion();
    return;
  }
  float inverse = 1.0f / std::sqrt(lengthSquared);
  x *= inverse;
  y *= inverse;
  z *= inverse;
  w *= inverse;
}

quaternion QuaternionFromEulerPrecise(double x, double y, double z) {
  double cx = std::cos(x * 0.5), sx = std::sin(x * 0.5);
  double cy = std::cos(y * 0.5), sy = std::sin(y * 0.5);
  double cz = std::cos(z * 0.5), sz = std::sin(z * 0.5);
  return {float(cy * cz * sx - sy * sz * cx), float(cy * sz * sx + cz * sy * cx),
          float(cy * sz * cx - cz * sy * sx), float(sx * sy * sz + cx * cy * cz)};
}

void QuaternionToEulerPrecise(const quaternion& q, double angles[3]) {
  double x = q.x, y = q.y, z = q.z, w = q.w;
  double ww = w * w, xx = x * x, yy = y * y, zz = z * z;
  // The sine of the pitch is the one term that is not a ratio of two terms of
  // the same degree: divide by the squared length so that a float quaternion a
  // rounding away from unit length gives the angles of the rotation it stands for.
  double lengthSquared = ww + xx + yy + zz;
  double v = lengthSquared > 0.0 ? 2.0 * (z * x - y * w) / lengthSquared : 0.0;
  if (std::fabs(v) <= 0.999999) {
    angles[0] = std::atan2(2.0 * (w * x + y * z), ww - xx - yy + zz);
    angles[1] = std::asin(-v);
    angles[2] = std::atan2(2.0 * (x * y + z * w), ww + xx - yy - zz);
    return;
  }
  // Gimbal lock: only x - z (or x + z) is defined; put it all in z.
  angles[0] = 0.0;
  angles[1] = v > 0.0 ? -std::numbers::pi / 2.0 : std::numbers::pi / 2.0;
  angles[2] = std::atan2(2.0 * (w * z - x * y), -2.0 * v * (y * w + z * x));
}

quaternion QuaternionFromEuler(float x, float y, float z) { return QuaternionFromEulerPrecise(x, y, z); }

float3 QuaternionToEuler(const quaternion& q) {
  double angles[3];
  QuaternionToEulerPrecise(q, angles);
  return {float(angles[0]), float(angles[1]), float(angles[2])};
}
