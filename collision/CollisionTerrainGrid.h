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

class ResourceRef;
// The name a resource property shows: the path without the base path; "" for none.
const char* GridResourceName(ResourceRef* resource);
// The check both height grids run after each move: only turns about Y are
// allowed (an x or z quaternion component raises an assertion report).
void CheckGridOrientation(float orientX, float orientZ);
