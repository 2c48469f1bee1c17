#pragma once
// The engine's small vector value types: float2, float3, float4, int2, int3.
//
// They are plain structs of 32-bit components in x, y, z, w order (float3 is
// exactly three floats, 12 bytes): script values, property storage and vertex
// data copy them as raw words. The world is Y-up. Everything here is inline
// and cheap. Normalising a zero vector leaves it unchanged instead of making
// NaNs; dividing by a zero scalar follows IEEE rules (infinities) as written.
// Integer vectors wrap on overflow like script ints.
#include <cmath>
#include <cstdint>
#include <type_traits>

struct float2 {
  float x = 0.0f;
  float y = 0.0f;

  float2() = default;
  constexpr float2(float x, float y) : x(x), y(y) {}

  void Set(float newX, float newY) {
    x = newX;
    y = newY;
  }

  float2 operator+(const float2& v) const { return {x + v.x, y + v.y}; }
  float2 operator-(const float2& v) const { return {x - v.x, y - v.y}; }
  float2 operator*(float s) const { return {x * s, y * s}; }
  float2 operator/(float s) const { return {x / s, y / s}; }
  bool operator==(const float2&) const = default;

  float2 Subtract(const float2& v) const { return *this - v; }
  float2 Scale(float s) const { return *this * s; }
  float Dot(const float2& v) const { return x * v.x + y * v.y; }
  float Length() const { return std::sqrt(x * x + y * y); }

  // Divides by the length; a zero vector stays as it is.
  void Normalize() {
    float length = Length();
    if (length == 0.0f) return;
    x /= length;
    y /= length;
  }
  float2 Normalized() const {
    float2 result = *this;
    result.Normalize();
    return result;
  }
};

struct float3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  float3() = default;
  constexpr float3(float x, float y, float z) : x(x), y(y), z(z) {}

  void Set(float newX, float newY, float newZ) {
    x = newX;
    y = newY;
    z = newZ;
  }
  // Reads three consecutive floats (a matrix row, a block of script words).
  void Assign(const float* xyz) { Set(xyz[0], xyz[1], xyz[2]); }
  // Component axis (0 x, 1 y, 2 z), for loops over the axes. Indexing from
  // &x would step outside the member it points to, which the optimiser may
  // take as never happening.
  float& operator[](int axis) { return axis == 0 ? x : axis == 1 ? y : z; }
  float operator[](int axis) const { return axis == 0 ? x : axis == 1 ? y : z; }

  float3 operator+(const float3& v) const { return {x + v.x, y + v.y, z + v.z}; }
  float3 operator-(const float3& v) const { return {x - v.x, y - v.y, z - v.z}; }
  float3 operator-() const { return {-x, -y, -z}; }
  float3 operator*(float s) const { return {x * s, y * s, z * s}; }
  float3 operator/(float s) const { return {x / s, y / s, z / s}; }
  float3& operator+=(const float3& v) { return *this = *this + v; }
  float3& operator-=(const float3& v) { return *this = *this - v; }
  float3& operator*=(float s) { return *this = *this * s; }
  // Exact comparison: != is true when any component differs.
  bool operator==(const float3&) const = default;

  float Dot(const float3& v) const { return x * v.x + y * v.y + z * v.z; }
  float Dot(float vx, float vy, float vz) const { return x * vx + y * vy + z * vz; }
  float3 Cross(const float3& v) const {
    return {y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x};
  }
  float LengthSquared() const { return x * x + y * y + z * z; }
  float Length() const { return std::sqrt(LengthSquared()); }

  // Divides by the length; a zero vector stays as it is.
  void Normalize() {
    float length = Length();
    if (length == 0.0f) return;
    x /= length;
    y /= length;
    z /= length;
  }
  float3 GetNormalized() const {
    float3 result = *this;
    result.Normalize();
    return result;
  }
};

inline float3 ScaleVector3(float s, const float3& v) { return v * s; }

// Four floats; colours use it as r, g, b, a.
struct float4 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 0.0f;

  float4() = default;
  constexpr float4(float x, float y, float z, float w) : x(x), y(y), z(z), w(w) {}
  bool operator==(const float4&) const = default;
};

struct int2 {
  int32_t x = 0;
  int32_t y = 0;

  int2() = default;
  constexpr int2(int32_t x, int32_t y) : x(x), y(y) {}
  void Set(int32_t newX, int32_t newY) {
    x = newX;
    y = newY;
  }
  bool operator==(const int2&) const = default;
};

struct int3 {
  int32_t x = 0;
  int32_t y = 0;
  int32_t z = 0;

  int3() = default;
  constexpr int3(int32_t x, int32_t y, int32_t z) : x(x), y(y), z(z) {}
  void Set(int32_t newX, int32_t newY, int32_t newZ) {
    x = newX;
    y = newY;
    z = newZ;
  }
  bool operator==(const int3&) const = default;
  // Negates in place; the most negative int stays itself (wrapping).
  void Negate() {
    x = int32_t(0u - uint32_t(x));
    y = int32_t(0u - uint32_t(y));
    z = int32_t(0u - uint32_t(z));
  }
};

// A unit vector perpendicular to v (v need not be unit length). The zero
// vector, which has no perpendicular, gets (0, 0, 1).
float3 MakePerpendicularUnit(const float3& v);

// Two unit vectors p and q perpendicular to the unit normal n and to each
// other. A zero normal gets the x and y axes.
void PlaneSpace(const float3& n, float3& p, float3& q);

static_assert(sizeof(float2) == 8 && sizeof(int2) == 8);
static_assert(sizeof(float3) == 12 && sizeof(int3) == 12);
static_assert(sizeof(float4) == 16);
static_assert(std::is_trivially_copyable_v<float3> && std::is_standard_layout_v<float3>);
static_assert(std::is_trivially_copyable_v<int3> && std::is_standard_layout_v<int3>);
static_assert(std::is_trivially_copyable_v<float2> && std::is_trivially_copyable_v<int2>);
