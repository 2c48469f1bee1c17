// One update-and-report step of 10,000 moving boxes: the sweep-and-prune
// engine, and the sweep-and-prune space with its callbacks and pair records,
// against Bullet's btAxisSweep3 (setAabb, then calculateOverlappingPairs) and
// ODE 0.16's dSweepAndPruneSpace (dGeomSetPosition, then dSpaceCollide with a
// counting callback). Unit boxes in a cube that gives each a few neighbours;
// every step moves every box by a small step back or forth.
#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>
#include <ode/ode.h>

#include <cmath>
#include <random>
#include <vector>

#include "collision/sweepandprune/ArraySweepAndPrune.h"
#include "collision/spaces/CollisionSpaceSweepnPrune.h"
#include "collision/shapes/CollisionSphere.h"
#include "collision/CollisionSubsystem.h"
#include "core/GlobalState.h"

namespace {

constexpr int kBoxes = 10000;
constexpr float kSide = 60.0f;
constexpr float kHalf = 0.5f;

std::vector<float3> MakeCentres() {
  std::mt19937 random(78);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::vector<float3> centres;
  for (int i = 0; i < kBoxes; ++i) centres.emplace_back(unit(random) * kSide, unit(random) * kSide, unit(random) * kSide);
  return centres;
}

// The offset of box i at a step: a small oscillation, different per box.
float3 Offset(int i, int64 step) {
  float phase = float(step % 16) * 0.39f + float(i % 7);
  return float3(0.05f * std::sin(phase), 0.05f * std::cos(phase), 0.03f * std::sin(phase * 1.3f));
}

uintptr_t CountCreated(uintptr_t, uintptr_t, void* count) {
  ++*static_cast<int64*>(count);
  return 1;
}
void CountDeleted(uintptr_t, uintptr_t, void* count, uintptr_t) { ++*static_cast<int64*>(count); }

void BM_SapEngine(benchmark::State& state) {
  std::vector<float3> centres = MakeCentres();
  ArraySweepAndPrune engine;
  std::vector<uint32> handles;
  for (int i = 0; i < kBoxes; ++i) {
    const float3& c = centres[size_t(i)];
    float box[6] = {c.x - kHalf, c.y - kHalf, c.z - kHalf, c.x + kHalf, c.y + kHalf, c.z + kHalf};
    handles.push_back(engine.AddObject(uintptr_t(i + 1) * 4, 0, box));
  }
  int64 events = 0;
  engine.DumpPairs(&CountCreated, &CountDeleted, &events, nullptr);
  int64 step = 0;
  for (auto _ : state) {
    ++step;
    for (int i = 0; i < kBoxes; ++i) {
      float3 c = centres[size_t(i)] + Offset(i, step);
      float box[6] = {c.x - kHalf, c.y - kHalf, c.z - kHalf, c.x + kHalf, c.y + kHalf, c.z + kHalf};
      engine.UpdateObject(handles[size_t(i)], box);
    }
    benchmark::DoNotOptimize(engine.DumpPairs(&CountCreated, &CountDeleted, &events, nullptr));
  }
  state.counters["pairs"] = double(engine.GetPairCount());
}
BENCHMARK(BM_SapEngine)->Unit(benchmark::kMillisecond);

void BM_SapSpace(benchmark::State& state) {
  RegisterCollisionSubsystem();
  ResetGlobalState();
  RegisterCollisionSphereClass();
  RegisterCollisionSpaceSweepnPruneClass();
  std::vector<float3> centres = MakeCentres();
  auto* space = new CollisionSpaceSweepnPrune;
  space->SetMaxVolumes(kBoxes);
  std::vector<CollisionSphere*> spheres;
  for (int i = 0; i < kBoxes; ++i) {
    auto* sphere = new CollisionSphere;
    sphere->SetRadius(kHalf);
    sphere->SetPos(centres[size_t(i)]);
    space->AddVolume(sphere);
    spheres.push_back(sphere);
  }
  space->BroadPhase();
  int64 step = 0;
  for (auto _ : state) {
    ++step;
    for (int i = 0; i < kBoxes; ++i) spheres[size_t(i)]->SetPos(centres[size_t(i)] + Offset(i, step));
    space->BroadPhase();
  }
  state.counters["pairs"] = double(space->GetActivePairCount());
}
BENCHMARK(BM_SapSpace)->Unit(benchmark::kMillisecond);

void BM_BulletAxisSweep3(benchmark::State& state) {
  std::vector<float3> centres = MakeCentres();
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher(&config);
  btAxisSweep3 sweep(btVector3(-10, -10, -10), btVector3(kSide + 10, kSide + 10, kSide + 10), 16384, nullptr, true);
  std::vector<btBroadphaseProxy*> proxies;
  btVector3 half(kHalf, kHalf, kHalf);
  for (int i = 0; i < kBoxes; ++i) {
    const float3& c = centres[size_t(i)];
    btVector3 centre(c.x, c.y, c.z);
    proxies.push_back(sweep.createProxy(centre - half, centre + half, 0, nullptr, 1, -1, &dispatcher));
  }
  sweep.calculateOverlappingPairs(&dispatcher);
  int64 step = 0;
  for (auto _ : state) {
    ++step;
    for (int i = 0; i < kBoxes; ++i) {
      float3 c = centres[size_t(i)] + Offset(i, step);
      btVector3 centre(c.x, c.y, c.z);
      sweep.setAabb(proxies[size_t(i)], centre - half, centre + half, &dispatcher);
    }
    sweep.calculateOverlappingPairs(&dispatcher);
    benchmark::DoNotOptimize(sweep.getOverlappingPairCache()->getNumOverlappingPairs());
  }
  state.counters["pairs"] = double(sweep.getOverlappingPairCache()->getNumOverlappingPairs());
}
BENCHMARK(BM_BulletAxisSweep3)->Unit(benchmark::kMillisecond);

void CountOde(void* data, dGeomID, dGeomID) { ++*static_cast<int64*>(data); }

void BM_OdeSweepAndPrune(benchmark::State& state) {
  dInitODE2(0);
  std::vector<float3> centres = MakeCentres();
  dSpaceID space = dSweepAndPruneSpaceCreate(nullptr, dSAP_AXES_XYZ);
  std::vector<dGeomID> geoms;
  for (int i = 0; i < kBoxes; ++i) {
    dGeomID geom = dCreateBox(space, 2 * kHalf, 2 * kHalf, 2 * kHalf);
    const float3& c = centres[size_t(i)];
    dGeomSetPosition(geom, c.x, c.y, c.z);
    geoms.push_back(geom);
  }
  int64 pairs = 0;
  int64 step = 0;
  for (auto _ : state) {
    ++step;
    for (int i = 0; i < kBoxes; ++i) {
      float3 c = centres[size_t(i)] + Offset(i, step);
      dGeomSetPosition(geoms[size_t(i)], c.x, c.y, c.z);
    }
    pairs = 0;
    dSpaceCollide(space, &pairs, &CountOde);
  }
  state.counters["pairs"] = double(pairs);
  dSpaceDestroy(space);
}
BENCHMARK(BM_OdeSweepAndPrune)->Unit(benchmark::kMillisecond);

}  // namespace

