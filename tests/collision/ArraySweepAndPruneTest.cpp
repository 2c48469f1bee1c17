// ArraySweepAndPrune: batch insertion and touching boxes, the callbacks of
// updates and removals, free-box reuse, capacities, the 65,536-box limit,
// infinite and NaN coordinates, and a seeded comparison with brute force.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "collision/sweepandprune/ArraySweepAndPrune.h"
#include "common/NonFinite.h"

namespace {

using OwnerPair = std::pair<uintptr_t, uintptr_t>;

// Normalises a pair so that (a, b) and (b, a) compare equal in the sets, whichever order the
// engine reports.
OwnerPair Ordered(uintptr_t a, uintptr_t b) { return a < b ? OwnerPair{a, b} : OwnerPair{b, a}; }

// An engine whose callbacks keep the set of reported pairs and log each call.
struct Harness {
  ArraySweepAndPrune sap;
  // Pairs created and not yet deleted by the callbacks, i.e. what the engine should currently
  // hold.
  std::set<OwnerPair> reported;
  std::vector<std::pair<char, OwnerPair>> calls;  // 'c' created, 'd' deleted
  // Owners start at 4 and step by 4, so their low two bits are zero. Dump's masking with ~3
  // therefore leaves them unchanged.
  uintptr_t nextOwner = 4;
  // Only live handles are kept. Tests erase an entry on removal so that Dump's pruning and Paired
  // follow it.
  std::map<uint32, uintptr_t> owners;  // handle -> owner

  // Fails on a repeated creation. It returns a ^ b as the pair's word (owners 4 and 8 give 12),
  // and OnDelete checks it gets that same word back.
  static uintptr_t OnCreate(uintptr_t a, uintptr_t b, void* user) {
    auto* self = static_cast<Harness*>(user);
    EXPECT_TRUE(self->reported.insert(Ordered(a, b)).second) << "created twice";
    self->calls.push_back({'c', Ordered(a, b)});
    return a ^ b;
  }
  static void OnDelete(uintptr_t a, uintptr_t b, void* user, uintptr_t word) {
    auto* self = static_cast<Harness*>(user);
    EXPECT_EQ(word, a ^ b);
    EXPECT_EQ(self->reported.erase(Ordered(a, b)), 1u) << "deleted without creation";
    self->calls.push_back({'d', Ordered(a, b)});
  }

