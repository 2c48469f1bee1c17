#include "core/math/Ellipse.h"

#include <algorithm>
#include <cmath>

namespace {

// The closest point to (x, y) with x, y >= 0 in the general case: Newton's
// method on F(t) = P² Q² - A Q² - B P² with P = t + a², Q = t + b²,
// A = a² x², B = b² y²; the closest point is (a² x / P, b² y / Q). The wanted
// root is the only one above -min(a², b²): F is negative below it and
// positive above it, so a bracket keeps Newton on that root (steps that
// leave it bisect instead). Doubles keep the quartic's terms exact enough.
float2 ClosestPointNewton(double a, double b, double x, double y) {
  double aa = a * a, bb = b * b;
  double A = aa * x * x, B = bb * y * y;
  bool outside = (x / a) * (x / a) + (y / b) * (y / b) >= 1.0;
  double low = -std::min(aa, bb);
  double high = outside ? std::max(a, b) * std::sqrt(x * x + y * y) : 0.0;
  double t = high;
  for (int step = 0; step < 64; ++step) {
    double P = t + aa, Q = t + bb;
    double F = P * P * Q * Q - A * Q * Q - B * P * P;
    if (std::fabs(F) < 1e-6) break;
    if (F > 0.0)
      high = t;
    else
      low = t;
    double slope = 2.0 * ((P + Q) * P * Q - A * Q - B * P);
    double next = t - F / slope;
    if (!(next > low && next < high)) next = 0.5 * (low + high);
    if (next == t) break;
    t = next;
  }
  return {float(aa * x / (t + aa)), float(bb * y / (t + bb))};
}

// The closest point to (0, y), y >= 0, on the ellipse with the semi-axis a
// across and b along the point's axis. On the longer axis a point near the
// centre is closest to two points off the axis (the one with positive x is
// taken); otherwise the axis end is closest.
float2 ClosestPointOnAxis(float a, float b, float y) {
  float focal = b * b - a * a;
  if (b > a && y * b < focal) {
    float along = b * b * y / focal;
    float ratio = along / b;
    return {a * std::sqrt(std::max(0.0f, 1.0f - ratio * ratio)), along};
  }
  return {0.0f, b};
}

}  // namespace

float SolveCylinderContact(float a, float b, float x, float y, float2& closest) {
  a = std::fabs(a);
  b = std::fabs(b);
  // Solve in the first quadrant and mirror back.
  float px = std::fabs(x), py = std::fabs(y);
  float2 c;
  if (a == 0.0f || b == 0.0f || b / a > 10000.0f || a / b > 10000.0f) {
    c = a >= b ? float2(std::min(px, a), 0.0f) : float2(0.0f, std::min(py, b));
  } else if (px < 1e-12f) {
    c = ClosestPointOnAxis(a, b, py);
  } else if (py < 1e-12f) {
    float2 swapped = ClosestPointOnAxis(b, a, px);
    c = {swapped.y, swapped.x};
  } else {
    c = ClosestPointNewton(a, b, px, py);
  }
  closest = {std::copysign(c.x, x), std::copysign(c.y, y)};
  return (float2(px, py) - c).Length();
}
