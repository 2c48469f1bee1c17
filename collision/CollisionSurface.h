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
#include "collision/CollisionTerrainGrid.h"
#include "collision/CollisionVolume.h"

class DataFile;

class CollisionSurface : public CollisionVolume {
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
  float3 GetSize() const { return size; }
  void SetSize(float3 value);
  // The heights, gridsize.x x gridsize.z floats; null while inert.
  float* GetHeights() const { return heights; }
  float GetMinHeight() const { return minHeight; }
  float GetMaxHeight() const { return maxHeight; }
  // Handler of "resourcechanged": a reloaded block is read and checked anew.
  void OnResourceChanged(Word* block);
  // The heights as a grid view (no cells while inert).
  HeightGridView GetGrid() const;
  // Recomputes the height range after the heights were written.
  void RecomputeRange();

  // --- shape operations ---
  float GetBoundRadius() override { return 0.0f; }
  float3 GetSupportPoint(const float3& direction) override;
  float GetSupportDistance(const float3& direction) override;
  void DrawShape() override;
  void UpdateShape() override;
  bool HasFiniteShape() override;
  bool ShapeLineIntersect(const float3& start, const float3& direction, RayQuery& query) override;
  // Then the orientation check.
  void OnTransformChanged() override;

 protected:
  void ComputeOBB() override;
  void ComputeAABB() override;

 private:
  // Reads the header and points at the heights, or leaves the surface inert.
  void ReadBlock();

  float3 size{100.0f, 1.0f, 100.0f};
  int2 gridsize;
  DataFile* data = nullptr;
  float* heights = nullptr;
  float minHeight = 0.0f;
  float maxHeight = 0.0f;
};

// Registers class CollisionSurface (after CollisionVolume), its properties
// and its "resourcechanged" handler.
void RegisterCollisionSurfaceClass();
