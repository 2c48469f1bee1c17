/*
 * Maps a raw data block onto a height grid. ReadBlock checks the header's two sample counts
 * against the block's size; if they fit, it points heights into the block just past the header and
 * recomputes the height range. Any failure leaves heights null and gridsize zero, so the surface
 * is inert. AdoptRawData, SetGridSize and the "resourcechanged" handler each end in ReadBlock
 * whenever the block may have changed. GetGrid turns the counts and the node's size into a view of
 * cells centred on the node.
 */
#include "collision/shapes/CollisionSurface.h"

#include <algorithm>
#include <cstring>

#include "core/ClassType.h"
#include "core/IdRegistry.h"
#include "core/Log.h"
#include "core/Property.h"
#include "core/ResourceProperty.h"
#include "core/ScriptFunction.h"
#include "core/VectorProperty.h"
#include "resources/DataFile.h"
#include "resources/HeightMap.h"
#include "scene/NamedEvents.h"

ClassType* CollisionSurface::ClassRecord = nullptr;

namespace {

// Two int32 sample counts; the heights start right after them.
constexpr uint32 kHeaderBytes = 8;
// Heights, then as many cleared floats.
constexpr uint64_t kBytesPerSample = 8;

Entity* CreateCollisionSurface() { return new CollisionSurface; }

}  // namespace

CollisionSurface::CollisionSurface() { UpdateShape(); }

CollisionSurface::~CollisionSurface() { ReleaseResource(data); }

ClassType* CollisionSurface::GetClass() const { return ClassRecord; }

// --- properties --------------------------------------------------------------------

const char* CollisionSurface::GetRawDataName() const { return GridResourceName(data); }

void CollisionSurface::SetRawDataName(const char* name) { AdoptRawData(GetDataFileResource(name)); }

void CollisionSurface::AdoptRawData(DataFile* next) {
  // The old block is released only after data holds the new one; a null block leaves the surface
  // inert.
  DataFile* old = data;
  data = next;
  ReleaseResource(old);
  ReadBlock();
  SendEvent("propertychange", this, true);
}

void CollisionSurface::ReadBlock() {
  // Reset first, so every early return below leaves an inert surface with its boxes marked stale.
  heights = nullptr;
  gridsize = int2(0, 0);
  minHeight = maxHeight = 0.0f;
  MarkBoxesStale();
  if (!data) return;
  uint8_t* bytes = data->Data();
  uint32_t available = data->GetSize();
  if (!bytes || available < kHeaderBytes) {
    LogPrintf("CollisionSurface: %s: the raw data has no header; the surface is inert", GetRawDataName());
    return;
  }
  int32_t header[2];
  std::memcpy(header, bytes, sizeof header);
  // The size is checked in 64 bits, so large counts cannot wrap. For example, 3 x 2 samples need 8
  // + 8 x 6 = 56 bytes.
  if (header[0] < 1 || header[1] < 1 ||
      uint64_t(available) < kHeaderBytes + kBytesPerSample * uint64_t(header[0]) * uint64_t(header[1])) {
    LogPrintf("CollisionSurface: %s: the raw data of %u bytes does not hold %d x %d samples; the surface is inert",
              GetRawDataName(), available, header[0], header[1]);
    return;
  }
  gridsize = int2(header[0], header[1]);
  // heights points into the block and is not a copy, so it is valid only while data holds that
  // block.
  heights = reinterpret_cast<float*>(bytes + kHeaderBytes);
  RecomputeRange();
}

void CollisionSurface::RecomputeRange() {
  if (!heights) return;
  // The range starts inverted; ReadBlock only calls this with counts of at least 1, so there is
  // always at least one sample.
  float lo = 1e24f, hi = -1e24f;
  for (int64_t k = 0; k < int64_t(gridsize.x) * gridsize.y; ++k) {
    lo = std::min(lo, heights[k]);
    hi = std::max(hi, heights[k]);
  }
  minHeight = lo;
  maxHeight = hi;
  MarkBoxesStale();
}

