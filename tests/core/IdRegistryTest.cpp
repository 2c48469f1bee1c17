#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "common/IdRegistryFixture.h"
#include "core/IdObject.h"
#include "core/IdRegistry.h"
#include "core/Log.h"

namespace {

class IdRegistryTest : public IdRegistryFixture {};

GlobalId MakeGlobalId(uint32_t first, uint32_t last) {
  GlobalId id;
  id.words[0] = first;
  id.words[3] = last;
  return id;
}

}  // namespace

TEST_F(IdRegistryTest, IdSystemsComeOutInRisingOrderAndComeBack) {
  EXPECT_EQ(IdRegistry::GetUsedCount(), 1) << "the root";
  EXPECT_EQ(IdRegistry::AllocateIdSystem(nullptr), 1);
  EXPECT_EQ(IdRegistry::GetUsedCount(), 2);
  EXPECT_EQ(IdRegistry::AllocateIdSystem(nullptr), 2);
  IdRegistry::ReleaseIdSystem(1);
  EXPECT_EQ(IdRegistry::GetUsedCount(), 2);
  EXPECT_EQ(IdRegistry::AllocateIdSystem(nullptr), 1);

  // A number made owned directly is skipped when the stack reaches it.
  IdObject owner;
  IdRegistry::SetOwner(4, &owner);
  EXPECT_TRUE(IdRegistry::HasOwner(4));
  EXPECT_EQ(IdRegistry::AllocateIdSystem(nullptr), 3);
  EXPECT_EQ(IdRegistry::AllocateIdSystem(nullptr), 5);
  IdRegistry::ReleaseIdSystem(4);
  EXPECT_FALSE(IdRegistry::HasOwner(4));
}

TEST_F(IdRegistryTest, RunningOutOfIdSystemsFailsCleanly) {
  for (int expected = 1; expected < kIdSystemCount; ++expected) {
    ASSERT_EQ(IdRegistry::AllocateIdSystem(nullptr), expected);
  }
  EXPECT_EQ(IdRegistry::GetUsedCount(), kIdSystemCount);
  EXPECT_EQ(IdRegistry::AllocateIdSystem(nullptr), -1);
  EXPECT_EQ(s_logLines, 1);
  EXPECT_EQ(IdRegistry::GetUsedCount(), kIdSystemCount);

  // Releasing a number twice puts it on the stack once.
  IdRegistry::ReleaseIdSystem(77);
  IdRegistry::ReleaseIdSystem(77);
  EXPECT_EQ(IdRegistry::GetUsedCount(), kIdSystemCount - 1);
  EXPECT_EQ(IdRegistry::AllocateIdSystem(nullptr), 77);
  EXPECT_EQ(IdRegistry::AllocateIdSystem(nullptr), -1);
}

