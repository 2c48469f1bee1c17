#include "collision/shapes/CollisionTerrain.h"

#include <algorithm>
#include <cmath>

#include "collision/shapes/CollisionBox.h"
#include "collision/shapes/CollisionSphere.h"
#include "collision/narrowphase/ShapePairTable.h"
#include "core/ClassType.h"
#include "core/IdRegistry.h"
#include "core/Log.h"
#include "core/Property.h"
#include "core/ResourceProperty.h"
#include "core/ScalarProperty.h"
#include "core/ScriptFunction.h"
#include "core/VectorProperty.h"
#include "core/math/Matrix4.h"
#include "resources/HeightMap.h"
#include "scene/NamedEvents.h"

ClassType* CollisionTerrain::ClassRecord = nullptr;
Property* CollisionTerrain::GridSizeProperty = nullptr;

namespace {

// Where the map's origin lies in the placement's frame, and how a map cell
// stretches in z there.
constexpr float kPlacementShiftX = 74.0f;
constexpr float kPlacementShiftZ = -41.0f;
constexpr float kPlacementStretchZ = 1.3f;

Entity* CreateCollisionTerrain() { return new CollisionTerrain; }

int2 NotNegative(int2 value) { return int2(std::max(value.x, 0), std::max(value.y, 0)); }

}  // namespace

CollisionTerrain::CollisionTerrain() { UpdateShape(); }

CollisionTerrain::~CollisionTerrain() { ReleaseResource(map); }

ClassType* CollisionTerrain::GetClass() const { return ClassRecord; }

// --- properties --------------------------------------------------------------------

void CollisionTerrain::SetGridSize(int2 value) {
  // A negative count would index before the map.
  value = NotNegative(value);
  if (value == gridsize) return;
  int2 old = gridsize;
  if (map && value.x < map->width && value.y < map->height) {
    gridsize = value;
    ClampWindow();
    RecomputeRange();
  } else if (int64_t(value.x) * value.y != int64_t(gridsize.x) * gridsize.y) {
    bool cells = value.x > 0 && value.y > 0;
    // A scene file could ask for gigabytes.
    if (cells && (value.x + 1 > HeightMap::kMaxLoadedSide || value.y + 1 > HeightMap::kMaxLoadedSide)) {
      LogPrintf("CollisionTerrain: a blank map for %d x %d cells is too large; gridsize stays %d x %d", value.x,
                value.y, gridsize.x, gridsize.y);
      return;
    }
    ReleaseResource(map);
    map = nullptr;
    if (cells) {
      map = HeightMap::HeightMapBlank(value.x + 1, value.y + 1);
      if (map) {
        map->FillHeights(0.0f);
        map->FillSecondPlane(0);
        map->FillThirdPlane(0);
      }
    }
    gridsize = value;
    minHeight = maxHeight = 0.0f;
  } else {
    // The same cell count in another shape: the bounds-checked view keeps
    // the window inside the map.
    gridsize = value;
    RecomputeRange();
  }
  if (terrainflags & TERRAIN_AUTOPOS) AutoPlace();
  MarkBoxesStale();
  if (GridSizeProperty) GridSizeProperty->NotifyChangeOf(this, old, gridsize);
}

const char* CollisionTerrain::GetHeightMapName() const { return GridResourceName(map); }

void CollisionTerrain::SetHeightMapName(const char* name) { AdoptHeightMap(::GetHeightMap(name)); }

void CollisionTerrain::AdoptHeightMap(HeightMap* next) {
  // The same map again: its one extra reference goes.
  HeightMap* old = map;
  map = next;
  ReleaseResource(old);
  if (map) {
    if (gridsize == int2(0, 0)) gridsize = int2(map->width - 1, map->height - 1);
    ClampWindow();
    RecomputeRange();
  } else {
    minHeight = maxHeight = 0.0f;
  }
  MarkBoxesStale();
  SendEvent("propertychange", this, true);
  if (map) map->SendResourceChanged();
}

void CollisionTerrain::SetOffset(int2 value) {
  offset = NotNegative(value);
  ClampWindow();
  if (terrainflags & TERRAIN_AUTOPOS) AutoPlace();
  RecomputeRange();
  MarkBoxesStale();
}

