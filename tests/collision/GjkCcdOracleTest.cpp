// GJK and the refined contact axis against libccd on seeded random pairs of
// spheres, boxes, ellipsoids and point hulls (sizes 0.1 to 10, random
// poses). libccd sees the same shapes through double-precision support
// functions of its own.
//
// A pair is compared only where the answer is clear: separated by more than
// 1e-4 x size (libccd finds no intersection even with both shapes grown by
// that much), or overlapping by more than that (libccd's EPA depth). There
// our separated-or-intersecting answer must be libccd's, GJK stays within its
// iterations and its vector finite. For overlaps the depth along our refined
// axis is never below EPA's depth by more than 2% + 1e-4 x size (EPA
// approaches the true depth from below on curved shapes). MPR measures the
// depth along the centre line, an upper bound of the true depth: on curved
// shapes ours must not exceed it by more than 2% + 1e-4 x size plus the
// refinement's margin; on boxes and hulls the refinement may stop at an edge
// saddle above it, which is counted and bounded.
#include <gtest/gtest.h>
#include <ccd/ccd.h>

#include <cmath>

#include "CollisionFixture.h"
#include "ConvexPairs.h"
#include "collision/narrowphase/ConvexPath.h"
#include "collision/narrowphase/Gjk.h"

namespace {

constexpr int kGjkPairs = 20000;
constexpr double kSizeTolerance = 1e-4;
constexpr double kDepthTolerance = 0.02;

class GjkCcdOracleTest : public CollisionFixture {
 protected:
  void SetUp() override {
    CollisionFixture::SetUp();
    RegisterCollisionSphereClass();
    InitOracleCcd(ccd);
  }

  // One random pair, posed on the fixture's volumes (a sphere or a test
  // shape on each side) and on libccd's records.
  struct RandomPair {
    ConvexKind kindA, kindB;
    CollisionVolume* a;
    CollisionVolume* b;
    OracleShape oracleA, oracleB;
    double size;  // the larger shape's
  };

  RandomPair MakePair() {
    if (!spheres[0]) {
      for (auto& sphere : spheres) sphere = Keep(new CollisionSphere);
      for (auto& side : shapes)
        for (int kind = BOX; kind < KIND_COUNT; ++kind)
          side[kind] = Keep(new ConvexTestShape(ConvexTestShape::BOX, {1, 1, 1}));
    }
    RandomPair pair;
    pair.kindA = maker.RandomKind();
    pair.kindB = maker.RandomKind();
    pair.a = maker.Pose(pair.kindA, float3(), spheres[0], shapes[0][pair.kindA], pair.oracleA);
    float3 offset = maker.UnitVector() * (float(pair.oracleA.size) * maker.Uniform(0.0f, 1.6f));
    pair.b = maker.Pose(pair.kindB, offset, spheres[1], shapes[1][pair.kindB], pair.oracleB);
    pair.size = std::fmax(pair.oracleA.size, pair.oracleB.size);
    return pair;
  }

