#include "collision/CollisionTerrain.h"

#include <algorithm>
#include <cmath>

#include "collision/ShapePairTable.h"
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

int CollideTerrainPoint(CollisionVolume* a, CollisionVolume* b, int, ContactBuffer& out) {
  // The surface shares the shape type but has no point test.
  auto* terrain = dynamic_cast<CollisionTerrain*>(a);
  if (!terrain) return 0;
  float3 point = b->GetWorldPos();
  float3 local = terrain->WorldToLocal(point);
  float depth = terrain->GetHeight(local.x, local.z, true) - local.y;
  if (!(depth > 0.0f)) return 0;
  // World normal: minus the terrain's Y axis; stored mirrored.
  return WriteContact(out, -point, terrain->GetWorldMatrix()->GetRow(1), depth);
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
}
