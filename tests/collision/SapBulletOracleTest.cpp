// ArraySweepAndPrune against Bullet's broad phases: seeded scenes of moving,
// inserted and removed boxes; after every report the engine's pair set must
// equal btAxisSweep3's, and btDbvtBroadphase's pairs whose boxes really
// overlap (its tree keeps fattened boxes, so it may list more). The created
// and deleted callbacks must equal the set differences.
//
// Minimum corners lie on the integer grid and maximum corners half a step
// above it, so two boxes either overlap by at least half a step or are at
// least half a step apart: far above the sweep's 16-bit quantisation step
// (world of 2,000 units) and Bullet's tree margin, so neither decides a pair.
// Touching boxes are left out: Bullet counts them as overlapping, while the
// engine's update stops at an equal key by design.
#include <gtest/gtest.h>

#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "collision/sweepandprune/ArraySweepAndPrune.h"

namespace {

using Pair = std::pair<int, int>;  // box numbers, ordered

Pair OracleOrdered(int a, int b) { return a < b ? Pair{a, b} : Pair{b, a}; }

struct OracleBox {
  float lo[3], hi[3];
};

struct Oracles {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btAxisSweep3 sweep{btVector3(-1000, -1000, -1000), btVector3(1000, 1000, 1000), 16384, nullptr, true};
  btDbvtBroadphase dbvt;
  std::map<int, btBroadphaseProxy*> sweepProxies, dbvtProxies;
};

// Engine callbacks: owners are (box number + 1) * 4.
struct Recorder {
  std::set<Pair> created, deleted;
  static uintptr_t OnCreate(uintptr_t a, uintptr_t b, void* self) {
    static_cast<Recorder*>(self)->created.insert(OracleOrdered(int(a / 4) - 1, int(b / 4) - 1));
    return 1;
  }
  static void OnDelete(uintptr_t a, uintptr_t b, void* self, uintptr_t) {
    static_cast<Recorder*>(self)->deleted.insert(OracleOrdered(int(a / 4) - 1, int(b / 4) - 1));
  }
};

std::set<Pair> BulletPairs(btBroadphaseInterface& broadphase, btDispatcher* dispatcher, bool exactOnly) {
  broadphase.calculateOverlappingPairs(dispatcher);
  std::set<Pair> out;
  btBroadphasePairArray& pairs = broadphase.getOverlappingPairCache()->getOverlappingPairArray();
  for (int i = 0; i < pairs.size(); ++i) {
    btBroadphaseProxy* a = pairs[i].m_pProxy0;
    btBroadphaseProxy* b = pairs[i].m_pProxy1;
    if (exactOnly && !TestAabbAgainstAabb2(a->m_aabbMin, a->m_aabbMax, b->m_aabbMin, b->m_aabbMax)) continue;
    out.insert(OracleOrdered(int(reinterpret_cast<intptr_t>(a->m_clientObject)), int(reinterpret_cast<intptr_t>(b->m_clientObject))));
  }
  return out;
}

std::set<Pair> EnginePairs(const ArraySweepAndPrune& engine) {
  std::set<Pair> out;
  const SapPairManager& manager = engine.GetPairManager();
  for (uint32 i = 0; i < manager.GetPairCount(); ++i) {
    const SapPair& pair = manager.GetPairs()[i];
    out.insert(OracleOrdered(int((pair.object0 & ~uintptr_t(3)) / 4) - 1, int((pair.object1 & ~uintptr_t(3)) / 4) - 1));
  }
  return out;
}

// Scaled down from the full soak (1,000 scenes of up to 5,000 boxes) to keep
// the test short; the benchmark covers the large counts.
TEST(SapBulletOracleTest, PairSetsEqualBulletsAfterEveryReport) {
  constexpr int kScenes = 25;
  constexpr int kSteps = 50;
  for (int scene = 0; scene < kScenes; ++scene) {
    SCOPED_TRACE(scene);
    std::mt19937 random(uint32(scene) * 7919u + 1u);
    int boxCount = 50 + int(random() % 1000);
    int span = 20 + int(random() % 60);  // denser scenes for smaller spans
    auto makeBox = [&]() {
      OracleBox box;
      for (int k = 0; k < 3; ++k) {
        int low = int(random() % uint32(2 * span)) - span;
        int size = int(random() % 6);
        box.lo[k] = float(low);
        box.hi[k] = float(low + size) + 0.5f;
      }
      return box;
    };
    Oracles oracles;
    ArraySweepAndPrune engine;
    Recorder recorder;
    std::map<int, OracleBox> live;
    std::map<int, uint32> handles;
    int nextNumber = 0;
    auto add = [&](const OracleBox& box) {
      int number = nextNumber++;
      float aabb[6] = {box.lo[0], box.lo[1], box.lo[2], box.hi[0], box.hi[1], box.hi[2]};
      handles[number] = engine.AddObject(uintptr_t(number + 1) * 4, 0, aabb);
      btVector3 lo(box.lo[0], box.lo[1], box.lo[2]), hi(box.hi[0], box.hi[1], box.hi[2]);
      void* user = reinterpret_cast<void*>(intptr_t(number));
      oracles.sweepProxies[number] = oracles.sweep.createProxy(lo, hi, 0, user, 1, -1, &oracles.dispatcher);
      oracles.dbvtProxies[number] = oracles.dbvt.createProxy(lo, hi, 0, user, 1, -1, &oracles.dispatcher);
      live[number] = box;
    };
    auto report = [&](const std::set<Pair>& before, const std::set<int>& removed) {
      recorder.created.clear();
      recorder.deleted.clear();
      engine.DumpPairs(&Recorder::OnCreate, &Recorder::OnDelete, &recorder, nullptr);
      std::set<Pair> now = EnginePairs(engine);
      ASSERT_EQ(now, BulletPairs(oracles.sweep, &oracles.dispatcher, false));
      ASSERT_EQ(now, BulletPairs(oracles.dbvt, &oracles.dispatcher, true));
      std::set<Pair> created, deleted;
      std::set_difference(now.begin(), now.end(), before.begin(), before.end(), std::inserter(created, created.end()));
      for (const Pair& pair : before)
        if (!now.count(pair) && !removed.count(pair.first) && !removed.count(pair.second)) deleted.insert(pair);
      // Insertion runs before removal: a new box meeting a removed one is
      // reported created, then dropped without a call.
      std::set<Pair> reported;
      for (const Pair& pair : recorder.created)
        if (!removed.count(pair.first) && !removed.count(pair.second)) reported.insert(pair);
      EXPECT_EQ(reported, created);
      EXPECT_EQ(recorder.deleted, deleted);
    };
    for (int i = 0; i < boxCount; ++i) add(makeBox());
    report({}, {});
    for (int step = 0; step < kSteps && !::testing::Test::HasFatalFailure(); ++step) {
      // Motion: a third of the boxes move by a few grid steps.
      std::set<Pair> before = EnginePairs(engine);
      for (auto& [number, box] : live) {
        if (random() % 3) continue;
        for (int k = 0; k < 3; ++k) {
          float shift = float(int(random() % 5) - 2);
          box.lo[k] += shift;
          box.hi[k] += shift;
        }
        float aabb[6] = {box.lo[0], box.lo[1], box.lo[2], box.hi[0], box.hi[1], box.hi[2]};
        engine.UpdateObject(handles[number], aabb);
        btVector3 lo(box.lo[0], box.lo[1], box.lo[2]), hi(box.hi[0], box.hi[1], box.hi[2]);
        oracles.sweep.setAabb(oracles.sweepProxies[number], lo, hi, &oracles.dispatcher);
        oracles.dbvt.setAabb(oracles.dbvtProxies[number], lo, hi, &oracles.dispatcher);
      }
      report(before, {});
      // Insertions and removals in one batch.
      before = EnginePairs(engine);
      std::set<int> removed;
      int removals = int(random() % 8);
      for (int i = 0; i < removals && !live.empty(); ++i) {
        auto it = std::next(live.begin(), long(random() % live.size()));
        int number = it->first;
        engine.RemoveObject(handles[number]);
        oracles.sweep.destroyProxy(oracles.sweepProxies[number], &oracles.dispatcher);
        oracles.dbvt.destroyProxy(oracles.dbvtProxies[number], &oracles.dispatcher);
        removed.insert(number);
        live.erase(it);
      }
      int insertions = int(random() % 8);
      for (int i = 0; i < insertions; ++i) add(makeBox());
      report(before, removed);
    }
  }
}

}  // namespace