void CollisionTerrain::SetTerrainFlags(uint32 value) {
  terrainflags = value;
  if (terrainflags & TERRAIN_AUTOPOS) AutoPlace();
}

void CollisionTerrain::OnResourceChanged(Word* block) {
  IdObject* changed = FindObjectById(ObjectId(block[1]));
  if (!map || changed != static_cast<IdObject*>(map)) return;
  ClampWindow();
  RecomputeRange();
  MarkBoxesStale();
}

void CollisionTerrain::ClampWindow() {
  if (!map) return;
  gridsize = int2(std::clamp(gridsize.x, 0, std::max(map->width - 1, 0)),
                  std::clamp(gridsize.y, 0, std::max(map->height - 1, 0)));
  offset = int2(std::clamp(offset.x, 0, std::max(map->width - gridsize.x - 1, 0)),
                std::clamp(offset.y, 0, std::max(map->height - gridsize.y - 1, 0)));
}

void CollisionTerrain::RecomputeRange() {
  if (map && map->heights) {
    GetGrid().SampleRange(&minHeight, &maxHeight);
  } else {
    minHeight = maxHeight = 0.0f;
  }
}

void CollisionTerrain::AutoPlace() {
  if (!map) return;
  SetSize(float3(float(gridsize.x), size.y, float(gridsize.y) * kPlacementStretchZ));
  float2 cell = map->GetCellSize();
  if (!(cell.x != 0.0f) || !(cell.y != 0.0f)) {
    LogPrintf("CollisionTerrain: the height map has no cell size; the terrain is not placed");
    return;
  }
  float qx = (map->minCorner.x + kPlacementShiftX) / cell.x + float(offset.x);
  float qz = ((map->minCorner.y + kPlacementShiftZ) / cell.y + float(offset.y)) * kPlacementStretchZ;
  SetWorldPos(float3(qx + size.x * 0.5f, 0.0f, qz + size.z * 0.5f));
  MarkBoxesStale();
}

// --- heights -----------------------------------------------------------------------

HeightGridView CollisionTerrain::GetGrid() const {
  HeightGridView grid;
  if (!map || !map->heights) return grid;
  grid.samples = map->heights;
  grid.columns = map->width;
  grid.rows = map->height;
  grid.firstX = offset.x;
  grid.firstZ = offset.y;
  grid.cellsX = gridsize.x;
  grid.cellsZ = gridsize.y;
  grid.cellWidth = gridsize.x > 0 ? size.x / float(gridsize.x) : 0.0f;
  grid.cellDepth = gridsize.y > 0 ? size.z / float(gridsize.y) : 0.0f;
  grid.originX = -float(gridsize.x) * 0.5f * grid.cellWidth;
  grid.originZ = -float(gridsize.y) * 0.5f * grid.cellDepth;
  grid.scale = size.y;
  return grid;
}

float CollisionTerrain::GetHeight(float x, float z, bool clamp) const {
  HeightGridView grid = GetGrid();
  if (!grid.HasCells()) return 0.0f;
  float u = (x / size.x + 0.5f) * float(gridsize.x);
  float v = (z / size.z + 0.5f) * float(gridsize.y);
  // No cell index from a NaN.
  if (!std::isfinite(u) || !std::isfinite(v)) return 0.0f;
  if (clamp) {
    u = std::clamp(u, 0.0f, float(gridsize.x));
    v = std::clamp(v, 0.0f, float(gridsize.y));
  } else if (u < 0.0f || v < 0.0f || u > float(gridsize.x) || v > float(gridsize.y)) {
    return 0.0f;
  }
  int i = std::min(int(u), gridsize.x - 1);
  int j = std::min(int(v), gridsize.y - 1);
  float fu = u - float(i), fv = v - float(j);
  float h00 = grid.Sample(i, j), h10 = grid.Sample(i + 1, j);
  float h01 = grid.Sample(i, j + 1), h11 = grid.Sample(i + 1, j + 1);
  float h = fv >= fu ? h00 + fv * (h01 - h00) + fu * (h11 - h01) : h00 + fu * (h10 - h00) + fv * (h11 - h10);
  return h * size.y;
}

// --- pair test ---------------------------------------------------------------------

