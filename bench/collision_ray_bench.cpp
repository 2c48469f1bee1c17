// 10,000 line queries through 100,000 spheres: CollisionSpace::TraceLine
// (its box tree, then each candidate's own line test, nearest hit kept)
// against Bullet 3.24's btCollisionWorld::rayTest on a btDbvtBroadphase with
// a ClosestRayResultCallback. Radii 0.2 to 1 in a cube of side 400; each
// line runs 40 units from a random point in a random direction.
#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>

#include <random>
#include <vector>

#include "collision/spaces/CollisionSpaceHash.h"
#include "collision/shapes/CollisionSphere.h"
#include "collision/CollisionSubsystem.h"
#include "core/GlobalState.h"

namespace {

constexpr int kSpheres = 100000;
constexpr int kLines = 10000;
constexpr float kSide = 400.0f;
constexpr float kLineLength = 40.0f;

struct Line {
  float3 origin;
  float3 offset;
};

struct World {
  CollisionSpaceHash* space = nullptr;
  btDefaultCollisionConfiguration* configuration = nullptr;
  btCollisionDispatcher* dispatcher = nullptr;
  btDbvtBroadphase* broadphase = nullptr;
  btCollisionWorld* world = nullptr;
  std::vector<Line> lines;
};

const World& GetWorld() {
  static World* made = [] {
    RegisterCollisionSubsystem();
    ResetGlobalState();
    RegisterCollisionSphereClass();
    auto* w = new World;
    w->space = new CollisionSpaceHash;
    w->configuration = new btDefaultCollisionConfiguration;
    w->dispatcher = new btCollisionDispatcher(w->configuration);
    w->broadphase = new btDbvtBroadphase;
    w->world = new btCollisionWorld(w->dispatcher, w->broadphase, w->configuration);
    std::mt19937 random(77);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < kSpheres; ++i) {
      float3 centre(unit(random) * kSide, unit(random) * kSide, unit(random) * kSide);
      float radius = 0.2f + 0.8f * unit(random);
      auto* sphere = new CollisionSphere;
      sphere->SetRadius(radius);
      sphere->SetPos(centre);
      w->space->AddVolume(sphere);
      auto* object = new btCollisionObject;
      object->setCollisionShape(new btSphereShape(radius));
      btTransform transform;
      transform.setIdentity();
      transform.setOrigin(btVector3(centre.x, centre.y, centre.z));
      object->setWorldTransform(transform);
      w->world->addCollisionObject(object);
    }
    w->world->updateAabbs();
    for (int i = 0; i < kLines; ++i) {
      float3 origin(unit(random) * kSide, unit(random) * kSide, unit(random) * kSide);
      float3 direction(unit(random) - 0.5f, unit(random) - 0.5f, unit(random) - 0.5f);
      w->lines.push_back({origin, direction.GetNormalized() * kLineLength});
    }
    // The first query builds the space's tree; the benchmark times queries.
    w->space->TraceLine(w->lines[0].origin, w->lines[0].offset, 0, 0);
    return w;
  }();
  return *made;
}

void BM_TraceLine(benchmark::State& state) {
  const World& w = GetWorld();
  int hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (const Line& line : w.lines) hits += w.space->TraceLine(line.origin, line.offset, 0, 0);
    benchmark::DoNotOptimize(hits);
  }
  state.counters["hits"] = hits;
}
BENCHMARK(BM_TraceLine)->Unit(benchmark::kMillisecond);

void BM_BulletRayTest(benchmark::State& state) {
  const World& w = GetWorld();
  int hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (const Line& line : w.lines) {
      btVector3 from(line.origin.x, line.origin.y, line.origin.z);
      float3 end = line.origin + line.offset;
      btVector3 to(end.x, end.y, end.z);
      btCollisionWorld::ClosestRayResultCallback result(from, to);
      w.world->rayTest(from, to, result);
      hits += result.hasHit();
    }
    benchmark::DoNotOptimize(hits);
  }
  state.counters["hits"] = hits;
}
BENCHMARK(BM_BulletRayTest)->Unit(benchmark::kMillisecond);

}  // namespace
