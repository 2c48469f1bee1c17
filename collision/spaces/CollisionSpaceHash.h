#pragma once
// CollisionSpaceHash: a collision space that finds its pairs anew at every
// narrow phase in a hashed grid of cubic cells at several levels (cell edge 2
// to the power of the level), handing each pair straight to the callback.
//
// A volume's level is the binary exponent of its box's largest extent (the
// cell edge is the next power of two at least that large), raised to the
// minimum level. A box above the maximum level, with a bound at or beyond
// FLT_MAX, a NaN bound, or a cell index beyond 32 bits goes to the big-box
// list, which is tested pairwise against everything. Every overlapping pair
// (touching counts) is handed to the callback once per detection, in an
// order that depends only on the list order: a pair is tested only in the
// lowest grid cell its two nodes share, so no pair matrix is needed and the
// memory of a detection grows with the volumes, not with their square.
//
// Static volumes of level 2 or more do not search their own level (the
// smaller volumes there find them); they only look above it for non-static
// volumes, so a large moving volume still meets large static scenery.
//
// A detection works on the volumes' world boxes as they are when it begins
// (a pair whose copies do not touch is not handed to TestOverlap).
// The space caches nothing of its own between detections; the pair records
// the generic convex path keeps in it are dropped once they were not stamped
// in the last two physics steps. Main thread only.
#include "collision/spaces/CollisionSpace.h"

class CollisionSpaceHash : public CollisionSpace {
 public:
  static ClassType* ClassRecord;
  static constexpr int32 DefaultMinLevel = -3;
  static constexpr int32 DefaultMaxLevel = 10;
  // The level of a box that is too large, or not finite.
  static constexpr int32 HugeLevel = 0x7FFFFFFF;

  ClassType* GetClass() const override;
  // The whole detection; a null callback is refused with a log line.
  void NarrowPhase(void* data, CollisionCallback callback) override;
  // TestOverlap of every enabled volume, in list order, with the outside one.
  void CollideWith(void* data, CollisionVolume* volume, CollisionCallback callback) override;
  // With GIZMO: every enabled volume's box as a wire box.
  int Render() override;

  // The binary exponent of the box's largest extent; HugeLevel when a bound
  // is not finite or lies at or beyond FLT_MAX.
  static int32 GetBoxLevel(const AABB& box);

  int32 GetMinLevel() const { return minLevel; }
  int32 GetMaxLevel() const { return maxLevel; }
  void SetLevels(int32 minimum, int32 maximum);

 private:
  int32 minLevel = DefaultMinLevel;
  int32 maxLevel = DefaultMaxLevel;
};

// Registers class CollisionSpaceHash (after CollisionSpace).
void RegisterCollisionSpaceHashClass();

// The table sizes of the grid's hash: the smallest entry at least 8 n is used.
int32 HashSpaceTableSize(int64 gridNodes);
