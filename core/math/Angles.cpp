#include "core/math/Angles.h"

#include <algorithm>

float WrapAngle02Pi(float a) {
  float turns = a / kTwoPi;
  float result = (turns - std::floor(turns)) * 2.0f * kPi;
  // A fraction just below 1 (a tiny negative angle, say) rounds up to a
  // full turn, which is outside the range.
  return result >= kTwoPi ? 0.0f : result;
}

float WrapAngleMinusPiPi(float a) {
  if (a >= -kPi && a <= kPi) return a;
  float result = std::fmod(a, kTwoPi);
  if (result > kPi) return result - kTwoPi;
  if (result < -kPi) return result + kTwoPi;
  return result;
}

float SignedAngle2D(const float2& a, const float2& b) {
  float2 na = a.Normalized();
  float2 nb = b.Normalized();
  if (na == float2() || nb == float2()) return 0.0f;  // a zero vector has no direction
  float angle = std::acos(std::clamp(na.Dot(nb), -1.0f, 1.0f));
  return na.x * nb.y - na.y * nb.x < 0.0f ? -angle : angle;
}
