// One detection of the hash space over 10,000 spheres against ODE 0.16's
// dHashSpace (levels -3 to 10) with dSpaceCollide on the same spheres: both
// hand every pair of overlapping boxes to a callback that counts them.
// Radii 0.5 to 1 in a cube that gives each sphere a few neighbours.
#include <benchmark/benchmark.h>
#include <ode/ode.h>

#include <random>
#include <vector>

#include "collision/spaces/CollisionSpaceHash.h"
#include "collision/shapes/CollisionSphere.h"
#include "collision/CollisionSubsystem.h"
#include "core/GlobalState.h"

namespace {

constexpr int kSpheres = 10000;

struct Sphere {
  float3 centre;
  float radius;
};

struct Scene {
  CollisionSpaceHash* space = nullptr;
  dSpaceID odeSpace = nullptr;
};

const Scene& GetScene() {
  static Scene* scene = [] {
    RegisterCollisionSubsystem();
    ResetGlobalState();
    RegisterCollisionSphereClass();
    dInitODE2(0);
    auto* made = new Scene;
    made->space = new CollisionSpaceHash;
    made->odeSpace = dHashSpaceCreate(nullptr);
    dHashSpaceSetLevels(made->odeSpace, CollisionSpaceHash::DefaultMinLevel, CollisionSpaceHash::DefaultMaxLevel);
    std::mt19937 random(77);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    float side = 60.0f;
    for (int i = 0; i < kSpheres; ++i) {
      float3 centre(unit(random) * side, unit(random) * side, unit(random) * side);
      float radius = 0.5f + 0.5f * unit(random);
      auto* sphere = new CollisionSphere;
      sphere->SetRadius(radius);
      sphere->SetPos(centre);
      made->space->AddVolume(sphere);
      dGeomID geom = dCreateSphere(made->odeSpace, radius);
      dGeomSetPosition(geom, centre.x, centre.y, centre.z);
    }
    return made;
  }();
  return *scene;
}

void CountOurs(void* data, CollisionVolume*, CollisionVolume*) { ++*static_cast<int64*>(data); }
void CountOde(void* data, dGeomID, dGeomID) { ++*static_cast<int64*>(data); }

void BM_HashSpaceDetection(benchmark::State& state) {
  const Scene& scene = GetScene();
  int64 pairs = 0;
  for (auto _ : state) {
    pairs = 0;
    scene.space->NarrowPhase(&pairs, &CountOurs);
    benchmark::DoNotOptimize(pairs);
  }
  state.counters["pairs"] = double(pairs);
}
BENCHMARK(BM_HashSpaceDetection)->Unit(benchmark::kMillisecond);

void BM_OdeHashSpaceCollide(benchmark::State& state) {
  const Scene& scene = GetScene();
  int64 pairs = 0;
  for (auto _ : state) {
    pairs = 0;
    dSpaceCollide(scene.odeSpace, &pairs, &CountOde);
    benchmark::DoNotOptimize(pairs);
  }
  state.counters["pairs"] = double(pairs);
}
BENCHMARK(BM_OdeHashSpaceCollide)->Unit(benchmark::kMillisecond);

}  // namespace
