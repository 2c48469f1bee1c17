#pragma once
// Shared pieces of the seeded oracle tests: a seeded source of sizes,
// directions and orientations, and the comparison of one of our mirrored
// contact records with a reference contact given in world terms.
#include <random>

#include "collision/narrowphase/ContactGeom.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector.h"

// Mixed into a test fixture, so that its cases read Uniform(...) and so on.
class SeededCases {
 protected:
  explicit SeededCases(unsigned seed = 20261213) : random(seed) {}

  float Uniform(float low, float high) { return std::uniform_real_distribution<float>(low, high)(random); }
  // Spread evenly over the scales from low to high.
  float LogUniform(float low, float high);
  float3 UnitVector();
  // Uniform over all rotations (a normalised 4D Gaussian).
  quaternion RandomOrient();

  std::mt19937 random;
};

// True when our record, with position and normal negated back to world
// terms, is the reference contact: position and depth within 1e-5 x size,
// normal within 1e-4 rad. A mismatch adds a test failure naming the case.
bool ContactMatches(const ContactGeom& ours, const double position[3], const double normal[3], double depth,
                    double size, int index);
