// SapPairManager: id ordering, growth and fit of the table, removal moving the
// last record, removal by box bit set, and the hash's arithmetic shifts.
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "collision/sweepandprune/SapPairManager.h"

// AddPair stores the smaller id first, and FindPair, AddPair and RemovePair look a pair up the
// same way whichever order the ids come in, so a repeated add returns the existing record.
TEST(SapPairManagerTest, AddOrdersTheIdsAndFindsTheSameRecordEitherWay) {
  SapPairManager manager;
  EXPECT_EQ(manager.FindPair(1, 2), nullptr);  // no table yet
  SapPair* pair = manager.AddPair(7, 3, 0x100, 0x200);
  EXPECT_EQ(pair->id0, 3);
  EXPECT_EQ(pair->id1, 7);
  EXPECT_EQ(pair->object0, 0x200u);  // swapped with the ids
  EXPECT_EQ(pair->object1, 0x100u);
  EXPECT_EQ(manager.AddPair(3, 7, 0, 0), manager.FindPair(7, 3));
  EXPECT_EQ(manager.GetPairCount(), 1u);
  EXPECT_EQ(manager.FindPair(3, 8), nullptr);
  EXPECT_FALSE(manager.RemovePair(3, 8));
}

TEST(SapPairManagerTest, TheTableDoublesWhenFullAndFitsAfterRemoval) {
  SapPairManager manager;
  std::vector<uint32> sizes;
  // With nine adds the table doubles each time the count would pass its size: 1 pair gives 2, 3
  // give 4, 5 give 8, 9 give 16.
  for (uint32 i = 0; i < 9; ++i) {
    manager.AddPair(i, i + 100, 0, 0);
    sizes.push_back(manager.GetTableSize());
  }
  EXPECT_EQ(sizes, (std::vector<uint32>{2, 2, 4, 4, 8, 8, 8, 8, 16}));
  // Fit: the smallest power of two above the count (8 pairs give 16, 5 give 8, 0 gives 1).
  ASSERT_TRUE(manager.RemovePair(0, 100));
  EXPECT_EQ(manager.GetTableSize(), 16u);
  // The ids are passed high first here, which removal also accepts.
  for (uint32 i = 1; i < 4; ++i) ASSERT_TRUE(manager.RemovePair(i + 100, i));
  EXPECT_EQ(manager.GetTableSize(), 8u);
  for (uint32 i = 4; i < 9; ++i) ASSERT_TRUE(manager.RemovePair(i, i + 100));
  EXPECT_EQ(manager.GetTableSize(), 1u);
  EXPECT_EQ(manager.GetPairCount(), 0u);
}

TEST(SapPairManagerTest, RemovalMovesTheLastRecordIntoTheHoleAndKeepsOtherIndices) {
  SapPairManager manager;
  // Every pair shares id 50, so id0 is i, and userData tags each record with its starting slot.
  for (uint32 i = 0; i < 6; ++i) manager.AddPair(i, 50, 0, 0)->userData = i;
  ASSERT_TRUE(manager.RemovePair(1, 50));
  const SapPair* pairs = manager.GetPairs();
  EXPECT_EQ(pairs[1].id0, 5);
  EXPECT_EQ(pairs[1].userData, 5u);
  for (uint32 i : {0u, 2u, 3u, 4u}) EXPECT_EQ(pairs[i].userData, i);
  // The record moved from slot 5 into slot 1 must still be reachable through the hash, not only
  // through the array.
  for (uint32 i : {0u, 2u, 3u, 4u, 5u}) ASSERT_NE(manager.FindPair(50, i), nullptr) << i;
  EXPECT_EQ(manager.FindPair(50, 1), nullptr);
}

TEST(SapPairManagerTest, RemovingByBoxesDropsEveryPairNamingAMarkedBox) {
  SapPairManager manager;
  std::set<std::pair<uint32, uint32>> kept;
  // b steps by 3 from a + 1; only pairs naming no multiple of 5 should survive.
  for (uint32 a = 0; a < 40; ++a)
    for (uint32 b = a + 1; b < 40; b += 3) {
      manager.AddPair(a, b, 0, 0);
      if (a % 5 != 0 && b % 5 != 0) kept.insert({a, b});
    }
  std::vector<uint32> bits(2048, 0);
  // One bit per box id: word id >> 5, bit id & 31, so box 35 sets bit 3 of word 1.
  for (uint32 id = 0; id < 40; id += 5) bits[id >> 5] |= 1u << (id & 31);
  EXPECT_TRUE(manager.RemovePairsOfBoxes(bits.data(), bits.size()));
  std::set<std::pair<uint32, uint32>> left;
  for (uint32 i = 0; i < manager.GetPairCount(); ++i) left.insert({manager.GetPairs()[i].id0, manager.GetPairs()[i].id1});
  EXPECT_EQ(left, kept);
  // Survivors must still be found with the ids reversed, so the lookup stays consistent after the
  // bulk removal.
  for (auto [a, b] : kept) EXPECT_NE(manager.FindPair(b, a), nullptr);
}

// Right shifts propagate the sign: a key with its top bit set mixes differently
// from a logical shift.
TEST(SapPairManagerTest, TheHashUsesArithmeticShifts) {
  auto logical = [](uint32 key) {
    key += ~(key << 15);
    key ^= key >> 10;
    key += key << 3;
    key ^= key >> 6;
    key += ~(key << 11);
    key ^= key >> 16;
    return key;
  };
  // Same mixing steps as the logical version, but each right shift goes through int32 so the sign
  // bit is copied in.
  auto arithmetic = [](uint32 key) {
    auto sar = [](uint32 v, int s) { return uint32(int32(v) >> s); };
    key += ~(key << 15);
    key ^= sar(key, 10);
    key += key << 3;
    key ^= sar(key, 6);
    key += ~(key << 11);
    key ^= sar(key, 16);
    return key;
  };
  for (auto [a, b] : {std::pair{0u, 1u}, {3u, 65535u}, {100u, 40000u}, {65534u, 65535u}}) {
    // The key packs b into the high 16 bits and a into the low 16.
    EXPECT_EQ(SapPairManager::Hash(a, b), arithmetic((b << 16) | a));
  }
  bool differs = false;
  // With b = 65535 the key starts with its top bit set, where the two kinds of shift can give
  // different results; at least one of these 64 keys must hash differently.
  for (uint32 a = 0; a < 64; ++a) differs |= SapPairManager::Hash(a, 65535) != logical((65535u << 16) | a);
  EXPECT_TRUE(differs);
}