TEST_F(IdRegistryTest, SkippedNumbersBecomeGapsHandedOutFromTheEnd) {
  IdObject a, b, c;
  ASSERT_TRUE(IdRegistry::RegisterObject(MakeObjectId(2, 5), &a, IdRegistry::kOnlyIntoFree));
  const IdSystem* record = IdRegistry::GetIdSystem(2);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->gaps, (std::vector<uint32_t>{1, 2, 3, 4}));
  EXPECT_EQ(IdRegistry::GetNextFreeNumber(2), 4);
  EXPECT_TRUE(IdRegistry::IsIdFree(MakeObjectId(2, 3), IdRegistry::kOnlyIntoFree));
  EXPECT_EQ(FindObjectById(MakeObjectId(2, 3)), nullptr) << "a gap finds nothing";

  ASSERT_TRUE(IdRegistry::RegisterObject(MakeObjectId(2, 4), &b, IdRegistry::kOnlyIntoFree));
  EXPECT_EQ(record->gaps, (std::vector<uint32_t>{1, 2, 3}));
  // Taken from the middle: the last entry moves into its place.
  ASSERT_TRUE(IdRegistry::RegisterObject(MakeObjectId(2, 1), &c, IdRegistry::kOnlyIntoFree));
  EXPECT_EQ(record->gaps, (std::vector<uint32_t>{3, 2}));
  EXPECT_EQ(IdRegistry::GetNextFreeNumber(2), 2);

  EXPECT_FALSE(IdRegistry::IsIdFree(MakeObjectId(2, 5), IdRegistry::kOnlyIntoFree));
  EXPECT_TRUE(IdRegistry::IsIdFree(MakeObjectId(2, 5), IdRegistry::kOverwrite));
  EXPECT_TRUE(IdRegistry::IsIdFree(MakeObjectId(2, 6), IdRegistry::kOnlyIntoFree));
  EXPECT_FALSE(IdRegistry::IsIdFree(MakeObjectId(2, 0), IdRegistry::kOverwrite));
  EXPECT_TRUE(IdRegistry::IsIdFree(MakeObjectId(9, 1), IdRegistry::kOnlyIntoFree)) << "unknown id system";
  EXPECT_EQ(IdRegistry::GetNextFreeNumber(3), 1);
  EXPECT_FALSE(IdRegistry::RegisterObject(MakeObjectId(2, 0), &a, IdRegistry::kOverwrite));

  // Unregistering a gap leaves it a listed, free gap.
  IdRegistry::UnregisterId(MakeObjectId(2, 2));
  EXPECT_TRUE(IdRegistry::IsIdFree(MakeObjectId(2, 2), IdRegistry::kOnlyIntoFree));
  EXPECT_EQ(record->gaps, (std::vector<uint32_t>{3, 2}));
}

TEST_F(IdRegistryTest, GapsFilledInAnyOrderKeepTheListOrder) {
  // Numbers arrive shuffled, as the ids of a saved tree do; the gap list must
  // match the plain rule: the taken gap's place goes to the last entry.
  constexpr uint32_t kNumbers = 300;
  std::vector<uint32_t> order;  // 1-300 scrambled: i * 97 mod 301 runs through them all
  for (uint32_t i = 1; i <= kNumbers; ++i) order.push_back(i * 97 % (kNumbers + 1));

  IdObject object;
  std::vector<uint32_t> expected;
  uint32_t slotCount = 1;
  for (uint32_t k : order) {
    for (; slotCount < k; ++slotCount) expected.push_back(slotCount);
    if (slotCount == k) {
      ++slotCount;
    } else {
      auto gap = std::find(expected.rbegin(), expected.rend(), k);
      ASSERT_NE(gap, expected.rend());
      *gap = expected.back();
      expected.pop_back();
    }
    ASSERT_TRUE(IdRegistry::RegisterObject(MakeObjectId(1, k), &object, IdRegistry::kOnlyIntoFree)) << k;
    ASSERT_EQ(IdRegistry::GetIdSystem(1)->gaps, expected) << "after registering " << k;
  }
  EXPECT_TRUE(expected.empty());
  EXPECT_EQ(IdRegistry::GetNextFreeNumber(1), int(kNumbers + 1));
}

TEST_F(IdRegistryTest, ReleasedNumbersStayDeadUntilReset) {
  IdObject a, b;
  ObjectId id = MakeObjectId(0, 1);
  ASSERT_TRUE(IdRegistry::RegisterObject(id, &a, IdRegistry::kOnlyIntoFree));
  EXPECT_EQ(FindObjectById(id), &a);
  EXPECT_EQ(FindObjectById(id | 0xA0000000), &a) << "the suffix is ignored";
  EXPECT_EQ(IdRegistry::GetNextFreeNumber(0), 2);

  IdRegistry::UnregisterId(id);
  EXPECT_EQ(FindObjectById(id), nullptr);
  EXPECT_FALSE(IdRegistry::IsIdFree(id, IdRegistry::kOnlyIntoFree));
  EXPECT_EQ(IdRegistry::GetNextFreeNumber(0), 2) << "a released number is not handed out";
  EXPECT_FALSE(IdRegistry::RegisterObject(id, &b, IdRegistry::kOnlyIntoFree));
  EXPECT_TRUE(IdRegistry::RegisterObject(id, &b, IdRegistry::kOverwrite));
  EXPECT_EQ(FindObjectById(id), &b);

  IdRegistry::Reset();
  EXPECT_EQ(FindObjectById(id), nullptr);
  EXPECT_TRUE(IdRegistry::IsIdFree(id, IdRegistry::kOnlyIntoFree));
}

