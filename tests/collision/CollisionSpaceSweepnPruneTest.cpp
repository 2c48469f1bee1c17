// CollisionSpaceSweepnPrune: maxvolumes and its message, the pair filter,
// pair records following motion and removal, batching by kind, the refresh
// commands, the layer toggles, drawing and teardown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CollisionFixture.h"
#include "collision/spaces/CollisionSpaceSweepnPrune.h"
#include "collision/shapes/CollisionSphere.h"
#include "core/ValidityCheck.h"

namespace {

// Messages caught by the validity-check hook, used to count refusals such as the max-volumes
// message.
std::vector<std::string> g_checks;
// Pairs NarrowPhase hands to RecordSapPair.
std::vector<std::pair<CollisionVolume*, CollisionVolume*>> g_tested;
void RecordSapPair(void*, CollisionVolume* a, CollisionVolume* b) { g_tested.emplace_back(a, b); }

class CollisionSpaceSweepnPruneTest : public CollisionFixture {
 protected:
  void SetUp() override {
    CollisionFixture::SetUp();
    RegisterCollisionSpaceSweepnPruneClass();
    RegisterCollisionSphereClass();
    g_checks.clear();
    g_tested.clear();
    SetValidityCheckHook([](const char* message) {
      g_checks.emplace_back(message);
      return true;
    });
    // The limit is raised to 64 because a space left at its start value refuses every volume, as
    // the first test shows.
    space = Keep(new CollisionSpaceSweepnPrune);
    space->SetMaxVolumes(64);
  }
  void TearDown() override {
    // The hook is removed before the base teardown, so later code never writes into g_checks.
    SetValidityCheckHook(nullptr);
    CollisionFixture::TearDown();
  }
  // A ball of radius 1: its world box is the cube of half size 1.
  CollisionSphere* Block(float3 pos, uint32 flags = COLL_DEFAULT_FLAGS) {
    auto* block = Keep(new CollisionSphere);
    block->SetRadius(1);
    block->SetPos(pos);
    block->SetCollFlags(flags);
    space->AddVolume(block);
    return block;
  }
  // Asks the pair cache only; the engine's own pair list is not consulted.
  bool HasRecord(CollisionVolume* a, CollisionVolume* b) { return space->FindPair(a, b) != nullptr; }

