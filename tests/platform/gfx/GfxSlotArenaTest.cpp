// The slot arena behind state blocks and meshes: neighbouring slots on cache lines,
// freed slots reused lowest first before new ones (so a scene made after another
// was let go lies in the order it was made), a new slab only when one is full;
// recorded state blocks live in it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "RecordingDeviceFixture.h"
#include "platform/gfx/GfxSlotArena.h"
#include "platform/gfx/GfxStateBlock.h"

using namespace platform;

namespace {

TEST(GfxSlotArena, SlotsAreNeighboursOnCacheLinesAndTheLowestFreedOneComesBackFirst) {
  GfxSlotArena arena(100, 4);
  EXPECT_EQ(arena.SlotBytes(), 128u);
  std::vector<std::byte*> slots;
  for (int i = 0; i < 4; ++i) slots.push_back(static_cast<std::byte*>(arena.Allocate()));
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(reinterpret_cast<uintptr_t>(slots[i]) % 64, 0u);
    if (i > 0) {
      EXPECT_EQ(slots[i] - slots[i - 1], 128);
    }
  }
  EXPECT_EQ(arena.LiveSlots(), 4u);

  arena.Free(slots[2]);
  arena.Free(slots[1]);
  EXPECT_EQ(arena.LiveSlots(), 2u);
  EXPECT_EQ(arena.Allocate(), slots[1]);
  EXPECT_EQ(arena.Allocate(), slots[2]);
  // The slab is full: the next slot is in a new one, apart from all of these.
  std::byte* fifth = static_cast<std::byte*>(arena.Allocate());
  EXPECT_EQ(std::set<std::byte*>(slots.begin(), slots.end()).count(fifth), 0u);
  EXPECT_EQ(arena.LiveSlots(), 5u);
  arena.Free(nullptr);
  EXPECT_EQ(arena.LiveSlots(), 5u);
}

TEST(GfxSlotArena, AWholeSceneLetGoIsMadeAgainInOrderAndAStrayFreeChangesNothing) {
  GfxSlotArena arena(64, 8);
  std::vector<void*> first;
  for (int i = 0; i < 20; ++i) first.push_back(arena.Allocate());
  // Let go in the order made, as a vector of objects is destroyed.
  for (void* slot : first) arena.Free(slot);
  EXPECT_EQ(arena.LiveSlots(), 0u);
  std::vector<void*> second;
  for (int i = 0; i < 20; ++i) second.push_back(arena.Allocate());
  EXPECT_EQ(second, first);

  // Twice, or a pointer from elsewhere: the count stays right and no slot is handed
  // out twice.
  arena.Free(second[3]);
  arena.Free(second[3]);
  int elsewhere = 0;
  arena.Free(&elsewhere);
  arena.Free(static_cast<std::byte*>(second[4]) + 8);
  EXPECT_EQ(arena.LiveSlots(), 19u);
  EXPECT_EQ(arena.Allocate(), second[3]);
  void* fresh = arena.Allocate();
  EXPECT_EQ(std::set<void*>(second.begin(), second.end()).count(fresh), 0u);
}

TEST(GfxSlotArena, HugePageSlabsStartOnAHugePageAndHandOutEverySlotOnce) {
  const size_t perSlab = GfxSlotArena::SlotsPerHugePage(576);
  GfxSlotArena arena(576, perSlab);
  ASSERT_EQ(arena.SlotBytes(), 576u);
  ASSERT_LE(perSlab * 576, GfxSlotArena::kHugePage);
  // A slab and a half: the second slab starts on a boundary of its own too.
  std::vector<char*> slots;
  for (size_t i = 0; i < perSlab + perSlab / 2; ++i) slots.push_back(static_cast<char*>(arena.Allocate()));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(slots[0]) % GfxSlotArena::kHugePage, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(slots[perSlab]) % GfxSlotArena::kHugePage, 0u);
  for (size_t i = 1; i < perSlab; ++i) ASSERT_EQ(slots[i], slots[i - 1] + 576);
  // Every slot is writable to its end and none overlaps another.
  for (size_t i = 0; i < slots.size(); ++i) std::memset(slots[i], int(i & 0xFF), 576);
  for (size_t i = 0; i < slots.size(); ++i) ASSERT_EQ(slots[i][575], char(i & 0xFF));
  arena.Free(slots[perSlab + 1]);
  arena.Free(slots[5]);
  EXPECT_EQ(arena.Allocate(), slots[5]);
  EXPECT_EQ(arena.Allocate(), slots[perSlab + 1]);
  for (char* slot : slots) arena.Free(slot);
  EXPECT_EQ(arena.LiveSlots(), 0u);
}

TEST(GfxSlotArena, PlacedSlotsStartAtTheirOffsetPastALineAndAllFitTheirHugePage) {
  const size_t perSlab = GfxSlotArena::SlotsPerHugePage(256, 32);
  // The offset costs the last slot of the page.
  EXPECT_EQ(perSlab, GfxSlotArena::kHugePage / 256 - 1);
  GfxSlotArena arena(232, perSlab, 32);
  ASSERT_EQ(arena.SlotBytes(), 256u);
  std::vector<char*> slots;
  for (size_t i = 0; i < perSlab + 2; ++i) slots.push_back(static_cast<char*>(arena.Allocate()));
  for (size_t i = 0; i < slots.size(); ++i) ASSERT_EQ(reinterpret_cast<uintptr_t>(slots[i]) % 64, 32u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(slots[0]) % GfxSlotArena::kHugePage, 32u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(slots[perSlab]) % GfxSlotArena::kHugePage, 32u);
  for (size_t i = 1; i < perSlab; ++i) ASSERT_EQ(slots[i], slots[i - 1] + 256);
  // The last slot of a page ends inside it (address sanitizer or a neighbour's
  // bytes would show otherwise).
  std::memset(slots[perSlab - 1], 0x5A, 256);
  std::memset(slots[perSlab], 0x3C, 256);
  EXPECT_EQ(slots[perSlab - 1][255], char(0x5A));
  // The slab's own start is no slot; a placed slot frees and comes back.
  arena.Free(slots[1] - 256 - 32);
  EXPECT_EQ(arena.LiveSlots(), perSlab + 2);
  arena.Free(slots[7]);
  EXPECT_EQ(arena.LiveSlots(), perSlab + 1);
  EXPECT_EQ(arena.Allocate(), slots[7]);
  for (char* slot : slots) arena.Free(slot);
  EXPECT_EQ(arena.LiveSlots(), 0u);
}

TEST_F(RecordingDeviceTest, RecordedStateBlocksLiveInTheArenaAndLeaveItWhenReleased) {
  const size_t before = GfxStateBlock::LiveInArena();
  std::vector<GfxStateBlock*> blocks;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(device->BeginStateBlock(), GfxResult::Ok);
    device->SetRenderState(GfxRenderState::ZEnable, uint32_t(i & 1));
    GfxStateBlock* block = nullptr;
    ASSERT_EQ(device->EndStateBlock(&block), GfxResult::Ok);
    blocks.push_back(block);
  }
  EXPECT_EQ(GfxStateBlock::LiveInArena(), before + 3);
  for (GfxStateBlock* block : blocks) block->Release();
  EXPECT_EQ(GfxStateBlock::LiveInArena(), before);
}

}  // namespace
