#pragma once
// CollisionSurface: a static height grid whose heights live in a raw data
// resource ("rawdata:raw") it holds: two 32-bit words with the sample counts
// x and z, then x times z heights (float, row-major, not scaled), then as many
// floats again, cleared. gridsize counts samples, so the grid has (x - 1) by
// (z - 1) cells of size.x / x by size.z / z, centred on the node. It is hit by
// line queries only, has no mass, and the node may only turn about Y.
//
// The raw data is checked before it is read: a block shorter than its header
// announces, or a header below 1, leaves the surface inert (logged). Setting
// gridsize makes a block of its own, refused (logged) above
// HeightMap::kMaxLoadedSide samples per side.
#include "collision/shapes/CollisionTerrainGrid.h"

class DataFile;

class CollisionSurface : public HeightGridVolume {
 public:
  static ClassType* ClassRecord;

  CollisionSurface();
  ~CollisionSurface() override;
  ClassType* GetClass() const override;

  // --- properties ---
  const char* GetRawDataName() const;
  // Takes the named block; its header gives gridsize. Then "propertychange".
  void SetRawDataName(const char* name);
  // The same with a block in hand: takes over the caller's reference.
  void AdoptRawData(DataFile* next);
  DataFile* GetRawData() const { return data; }
  int2 GetGridSize() const { return gridsize; }
  // A new sample count lets the block go and makes a cleared one of its own;
  // the header gets the new counts; then "resourcechanged" with the block.
  void SetGridSize(int2 value);
  // The heights, gridsize.x x gridsize.z floats; null while inert.
  float* GetHeights() const { return heights; }
  // Handler of "resourcechanged": a reloaded block is read and checked anew.
  void OnResourceChanged(Word* block);
  // The heights as a grid view (no samples while inert).
  HeightGridView GetGrid() const override;
  // Recomputes the height range after the heights were written.
  void RecomputeRange();

 protected:
  float GetHeightScale() const override { return 1.0f; }

 private:
  // Reads the header and points at the heights, or leaves the surface inert.
  void ReadBlock();

  int2 gridsize;
  DataFile* data = nullptr;
  float* heights = nullptr;
};

// Registers class CollisionSurface (after CollisionVolume), its properties
// and its "resourcechanged" handler.
void RegisterCollisionSurfaceClass();
