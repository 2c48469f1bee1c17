#pragma once
// Random convex pairs for the GJK oracle test and benchmark: spheres (the
// engine's CollisionSphere) and test-side boxes, ellipsoids and point hulls
// (ConvexTestShape), sizes 0.1 to 10, random poses; and the same shapes as
// libccd sees them, through double-precision support functions of its own.
#include <ccd/ccd.h>

#include <random>
#include <utility>
#include <vector>

#include "ConvexTestShape.h"
#include "collision/shapes/CollisionSphere.h"

enum ConvexKind { SPHERE, BOX, ELLIPSOID, HULL, KIND_COUNT };

// One shape as libccd sees it, in double.
struct OracleShape {
  ConvexKind kind = SPHERE;
  double centre[3] = {};
  double axes[3][3] = {};  // the shape's axes in world space
  double extents[3] = {};  // sphere radius in [0]; box half sizes; ellipsoid radii
  std::vector<float3> points;
  double grow = 0.0;  // a margin added around the shape
  double size = 0.0;

  void LocalSupport(const double d[3], double out[3]) const;
};

// libccd's support and centre callbacks over an OracleShape, and a ccd_t set up with them.
void OracleSupport(const void* object, const ccd_vec3_t* direction, ccd_vec3_t* result);
void OracleCentre(const void* object, ccd_vec3_t* centre);
void InitOracleCcd(ccd_t& ccd);

class ConvexPairMaker {
 public:
  explicit ConvexPairMaker(unsigned seed) : random(seed) {}

  float Uniform(float low, float high) { return std::uniform_real_distribution<float>(low, high)(random); }
  float LogUniform(float low, float high);
  float3 UnitVector();
  ConvexKind RandomKind() { return ConvexKind(random() % KIND_COUNT); }
  // Poses a random shape of the kind at centre on our volume (the sphere for
  // SPHERE, else the shape) and on the oracle's record; returns our volume.
  CollisionVolume* Pose(ConvexKind kind, float3 centre, CollisionSphere* sphere, ConvexTestShape* shape,
                        OracleShape& oracle);
  // Poses a random pair on the two slots: A of a random kind at the origin,
  // B of a random kind up to 1.6 of A's size away (its centre written to
  // offset); returns A and B.
  std::pair<CollisionVolume*, CollisionVolume*> PoseNearPair(CollisionSphere* const spheres[2],
                                                             ConvexTestShape* const shapes[2], OracleShape& oracleA,
                                                             OracleShape& oracleB, float3& offset) {
    ConvexKind kindA = RandomKind(), kindB = RandomKind();
    CollisionVolume* a = Pose(kindA, float3(), spheres[0], shapes[0], oracleA);
    offset = UnitVector() * (float(oracleA.size) * Uniform(0.0f, 1.6f));
    return {a, Pose(kindB, offset, spheres[1], shapes[1], oracleB)};
  }

 private:
  std::mt19937 random;
};