  ConvexPairMaker maker{76};
  ccd_t ccd;
  CollisionSphere* spheres[2] = {};
  ConvexTestShape* shapes[2][KIND_COUNT] = {};
};

bool IsFinite(const float3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

TEST_F(GjkCcdOracleTest, IntersectionAndRefinedDepthAgreeWithLibccd) {
  int compared = 0, overlaps = 0, failures = 0;
  double worstMpr = -1.0;  // the largest (ours - MPR) / MPR seen
  double worstEpa = 0.0;   // the largest (ours - EPA) / EPA seen
  int saddles = 0;           // polytope overlaps whose axis stopped above MPR's depth
  int polytopeOverlaps = 0;  // overlaps with a box or a hull
  ResetGjkStats();
  for (int pair = 0; pair < kGjkPairs && failures < 5; ++pair) {
    auto [kindA, kindB, a, b, oracleA, oracleB, size] = MakePair();
    double tolerance = kSizeTolerance * size;

    float3 v = (b->GetBoundCenter() - a->GetBoundCenter()).GetNormalized();
    int result = GjkIntersect(a, b, v);
    if (GetGjkStats().iterations > GJK_MAX_ITERATIONS || !IsFinite(v)) {
      ADD_FAILURE() << "pair " << pair << ": " << GetGjkStats().iterations << " iterations, vector finite "
                    << IsFinite(v);
      ++failures;
      continue;
    }
    bool theyIntersect = ccdGJKIntersect(&oracleA, &oracleB, &ccd) != 0;
    ccd_real_t epaDepth = 0, mprDepth = 0;
    ccd_vec3_t direction, position;
    if (theyIntersect) {
      if (ccdGJKPenetration(&oracleA, &oracleB, &ccd, &epaDepth, &direction, &position) != 0) continue;
      if (epaDepth <= tolerance) continue;
    } else {
      oracleA.grow = oracleB.grow = tolerance;
      if (ccdGJKIntersect(&oracleA, &oracleB, &ccd)) continue;
    }
    ++compared;
    if ((result > GJK_SEPARATED) != theyIntersect) {
      ADD_FAILURE() << "pair " << pair << " (kinds " << kindA << ", " << kindB << "): GJK " << result
                    << ", libccd intersects " << theyIntersect << " (EPA depth " << epaDepth << ", size " << size
                    << ", iterations " << GetGjkStats().iterations << ", v " << v.x << " " << v.y << " " << v.z << ")";
      ++failures;
      continue;
    }
    if (!theyIntersect) continue;
    ++overlaps;
    if (ccdMPRPenetration(&oracleA, &oracleB, &ccd, &mprDepth, &direction, &position) != 0) continue;
    float3 axis = v;
    bool found = FindConvexAxis(a, b, axis, false);
    double depth = ConvexOverlap(a, b, axis);
    worstMpr = std::fmax(worstMpr, (depth - mprDepth) / mprDepth);
    worstEpa = std::fmax(worstEpa, (depth - epaDepth) / epaDepth);
    // Along any axis the overlap is at least the true depth, which EPA
    // approaches from below.
    bool ok = found && IsFinite(axis) && depth >= epaDepth - (kDepthTolerance * epaDepth + tolerance);
    // The refinement stops within its margin of a stationary axis. On smooth
    // shapes that is the least overlap; polytopes (hulls, boxes) also have
    // edge saddles, where it can stop above MPR's depth: counted, not failed.
    bool withinMpr = depth <= mprDepth * (1.0 + kDepthTolerance) + tolerance + GJK_PENETRATION_MARGIN;
    bool smooth = (kindA == SPHERE || kindA == ELLIPSOID) && (kindB == SPHERE || kindB == ELLIPSOID);
    if (smooth) ok = ok && withinMpr;
    else if (!withinMpr) ++saddles;
    if (!smooth) ++polytopeOverlaps;
    if (!ok) {
      ADD_FAILURE() << "pair " << pair << " (kinds " << kindA << ", " << kindB << ", size " << size
                    << "): depth along our axis " << depth << ", MPR " << mprDepth << ", EPA " << epaDepth
                    << ", axis found " << found;
      ++failures;
    }
  }
  EXPECT_LE(GetGjkStats().mostIterations, GJK_MAX_ITERATIONS);
  EXPECT_GT(compared, kGjkPairs * 9 / 10);
  EXPECT_GT(overlaps, kGjkPairs / 4);
  // Measured on this seed: 226 of 11,881 polytope overlaps, up to 162% above MPR's depth.
  EXPECT_LE(saddles, polytopeOverlaps / 40);
  std::printf("compared %d pairs, %d overlaps; depth over MPR at worst %+.2f%%, over EPA at worst %+.2f%%; "
              "%d of %d polytope overlaps above MPR; most GJK iterations %d\n",
              compared, overlaps, 100.0 * worstMpr, 100.0 * worstEpa, saddles, polytopeOverlaps,
              GetGjkStats().mostIterations);
}

}  // namespace

// The whole cold path a new pair runs (GJK, the expanding polytope, the
// descent or the search and polish) against libccd's EPA on the same random
// pairs. Ours is the least overlap: along libccd's direction the shapes
// overlap no less than along ours (within 0.5% + 1e-4 x size: a pair sunk
// nearly whole into the other has two least overlaps nearly alike, and ours
// may settle in the one a hair deeper), and ours is no shallower than
// libccd's depth, which its polytope approaches from inside (within 2% +
// 1e-4 x size). Where the two normals part by more than 3
// degrees, libccd's polytope stopped short of the least (its direction
// overlaps more than its depth says) or the least is not unique (nearly
// concentric spheres): the first rule holds there too, so our normal is
// libccd's within 3 degrees or overlaps as little (counted, the ones where
// libccd's direction overlaps within 2% + 1e-4 x size of its depth apart).
TEST_F(GjkCcdOracleTest, LeastPenetrationAgreesWithLibccdDepthAndNormal) {
  constexpr int kPairs = 4000;
  constexpr double kNormalCosine = 0.99863;  // 3 degrees
  constexpr double kTwinShare = 0.005;
  int compared = 0, parted = 0, partedCertain = 0, failures = 0;
  for (int pair = 0; pair < kPairs && failures < 5; ++pair) {
    auto [kindA, kindB, a, b, oracleA, oracleB, size] = MakePair();
    double tolerance = kSizeTolerance * size;
    ccd_real_t epaDepth = 0;
    ccd_vec3_t direction, position;
    if (!ccdGJKIntersect(&oracleA, &oracleB, &ccd)) continue;
    if (ccdGJKPenetration(&oracleA, &oracleB, &ccd, &epaDepth, &direction, &position) != 0) continue;
    if (epaDepth <= tolerance) continue;
    ++compared;
    float3 axis;
    float overlap = 0.0f;
    bool found = FindLeastPenetration(a, b, axis, overlap);
    // libccd's direction, turned the way along which the shapes overlap least.
    float3 theirs = float3(float(direction.v[0]), float(direction.v[1]), float(direction.v[2])).GetNormalized();
    if (ConvexOverlap(a, b, -theirs) < ConvexOverlap(a, b, theirs)) theirs = -theirs;
    double alongOurs = ConvexOverlap(a, b, axis), alongTheirs = ConvexOverlap(a, b, theirs);
    bool ok = found && IsFinite(axis) && alongOurs <= alongTheirs * (1.0 + kTwinShare) + tolerance &&
              alongOurs >= epaDepth - (kDepthTolerance * epaDepth + tolerance);
    if (axis.Dot(theirs) < kNormalCosine) {
      ++parted;
      if (alongTheirs <= epaDepth * (1.0 + kDepthTolerance) + tolerance) ++partedCertain;
    }
    if (!ok) {
      ADD_FAILURE() << "pair " << pair << " (kinds " << kindA << ", " << kindB << ", size " << size << "): found "
                    << found << ", overlap along ours " << alongOurs << ", along libccd's " << alongTheirs
                    << ", libccd's depth " << epaDepth << ", normals' cosine " << axis.Dot(theirs);
      ++failures;
    }
  }
  EXPECT_GT(compared, kPairs / 2);
  std::printf("least penetration: %d overlaps compared with libccd's EPA, %d with normals over 3 degrees apart "
              "(%d of them where libccd's direction is a least overlap too)\n",
              compared, parted, partedCertain);
}