void CollisionSurface::SetGridSize(int2 value) {
  value = int2(std::max(value.x, 0), std::max(value.y, 0));
  bool samples = value.x > 0 && value.y > 0;
  // A scene file could ask for gigabytes.
  if (samples && (value.x > HeightMap::kMaxLoadedSide || value.y > HeightMap::kMaxLoadedSide)) {
    LogPrintf("CollisionSurface: %d x %d samples are too many; gridsize stays %d x %d", value.x, value.y,
              gridsize.x, gridsize.y);
    return;
  }
  // The block is kept only when the sample product matches and heights exist. For example, 4 x 6
  // to 6 x 4 keeps the same bytes and only rewrites the header.
  if (int64_t(value.x) * value.y != int64_t(gridsize.x) * gridsize.y || !heights) {
    ReleaseResource(data);
    data = nullptr;
    if (samples) {
      data = new DataFile("", nullptr);
      data->SetSize(uint32_t(kHeaderBytes + kBytesPerSample * uint64_t(value.x) * uint64_t(value.y)));
    }
  }
  if (data) {
    int32_t header[2] = {value.x, value.y};
    // The header is written before ReadBlock, so its check sees the new counts.
    std::memcpy(data->Data(), header, sizeof header);
    ReadBlock();
    data->SendResourceChanged();
  } else {
    ReadBlock();
  }
}

void CollisionSurface::OnResourceChanged(Word* block) {
  IdObject* changed = FindObjectById(ObjectId(block[1]));
  // Only a change to the block this surface holds triggers a re-read.
  if (data && changed == static_cast<IdObject*>(data)) ReadBlock();
}

HeightGridView CollisionSurface::GetGrid() const {
  HeightGridView grid;
  if (!heights) return grid;
  grid.samples = heights;
  grid.columns = gridsize.x;
  grid.rows = gridsize.y;
  grid.cellsX = gridsize.x - 1;
  grid.cellsZ = gridsize.y - 1;
  grid.cellWidth = size.x / float(gridsize.x);
  grid.cellDepth = size.z / float(gridsize.y);
  // For example, 5 samples over size.x 100 give cellWidth 20 and originX -(4 x 0.5 x 20) = -40, so
  // the points run from -40 to 40.
  grid.originX = -float(gridsize.x - 1) * 0.5f * grid.cellWidth;
  grid.originZ = -float(gridsize.y - 1) * 0.5f * grid.cellDepth;
  return grid;
}

// --- registration ------------------------------------------------------------------

void RegisterCollisionSurfaceClass() {
  // A second call returns at once, so registration happens only once.
  if (CollisionSurface::ClassRecord) return;
  RegisterCollisionVolumeClass();
  auto* type = new ClassType("CollisionSurface", &CreateCollisionSurface, &CollisionSurface::ClassRecord);
  CollisionSurface::ClassRecord = type;
  type->SetParent(CollisionVolume::ClassRecord);
  type->SetCategory(CollisionVolume::ClassRecord->GetCategory().c_str());
  type->AddProperty("rawdata:raw", new ResourceProperty, Getter<&CollisionSurface::GetRawDataName>,
                    Setter<&CollisionSurface::SetRawDataName>);
  type->AddProperty("gridsize", new Vector2iProperty, Getter<&CollisionSurface::GetGridSize>,
                    Setter<&CollisionSurface::SetGridSize>);
  type->AddProperty("size", new Vector3fProperty, Getter<&HeightGridVolume::GetSize>,
                    Setter<&HeightGridVolume::SetSize>)
      ->SetDefault(float3(100.0f, 1.0f, 100.0f));
  type->AddMethod("resourcechanged(entity)", Native<&CollisionSurface::OnResourceChanged>, FUNCTION_HANDLER);
  SubscribeClassToEvent("resourcechanged", type);
}
