#include "CapsuleTestKit.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/ValidityCheck.h"

std::vector<std::string> ValidityRecorder::messages;

void ExpectNear(const float3& a, const float3& b, float tolerance) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

quaternion OrientZTo(const float3& axis) {
  float3 z(0.0f, 0.0f, 1.0f);
  float3 across = z.Cross(axis);
  float sine = across.Length();
  float cosine = z.Dot(axis);
  if (sine < 1e-7f) return cosine > 0.0f ? quaternion(0, 0, 0, 1) : quaternion(1, 0, 0, 0);
  float angle = std::atan2(sine, cosine);
  float3 u = across / sine;
  float s = std::sin(0.5f * angle);
  // Rotate(v) is conj(q) v q: the conjugate of the usual axis-angle form.
  return quaternion(-u.x * s, -u.y * s, -u.z * s, std::cos(0.5f * angle));
}

ValidityRecorder::ValidityRecorder() {
  messages.clear();
  SetValidityCheckHook([](const char* message) {
    messages.emplace_back(message);
    return true;
  });
}

ValidityRecorder::~ValidityRecorder() { SetValidityCheckHook(nullptr); }
