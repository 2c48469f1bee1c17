#pragma once
// Scalar helpers every subsystem relies on.
#include <cmath>

// The square root of a negative number is 0 and raises nothing; collision and
// physics code feeds it values that round below zero.
inline float SafeSqrt(float value) { return value > 0.0f ? std::sqrt(value) : 0.0f; }
inline double SafeSqrt(double value) { return value > 0.0 ? std::sqrt(value) : 0.0; }

