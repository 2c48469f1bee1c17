// The slot arena behind state blocks: neighbouring slots on cache lines, freed slots
// reused before new ones, a new slab only when one is full; recorded state blocks
// live in it.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "RecordingDeviceFixture.h"
#include "platform/gfx/GfxSlotArena.h"
#include "platform/gfx/GfxStateBlock.h"

using namespace platform;

namespace {

TEST(GfxSlotArena, SlotsAreNeighboursOnCacheLinesAndFreedOnesComeBackFirst) {
  GfxSlotArena arena(100, 4);
  EXPECT_EQ(arena.SlotBytes(), 128u);
  std::vector<std::byte*> slots;
  for (int i = 0; i < 4; ++i) slots.push_back(static_cast<std::byte*>(arena.Allocate()));
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(reinterpret_cast<uintptr_t>(slots[i]) % 64, 0u);
    if (i > 0) EXPECT_EQ(slots[i] - slots[i - 1], 128);
  }
  EXPECT_EQ(arena.LiveSlots(), 4u);

  arena.Free(slots[1]);
  arena.Free(slots[2]);
  EXPECT_EQ(arena.LiveSlots(), 2u);
  EXPECT_EQ(arena.Allocate(), slots[2]);
  EXPECT_EQ(arena.Allocate(), slots[1]);
  // The slab is full: the next slot is in a new one, apart from all of these.
  std::byte* fifth = static_cast<std::byte*>(arena.Allocate());
  EXPECT_EQ(std::set<std::byte*>(slots.begin(), slots.end()).count(fifth), 0u);
  EXPECT_EQ(arena.LiveSlots(), 5u);
  arena.Free(nullptr);
  EXPECT_EQ(arena.LiveSlots(), 5u);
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
