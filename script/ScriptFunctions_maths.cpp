// Mathematics, random numbers and noise, quaternion builders and 2D line
// intersection of the built-in function library.
#include <cmath>

#include "core/Random.h"
#include "core/Scalar.h"
#include "core/math/Angles.h"
#include "core/math/Intersection.h"
#include "core/math/Matrix4.h"
#include "core/math/Noise.h"
#include "core/math/RandomHelpers.h"
#include "script/ScriptFunctions.h"

namespace script_library {

namespace {

// The standard functions run in double precision, the result stored as float.
template <double (*F)(double)>
float InDouble(float x) {
  return float(F(double(x)));
}

quaternion AxisRotation(float angle, const float3& axis) {
  quaternion q;
  q.FromAxisAngle(angle, axis);
  return q;
}

}  // namespace

float Max(float a, float b) { return a > b ? a : b; }
float Min(float a, float b) { return a < b ? a : b; }
float Ensure02Pi(float angle) { return WrapAngle02Pi(angle); }
float EnsureMinusPiToPi(float angle) { return WrapAngleMinusPiPi(angle); }
float Cos(float x) { return InDouble<std::cos>(x); }
float Sin(float x) { return InDouble<std::sin>(x); }
float Tan(float x) { return InDouble<std::tan>(x); }
float Atan(float x) { return InDouble<std::atan>(x); }
float Acos(float x) { return InDouble<std::acos>(x); }
float Asin(float x) { return InDouble<std::asin>(x); }
float Fabs(float x) { return InDouble<std::fabs>(x); }
float Sqrt(float x) { return float(SafeSqrt(double(x))); }

// The signed angle from the x axis to (x, y).
float Atan2(float y, float x) { return SignedAngle2D(float2(1.0f, 0.0f), float2(x, y)); }

// On uint32, so that the absolute value of INT_MIN wraps to itself.
int32 Abs(int32 x) { return int32(x < 0 ? 0u - uint32(x) : uint32(x)); }

float Round(float x) { return float(std::floor(double(x) + 0.5)); }
// A NaN compares false and gives -1.
float Fsign(float x) { return x >= 0.0f ? 1.0f : -1.0f; }
float Fclamp(float x, float low, float high) { return Min(Max(x, low), high); }
float Lerp(float a, float b, float t) { return (b - a) * t + a; }
float Pow(float a, float b) { return float(std::pow(double(a), double(b))); }

int32 Rand(int32 n) { return n < 1 ? 0 : NextRandom() % n; }
float Frand() { return RandomUnit(); }
float Noise(float x) { return Noise1D(x); }
float Perlin(float x, int32 octaves, float persistence) { return PerlinNoise1D(x, octaves, persistence); }

float3 GetRandomVector3f() {
  // One statement per draw: the components take the draws in x, y, z order.
  float x = RandomRange(-1.0f, 1.0f);
  float y = RandomRange(-1.0f, 1.0f);
  float z = RandomRange(-1.0f, 1.0f);
  return float3(x, y, z).GetNormalized();
}

quaternion GetRotationX(float angle) { return AxisRotation(angle, float3(1.0f, 0.0f, 0.0f)); }
quaternion GetRotationY(float angle) { return AxisRotation(angle, float3(0.0f, 1.0f, 0.0f)); }
quaternion GetRotationZ(float angle) { return AxisRotation(angle, float3(0.0f, 0.0f, 1.0f)); }

quaternion EulerToQuaternion(float3 angles) { return QuaternionFromEuler(angles.x, angles.y, angles.z); }

// The length of the rotation vector is the angle; its direction the axis.
quaternion AxisAngleToQuaternion(float3 rotation) {
  float angle = rotation.Length();
  float3 axis = angle != 0.0f ? rotation / angle : rotation;
  return AxisRotation(angle, axis);
}

quaternion MatrixToQuaternion(float3 row0, float3 row1, float3 row2) {
  const float rows[12] = {row0.x, row0.y, row0.z, 0.0f, row1.x, row1.y, row1.z, 0.0f, row2.x, row2.y, row2.z, 0.0f};
  Matrix4 matrix;
  matrix.FromRotation(rows);
  return matrix.ToQuaternion();
}

// Whole lines, not segments: the crossing counts wherever it lies. The line
// parameter is written only when the lines are not parallel.
float2 LineVsLineIntersect(float2 p0, float2 p1, float2 q0, float2 q1) {
  float2 direction = p1 - p0;
  float s = NAN, t = NAN;
  IntersectLines2D(p0, direction, q0, q1 - q0, s, t);
  if (std::isnan(s)) return float2();
  return p0 + direction * s;
}

}  // namespace script_library