namespace {

// The contact of one world point below the terrain's surface: depth measured
// straight down the terrain's Y axis, the normal that axis, stored mirrored.
int TerrainPointContact(CollisionTerrain* terrain, const float3& point, ContactBuffer& out) {
  const float3 local = terrain->WorldToLocal(point);
  const float depth = terrain->GetHeight(local.x, local.z, true) - local.y;
  if (!(depth > 0.0f)) return 0;
  return WriteContact(out, -point, terrain->GetWorldMatrix()->GetRow(1), depth);
}

}  // namespace

int CollideTerrainPoint(CollisionVolume* a, CollisionVolume* b, int, ContactBuffer& out) {
  // The surface shares the shape type but has no point test: refused, said once.
  auto* terrain = dynamic_cast<CollisionTerrain*>(a);
  if (!terrain) {
    static bool logged = false;
    if (!logged) LogPrintf("CollisionSurface: points are not tested against surfaces; they pass through");
    logged = true;
    return 0;
  }
  return TerrainPointContact(terrain, b->GetWorldPos(), out);
}

namespace {

// The point of triangle (a, b, c) nearest to p: the vertex, edge or face
// region p projects into, tested region by region.
float3 NearestPointOnTriangle(const float3& p, const float3& a, const float3& b, const float3& c) {
  const float3 ab = b - a, ac = c - a, ap = p - a;
  const float d1 = ab.Dot(ap), d2 = ac.Dot(ap);
  if (d1 <= 0.0f && d2 <= 0.0f) return a;
  const float3 bp = p - b;
  const float d3 = ab.Dot(bp), d4 = ac.Dot(bp);
  if (d3 >= 0.0f && d4 <= d3) return b;
  const float vc = d1 * d4 - d3 * d2;
  if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f) return a + ab * (d1 / (d1 - d3));
  const float3 cp = p - c;
  const float d5 = ab.Dot(cp), d6 = ac.Dot(cp);
  if (d6 >= 0.0f && d5 <= d6) return c;
  const float vb = d5 * d2 - d1 * d6;
  if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f) return a + ac * (d2 / (d2 - d6));
  const float va = d3 * d6 - d5 * d4;
  if (va <= 0.0f && d4 - d3 >= 0.0f && d5 - d6 >= 0.0f) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
  const float denominator = 1.0f / (va + vb + vc);
  return a + ab * (vb * denominator) + ac * (vc * denominator);
}

}  // namespace

int CollideHeightGridSphere(CollisionVolume* a, CollisionVolume* b, int, ContactBuffer& out) {
  auto* grid = dynamic_cast<HeightGridVolume*>(a);
  auto* sphere = dynamic_cast<CollisionSphere*>(b);
  if (!grid || !sphere) return 0;
  const HeightGridView view = grid->GetGrid();
  const float radius = sphere->GetRadius();
  if (!view.HasCells() || !(radius > 0.0f) || !(view.cellWidth > 0.0f) || !(view.cellDepth > 0.0f)) return 0;
  const float3 centre = grid->WorldToLocal(sphere->GetWorldPos());
  if (!std::isfinite(centre.x) || !std::isfinite(centre.y) || !std::isfinite(centre.z)) return 0;
  // The cells under the sphere's footprint, clamped to the window.
  const float u0 = (centre.x - radius - view.originX) / view.cellWidth;
  const float u1 = (centre.x + radius - view.originX) / view.cellWidth;
  const float v0 = (centre.z - radius - view.originZ) / view.cellDepth;
  const float v1 = (centre.z + radius - view.originZ) / view.cellDepth;
  if (u1 < 0.0f || v1 < 0.0f || u0 > float(view.cellsX) || v0 > float(view.cellsZ)) return 0;
  const int i0 = std::max(0, int(std::floor(u0))), i1 = std::min(view.cellsX - 1, int(std::floor(u1)));
  const int j0 = std::max(0, int(std::floor(v0))), j1 = std::min(view.cellsZ - 1, int(std::floor(v1)));
  // The deepest touch over the cells' triangles is the one contact: a sphere
  // resting in a fold of the grid otherwise gets near-equal contacts that
  // fight each other.
  float bestDepth = 0.0f;
  float3 bestPoint, bestNormal;
  bool found = false;
  for (int j = j0; j <= j1; ++j)
    for (int i = i0; i <= i1; ++i) {
      const float3 p00 = view.Point(i, j), p10 = view.Point(i + 1, j);
      const float3 p01 = view.Point(i, j + 1), p11 = view.Point(i + 1, j + 1);
      const float3 triangles[2][3] = {{p00, p11, p10}, {p00, p01, p11}};
      for (const auto& t : triangles) {
        float3 up = (t[2] - t[0]).Cross(t[1] - t[0]);
        const float length = up.Length();
        if (!(length > 0.0f)) continue;
        up = up / length;
        if (up.y < 0.0f) up = -up;
        const float3 nearest = NearestPointOnTriangle(centre, t[0], t[1], t[2]);
        const float3 away = centre - nearest;
        const float distance = away.Length();
        const float height = (centre - t[0]).Dot(up);
        float depth;
        float3 normal;
        if (height < 0.0f && distance < radius + 1e-4f) {
          // The centre sank below the surface: push it out along the face normal.
          depth = radius - height;
          normal = up;
        } else if (distance < radius) {
          depth = radius - distance;
          normal = distance > 1e-6f ? away / distance : up;
        } else {
          continue;
        }
        if (!found || depth > bestDepth) {
          found = true;
          bestDepth = depth;
          bestPoint = nearest;
          bestNormal = normal;
        }
      }
    }
  if (!found) return 0;
  // Stored mirrored; the normal runs from the grid towards the sphere.
  return WriteContact(out, -grid->LocalToWorld(bestPoint), grid->LocalDirToWorld(bestNormal), bestDepth);
}

