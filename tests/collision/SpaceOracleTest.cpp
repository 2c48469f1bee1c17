// The hash space against ODE's dHashSpace and against the exact box-overlap
// set, and the space's line and box queries against a plain walk of its
// volume list, on seeded scenes of spheres.
//
// Scene sizes are drawn log-uniformly up to 1,000 spheres (2,000 scenes), so
// most scenes are small and a few are large; this keeps the suite near two
// seconds on two cores.
// Positions and radii are multiples of 2^-10 below 2^14, so every box bound
// is exact in float and double alike and touching boxes agree everywhere.
#include <gtest/gtest.h>
#include <ode/ode.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "CollisionFixture.h"
#include "collision/spaces/CollisionSpaceHash.h"
#include "collision/shapes/CollisionSphere.h"
#include "scene/RayQuery.h"

namespace {

constexpr int kScenes = 2000;
constexpr int kMaxSpheres = 1000;
constexpr int kMaxQuerySpheres = 1000;
constexpr float kQuantum = 1.0f / 1024.0f;

using OraclePair = std::pair<int, int>;  // sphere indexes, lower first

float Quantize(float value) { return std::round(value / kQuantum) * kQuantum; }

struct SphereSpec {
  float3 centre;
  float radius;
  bool isStatic;
};

// A seeded scene: k spheres of one size class in a cube that gives each a
// few neighbours, a few far larger than the grid's top level, and in some
// scenes a share of static ones.
std::vector<SphereSpec> MakeScene(std::mt19937& random, int maxSpheres) {
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  int count = int(std::exp(unit(random) * std::log(float(maxSpheres - 1)))) + 1;
  count = std::clamp(count, 2, maxSpheres);
  float scale = 0.01f * std::pow(10000.0f, unit(random));  // 0.01 to 100
  float side = scale * std::cbrt(float(count)) * 2.5f;
  float staticShare = unit(random) < 0.25f ? 0.3f : 0.0f;
  std::vector<SphereSpec> scene(static_cast<size_t>(count));
  for (SphereSpec& sphere : scene) {
    sphere.centre = float3(Quantize(unit(random) * side), Quantize(unit(random) * side), Quantize(unit(random) * side));
    float radius = scale * (0.25f + 0.75f * unit(random));
    if (unit(random) < 0.01f) radius = 600.0f + 900.0f * unit(random);  // beyond level 10
    sphere.radius = std::max(Quantize(radius), 10 * kQuantum);
    sphere.isStatic = unit(random) < staticShare;
  }
  return scene;
}

// Every pair of touching or overlapping boxes, by a sweep along x.
std::set<OraclePair> ExactOverlaps(const std::vector<SphereSpec>& scene, bool dropStaticPairs) {
  std::vector<int> order(scene.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
  auto low = [&](int i, int axis) { return (&scene[size_t(i)].centre.x)[axis] - scene[size_t(i)].radius; };
  auto high = [&](int i, int axis) { return (&scene[size_t(i)].centre.x)[axis] + scene[size_t(i)].radius; };
  std::sort(order.begin(), order.end(), [&](int a, int b) { return low(a, 0) < low(b, 0); });
  std::set<OraclePair> pairs;
  for (size_t i = 0; i < order.size(); ++i)
    for (size_t j = i + 1; j < order.size() && low(order[j], 0) <= high(order[i], 0); ++j) {
      int a = order[i], b = order[j];
      if (low(a, 1) > high(b, 1) || low(b, 1) > high(a, 1) || low(a, 2) > high(b, 2) || low(b, 2) > high(a, 2))
        continue;
      if (dropStaticPairs && scene[size_t(a)].isStatic && scene[size_t(b)].isStatic) continue;
      pairs.insert(std::minmax(a, b));
    }
  return pairs;
}

struct OdeCollect {
  std::set<OraclePair>* pairs;
};

void OdePair(void* data, dGeomID a, dGeomID b) {
  int ia = int(reinterpret_cast<intptr_t>(dGeomGetData(a)));
  int ib = int(reinterpret_cast<intptr_t>(dGeomGetData(b)));
  static_cast<OdeCollect*>(data)->pairs->insert(std::minmax(ia, ib));
}

std::set<OraclePair> OdeHashPairs(const std::vector<SphereSpec>& scene) {
  dSpaceID space = dHashSpaceCreate(nullptr);
  dHashSpaceSetLevels(space, CollisionSpaceHash::DefaultMinLevel, CollisionSpaceHash::DefaultMaxLevel);
  for (size_t i = 0; i < scene.size(); ++i) {
    dGeomID geom = dCreateSphere(space, scene[i].radius);
    dGeomSetPosition(geom, scene[i].centre.x, scene[i].centre.y, scene[i].centre.z);
    dGeomSetData(geom, reinterpret_cast<void*>(intptr_t(i)));
  }
  std::set<OraclePair> pairs;
  OdeCollect collect{&pairs};
  dSpaceCollide(space, &collect, &OdePair);
  dSpaceDestroy(space);
  return pairs;
}

// What the hash space hands over, and whether a pair came twice.
struct OracleHanded {
  std::vector<CollisionSphere*>* pool;
  std::set<OraclePair> pairs;
  bool twice = false;
};

void OracleHashPair(void* data, CollisionVolume* a, CollisionVolume* b) {
  auto* handed = static_cast<OracleHanded*>(data);
  int ia = static_cast<CollisionSphere*>(a)->GetGroup();
  int ib = static_cast<CollisionSphere*>(b)->GetGroup();
  if (!handed->pairs.insert(std::minmax(ia, ib)).second) handed->twice = true;
}

class SpaceOracleTest : public CollisionFixture {
 protected:
  static void SetUpTestSuite() { dInitODE2(0); }
  static void TearDownTestSuite() { dCloseODE(); }

  void SetUp() override {
    CollisionFixture::SetUp();
    RegisterCollisionSphereClass();
  }

  // The pool's first spheres, placed as the scene says and added to space
  // (the last added first in its list). The sphere's group holds its index.
  void Place(CollisionSpace* space, const std::vector<SphereSpec>& scene) {
    while (space->GetFirstVolume()) space->RemoveVolume(space->GetFirstVolume());
    while (pool.size() < scene.size()) pool.push_back(Keep(new CollisionSphere));
    for (size_t i = 0; i < scene.size(); ++i) {
      CollisionSphere* sphere = pool[i];
      sphere->SetRadius(scene[i].radius);
      sphere->SetPos(scene[i].centre);
      sphere->SetCollFlags(scene[i].isStatic ? COLL_SOLID | COLL_STATIC : COLL_SOLID);
      sphere->SetGroup(int32(i));
      space->AddVolume(sphere);
    }
  }

  std::vector<CollisionSphere*> pool;
};

TEST_F(SpaceOracleTest, TheHashSpaceHandsEachOverlapOnceAsOdesHashSpaceFindsIt) {
  auto* space = Keep(new CollisionSpaceHash);
  std::mt19937 random(2024);
  int pairsSeen = 0;
  int odeMissed = 0;
  for (int scene = 0; scene < kScenes; ++scene) {
    std::vector<SphereSpec> spheres = MakeScene(random, kMaxSpheres);
    Place(space, spheres);
    OracleHanded handed{&pool, {}, false};
    space->NarrowPhase(&handed, &OracleHashPair);
    std::set<OraclePair> exact = ExactOverlaps(spheres, true);
    ASSERT_FALSE(handed.twice) << "scene " << scene;
    ASSERT_EQ(handed.pairs, exact) << "scene " << scene << " of " << spheres.size();
    // ODE knows nothing of static volumes: its set holds every overlap.
    std::set<OraclePair> ode = OdeHashPairs(spheres);
    std::set<OraclePair> all = ExactOverlaps(spheres, false);
    ASSERT_TRUE(std::includes(all.begin(), all.end(), ode.begin(), ode.end())) << "scene " << scene;
    odeMissed += int(all.size() - ode.size());
    pairsSeen += int(exact.size());
  }
  EXPECT_GT(pairsSeen, kScenes);  // the scenes are not empty of overlaps
  // ODE's hash space drops a few overlaps (a fault of its own), never adds one.
  EXPECT_LT(odeMissed, pairsSeen / 100);
  std::printf("hash space: %d overlaps, all found; ODE's dHashSpace missed %d\n", pairsSeen, odeMissed);
}

// The nearest hit of a plain list walk, the way the query accepts hits.
RayHit WalkTrace(CollisionSpace* space, const float3& origin, const float3& offset, bool& hit) {
  RayQuery query;
  float length = offset.Length();
  float3 direction = length != 0.0f ? offset / length : offset;
  query.Init(length, COLINFO_COLLISION | COLINFO_GET_NORMAL, 0, 0);
  for (CollisionVolume* volume = space->GetFirstVolume(); volume; volume = volume->GetNextInSpace()) {
    if (!volume->IsEnabled()) continue;
    query.candidate = RayHit();
    query.candidate.tested = volume;
    if (volume->LineIntersect(origin, direction, query)) query.AcceptCandidate();
  }
  hit = query.best.distance < length;
  return query.best;
}

TEST_F(SpaceOracleTest, TraceLineAndFindVolumesInAABBEqualAWalkOfTheList) {
  auto* space = Keep(new CollisionSpaceHash);
  std::mt19937 random(77);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::vector<CollisionVolume*> found;
  for (int scene = 0; scene < kScenes; ++scene) {
    std::vector<SphereSpec> spheres = MakeScene(random, kMaxQuerySpheres);
    Place(space, spheres);
    // Some disabled volumes, which neither query sees.
    for (size_t i = 0; i < spheres.size(); i += 7) pool[i]->SetEnabled(unit(random) < 0.5f);
    AABB box = space->GetAABB();
    float3 size = box.max - box.min;
    auto inside = [&] { return box.min + float3(unit(random) * size.x, unit(random) * size.y, unit(random) * size.z); };
    for (int query = 0; query < 4; ++query) {
      if (query == 2) {  // some move and one grows: the tree refits
        for (size_t i = 0; i < spheres.size(); i += 5) pool[i]->SetPos(inside());
        pool[spheres.size() / 2]->SetRadius(pool[spheres.size() / 2]->GetRadius() * 3.0f);
      }
      float3 origin = inside() - size * 0.1f;
      float3 offset = inside() - origin;
      bool expected = false;
      RayHit best = WalkTrace(space, origin, offset, expected);
      ASSERT_EQ(space->TraceLine(origin, offset, 0, 0), expected) << "scene " << scene;
      if (expected) {
        ASSERT_EQ(space->GetCollisionNode(), best.tested) << "scene " << scene;
        ASSERT_EQ(space->GetCollisionDist(), best.distance);
      }
      float3 a = inside(), b = inside();
      float3 low(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
      float3 high(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
      std::vector<CollisionVolume*> walk;
      for (CollisionVolume* volume = space->GetFirstVolume(); volume; volume = volume->GetNextInSpace()) {
        const AABB& v = volume->GetAABB();
        if (volume->IsEnabled() && v.max.x >= low.x && v.min.x <= high.x && v.max.y >= low.y && v.min.y <= high.y &&
            v.max.z >= low.z && v.min.z <= high.z)
          walk.push_back(volume);
      }
      space->FindVolumesInAABB(low, high, found);
      ASSERT_EQ(found, walk) << "scene " << scene;
    }
    for (size_t i = 0; i < spheres.size(); i += 7) pool[i]->SetEnabled(true);
  }
}

}  // namespace