  // The owner is recorded only for a valid handle. A rejected add still uses up an owner value.
  uint32 Add(float x0, float y0, float z0, float x1, float y1, float z1) {
    float box[6] = {x0, y0, z0, x1, y1, z1};
    uint32 handle = sap.AddObject(nextOwner, 0, box);
    if (handle != ArraySweepAndPrune::kInvalid) owners[handle] = nextOwner;
    nextOwner += 4;
    return handle;
  }
  void Move(uint32 handle, float x0, float y0, float z0, float x1, float y1, float z1) {
    float box[6] = {x0, y0, z0, x1, y1, z1};
    // On failure, this ASSERT returns only from Move; the calling test goes on with the failure
    // recorded.
    ASSERT_TRUE(sap.UpdateObject(handle, box));
  }
  int Dump() {
    // Cleared so that calls logs only this report's callbacks.
    calls.clear();
    const SapPair* pairs = nullptr;
    int count = sap.DumpPairs(&OnCreate, &OnDelete, this, &pairs);
    // Removal is silent: pairs of owners a test forgot are gone too.
    std::set<uintptr_t> liveOwners;
    // Removal fires no delete callback, so pairs whose owners are gone from owners are pruned here
    // by hand.
    for (auto& entry : owners) liveOwners.insert(entry.second);
    for (auto it = reported.begin(); it != reported.end();)
      it = liveOwners.count(it->first) && liveOwners.count(it->second) ? std::next(it) : reported.erase(it);
    std::set<OwnerPair> listed;
    // The listed pairs must equal the created-and-not-deleted pairs exactly, in both directions.
    for (int i = 0; i < count; ++i) listed.insert(Ordered(pairs[i].object0 & ~uintptr_t(3), pairs[i].object1 & ~uintptr_t(3)));
    EXPECT_EQ(listed, reported);
    return count;
  }
  // owners.at throws for a handle that is not live, such as one already removed.
  bool Paired(uint32 a, uint32 b) const { return reported.count(Ordered(owners.at(a), owners.at(b))) != 0; }
};

TEST(ArraySweepAndPruneTest, KeysFollowTheFloatOrderInsideTheSentinels) {
  // Positive floats get the sign bit set and negative ones have all bits inverted. That places
  // -0.0 (0x7FFFFFFF) just below +0.0 (0x80000000), and puts 1.0 at 0xBF800000.
  EXPECT_EQ(ArraySweepAndPrune::EncodeKey(-0.0f), 0x7FFFFFFFu);
  EXPECT_EQ(ArraySweepAndPrune::EncodeKey(0.0f), 0x80000000u);
  EXPECT_EQ(ArraySweepAndPrune::EncodeKey(1.0f), 0xBF800000u);
  // Infinite and extreme bounds stay strictly inside the sentinels.
  EXPECT_EQ(ArraySweepAndPrune::EncodeKey(-kInf), ArraySweepAndPrune::kLowestKey);
  EXPECT_EQ(ArraySweepAndPrune::EncodeKey(-FLT_MAX), ArraySweepAndPrune::kLowestKey);
  EXPECT_EQ(ArraySweepAndPrune::EncodeKey(FLT_MAX), ArraySweepAndPrune::kHighestKey);
  EXPECT_EQ(ArraySweepAndPrune::EncodeKey(kInf), ArraySweepAndPrune::kHighestKey);
  EXPECT_EQ(ArraySweepAndPrune::EncodeKey(kNaN), ArraySweepAndPrune::kHighestKey);
  EXPECT_LT(ArraySweepAndPrune::EncodeKey(-2.5f), ArraySweepAndPrune::EncodeKey(-1.0f));
}

TEST(ArraySweepAndPruneTest, EmptyEngineReportsNothingAndCapacityRunsSixtyFourThenDoubles) {
  Harness h;
  EXPECT_EQ(h.Dump(), 0);
  EXPECT_EQ(h.sap.GetCapacity(), 0u);
  // The boxes span x 3i..3i+1, so neighbours are 2 apart and never touch; the first 64 fill the
  // first allocation exactly.
  for (int i = 0; i < 64; ++i) h.Add(float(3 * i), 0, 0, float(3 * i + 1), 1, 1);
  EXPECT_EQ(h.sap.GetCapacity(), 64u);
  h.Add(0, 0, 0, 1, 1, 1);
  EXPECT_EQ(h.sap.GetCapacity(), 128u);
  // The 65th box spans [0,1], the same range as the first, and that pair is the only one.
  EXPECT_EQ(h.Dump(), 1);  // the 65th touches the first
}

TEST(ArraySweepAndPruneTest, TouchingAnInsertedBoxFormsAPairAtThatReport) {
  Harness h;
  uint32 a = h.Add(0, 0, 0, 1, 1, 1);
  h.Dump();
  // The created pair is the only callback this report makes.
  uint32 b = h.Add(1, 0, 0, 2, 1, 1);  // its min equals a's max on x
  h.Dump();
  ASSERT_EQ(h.calls.size(), 1u);
  EXPECT_EQ(h.calls[0].first, 'c');
  EXPECT_TRUE(h.Paired(a, b));
}

// Within one batch equal keys keep the order they were made in: the pair forms
// only when the box whose minimum touches comes first.
TEST(ArraySweepAndPruneTest, TouchingBoxesOfOneBatchPairOnlyInPendingOrder) {
  // Box "upper" is added first; its minimum of 1 equals lower's maximum of 1, so this batch order
  // pairs them.
  Harness first;
  uint32 upper = first.Add(1, 0, 0, 2, 1, 1);
  uint32 lower = first.Add(0, 0, 0, 1, 1, 1);
  first.Dump();
  EXPECT_TRUE(first.Paired(upper, lower));
  // The reverse batch order with the same boxes leaves them unpaired.
  Harness second;
  lower = second.Add(0, 0, 0, 1, 1, 1);
  upper = second.Add(1, 0, 0, 2, 1, 1);
  second.Dump();
  EXPECT_FALSE(second.Paired(upper, lower));
}

TEST(ArraySweepAndPruneTest, ABoxRemovedInItsInsertionReportIsCreatedThenDroppedSilently) {
  Harness h;
  h.Add(0, 0, 0, 2, 2, 2);
  h.Dump();
  uint32 b = h.Add(1, 1, 1, 3, 3, 3);
  // The second removal returns false because the handle is already queued for removal.
  EXPECT_TRUE(h.sap.RemoveObject(b));
  EXPECT_FALSE(h.sap.RemoveObject(b));  // already queued
  // A null pairs output is accepted; the count is still returned.
  EXPECT_EQ(h.sap.DumpPairs(&Harness::OnCreate, &Harness::OnDelete, &h, nullptr), 0);
  EXPECT_EQ(h.reported.size(), 1u);  // created, and no delete call followed
  EXPECT_EQ(h.sap.GetBoxCount(), 1u);
}

TEST(ArraySweepAndPruneTest, RemovalIsSilentAndSeparationCallsDeleteOnce) {
  Harness h;
  uint32 a = h.Add(0, 0, 0, 2, 2, 2);
  uint32 b = h.Add(1, 1, 1, 3, 3, 3);
  uint32 c = h.Add(1.5f, 1.5f, 1.5f, 4, 4, 4);
  h.Dump();
  ASSERT_TRUE(h.Paired(a, b) && h.Paired(a, c) && h.Paired(b, c));
  // Only c's final position matters at the report: it has left both a and b, which gives two
  // deletes and leaves the single pair (a, b).
  h.Move(c, 10, 10, 10, 11, 11, 11);
  h.Move(c, 20, 10, 10, 21, 11, 11);
  EXPECT_EQ(h.Dump(), 1);
  ASSERT_EQ(h.calls.size(), 2u);
  EXPECT_EQ(h.calls[0].first, 'd');
  EXPECT_EQ(h.calls[1].first, 'd');
  EXPECT_TRUE(h.Paired(a, b));
  // b's pair with a vanishes without a delete callback and is no longer listed.
  h.sap.RemoveObject(b);
  const SapPair* pairs = nullptr;
  h.calls.clear();
  EXPECT_EQ(h.sap.DumpPairs(&Harness::OnCreate, &Harness::OnDelete, &h, &pairs), 0);
  EXPECT_TRUE(h.calls.empty());
}

TEST(ArraySweepAndPruneTest, FreedBoxesAreReusedMostRecentlyFreedFirst) {
  Harness h;
  std::vector<uint32> handles;
  for (int i = 0; i < 5; ++i) handles.push_back(h.Add(float(i * 10), 0, 0, float(i * 10 + 1), 1, 1));
  h.Dump();
  h.sap.RemoveObject(handles[1]);
  h.sap.RemoveObject(handles[3]);
  h.Dump();
  // Reuse is last-in first-out: handles[3] was freed last, so it is handed out first, then
  // handles[1], and only then a fresh index, 5, since 0..4 are in use.
  EXPECT_EQ(h.Add(0, 0, 0, 1, 1, 1), handles[3]);
  EXPECT_EQ(h.Add(0, 0, 0, 1, 1, 1), handles[1]);
  EXPECT_EQ(h.Add(0, 0, 0, 1, 1, 1), 5u);
}

TEST(ArraySweepAndPruneTest, JumpingPastAnotherBoxInOneUpdateCallsNothing) {
  Harness h;
  uint32 a = h.Add(0, 0, 0, 1, 1, 1);
  uint32 b = h.Add(5, 0, 0, 6, 1, 1);
  h.Dump();
  // b never overlaps a before or after the jump, so crossing it within one update must not produce
  // a create/delete pair.
  h.Move(b, -6, 0, 0, -5, 1, 1);  // towards lower coordinates, past a
  EXPECT_EQ(h.Dump(), 0);
  EXPECT_TRUE(h.calls.empty());
  h.Move(b, 5, 0, 0, 6, 1, 1);  // and back up
  EXPECT_EQ(h.Dump(), 0);
  EXPECT_TRUE(h.calls.empty());
  EXPECT_FALSE(h.Paired(a, b));
}

TEST(ArraySweepAndPruneTest, PastSixtyFiveThousandFiveHundredThirtySixBoxesAddingFails) {
  ArraySweepAndPrune sap;
  float box[6] = {0, 0, 0, 1, 1, 1};
  for (uint32 i = 0; i < ArraySweepAndPrune::kMaxBoxes; ++i) {
    box[0] = float(3 * i);  // apart, so the report stays small
    box[3] = box[0] + 1;
    // Handles are handed out in order, 0 to kMaxBoxes - 1.
    ASSERT_EQ(sap.AddObject(4, 0, box), i);
  }
  EXPECT_EQ(sap.AddObject(4, 0, box), ArraySweepAndPrune::kInvalid);
  EXPECT_EQ(sap.GetBoxCount(), ArraySweepAndPrune::kMaxBoxes);
  sap.RemoveObject(70);
  // All-null arguments are accepted. This report processes the queued removal, after which handle
  // 70 is taken again.
  sap.DumpPairs(nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(sap.AddObject(4, 0, box), 70u);  // a freed box can be taken again
}

TEST(ArraySweepAndPruneTest, InfiniteBoxesOverlapEverythingAndNaNBoxesNothing) {
  Harness h;
  uint32 plane = h.Add(-kInf, -kInf, -kInf, kInf, kInf, 0);
  uint32 huge = h.Add(-FLT_MAX, -FLT_MAX, -FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX);
  uint32 nan = h.Add(kNaN, 0, 0, 1, 1, 1);
  uint32 box = h.Add(-1, -1, -1, 1, 1, 1);
  h.Dump();
  EXPECT_TRUE(h.Paired(plane, huge));
  EXPECT_TRUE(h.Paired(plane, box));
  EXPECT_TRUE(h.Paired(huge, box));
  EXPECT_FALSE(h.Paired(nan, plane) || h.Paired(nan, huge) || h.Paired(nan, box));
  // All six bounds are -inf, so its keys equal the plane's minima at the lowest key. Insertion
  // pairs such touching boxes.
  uint32 lowest = h.Add(-kInf, -kInf, -kInf, -kInf, -kInf, -kInf);  // a new minimum at the bottom
  h.Dump();
  EXPECT_TRUE(h.Paired(lowest, plane));
  // A parked box that becomes finite pairs again; one that becomes NaN loses its pairs.
  h.Move(nan, -1, -1, -1, 1, 1, 1);
  h.Move(box, kNaN, kNaN, 0, 1, 1, 1);
  h.Dump();
  EXPECT_TRUE(h.Paired(nan, plane));
  EXPECT_FALSE(h.Paired(box, plane) || h.Paired(box, nan));
}

// Key order decides overlap: strictly overlapping boxes must pair and boxes
// apart must not; touching boxes may go either way (insertion pairs them,
// an update stops at the first equal key).
TEST(ArraySweepAndPruneTest, SeededRunsAgreeWithBruteForce) {
  // Both zeros, the extremes, the infinities and NaN make equal keys and keys next to the
  // sentinels common. NaN is last, so pick(false) drops it by shrinking the range by one.
  // pick(true) draws NaN with chance about 1/8 × 1/17.
  const float palette[] = {-kInf, -FLT_MAX, -3.0f, -2.0f, -1.5f, -1.0f, -0.0f, 0.0f, 0.5f, 1.0f, 1.5f,
                           2.0f, 3.0f, 4.0f, FLT_MAX, kInf, kNaN};
  for (uint32 seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    Harness h;
    std::map<uint32, std::vector<float>> live;
    auto pick = [&](bool allowNaN) {
      size_t count = std::size(palette) - (allowNaN && random() % 8 == 0 ? 0 : 1);
      return palette[random() % count];
    };
    auto makeBox = [&]() {
      std::vector<float> box(6);
      for (int axis = 0; axis < 3; ++axis) {
        float a = pick(true), b = pick(false);
        if (!std::isnan(a) && a > b) std::swap(a, b);
        box[size_t(axis)] = a;
        box[size_t(axis) + 3] = b;
      }
      return box;
    };
    for (int step = 0; step < 60; ++step) {
      int adds = int(random() % 6), removes = int(random() % 3), moves = int(random() % 8);
      for (int i = 0; i < moves && !live.empty(); ++i) {
        auto it = std::next(live.begin(), long(random() % live.size()));
        it->second = makeBox();
        h.Move(it->first, it->second[0], it->second[1], it->second[2], it->second[3], it->second[4], it->second[5]);
      }
      if (moves) h.Dump();  // the space settles one kind before the next
      for (int i = 0; i < adds; ++i) {
        std::vector<float> box = makeBox();
        live[h.Add(box[0], box[1], box[2], box[3], box[4], box[5])] = box;
      }
      for (int i = 0; i < removes && !live.empty(); ++i) {
        auto it = std::next(live.begin(), long(random() % live.size()));
        h.sap.RemoveObject(it->first);
        // Erasing the owner lets Dump prune the removed box's pairs and keeps Paired from seeing
        // it.
        h.owners.erase(it->first);
        live.erase(it);
      }
      h.Dump();
      // Brute force on encoded keys for every live pair. Any NaN bound means the pair must be
      // absent. Strict overlap on all three axes means it must be present. A gap on some axis
      // means it must be absent. Pairs that only touch are left unchecked.
      for (auto a = live.begin(); a != live.end(); ++a)
        for (auto b = std::next(a); b != live.end(); ++b) {
          bool nan = false, strict = true, touch = true;
          for (int axis = 0; axis < 3; ++axis) {
            const std::vector<float>& p = a->second;
            const std::vector<float>& q = b->second;
            for (float v : {p[size_t(axis)], p[size_t(axis) + 3], q[size_t(axis)], q[size_t(axis) + 3]}) nan |= std::isnan(v);
            uint32 pmin = ArraySweepAndPrune::EncodeKey(p[size_t(axis)]), pmax = ArraySweepAndPrune::EncodeKey(p[size_t(axis) + 3]);
            uint32 qmin = ArraySweepAndPrune::EncodeKey(q[size_t(axis)]), qmax = ArraySweepAndPrune::EncodeKey(q[size_t(axis) + 3]);
            pmax = std::max(pmax, pmin);  // +0.0 to -0.0 counts as a point at +0.0
            qmax = std::max(qmax, qmin);
            strict &= pmax > qmin && qmax > pmin;
            touch &= pmax >= qmin && qmax >= pmin;
          }
          bool paired = h.Paired(a->first, b->first);
          if (nan) {
            EXPECT_FALSE(paired) << "a parked box paired";
          } else if (strict) {
            EXPECT_TRUE(paired) << a->first << " " << b->first;
          } else if (!touch) {
            EXPECT_FALSE(paired) << a->first << " " << b->first << " " << ::testing::PrintToString(a->second) << ::testing::PrintToString(b->second);
          }
        }
      // The arrays stay sorted between their sentinels.
      uint32 n = h.sap.GetEndPointCount();
      // No endpoints exist yet, so there is nothing to inspect.
      if (!n) continue;
      for (int axis = 0; axis < 3; ++axis) {
        const ArraySweepAndPrune::SapEndPoint* ep = h.sap.GetEndPoints(axis);
        // Each axis array starts with the minimum sentinel and ends with the maximum sentinel, so
        // n counts both.
        ASSERT_EQ(ep[0].value, ArraySweepAndPrune::kMinSentinelKey);
        ASSERT_EQ(ep[n - 1].value, ArraySweepAndPrune::kMaxSentinelKey);
        for (uint32 i = 1; i < n; ++i) ASSERT_LE(ep[i - 1].value, ep[i].value);
      }
      // Returns from the whole test after the first failing step, so that one fault does not
      // repeat through every later seed.
      if (::testing::Test::HasFailure()) return;
    }
  }
}

}  // namespace