TEST_F(IdRegistryTest, FindObjectByIdRefusesWhatIsNotThere) {
  IdObject a;
  ASSERT_TRUE(IdRegistry::RegisterObject(MakeObjectId(0, 3), &a, IdRegistry::kOnlyIntoFree));
  for (ObjectId id : {0u, 0x30000000u, MakeObjectId(0, 4), MakeObjectId(0, 2), MakeObjectId(4000, 3)}) {
    EXPECT_EQ(FindObjectById(id), nullptr) << std::hex << id;
  }
}

TEST_F(IdRegistryTest, EveryGlobalIdStaysFindableWhenAnotherLeavesItsRun) {
  // Homes (word 3 & 0xFFF): four entries collide at 10 and 11, three wrap
  // around from 4095 into bucket 0 and 1, where one more is homed.
  const GlobalId ids[] = {
      MakeGlobalId(1, 10),         MakeGlobalId(2, 0x1000 | 10), MakeGlobalId(3, 11),
      MakeGlobalId(4, 0x2000 | 10), MakeGlobalId(5, 4095),        MakeGlobalId(6, 0x1000 | 4095),
      MakeGlobalId(7, 0),           MakeGlobalId(8, 0x2000 | 4095),
  };
  constexpr int kCount = int(std::size(ids));
  for (int victim = 0; victim < kCount; ++victim) {
    IdRegistry::Reset();
    for (int i = 0; i < kCount; ++i) IdRegistry::SetGlobalId(i + 1, ids[i]);
    IdRegistry::SetGlobalId(victim + 1, GlobalId());
    for (int i = 0; i < kCount; ++i) {
      EXPECT_EQ(IdRegistry::FindIdSystemByGlobalId(ids[i]), i == victim ? -1 : i + 1)
          << "removed " << victim << ", looking for " << i;
    }
  }
}

TEST_F(IdRegistryTest, GlobalIdsFollowChangesAndReleases) {
  const GlobalId first = MakeGlobalId(1, 7), second = MakeGlobalId(2, 900), third = MakeGlobalId(3, 7);
  int n = IdRegistry::AllocateIdSystem(nullptr);
  IdRegistry::SetGlobalId(n, first);
  IdRegistry::SetGlobalId(n + 1, third);
  EXPECT_EQ(IdRegistry::FindIdSystemByGlobalId(first), n);
  EXPECT_EQ(IdRegistry::FindIdSystemByGlobalId(third), n + 1);

  IdRegistry::SetGlobalId(n, second);
  EXPECT_EQ(IdRegistry::FindIdSystemByGlobalId(first), -1);
  EXPECT_EQ(IdRegistry::FindIdSystemByGlobalId(second), n);
  EXPECT_EQ(IdRegistry::FindIdSystemByGlobalId(third), n + 1);

  IdRegistry::ReleaseIdSystem(n);
  EXPECT_EQ(IdRegistry::FindIdSystemByGlobalId(second), -1);
  EXPECT_FALSE(IdRegistry::GetIdSystem(n)->HasGlobalId());
  EXPECT_EQ(IdRegistry::FindIdSystemByGlobalId(third), n + 1);
  EXPECT_EQ(IdRegistry::FindIdSystemByGlobalId(GlobalId()), -1);
}

TEST_F(IdRegistryTest, OutOfRangeIdSystemsAreRefusedWithALog) {
  IdRegistry::SetOwner(kIdSystemCount, nullptr);
  IdRegistry::SetGlobalId(-1, MakeGlobalId(1, 1));
  IdRegistry::ReleaseIdSystem(5000);
  EXPECT_EQ(IdRegistry::GetNextFreeNumber(-3), 0);
  EXPECT_EQ(s_logLines, 4);
  EXPECT_EQ(IdRegistry::GetRecordCount(), 1);
  EXPECT_EQ(IdRegistry::GetIdSystem(4095), nullptr);
  EXPECT_FALSE(IdRegistry::HasOwner(4095));
}
