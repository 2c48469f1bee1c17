#pragma once
// Angle helpers: wrapping into a standard range and the signed angle between
// two 2D directions. All angles are radians.
#include "core/math/Vector.h"

constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 2.0f * kPi;

// a wrapped into [0, 2 pi).
float WrapAngle02Pi(float a);
// a wrapped into [-pi, pi]; an angle already in that range is returned as is.
float WrapAngleMinusPiPi(float a);
// The angle that turns direction a onto direction b, in [-pi, pi]: positive
// counter-clockwise (a.x b.y - a.y b.x >= 0). Neither needs unit length; a
// zero vector gives 0.
float SignedAngle2D(const float2& a, const float2& b);
