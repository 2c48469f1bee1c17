// The convex hull of 10,000 points in a cube, in a ball and on a sphere,
// compared with Qhull's triangulated hull ("qhull Qt") of the same points.
// Our side works in float on the float points (the hull's point and face
// lists, no mesh made); Qhull in double on the same values converted once,
// outside the timed loop. Each Qhull run includes setting up and freeing its
// context, as one call of ours includes its own allocations.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <vector>

#include "editor/ConvexHull.h"

extern "C" {
#include <libqhull_r/libqhull_r.h>
}

namespace {

constexpr int kPoints = 10000;

enum Kind { CUBE, BALL, SPHERE };

const std::vector<float3>& Points(int kind) {
  static std::vector<float3> sets[3];
  std::vector<float3>& points = sets[kind];
  if (points.empty()) {
    std::mt19937 rng(12345u + unsigned(kind));
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::normal_distribution<float> gauss;
    while (int(points.size()) < kPoints) {
      float3 p(unit(rng), unit(rng), unit(rng));
      if (kind == BALL && p.LengthSquared() > 1.0f) continue;
      if (kind == SPHERE) {
        p = float3(gauss(rng), gauss(rng), gauss(rng));
        if (p.LengthSquared() < 1e-6f) continue;
        p.Normalize();
      }
      points.push_back(p);
    }
  }
  return points;
}

void BM_Ours(benchmark::State& state) {
  const std::vector<float3>& points = Points(int(state.range(0)));
  ConvexHullLists hull;
  for (auto _ : state) {
    ComputeConvexHull(points.data(), int(points.size()), hull);
    benchmark::DoNotOptimize(hull.faces.data());
  }
  state.counters["faces"] = double(hull.faces.size());
}

void BM_Qhull(benchmark::State& state) {
  const std::vector<float3>& points = Points(int(state.range(0)));
  std::vector<coordT> coords;
  for (const float3& p : points) coords.insert(coords.end(), {p.x, p.y, p.z});
  std::vector<coordT> work;
  int faces = 0;
  for (auto _ : state) {
    work = coords;  // Qhull may move its input points
    qhT context;
    qhT* qh = &context;
    qh_zero(qh, stderr);
    char options[] = "qhull Qt";
    if (qh_new_qhull(qh, 3, int(points.size()), work.data(), False, options, nullptr, stderr) == 0)
      faces = qh->num_facets;
    int curlong, totlong;
    qh_freeqhull(qh, !qh_ALL);
    qh_memfreeshort(qh, &curlong, &totlong);
  }
  state.counters["faces"] = double(faces);
}

BENCHMARK(BM_Ours)->ArgName("cube_ball_sphere")->DenseRange(CUBE, SPHERE)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Qhull)->ArgName("cube_ball_sphere")->DenseRange(CUBE, SPHERE)->Unit(benchmark::kMillisecond);

}  // namespace
