#pragma once
// Distance from a point to an ellipse centred at the origin with semi-axes a
// (along x) and b (along y); used by the cylinder-pair collider. Works for a
// point inside, on or outside the ellipse. An ellipse with an axis of length
// 0, or one more than 10000 times thinner than long, is treated as the
// segment (or point) it degenerates to.
#include "core/math/Vector.h"

// Returns the distance and writes the closest point of the ellipse.
float SolveCylinderContact(float a, float b, float x, float y, float2& closest);
