#include "OracleCases.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kCaseLengthTolerance = 1e-5;
constexpr double kAngleTolerance = 1e-4;

}  // namespace

float SeededCases::LogUniform(float low, float high) { return std::exp(Uniform(std::log(low), std::log(high))); }

float3 SeededCases::UnitVector() {
  for (;;) {
    float3 v(Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1));
    float length = v.Length();
    if (length > 0.1f && length <= 1.0f) return v / length;
  }
}

quaternion SeededCases::RandomOrient() {
  std::normal_distribution<float> normal;
  quaternion q(normal(random), normal(random), normal(random), normal(random));
  float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  return quaternion(q.x / length, q.y / length, q.z / length, q.w / length);
}

bool ContactMatches(const ContactGeom& ours, const double position[3], const double normal[3], double depth,
                    double size, int index) {
  double p[3] = {-ours.position.x, -ours.position.y, -ours.position.z};
  double n[3] = {-ours.normal.x, -ours.normal.y, -ours.normal.z};
  double worst = 0.0;
  for (int i = 0; i < 3; ++i) worst = std::fmax(worst, std::fabs(p[i] - position[i]));
  // The angle from the cross and dot products (acos near 1 would measure
  // the float normal's length instead).
  double cross[3] = {n[1] * normal[2] - n[2] * normal[1], n[2] * normal[0] - n[0] * normal[2],
                     n[0] * normal[1] - n[1] * normal[0]};
  double dot = n[0] * normal[0] + n[1] * normal[1] + n[2] * normal[2];
  double angle = std::atan2(std::sqrt(cross[0] * cross[0] + cross[1] * cross[1] + cross[2] * cross[2]), dot);
  bool ok = worst <= kCaseLengthTolerance * size && std::fabs(ours.depth - depth) <= kCaseLengthTolerance * size &&
            angle <= kAngleTolerance;
  if (!ok)
    ADD_FAILURE() << "case " << index << ": position off by " << worst << ", depth " << ours.depth << " vs " << depth
                  << ", normal off by " << angle << " rad (size " << size << ")";
  return ok;
}
