#pragma once
// HeightGridView: the shared geometry of the terrain's and the surface's
// height grids, read through a bounds-checked view of their float samples.
//
// The grid has cellsX x cellsZ cells; grid point (i, j), 0 <= i <= cellsX and
// 0 <= j <= cellsZ, lies at local (originX + i cellWidth, height, originZ +
// j cellDepth) with height = the sample at (firstX + i, firstZ + j) times
// scale. A sample outside the stored block reads 0, so a window larger than
// its data (a reloaded, smaller map) never reads past it. Each cell is two
// triangles split along its diagonal from (i, j) to (i + 1, j + 1).
#include "collision/shapes/CollisionVolume.h"
#include "core/Types.h"
#include "core/math/Vector.h"

struct HeightGridView {
  const float* samples = nullptr;
  int columns = 0;  // samples per stored row
  int rows = 0;     // stored rows
  int firstX = 0;   // the window's first sample
  int firstZ = 0;
  int cellsX = 0;
  int cellsZ = 0;
  float originX = 0.0f;
  float originZ = 0.0f;
  float cellWidth = 0.0f;
  float cellDepth = 0.0f;
  float scale = 1.0f;

  bool HasCells() const { return samples && cellsX > 0 && cellsZ > 0; }
  // The stored sample of grid point (i, j), unscaled; 0 outside the block.
  float Sample(int i, int j) const;
  // Sample(i, j) x scale.
  float Height(int i, int j) const { return Sample(i, j) * scale; }
  float3 Point(int i, int j) const;
  // The nearest distance at which the ray origin + t direction (t >= 0 is not
  // checked: the triangle test's own answer) hits one of the cell's two
  // triangles from above, or kNoHit.
  float CellDistance(int i, int j, const float3& origin, const float3& direction) const;
  // The nearest cell distance over the cells under the ray: a walk over the
  // grid columns the ray's ground track crosses, and in each the rows it
  // crosses there, both widened by a sliver so that a hit on a cell's border
  // is never lost. The same answer as CellDistance over every cell, at the
  // cost of the cells under the ray. kNoHit when nothing is hit or the ray is
  // not finite.
  float IntersectRay(const float3& origin, const float3& direction) const;
  // The smallest and largest sample of the grid points, unscaled.
  void SampleRange(float* minimum, float* maximum) const;
  // The grid as debug lines in the node's frame, each drawn at once.
  void Draw(uint32 colour) const;
};

// HeightGridVolume: what the terrain and the surface share (shape type
// COLLISION_HEIGHTFIELD): the size, the range of the heights, no mass, boxes
// of the grid's rectangle and height range, line queries through the grid
// walk, drawing the grid, and the orientation check after each move (only
// turns about the node's Y axis are allowed; another turn raises an assertion
// report, and the node still moves).
class HeightGridVolume : public CollisionVolume {
 public:
  float3 GetSize() const { return size; }
  // Stores the value; the boxes are marked stale.
  void SetSize(float3 value);
  // The smallest and largest height, unscaled.
  float GetMinHeight() const { return minHeight; }
  float GetMaxHeight() const { return maxHeight; }
  // The heights as a grid view (no samples while there are none).
  virtual HeightGridView GetGrid() const = 0;

  // --- shape operations ---
  float GetBoundRadius() override { return 0.0f; }
  // The node's world position.
  float3 GetSupportPoint(const float3& direction) override;
  float GetSupportDistance(const float3& direction) override;
  // The grid as debug lines in the node's frame, in the node's colour made opaque.
  void DrawShape() override;
  // Mass and inertia 0.
  void UpdateShape() override;
  bool HasFiniteShape() override;
  // The query's collision flags must match; the nearest cell hit along the
  // ray, taken into the node's frame.
  bool ShapeLineIntersect(const float3& start, const float3& direction, RayQuery& query) override;
  // Then the orientation check.
  void OnTransformChanged() override;

 protected:
  HeightGridVolume();
  // Multiplies minimum and maximum height into the boxes: the terrain's size.y, the surface's 1.
  virtual float GetHeightScale() const = 0;
  // True when the ray must first meet the local box (the terrain's test).
  virtual bool TestsLocalBoxFirst() const { return false; }
  void ComputeOBB() override;
  void ComputeAABB() override;
  void MarkBoxesStale();

  float3 size{100.0f, 1.0f, 100.0f};
  float minHeight = 0.0f;
  float maxHeight = 0.0f;
};

class ResourceRef;
// The name a resource property shows: the path without the base path; "" for none.
const char* GridResourceName(ResourceRef* resource);
