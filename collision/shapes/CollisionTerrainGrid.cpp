/*
 * Implements the shared height-grid geometry and the HeightGridVolume shape operations that
 * terrain and surface build on. A line query runs ShapeLineIntersect, which takes the subclass's
 * grid view and moves the ray into the node's frame. IntersectRay then clips the ray to the grid
 * rectangle, walks the columns it crosses and the rows within each, and asks CellDistance for each
 * cell's two triangles. The boxes come from the stored minHeight and maxHeight times the
 * subclass's GetHeightScale, and every read of a sample goes through Sample's bounds check.
 */
#include "collision/shapes/CollisionTerrainGrid.h"

#include <algorithm>
#include <cmath>

#include "core/Assertion.h"
#include "core/FileSystem.h"
#include "core/math/Intersection.h"
#include "core/math/Matrix4.h"
#include "core/math/Quaternion.h"
#include "scene/RayQuery.h"
#include "resources/ResourceRef.h"
#include "scene/RenderServices.h"

namespace {

// How far, in cells, the walk widens each column and row: far beyond the
// rounding of a border hit, and small enough to add no cells in general.
constexpr float kBorderSliver = 1e-3f;

bool Finite(const float3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The entry and exit of origin + t direction through the slab lo..hi on one
// axis, narrowing [tLow, tHigh]; false when the ray misses the slab.
bool ClipToSlab(float origin, float direction, float lo, float hi, float& tLow, float& tHigh) {
  // A zero direction runs parallel to the slab, so it is inside for every t or for none, and the t
  // range stays as it is.
  if (direction == 0.0f) return origin >= lo && origin <= hi;
  float t0 = (lo - origin) / direction;
  float t1 = (hi - origin) / direction;
  // A negative direction enters at the far side. For example, origin 5, direction -1 and slab 0..2
  // give t0 = 5 and t1 = 3, which are swapped to 3..5.
  if (t0 > t1) std::swap(t0, t1);
  tLow = std::max(tLow, t0);
  tHigh = std::min(tHigh, t1);
  return tLow <= tHigh;
}

// The cells first..last (clamped to 0..count - 1) that the coordinates from
// a to b touch, widened by the sliver.
void CellSpan(float a, float b, float origin, float size, int count, int& first, int& last) {
  float lo = (std::min(a, b) - origin) / size - kBorderSliver;
  float hi = (std::max(a, b) - origin) / size + kBorderSliver;
  // For example, origin 0, size 10, count 4 and a..b = 25..38 give lo 2.499 and hi 3.801, so cells
  // 2..3. At b = 40 the sliver gives 4.001, which is clamped to 3.
  first = int(std::clamp(std::floor(lo), 0.0f, float(count - 1)));
  last = int(std::clamp(std::floor(hi), 0.0f, float(count - 1)));
}

}  // namespace

float HeightGridView::Sample(int i, int j) const {
  int x = firstX + i;
  int z = firstZ + j;
  // i and j count from the window's first sample, so a window larger than the stored block reads 0
  // past its edge.
  if (!samples || x < 0 || z < 0 || x >= columns || z >= rows) return 0.0f;
  // Row-major, with the product done in size_t so that a large block cannot overflow int.
  return samples[size_t(z) * size_t(columns) + size_t(x)];
}

float3 HeightGridView::Point(int i, int j) const {
  return float3(originX + float(i) * cellWidth, Height(i, j), originZ + float(j) * cellDepth);
}

float HeightGridView::CellDistance(int i, int j, const float3& origin, const float3& direction) const {
  float x0 = originX + float(i) * cellWidth;
  float z0 = originZ + float(j) * cellDepth;
  float x1 = x0 + cellWidth;
  float z1 = z0 + cellDepth;
  // The corners, split along p00 to p11 into two triangles as the header describes.
  float3 p00(x0, Height(i, j), z0);
  float3 p10(x1, Height(i + 1, j), z0);
  float3 p11(x1, Height(i + 1, j + 1), z1);
  float3 p01(x0, Height(i, j + 1), z1);
  float best = kNoHit;
  float t = RayTriangleIntersect(origin, direction, p00, p10, p11);
  // A negative t from the triangle test is taken as a miss.
  if (t >= 0.0f) best = t;
  t = RayTriangleIntersect(origin, direction, p00, p11, p01);
  if (t >= 0.0f) best = std::min(best, t);
  return best;
}

float HeightGridView::IntersectRay(const float3& origin, const float3& direction) const {
  if (!HasCells() || !Finite(origin) || !Finite(direction)) return kNoHit;
  // Written as !(x > 0) so that a NaN width is also refused, and a zero width never reaches the
  // division in CellSpan.
  if (!(cellWidth > 0.0f) || !(cellDepth > 0.0f)) return kNoHit;
  // The part of the ray over the grid's ground rectangle, widened by the sliver.
  float padX = cellWidth * kBorderSliver;
  float padZ = cellDepth * kBorderSliver;
  // The ray is taken forward only, from t = 0 out to kNoHit.
  float tLow = 0.0f, tHigh = kNoHit;
  if (!ClipToSlab(origin.x, direction.x, originX - padX, originX + float(cellsX) * cellWidth + padX, tLow, tHigh) ||
      !ClipToSlab(origin.z, direction.z, originZ - padZ, originZ + float(cellsZ) * cellDepth + padZ, tLow, tHigh))
    return kNoHit;
  // On an axis the ray does not move along, the coordinate stays at the origin, so tHigh's far
  // value never enters a product.
  auto along = [](float o, float d, float t) { return d == 0.0f ? o : o + d * t; };
  int firstColumn, lastColumn;
  CellSpan(along(origin.x, direction.x, tLow), along(origin.x, direction.x, tHigh), originX, cellWidth, cellsX,
           firstColumn, lastColumn);
  float best = kNoHit;
  for (int i = firstColumn; i <= lastColumn; ++i) {
    // The stretch of the ray over this column, then the rows it crosses there.
    float tColumnLow = tLow, tColumnHigh = tHigh;
    float x0 = originX + float(i) * cellWidth;
    // Each column is clipped again with the same padding, so a hit on a column's border falls in
    // both neighbouring columns.
    if (!ClipToSlab(origin.x, direction.x, x0 - padX, x0 + cellWidth + padX, tColumnLow, tColumnHigh)) continue;
    int firstRow, lastRow;
    CellSpan(along(origin.z, direction.z, tColumnLow), along(origin.z, direction.z, tColumnHigh), originZ, cellDepth,
             cellsZ, firstRow, lastRow);
    for (int j = firstRow; j <= lastRow; ++j) best = std::min(best, CellDistance(i, j, origin, direction));
  }
  return best;
}

void HeightGridView::SampleRange(float* minimum, float* maximum) const {
  // If no grid points are visited (negative cell counts), lo stays above hi and both results
  // become 0. Out-of-block samples read 0 and count in the range.
  float lo = 1e24f, hi = -1e24f;
  for (int j = 0; j <= cellsZ; ++j)
    for (int i = 0; i <= cellsX; ++i) {
      float h = Sample(i, j);
      lo = std::min(lo, h);
      hi = std::max(hi, h);
    }
  *minimum = lo <= hi ? lo : 0.0f;
  *maximum = lo <= hi ? hi : 0.0f;
}

void HeightGridView::Draw(uint32 colour) const {
  RenderServices& services = GetRenderServices();
  // Each row draws, for every cell, its left edge in z, its diagonal and its edge along x; the
  // right-most z edge follows the loop. The last row draws only x edges.
  for (int j = 0; j <= cellsZ; ++j) {
    for (int i = 1; i <= cellsX; ++i) {
      if (j < cellsZ) {
        services.DrawDebugLine(Point(i - 1, j), Point(i - 1, j + 1), colour);
        services.DrawDebugLine(Point(i - 1, j), Point(i, j + 1), colour);
      }
      services.DrawDebugLine(Point(i - 1, j), Point(i, j), colour);
    }
    if (j < cellsZ) services.DrawDebugLine(Point(cellsX, j), Point(cellsX, j + 1), colour);
  }
}

const char* GridResourceName(ResourceRef* resource) {
  if (!resource) return "";
  FileSystem* fileSystem = ResourceRef::GetFileSystem();
  // Without a file system the full path is returned.
  return fileSystem ? fileSystem->StripBasePath(resource->GetPath()) : resource->GetPath();
}

// --- HeightGridVolume ----------------------------------------------------------------

HeightGridVolume::HeightGridVolume() : CollisionVolume(COLLISION_HEIGHTFIELD) {}

void HeightGridVolume::SetSize(float3 value) {
  size = value;
  MarkBoxesStale();
}

// Clears both cached-box flags.
void HeightGridVolume::MarkBoxesStale() { renderflags &= ~(RENDER_CACHE_OBB | RENDER_CACHE_AABB); }

// The same point for every direction.
float3 HeightGridVolume::GetSupportPoint(const float3&) { return GetWorldPos(); }

float HeightGridVolume::GetSupportDistance(const float3& direction) { return GetWorldPos().Dot(direction); }

void HeightGridVolume::ComputeOBB() {
  // min and max keep the box ordered under a negative scale. For example, heights 1..3 times -2
  // give -2 and -6, so the box spans -6..-2.
  float lo = minHeight * GetHeightScale(), hi = maxHeight * GetHeightScale();
  obb = AABB{float3(-0.5f * size.x, std::min(lo, hi), -0.5f * size.z),
             float3(0.5f * size.x, std::max(lo, hi), 0.5f * size.z)};
}

void HeightGridVolume::ComputeAABB() {
  float3 position = GetWorldPos();
  float lo = minHeight * GetHeightScale(), hi = maxHeight * GetHeightScale();
  aabb = AABB{float3(position.x - 0.5f * size.x, position.y + std::min(lo, hi), position.z - 0.5f * size.z),
              float3(position.x + 0.5f * size.x, position.y + std::max(lo, hi), position.z + 0.5f * size.z)};
}

void HeightGridVolume::UpdateShape() {
  mass = 0.0f;
  inertia[0] = inertia[1] = inertia[2] = float3();
}

bool HeightGridVolume::HasFiniteShape() { return Finite(size); }

bool HeightGridVolume::ShapeLineIntersect(const float3& start, const float3& direction, RayQuery& query) {
  // The query's mask must select exactly its test value from this volume's collision flags.
  if (!(query.flags & COLINFO_COLLISION) || (collflags & query.mask) != query.testValue) return false;
  HeightGridView grid = GetGrid();
  if (!grid.HasCells()) return false;
  float3 origin = WorldToLocal(start);
  float3 along = WorldDirToLocal(direction);
  // A negative answer from the local box means the ray misses it, so the grid walk is skipped.
  if (TestsLocalBoxFirst() && GetOBB().IntersectRay(origin, along) < 0.0f) return false;
  float distance = grid.IntersectRay(origin, along);
  if (distance == kNoHit) return false;
  query.candidate.distance = distance;
  // The point is taken along the world ray at the distance found in local units.
  query.candidate.point = start + direction * distance;
  return true;
}

void HeightGridVolume::OnTransformChanged() {
  CollisionVolume::OnTransformChanged();
  quaternion orient = GetWorldOrient();
  // Static, so it is shared by every instance: once a report returns true, later bad orientations
  // go unreported.
  static bool ignoredKind = false;
  if ((orient.x == 0.0f && orient.z == 0.0f) || ignoredKind) return;
  ignoredKind = ReportAssertion("world_orient.x==0.0f && world_orient.z==0.0f", LOG_ERROR,
                               "Invalid terrain orientation. Only rotation around y-axis is allowed.");
}

void HeightGridVolume::DrawShape() {
  HeightGridView grid = GetGrid();
  // Without samples nothing is drawn.
  if (!grid.samples) return;
  RenderServices& services = GetRenderServices();
  services.SetWorldTransform(*GetWorldMatrix());
  // The alpha byte is forced to full.
  grid.Draw(GetDrawColor() | 0xFF000000);
}