  CollisionSpaceSweepnPrune* space = nullptr;
};

TEST_F(CollisionSpaceSweepnPruneTest, MaxVolumesZeroRefusesEveryVolumeWithTheMessage) {
  // fresh never gets SetMaxVolumes, so it holds its start limit.
  auto* fresh = Keep(new CollisionSpaceSweepnPrune);
  auto* block = Keep(new CollisionSphere);
  fresh->AddVolume(block);
  ASSERT_EQ(g_checks.size(), 1u);
  EXPECT_EQ(g_checks[0], "Max volumes reached in sweep-n-prune space");
  // A refused volume keeps no space, a handle of -1, and does not count toward the engine.
  EXPECT_EQ(block->GetSpace(), nullptr);
  EXPECT_EQ(block->GetSweepHandle(), -1);
  EXPECT_EQ(fresh->GetEngineVolumeCount(), 0);
}

TEST_F(CollisionSpaceSweepnPruneTest, UnfitMaxVolumesValuesChangeNothing) {
  Block({0, 0, 0});
  Block({5, 0, 0});
  // A limit equal to the two volumes held is accepted.
  space->SetMaxVolumes(2);
  EXPECT_EQ(space->GetMaxVolumes(), 2);
  // 1 and 0 are below the two volumes held and -3 is negative; 70000 is also rejected, so the
  // limit stays at 2.
  for (int32 value : {70000, 1, 0, -3}) {
    space->SetMaxVolumes(value);
    EXPECT_EQ(space->GetMaxVolumes(), 2) << value;
  }
  // At the limit the third volume is refused: one message, and the count stays 2.
  Block({10, 0, 0});
  EXPECT_EQ(g_checks.size(), 1u);
  EXPECT_EQ(space->GetEngineVolumeCount(), 2);
}

TEST_F(CollisionSpaceSweepnPruneTest, SlotsStartAtZeroAndAreNotHandedOutTwiceAfterGrowth) {
  CollisionSphere* a = Block({0, 0, 0});
  CollisionSphere* b = Block({5, 0, 0});
  // The slot sits above bit 16 of the handle.
  EXPECT_EQ(a->GetSweepHandle() >> 16, 0);
  EXPECT_EQ(b->GetSweepHandle() >> 16, 1);
  space->SetMaxVolumes(100);  // the free slots are refilled around the used ones
  CollisionSphere* c = Block({10, 0, 0});
  // Slots 0 and 1 are still in use after the growth, so the next volume gets slot 2.
  EXPECT_EQ(c->GetSweepHandle() >> 16, 2);
}

TEST_F(CollisionSpaceSweepnPruneTest, OverlapsGetRecordsAtBroadPhaseButStaticOrDisabledPairsNever) {
  CollisionSphere* a = Block({0, 0, 0});
  CollisionSphere* b = Block({1.5f, 0, 0});
  CollisionSphere* wall = Block({0, 1.5f, 0}, COLL_DEFAULT_FLAGS | COLL_STATIC);
  CollisionSphere* floor = Block({0, -1.5f, 0}, COLL_DEFAULT_FLAGS | COLL_STATIC);
  CollisionSphere* wallTwin = Block({0.5f, 1.5f, 0}, COLL_DEFAULT_FLAGS | COLL_STATIC);
  // Adds are only queued, so no record exists until BroadPhase settles them.
  EXPECT_EQ(space->GetActivePairCount(), 0);  // settled at the next broad phase
  space->BroadPhase();
  EXPECT_TRUE(HasRecord(a, b));
  EXPECT_TRUE(HasRecord(a, wall));
  EXPECT_TRUE(HasRecord(a, floor));
  EXPECT_FALSE(HasRecord(wall, wallTwin));
  // a meets b, wall, floor and wallTwin (4); b meets wall, floor and wallTwin (3); no static pair
  // counts. That makes 7.
  EXPECT_EQ(space->GetActivePairCount(), 7);  // each moving ball with each other volume
}

TEST_F(CollisionSpaceSweepnPruneTest, SeparationDropsTheRecordAndRemovalDropsItBeforeTheNextNarrowPhase) {
  CollisionSphere* a = Block({0, 0, 0});
  CollisionSphere* b = Block({1.5f, 0, 0});
  CollisionSphere* c = Block({-1.5f, 0, 0});
  space->BroadPhase();
  ASSERT_TRUE(HasRecord(a, b) && HasRecord(a, c));
  // b's box is now x 9 to 11, clear of a, so the next broad phase drops a-b.
  b->SetPos({10, 0, 0});
  space->BroadPhase();
  EXPECT_FALSE(HasRecord(a, b));
  EXPECT_TRUE(HasRecord(a, c));
  // Removal drops c's record at once, without waiting for a broad phase.
  space->RemoveVolume(c);
  EXPECT_FALSE(HasRecord(a, c));
  EXPECT_EQ(c->GetSweepHandle(), -1);
  EXPECT_EQ(space->GetEngineVolumeCount(), 2);
  space->NarrowPhase(nullptr, &RecordSapPair);
  // Nothing is tested: c is gone and b is 10 away from a.
  EXPECT_TRUE(g_tested.empty());
  // Moving back pairs again.
  b->SetPos({1.0f, 0, 0});
  space->BroadPhase();
  EXPECT_TRUE(HasRecord(a, b));
}

// An add after pending updates settles them first with both callbacks, so the
// pair the update made has its record.
TEST_F(CollisionSpaceSweepnPruneTest, OperationsOfAnotherKindSettleThePendingBatchFirst) {
  CollisionSphere* a = Block({0, 0, 0});
  CollisionSphere* b = Block({10, 0, 0});
  space->BroadPhase();
  // The move is pending with no BroadPhase call; the add of a third volume must settle it first.
  b->SetPos({1.5f, 0, 0});
  Block({30, 0, 0});
  EXPECT_TRUE(HasRecord(a, b));
}

TEST_F(CollisionSpaceSweepnPruneTest, RefreshCommandsRebuildThePairCache) {
  CollisionSphere* a = Block({0, 0, 0});
  CollisionSphere* b = Block({1.5f, 0, 0});
  space->BroadPhase();
  // After ClearPairs, RefreshPairList marks the cache as needing a rebuild, which the next
  // BroadPhase does.
  space->ClearPairs();
  space->RefreshPairList();
  EXPECT_FALSE(space->ArePairsValid());
  space->BroadPhase();
  EXPECT_TRUE(space->ArePairsValid());
  EXPECT_TRUE(HasRecord(a, b));
  space->ClearPairs();
  // RefreshAll brings the record back without a broad phase and leaves exactly 2 volumes and 2
  // engine boxes, so nothing was duplicated.
  space->RefreshAll();
  EXPECT_TRUE(HasRecord(a, b));
  EXPECT_EQ(space->GetEngineVolumeCount(), 2);
  EXPECT_EQ(space->GetEngine().GetBoxCount(), 2u);
}

// A record stored for a pair the engine does not list (far apart, or both
// static) is gone at the next broad phase instead of being walked every step.
TEST_F(CollisionSpaceSweepnPruneTest, RecordsOfPairsTheEngineDoesNotKeepAreDropped) {
  CollisionSphere* a = Block({0, 0, 0});
  CollisionSphere* far = Block({50, 0, 0});
  CollisionSphere* wall = Block({0, 1.5f, 0}, COLL_DEFAULT_FLAGS | COLL_STATIC);
  CollisionSphere* wallTwin = Block({0.5f, 1.5f, 0}, COLL_DEFAULT_FLAGS | COLL_STATIC);
  space->BroadPhase();
  // These records are forced into the cache for pairs the broad phase did not make.
  ASSERT_NE(space->FindOrAddPair(a, far), nullptr);
  ASSERT_NE(space->FindOrAddPair(wall, wallTwin), nullptr);
  space->BroadPhase();
  EXPECT_FALSE(HasRecord(a, far));
  EXPECT_FALSE(HasRecord(wall, wallTwin));
  // a-wall is an overlap with one moving volume, so its record survives the cleanup.
  EXPECT_TRUE(HasRecord(a, wall));
}

TEST_F(CollisionSpaceSweepnPruneTest, LayerTogglesActOnTheFirstAndSecondSpace) {
  // The fixture's space is the first alive, so it is layer 0; with no second space, toggling layer
  // 1 fails.
  EXPECT_EQ(CollisionSpaceSweepnPrune::GetLayerSpace(0), space);
  EXPECT_EQ(CollisionSpaceSweepnPrune::GetLayerSpace(1), nullptr);
  EXPECT_FALSE(CollisionSpaceSweepnPrune::ToggleLayer(1));
  auto* area = Keep(new CollisionSpaceSweepnPrune);
  EXPECT_TRUE(CollisionSpaceSweepnPrune::ToggleLayer(1));
  EXPECT_TRUE(CollisionSpaceSweepnPrune::IsLayerChecked(1));
  // The toggle sets the second space's flags to exactly SHOW_VOLUMES.
  EXPECT_EQ(area->GetSpaceFlags(), CollisionSpaceSweepnPrune::SHOW_VOLUMES);
  EXPECT_FALSE(CollisionSpaceSweepnPrune::IsLayerChecked(0));
}

TEST_F(CollisionSpaceSweepnPruneTest, DestroyingTheSpaceLeavesItsVolumesWithoutASpace) {
  // Made without Keep, because the test destroys it itself.
  auto* own = new CollisionSpaceSweepnPrune;
  // The limit 8 lets both adds through. Neither sphere is moved or sized, and the broad phase
  // gives them one pair.
  own->SetMaxVolumes(8);
  auto* a = Keep(new CollisionSphere);
  auto* b = Keep(new CollisionSphere);
  own->AddVolume(a);
  own->AddVolume(b);
  own->BroadPhase();
  EXPECT_EQ(own->GetActivePairCount(), 1);
  own->Destroy();
  // Destroy leaves the volumes alive but with no space and a handle of -1.
  EXPECT_EQ(a->GetSpace(), nullptr);
  EXPECT_EQ(b->GetSweepHandle(), -1);
}

}  // namespace
