#pragma once
// Helpers of the capsule and cylinder tests: a vector comparison, an
// orientation that turns the node's local Z axis onto a world direction, and
// a recorder of failed validity checks.
#include <string>
#include <vector>

#include "core/math/Quaternion.h"
#include "core/math/Vector.h"

// Each component within the tolerance.
void ExpectNear(const float3& a, const float3& b, float tolerance = 1e-5f);

// The rotation (in the engine's convention) that takes local +Z to the unit axis.
quaternion OrientZTo(const float3& axis);

// Installs a validity hook that records every message until destroyed.
class ValidityRecorder {
 public:
  ValidityRecorder();
  ~ValidityRecorder();
  static std::vector<std::string> messages;
};