namespace {

// The grid's surface at a local (x, z): the height of the cell triangle over
// it and that triangle's upward unit normal; false beyond the window.
bool SurfaceAt(const HeightGridView& view, float x, float z, float* height, float3* up) {
  const float u = (x - view.originX) / view.cellWidth, v = (z - view.originZ) / view.cellDepth;
  if (!(u >= 0.0f && v >= 0.0f && u <= float(view.cellsX) && v <= float(view.cellsZ))) return false;
  const int i = std::min(int(u), view.cellsX - 1), j = std::min(int(v), view.cellsZ - 1);
  const float fu = u - float(i), fv = v - float(j);
  const float h00 = view.Height(i, j), h10 = view.Height(i + 1, j);
  const float h01 = view.Height(i, j + 1), h11 = view.Height(i + 1, j + 1);
  float3 normal;
  if (fv >= fu) {
    *height = h00 + fv * (h01 - h00) + fu * (h11 - h01);
    normal = float3(-(h11 - h01) / view.cellWidth, 1.0f, -(h01 - h00) / view.cellDepth);
  } else {
    *height = h00 + fu * (h10 - h00) + fv * (h11 - h10);
    normal = float3(-(h10 - h00) / view.cellWidth, 1.0f, -(h11 - h10) / view.cellDepth);
  }
  *up = normal.GetNormalized();
  return true;
}

}  // namespace

// How deep a box-local point lies in the box: its smallest gap to a face
// (negative outside), and that face's axis.
float GapInBox(const float3& half, const float3& p, int* face) {
  const float gaps[3] = {half.x - std::fabs(p.x), half.y - std::fabs(p.y), half.z - std::fabs(p.z)};
  *face = gaps[0] < gaps[1] ? (gaps[0] < gaps[2] ? 0 : 2) : (gaps[1] < gaps[2] ? 1 : 2);
  return gaps[*face];
}

// The part of the box-local segment a + t (b - a), t in [0, 1], inside the
// box: false when it misses.
bool ClipSegmentToBox(const float3& half, const float3& a, const float3& b, float* t0, float* t1) {
  const float from[3] = {a.x, a.y, a.z}, to[3] = {b.x, b.y, b.z}, h[3] = {half.x, half.y, half.z};
  *t0 = 0.0f;
  *t1 = 1.0f;
  for (int k = 0; k < 3; ++k) {
    const float d = to[k] - from[k];
    if (d == 0.0f) {
      if (std::fabs(from[k]) >= h[k]) return false;
      continue;
    }
    float enter = (-h[k] - from[k]) / d, leave = (h[k] - from[k]) / d;
    if (enter > leave) std::swap(enter, leave);
    *t0 = std::max(*t0, enter);
    *t1 = std::min(*t1, leave);
    if (!(*t0 < *t1)) return false;
  }
  return true;
}

