// GJK and the refined contact axis compared with libccd on the same 1,000
// random convex pairs (spheres, boxes, ellipsoids and point hulls of sizes
// 0.1 to 10, random poses; the pair maker of the collision tests):
//   GjkIntersect against ccdGJKIntersect, over all pairs;
//   GjkIntersect plus the refined axis of the generic path (full search and
//   GjkPenetrationAxis) against ccdMPRPenetration, over the overlapping pairs:
//   from a cold start (the centre line, as when a pair has no cached axis
//   yet); the engine's warm step from the axis its cold step cached;
//   the whole cold path the engine runs for a new pair (FindLeastPenetration:
//   GJK, the proof by a point within both shapes, else the expanding
//   polytope, descent or search and polish) against
//   ccdMPRPenetration, and against libccd's own GJK and polytope
//   (ccdGJKPenetration), the peer that also looks for the least penetration.
// The test shapes answer point depths as the engine's shapes do (a hull's
// face planes are made with the pairs, outside the timing).
// Our side asks the shapes through their virtual support mapping in float;
// libccd asks its support callbacks in double (Debian builds it with
// CCD_DOUBLE).
#include <benchmark/benchmark.h>

#include <vector>

#include "ConvexPairs.h"
#include "collision/CollisionSubsystem.h"
#include "collision/narrowphase/ConvexPath.h"
#include "collision/narrowphase/Gjk.h"
#include "core/GlobalState.h"

