// CollisionSurface: its cells from a raw data block, line queries, the
// checks on the block, the gridsize setter and a reloaded block.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "CollisionFixture.h"
#include "collision/shapes/CollisionBox.h"
#include "collision/shapes/CollisionPoint.h"
#include "collision/shapes/CollisionSurface.h"
#include "collision/shapes/CollisionTerrain.h"
#include "collision/narrowphase/ShapePairTable.h"
#include "core/math/MathExpect.h"
#include "resources/DataFile.h"
#include "resources/HeightMap.h"
#include "scene/RayQuery.h"

namespace {

// An unnamed block of the given bytes: a header of two words, then floats.
DataFile* MakeRawData(int32_t x, int32_t z, const std::vector<float>& floats, uint32_t bytes) {
  // The size is set before writing. The header copy is clipped to the block, so a block under 8
  // bytes gets only part of the header. Floats are written only if they all fit after the header.
  auto* block = new DataFile("", nullptr);
  block->SetSize(bytes);
  int32_t header[2] = {x, z};
  std::memcpy(block->Data(), header, std::min<uint32_t>(bytes, sizeof header));
  if (!floats.empty() && bytes >= 8 + 4 * floats.size()) std::memcpy(block->Data() + 8, floats.data(), 4 * floats.size());
  return block;
}

// An 8-byte header, then 8 bytes per sample: a 4-byte height plus an equal second half. For 3 x 3
// that is 8 + 72 = 80 bytes.
uint32_t FullSize(int x, int z) { return uint32_t(8 + 8 * x * z); }

class CollisionSurfaceTest : public CollisionFixture {
 protected:
  void SetUp() override {
    CollisionFixture::SetUp();
    RegisterCollisionSurfaceClass();
    RegisterCollisionTerrainClass();
    RegisterCollisionPointClass();
  }
  // The block is adopted first and the size set afterwards.
  CollisionSurface* MakeSurface(DataFile* block, float3 size) {
    auto* surface = Keep(new CollisionSurface);
    surface->AdoptRawData(block);
    surface->SetSize(size);
    return surface;
  }
  // Returns the hit distance, or -1 on a miss. The query has a range of 1e24 and zero test and
  // mask flags.
  float Hit(CollisionSurface* surface, float3 start, float3 direction) {
    RayQuery query;
    query.Init(1e24f, COLINFO_COLLISION, 0, 0);
    return surface->LineIntersect(start, direction, query) ? query.candidate.distance : -1.0f;
  }
};

// Three samples a side make two cells a side. The cells are 1 wide from x = -1, so they span -1 to
// 1, while the box's half-size reaches 1.5.
TEST_F(CollisionSurfaceTest, ThreeByThreeSamplesMakeTwoByTwoCells) {
  CollisionSurface* surface =
      MakeSurface(MakeRawData(3, 3, {0, 0, 0, 0, 2, 0, 0, 0, 0}, FullSize(3, 3)), {3, 1, 3});
  EXPECT_EQ(surface->GetGridSize(), int2(3, 3));
  HeightGridView grid = surface->GetGrid();
  EXPECT_EQ(grid.cellsX, 2);
  EXPECT_EQ(grid.cellWidth, 1.0f);
  EXPECT_EQ(grid.originX, -1.0f);
  EXPECT_EQ(surface->GetMaxHeight(), 2.0f) << "heights are not scaled";
  surface->SetPos({0, 1, 0});
  // Middle height 2 plus pos.y 1 gives 3, so a ray down from y = 5 hits at 2. Half way to the zero
  // corner the height is 1, giving 2 in world space and a distance of 3.
  EXPECT_NEAR(Hit(surface, {0, 5, 0}, {0, -1, 0}), 2.0f, 1e-5f);
  EXPECT_NEAR(Hit(surface, {0.5f, 5, 0.5f}, {0, -1, 0}), 3.0f, 1e-5f) << "half way down the diagonal";
  EXPECT_EQ(Hit(surface, {1.2f, 5, 0}, {0, -1, 0}), -1.0f) << "beyond the cells";
  EXPECT_EQ(Hit(surface, {0, 5, 0}, {0, 1, 0}), -1.0f) << "pointing away";
  ExpectNear(surface->GetMaxAABB(), {1.5f, 3, 1.5f});
}

// A block is accepted only if both counts are positive and it holds the full header-plus-samples
// size. The last case asks for 0x10000 squared x 8 bytes, which exceeds 32 bits. A rejected block
// leaves no heights, a grid size of (0, 0) and rays that miss.
TEST_F(CollisionSurfaceTest, ABlockThatDoesNotHoldItsHeaderLeavesTheSurfaceInert) {
  struct Case {
    const char* why;
    int32_t x, z;
    uint32_t bytes;
    bool usable;
  } cases[] = {
      {"complete", 4, 2, FullSize(4, 2), true},
      {"one byte short", 4, 2, FullSize(4, 2) - 1, false},
      {"heights only, no cleared half", 4, 2, 8 + 4 * 8, false},
      {"a zero count", 0, 2, 64, false},
      {"a negative count", -4, 2, 64, false},
      {"no room for the header", 4, 2, 7, false},
      {"a count whose block would overflow 32 bits", 0x10000, 0x10000, 64, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    CollisionSurface* surface = MakeSurface(MakeRawData(c.x, c.z, {}, c.bytes), {4, 1, 4});
    EXPECT_EQ(surface->GetHeights() != nullptr, c.usable);
    EXPECT_EQ(surface->GetGridSize(), c.usable ? int2(c.x, c.z) : int2(0, 0));
    EXPECT_EQ(Hit(surface, {0, 5, 0}, {0, -1, 0}) >= 0.0f, c.usable);
  }
}

// SetGridSize builds a block of FullSize bytes with the counts in its header and zeroed heights.
// Index 11 is the last of 4 x 3 samples.
TEST_F(CollisionSurfaceTest, GridSizeMakesAClearedBlock) {
  auto* surface = Keep(new CollisionSurface);
  surface->SetGridSize({4, 3});
  ASSERT_NE(surface->GetRawData(), nullptr);
  EXPECT_EQ(surface->GetRawData()->GetSize(), FullSize(4, 3));
  int32_t header[2];
  std::memcpy(header, surface->GetRawData()->Data(), 8);
  EXPECT_EQ(header[0], 4);
  EXPECT_EQ(header[1], 3);
  EXPECT_EQ(surface->GetHeights()[11], 0.0f);
  // 3 x 4 is the same sample count as 4 x 3, and the header is rewritten to match.
  surface->SetGridSize({3, 4});
  std::memcpy(header, surface->GetRawData()->Data(), 8);
  EXPECT_EQ(header[0], 3) << "the same count: the header follows";
  surface->SetGridSize({HeightMap::kMaxLoadedSide + 1, 2});
  EXPECT_EQ(surface->GetGridSize(), int2(3, 4)) << "too many samples are refused";
  // Negative counts drop the block entirely.
  surface->SetGridSize({-2, 5});
  EXPECT_EQ(surface->GetGridSize(), int2(0, 0));
  EXPECT_EQ(surface->GetRawData(), nullptr);
}

// 20 bytes is less than FullSize(3, 3) = 80. The event carries the block's id in its second word.
// The handler checks the block again and leaves the surface inert.
TEST_F(CollisionSurfaceTest, AReloadedBlockIsCheckedAgain) {
  DataFile* block = MakeRawData(3, 3, {}, FullSize(3, 3));
  CollisionSurface* surface = MakeSurface(block, {3, 1, 3});
  ASSERT_NE(surface->GetHeights(), nullptr);
  // A reload that brought a shorter block.
  block->SetSize(20);
  int32_t header[2] = {3, 3};
  std::memcpy(block->Data(), header, 8);
  block->SendResourceChanged();
  Word event[2] = {0, Word(block->GetId())};
  surface->OnResourceChanged(event);
  EXPECT_EQ(surface->GetHeights(), nullptr);
  EXPECT_EQ(Hit(surface, {0, 5, 0}, {0, -1, 0}), -1.0f);
}

// With a flat at 5, a point gets no contact from the surface.
TEST_F(CollisionSurfaceTest, PointsFindNoSurface) {
  CollisionSurface* surface = MakeSurface(MakeRawData(3, 3, {5, 5, 5, 5, 5, 5, 5, 5, 5}, FullSize(3, 3)), {3, 1, 3});
  auto* point = Keep(new CollisionPoint);
  ContactGeom record;
  ContactBuffer out(&record, 1);
  EXPECT_EQ(CollideVolumes(surface, point, 1, out), 0) << "the shared shape type's test is the terrain's only";
}

// A box meets a surface through the same cells as a terrain: its corners
// below the flat at height 5 touch, pushed up.
TEST_F(CollisionSurfaceTest, ABoxSunkIntoASurfaceTouchesItsCells) {
  // A unit box at y = 5.4 has its bottom at 4.9, so its four bottom corners sit 0.1 under the flat
  // at 5. At y = 5.6 the bottom is at 5.1, clear of the surface.
  RegisterCollisionBoxClass();
  CollisionSurface* surface = MakeSurface(MakeRawData(3, 3, {5, 5, 5, 5, 5, 5, 5, 5, 5}, FullSize(3, 3)), {3, 1, 3});
  auto* box = Keep(new CollisionBox);
  box->SetSize({1, 1, 1});
  box->SetPos({0, 5.4f, 0});
  ContactGeom records[8];
  ContactBuffer out(records);
  ASSERT_EQ(CollideVolumes(surface, box, 8, out), 4);
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(records[k].depth, 0.1f, 1e-5f);
    ExpectNear(records[k].normal, {0, 1, 0});
  }
  box->SetPos({0, 5.6f, 0});
  out.Clear();
  EXPECT_EQ(CollideVolumes(surface, box, 8, out), 0);
}

}  // namespace