// The deepest point of a box-local segment that passes through the box: the
// gap to the nearest face is concave along the segment, so a narrowing
// search finds its top.
float3 DeepestOnSegment(const float3& half, const float3& a, const float3& b, float t0, float t1) {
  const float3 d = b - a;
  int face = 0;
  for (int step = 0; step < 40; ++step) {
    const float m0 = t0 + (t1 - t0) / 3.0f, m1 = t1 - (t1 - t0) / 3.0f;
    if (GapInBox(half, a + d * m0, &face) < GapInBox(half, a + d * m1, &face))
      t0 = m0;
    else
      t1 = m1;
  }
  return a + d * (0.5f * (t0 + t1));
}

int CollideHeightGridBox(CollisionVolume* a, CollisionVolume* b, int, ContactBuffer& out) {
  auto* grid = dynamic_cast<HeightGridVolume*>(a);
  auto* box = dynamic_cast<CollisionBox*>(b);
  if (!grid || !box) return 0;
  const HeightGridView view = grid->GetGrid();
  if (!view.HasCells() || !(view.cellWidth > 0.0f) || !(view.cellDepth > 0.0f)) return 0;
  const float3 half = box->GetHalfSize();
  const int first = out.Count();
  // The corners under the surface, each pushed out along its triangle's normal.
  float cornerDepth = 0.0f;
  float lowX = 1e30f, highX = -1e30f, lowZ = 1e30f, highZ = -1e30f;
  for (int corner = 0; corner < 8; ++corner) {
    const float3 world = box->LocalToWorld(float3((corner & 1) ? half.x : -half.x, (corner & 2) ? half.y : -half.y,
                                                  (corner & 4) ? half.z : -half.z));
    const float3 local = grid->WorldToLocal(world);
    if (!std::isfinite(local.x) || !std::isfinite(local.y) || !std::isfinite(local.z)) return 0;
    lowX = std::min(lowX, local.x), highX = std::max(highX, local.x);
    lowZ = std::min(lowZ, local.z), highZ = std::max(highZ, local.z);
    float height;
    float3 up;
    if (!SurfaceAt(view, local.x, local.z, &height, &up) || !(height > local.y)) continue;
    const float depth = (height - local.y) * up.y;
    cornerDepth = std::max(cornerDepth, depth);
    WriteContact(out, -world, grid->LocalDirToWorld(up), depth);
  }
  // The grid points inside the box: a peak through a face, which no corner
  // sees. Each is pushed out through the nearest face. One no deeper than the
  // corners already is lies on the surface they hold (a flat ground under the
  // box) and adds nothing.
  const int i0 = std::max(0, int(std::ceil((lowX - view.originX) / view.cellWidth)));
  const int i1 = std::min(view.cellsX, int(std::floor((highX - view.originX) / view.cellWidth)));
  const int j0 = std::max(0, int(std::ceil((lowZ - view.originZ) / view.cellDepth)));
  const int j1 = std::min(view.cellsZ, int(std::floor((highZ - view.originZ) / view.cellDepth)));
  // A point inside the box (world and box-local), pushed out through its nearest face.
  auto pushOut = [&](const float3& world, const float3& inBox, float depth, int face) {
    const float side = (face == 0 ? inBox.x : face == 1 ? inBox.y : inBox.z) > 0.0f ? -1.0f : 1.0f;
    const float3 away(face == 0 ? side : 0.0f, face == 1 ? side : 0.0f, face == 2 ? side : 0.0f);
    WriteContact(out, -world, box->LocalDirToWorld(away).GetNormalized(), depth);
  };
  for (int j = j0; j <= j1; ++j)
    for (int i = i0; i <= i1; ++i) {
      const float3 world = grid->LocalToWorld(view.Point(i, j));
      const float3 inBox = box->WorldToLocal(world);
      int face = 0;
      const float depth = GapInBox(half, inBox, &face);
      if (depth > 0.0f && depth > cornerDepth) pushOut(world, inBox, depth, face);
    }
  // The triangle edges through the box between grid points outside it: a
  // ridge across a box smaller than a cell, which neither a corner nor a grid
  // point sees. An edge with an end inside the box was answered by that end.
  // Only an edge deeper than the corners (by more than rounding) counts, so a
  // flat ground under a resting box adds nothing.
  const float edgeFloor = cornerDepth + 1e-4f * std::max({half.x, half.y, half.z});
  const int ci0 = std::max(0, int(std::floor((lowX - view.originX) / view.cellWidth)));
  const int ci1 = std::min(view.cellsX - 1, int(std::floor((highX - view.originX) / view.cellWidth)));
  const int cj0 = std::max(0, int(std::floor((lowZ - view.originZ) / view.cellDepth)));
  const int cj1 = std::min(view.cellsZ - 1, int(std::floor((highZ - view.originZ) / view.cellDepth)));
  auto inBoxAt = [&](int i, int j) { return box->WorldToLocal(grid->LocalToWorld(view.Point(i, j))); };
  auto testEdge = [&](const float3& a, const float3& b) {
    int face = 0;
    if (GapInBox(half, a, &face) > 0.0f || GapInBox(half, b, &face) > 0.0f) return;
    float t0, t1;
    if (!ClipSegmentToBox(half, a, b, &t0, &t1)) return;
    const float3 deepest = DeepestOnSegment(half, a, b, t0, t1);
    const float depth = GapInBox(half, deepest, &face);
    if (depth > edgeFloor) pushOut(box->LocalToWorld(deepest), deepest, depth, face);
  };
  for (int j = cj0; j <= cj1; ++j)
    for (int i = ci0; i <= ci1; ++i) {
      // Each cell's lower and left edges and its diagonal; the last column and
      // row add their far edges, so no edge is met twice.
      const float3 p00 = inBoxAt(i, j), p10 = inBoxAt(i + 1, j), p01 = inBoxAt(i, j + 1), p11 = inBoxAt(i + 1, j + 1);
      testEdge(p00, p10);
      testEdge(p00, p01);
      testEdge(p00, p11);
      if (i == ci1) testEdge(p10, p11);
      if (j == cj1) testEdge(p01, p11);
    }
  return out.Count() - first;
}

