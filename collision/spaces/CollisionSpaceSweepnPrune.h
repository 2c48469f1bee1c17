#pragma once
// CollisionSpaceSweepnPrune: a collision space whose broad phase is the array
// sweep-and-prune engine (ArraySweepAndPrune.h). The pairs the engine reports
// live as CachedPair records between steps; the narrow phase walks only the
// dense active array.
//
// The engine takes operations of one kind in a batch: before an add, a
// removal or an update while operations of another kind are pending, the
// pending batch is settled by a pair update with both callbacks, so every
// overlapping pair that passes the filter has a record. Removing a volume
// rebuilds the pair cache from the engine's full pair list at once; adding
// and moving volumes is settled at the next BroadPhase.
//
// A volume keeps its engine handle in its sweep handle: the engine's box in
// the low 16 bits, its slot number in the high 16 bits; -1 outside the
// engine. maxvolumes starts at 0, so it must be set before volumes can join.
//
// The first and second spaces in existence back the editor's "Collision
// layer" and "Area layer" toggles (GetLayerSpace). Records other code adds
// for pairs the engine does not keep are dropped at the next BroadPhase.
// Main thread only.
#include <vector>

#include "collision/sweepandprune/ArraySweepAndPrune.h"
#include "collision/spaces/CollisionSpace.h"

class CollisionSpaceSweepnPrune : public CollisionSpace {
 public:
  static ClassType* ClassRecord;
  static constexpr int32 MaxVolumesLimit = 65535;
  static constexpr uint32 SHOW_VOLUMES = 1;
  static constexpr uint32 SHOW_AABBS = 2;
  static constexpr uint32 SHOW_ACTIVE_OVERLAPS_ONLY = 4;
  // Node flag that asks for the statistics text without GIZMO.
  static constexpr uint32 ShowStatisticsFlag = 64;

  CollisionSpaceSweepnPrune();
  // Unlinks every volume and clears the cache once (no rebuild per volume).
  ~CollisionSpaceSweepnPrune() override;
  ClassType* GetClass() const override;

  void AddVolume(CollisionVolume* volume) override;
  void RemoveVolume(CollisionVolume* volume) override;
  void UpdateVolume(CollisionVolume* volume) override;
  void BroadPhase() override;
  void NarrowPhase(void* data, CollisionCallback callback) override;
  void CollideWith(void* data, CollisionVolume* volume, CollisionCallback callback) override;
  int Render() override;

  int32 GetMaxVolumes() const { return maxvolumes; }
  // Ignores 0, values below the engine volume count and values above 65535.
  void SetMaxVolumes(int32 value);
  uint32 GetSpaceFlags() const { return spaceflags; }
  void SetSpaceFlags(uint32 value) { spaceflags = value; }
  // The next BroadPhase rebuilds the pair cache from the engine's pair list.
  void RefreshPairList() { pairsValid = false; }
  // Rebuilds the engine and the pair cache from the volume list.
  void RefreshAll();

  int32 GetEngineVolumeCount() const { return engineVolumes; }
  bool ArePairsValid() const { return pairsValid; }
  const ArraySweepAndPrune& GetEngine() const { return engine; }

  // The space behind layer toggle 0 ("Collision layer") or 1 ("Area layer"):
  // the first or second space in existence; null when there is none.
  static CollisionSpaceSweepnPrune* GetLayerSpace(int layer);
  // Toggles that space's show_volumes bit; false when it does not exist.
  static bool ToggleLayer(int layer);
  static bool IsLayerChecked(int layer);
  // The editor items "Collision layer" (code 0) and "Area layer" (code 1):
  // execute toggles the layer, enabled while its space exists, checked while
  // its volumes are shown.
  static bool LayerMenuHandler(int code, int query);

 private:
  void UpdatePairs();
  void RebuildPairs();
  void DropUnlistedPairs();
  uint32 AddToEngine(CollisionVolume* volume, int32 slot);
  static uintptr_t OnPairCreated(uintptr_t a, uintptr_t b, void* space);
  static void OnPairDeleted(uintptr_t a, uintptr_t b, void* space, uintptr_t word);

  int32 maxvolumes = 0;
  uint32 spaceflags = 0;
  std::vector<int32> freeSlots;
  ArraySweepAndPrune engine;
  int32 engineVolumes = 0;
  int32 adds = 0, removes = 0, updates = 0;
  bool pairsValid = true;
};

// Registers class CollisionSpaceSweepnPrune (after CollisionSpaceHash).
void RegisterCollisionSpaceSweepnPruneClass();