namespace {

constexpr int kPairs = 1000;

struct Pair {
  CollisionVolume* a;
  CollisionVolume* b;
  OracleShape oracleA, oracleB;
  float3 start;  // the unit centre line, the generic path's cold start
  float3 cached;  // the axis the pair's record holds after the engine's cold step
  bool overlapping;
};

struct Pairs {
  std::vector<Pair> all;
  std::vector<const Pair*> overlapping;
  ccd_t ccd;
};

CollisionVolume* MakeVolume(ConvexKind kind) {
  if (kind == SPHERE) return new CollisionSphere;
  return new ConvexTestShape(ConvexTestShape::BOX, {1, 1, 1});
}

const Pairs& GetPairs() {
  static Pairs* pairs = [] {
    RegisterCollisionSubsystem();
    ResetGlobalState();
    RegisterCollisionSphereClass();
    auto* made = new Pairs;
    InitOracleCcd(made->ccd);
    ConvexPairMaker maker(76);
    made->all.reserve(kPairs);
    for (int i = 0; i < kPairs; ++i) {
      Pair pair;
      ConvexKind kindA = maker.RandomKind(), kindB = maker.RandomKind();
      CollisionVolume* a = MakeVolume(kindA);
      CollisionVolume* b = MakeVolume(kindB);
      pair.a = maker.Pose(kindA, float3(), static_cast<CollisionSphere*>(a), static_cast<ConvexTestShape*>(a),
                          pair.oracleA);
      float3 offset = maker.UnitVector() * (float(pair.oracleA.size) * maker.Uniform(0.0f, 1.6f));
      pair.b = maker.Pose(kindB, offset, static_cast<CollisionSphere*>(b), static_cast<ConvexTestShape*>(b),
                          pair.oracleB);
      pair.start = (pair.b->GetBoundCenter() - pair.a->GetBoundCenter()).GetNormalized();
      pair.overlapping = ccdGJKIntersect(&pair.oracleA, &pair.oracleB, &made->ccd) != 0;
      made->all.push_back(pair);
    }
    for (Pair& pair : made->all) {
      if (!pair.overlapping) continue;
      made->overlapping.push_back(&pair);
      // What the engine's cold step caches: the settled least penetration.
      float overlap;
      FindLeastPenetration(pair.a, pair.b, pair.cached, overlap);
    }
    return made;
  }();
  return *pairs;
}

void BM_Kavel_GjkIntersect(benchmark::State& state) {
  const Pairs& pairs = GetPairs();
  for (auto _ : state) {
    int overlaps = 0;
    for (const Pair& pair : pairs.all) {
      float3 v = pair.start;
      overlaps += GjkIntersect(pair.a, pair.b, v) > 0;
    }
    benchmark::DoNotOptimize(overlaps);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(pairs.all.size()));
}
BENCHMARK(BM_Kavel_GjkIntersect);

void BM_Ccd_GJKIntersect(benchmark::State& state) {
  const Pairs& pairs = GetPairs();
  for (auto _ : state) {
    int overlaps = 0;
    for (const Pair& pair : pairs.all) overlaps += ccdGJKIntersect(&pair.oracleA, &pair.oracleB, &pairs.ccd);
    benchmark::DoNotOptimize(overlaps);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(pairs.all.size()));
}
BENCHMARK(BM_Ccd_GJKIntersect);

void BM_Kavel_RefinedAxis(benchmark::State& state) {
  const Pairs& pairs = GetPairs();
  for (auto _ : state) {
    float sum = 0.0f;
    for (const Pair* pair : pairs.overlapping) {
      float3 axis = pair->start;
      GjkIntersect(pair->a, pair->b, axis);
      FindConvexAxis(pair->a, pair->b, axis, false);
      sum += ConvexOverlap(pair->a, pair->b, axis);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(pairs.overlapping.size()));
}
BENCHMARK(BM_Kavel_RefinedAxis);

// A pair's next step, as the engine runs it (FindLeastPenetrationFrom, the
// warm path of FindLeastPenetration) from the axis its cold step cached: that
// axis where a point within both shapes still proves it, else a cold start
// where it shows a deep penetration, else GJK from it and the refinement.
void BM_Kavel_RefinedAxisWarm(benchmark::State& state) {
  const Pairs& pairs = GetPairs();
  for (auto _ : state) {
    float sum = 0.0f;
    for (const Pair* pair : pairs.overlapping) {
      float3 axis;
      float overlap = 0.0f;
      if (FindLeastPenetrationFrom(pair->a, pair->b, pair->cached, axis, overlap)) sum += overlap;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(pairs.overlapping.size()));
}
BENCHMARK(BM_Kavel_RefinedAxisWarm);

// What the engine runs for a pair met for the first time (no cached axis):
// GJK from the centre line, a face normal or a descent proved by a point
// within both shapes, else the expanding polytope and the descent, search or
// polish of the axis (FindLeastPenetration on
// volumes in no space).
void BM_Kavel_LeastPenetrationCold(benchmark::State& state) {
  const Pairs& pairs = GetPairs();
  for (auto _ : state) {
    float sum = 0.0f;
    for (const Pair* pair : pairs.overlapping) {
      float3 axis;
      float overlap = 0.0f;
      if (FindLeastPenetration(pair->a, pair->b, axis, overlap)) sum += overlap;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(pairs.overlapping.size()));
}
BENCHMARK(BM_Kavel_LeastPenetrationCold);

// libccd's penetration depth over the overlapping pairs, summed.
using CcdPenetration = int (*)(const void*, const void*, const ccd_t*, ccd_real_t*, ccd_vec3_t*, ccd_vec3_t*);
void RunCcdPenetration(benchmark::State& state, CcdPenetration penetration) {
  const Pairs& pairs = GetPairs();
  for (auto _ : state) {
    double sum = 0.0;
    for (const Pair* pair : pairs.overlapping) {
      ccd_real_t depth = 0;
      ccd_vec3_t direction, position;
      if (penetration(&pair->oracleA, &pair->oracleB, &pairs.ccd, &depth, &direction, &position) == 0) sum += depth;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(pairs.overlapping.size()));
}

// MPR: the depth along the portal it reaches from the centre line.
void BM_Ccd_MPRPenetration(benchmark::State& state) { RunCcdPenetration(state, &ccdMPRPenetration); }
BENCHMARK(BM_Ccd_MPRPenetration);

// libccd's own least penetration (GJK, then its expanding polytope to its
// default tolerance): the like-for-like peer of our cold path.
void BM_Ccd_GJKPenetration(benchmark::State& state) { RunCcdPenetration(state, &ccdGJKPenetration); }
BENCHMARK(BM_Ccd_GJKPenetration);

}  // namespace
