#pragma once
// CollisionTerrain: a static height grid over a window of a height map
// resource ("heightmap:flt"). The window has gridsize cells (x, z) from the
// map sample offset on, laid over a rectangle of size.x by size.z centred on
// the node; heights are the map's first plane times size.y. Points meet it
// through the heightfield-point test; line queries walk the cells under the
// ray. It has no mass, and the node may only turn about its Y axis.
//
// The window never reads outside the map: gridsize and offset are clamped
// to it (also after the map reloads), negative values become 0, and samples
// are read through a bounds-checked view. Without a map it is inert.
#include "collision/shapes/CollisionTerrainGrid.h"
#include "collision/narrowphase/ContactGeom.h"

class HeightMap;

enum : uint32 {
  TERRAIN_MIRROR_X = 1,
  TERRAIN_MIRROR_Y = 2,
  TERRAIN_AUTOPOS = 4,
};

class CollisionTerrain : public HeightGridVolume {
 public:
  static ClassType* ClassRecord;
  static Property* GridSizeProperty;

  CollisionTerrain();
  ~CollisionTerrain() override;
  ClassType* GetClass() const override;

  // --- properties ---
  int2 GetGridSize() const { return gridsize; }
  // Within the map: the offset is clamped and the range recomputed. Beyond
  // it, with a new cell count: the map is let go and a blank one of the new
  // size made (refused, logged, above HeightMap::kMaxLoadedSide per side).
  // Then the auto placement (with "autopos") and the listeners.
  void SetGridSize(int2 value);
  const char* GetHeightMapName() const;
  // Takes the named map (gridsize (0, 0) becomes the whole map), clamps the
  // window, then sends "propertychange" and "resourcechanged".
  void SetHeightMapName(const char* name);
  // The same with a map in hand: takes over the caller's reference (null
  // lets the map go).
  void AdoptHeightMap(HeightMap* next);
  HeightMap* GetHeightMap() const { return map; }
  int2 GetOffset() const { return offset; }
  void SetOffset(int2 value);
  uint32 GetTerrainFlags() const { return terrainflags; }
  void SetTerrainFlags(uint32 value);
  // Handler of "resourcechanged": a reloaded map may be smaller than the window.
  void OnResourceChanged(Word* block);

  // The height at a local (x, z): the sample grid's triangles, times size.y.
  // With clamping a point beyond the window takes the edge height; without,
  // it gives 0. 0 without a map or for NaN.
  float GetHeight(float x, float z, bool clamp) const;
  // The window as a grid view (no samples without a map).
  HeightGridView GetGrid() const override;
  // Moves the node so that the window lies where the map's cells put it.
  void AutoPlace();

 protected:
  float GetHeightScale() const override { return size.y; }
  bool TestsLocalBoxFirst() const override { return true; }

 private:
  void ClampWindow();
  void RecomputeRange();

  int2 offset;
  int2 gridsize;
  HeightMap* map = nullptr;
  uint32 terrainflags = TERRAIN_MIRROR_Y;
};

// (terrain, point): one contact where the point lies below the clamped height.
int CollideTerrainPoint(CollisionVolume* terrain, CollisionVolume* point, int n, ContactBuffer& out);
// (height grid, sphere): at most one contact, the deepest touch of the sphere
// with the triangles of the cells under it (a centre sunk below a face is
// pushed out along that face's normal). Terrains and surfaces alike.
int CollideHeightGridSphere(CollisionVolume* grid, CollisionVolume* sphere, int n, ContactBuffer& out);
// (height grid, box): terrains and surfaces alike, from the cell triangles
// under the box: each corner below the surface (pushed out along its
// triangle's normal), each grid point inside the box deeper than the corners
// (a peak through a face, pushed out through the nearest face), and the
// deepest point of each triangle edge that crosses the box between grid
// points outside it, when deeper than the corners (a ridge across a box
// smaller than a cell, pushed out the same way).
int CollideHeightGridBox(CollisionVolume* grid, CollisionVolume* box, int n, ContactBuffer& out);

// Registers class CollisionTerrain (after CollisionVolume), its properties,
// its "resourcechanged" handler and the heightfield-point, -sphere and -box
// tests.
void RegisterCollisionTerrainClass();