// --- registration ------------------------------------------------------------------

void RegisterCollisionTerrainClass() {
  if (CollisionTerrain::ClassRecord) return;
  RegisterCollisionVolumeClass();
  auto* type = new ClassType("CollisionTerrain", &CreateCollisionTerrain, &CollisionTerrain::ClassRecord);
  CollisionTerrain::ClassRecord = type;
  type->SetCleanupHook([] { CollisionTerrain::GridSizeProperty = nullptr; });
  type->SetParent(CollisionVolume::ClassRecord);
  type->SetCategory(CollisionVolume::ClassRecord->GetCategory().c_str());
  CollisionTerrain::GridSizeProperty =
      type->AddProperty("gridsize", new Vector2iProperty, Getter<&CollisionTerrain::GetGridSize>,
                        Setter<&CollisionTerrain::SetGridSize>);
  type->AddProperty("heightmap:flt", new ResourceProperty, Getter<&CollisionTerrain::GetHeightMapName>,
                    Setter<&CollisionTerrain::SetHeightMapName>);
  type->AddProperty("size", new Vector3fProperty, Getter<&HeightGridVolume::GetSize>,
                    Setter<&HeightGridVolume::SetSize>)
      ->SetDefault(float3(100.0f, 1.0f, 100.0f));
  type->AddProperty("offset", new Vector2iProperty, Getter<&CollisionTerrain::GetOffset>,
                    Setter<&CollisionTerrain::SetOffset>);
  type->AddProperty("terrainflags:mirror_x,mirror_y,autopos", new BitfieldProperty,
                    Getter<&CollisionTerrain::GetTerrainFlags>, Setter<&CollisionTerrain::SetTerrainFlags>)
      ->SetDefault(uint32{TERRAIN_MIRROR_Y});
  type->AddMethod("resourcechanged(entity)", Native<&CollisionTerrain::OnResourceChanged>, FUNCTION_HANDLER);
  SubscribeClassToEvent("resourcechanged", type);
  RegisterCollider(COLLISION_HEIGHTFIELD, COLLISION_POINT, &CollideTerrainPoint);
  RegisterCollider(COLLISION_HEIGHTFIELD, COLLISION_SPHERE, &CollideHeightGridSphere);
  RegisterCollider(COLLISION_HEIGHTFIELD, COLLISION_BOX, &CollideHeightGridBox);
}
