#include "collision/spaces/CollisionSpaceHash.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <vector>

#include "collision/PhysicsSeam.h"
#include "collision/shapes/CollisionVolume.h"
#include "core/ClassType.h"
#include "core/FrameProfiler.h"
#include "core/Log.h"
#include "core/math/Matrix4.h"
#include "scene/RenderServices.h"

namespace {

constexpr int32 kPrimes[] = {1,        2,         3,         7,         13,        31,       61,       127,
                             251,      509,       1021,      2039,      4093,      8191,     16381,    32749,
                             65521,    131071,    262139,    524287,    1048573,   2097143,  4194301,  8388593,
                             16777213, 33554393,  67108859,  134217689, 268435399, 536870909, 1073741789};


struct GridNode {
  int32 level;
  int32 cell[6];  // x, y, z minimum, then maximum
  CollisionVolume* volume;
  bool isStatic;
};

// A bucket holds the records of several cells (and levels): a record names
// its own cell and level, so that a search reads the node only for a match.
struct CellRecord {
  int32 x, y, z;
  int32 level;
  int32 node;
  int32 next;  // the next record of the bucket, -1 at the end
};

// A record's cell and level as two 64-bit words: the search compares most
// records of a bucket with the cell it looks in, and two comparisons do what
// four did.
struct CellKey {
  uint64 xy, zLevel;
  bool operator==(const CellKey&) const = default;
};
static_assert(offsetof(CellRecord, y) == offsetof(CellRecord, x) + 4 &&
              offsetof(CellRecord, z) == offsetof(CellRecord, x) + 8 &&
              offsetof(CellRecord, level) == offsetof(CellRecord, x) + 12);
CellKey MakeCellKey(int32 x, int32 y, int32 z, int32 level) {
  const int32 fields[4] = {x, y, z, level};
  CellKey key;
  std::memcpy(&key, fields, sizeof key);
  return key;
}
CellKey KeyOf(const CellRecord& record) {
  CellKey key;
  std::memcpy(&key, reinterpret_cast<const unsigned char*>(&record) + offsetof(CellRecord, x), sizeof key);
  return key;
}

// The grid of one detection; kept between detections only for its storage.
// boxes[i] is the world box of nodes[i] when the detection began: most pairs
// that share a cell do not touch, and testing the copies side by side spares
// reading both volumes for each of them.
struct Grid {
  std::vector<GridNode> nodes;
  std::vector<AABB> boxes;
  std::vector<CollisionVolume*> bigBoxes;
  std::vector<CellRecord> cells;
  std::vector<int32> buckets;
};

Grid& SharedGrid() {
  static Grid grid;
  return grid;
}

// Large static scenery leaves its own level to the volumes that find it.
bool SkipsOwnLevel(const GridNode& node) { return node.isStatic && node.level >= 2; }

bool IsStaticOnly(const CollisionVolume* volume) { return (volume->GetFlagsCopy() & COLL_STATIC) != 0; }

// The bucket of a cell, in unsigned 32-bit arithmetic (wrapping on purpose).
uint32 CellBucket(int32 level, int32 x, int32 y, int32 z, uint32 tableSize) {
  uint32 key = uint32(level) * 1000u + uint32(x) * 100u + uint32(y) * 10u + uint32(z);
  return key % tableSize;
}

// 2^-level, exactly: built from its exponent bits where a double holds it
// (every level a float box gives), else by ldexp; the space asks it of every
// volume in every step.
double CellScale(int32 level) {
  constexpr int32 kExponentBias = 1023;
  if (level > -kExponentBias && level < kExponentBias)
    return std::bit_cast<double>(uint64(kExponentBias - level) << 52);
  return std::ldexp(1.0, -level);
}

// The cell bounds of a box at a level; false when one is beyond 32 bits.
bool CellBounds(const AABB& box, int32 level, int32 out[6]) {
  const double scale = CellScale(level);
  const float* bounds[2] = {&box.min.x, &box.max.x};
  for (int side = 0; side < 2; ++side) {
    for (int axis = 0; axis < 3; ++axis) {
      const double at = double(bounds[side][axis]) * scale;
      // floor(at) lies within 32 bits exactly when at does below the next
      // integer past the largest; NaN fails both.
      if (!(at >= double(std::numeric_limits<int32>::min()) && at < double(std::numeric_limits<int32>::max()) + 1.0))
        return false;
      // The floor by truncation, one down for a negative fraction.
      int64 cell = int64(at);
      if (double(cell) > at) --cell;
      out[side * 3 + axis] = int32(cell);
    }
  }
  return true;
}

// The grid's pairs: every node into its cells, then each node's search of
// its cells at its level and the coarser ones up to highest.
void FindGridPairs(Grid& grid, int32 highest, void* data, CollisionCallback callback) {
  int64 n = int64(grid.nodes.size());
  uint32 tableSize = uint32(HashSpaceTableSize(n));
  grid.buckets.assign(tableSize, -1);

  for (int32 index = 0; index < int32(n); ++index) {
    const GridNode& node = grid.nodes[size_t(index)];
    for (int64 x = node.cell[0]; x <= node.cell[3]; ++x)
      for (int64 y = node.cell[1]; y <= node.cell[4]; ++y)
        for (int64 z = node.cell[2]; z <= node.cell[5]; ++z) {
          uint32 bucket = CellBucket(node.level, int32(x), int32(y), int32(z), tableSize);
          grid.cells.push_back({int32(x), int32(y), int32(z), node.level, index, grid.buckets[bucket]});
          grid.buckets[bucket] = int32(grid.cells.size() - 1);
        }
  }

  for (int32 index = 0; index < int32(n); ++index) {
    const GridNode& node = grid.nodes[size_t(index)];
    // Large static scenery does not search its own level; above it, it looks
    // only for volumes that move.
    bool staticSearch = SkipsOwnLevel(node);
    const AABB& box = grid.boxes[size_t(index)];
    int32 cell[6];
    std::copy(std::begin(node.cell), std::end(node.cell), cell);
    for (int32 level = node.level; level <= highest; ++level) {
      if (!staticSearch || level > node.level) {
        for (int64 x = cell[0]; x <= cell[3]; ++x)
          for (int64 y = cell[1]; y <= cell[4]; ++y)
            for (int64 z = cell[2]; z <= cell[5]; ++z) {
              int32 at = grid.buckets[CellBucket(level, int32(x), int32(y), int32(z), tableSize)];
              const CellKey key = MakeCellKey(int32(x), int32(y), int32(z), level);
              for (; at >= 0; at = grid.cells[size_t(at)].next) {
                const CellRecord& record = grid.cells[size_t(at)];
                if (!(KeyOf(record) == key) || record.node == index) continue;
                const GridNode& other = grid.nodes[size_t(record.node)];
                if (staticSearch && other.isStatic) continue;
                // Once per pair: of two equal-level nodes that both search,
                // only from the first (the cheaper test, and it drops half of
                // the records), and only in the lowest cell both share.
                if (other.level == node.level && !SkipsOwnLevel(other) && record.node < index) continue;
                if (x != std::max(cell[0], other.cell[0]) || y != std::max(cell[1], other.cell[1]) ||
                    z != std::max(cell[2], other.cell[2]))
                  continue;
                // TestOverlap's box test on the copies first; it would drop
                // the pair all the same.
                if (!BoxesOverlap(grid.boxes[size_t(record.node)], box.min, box.max)) continue;
                CollisionSpace::TestOverlap(node.volume, other.volume, data, callback);
              }
            }
      }
      for (int32& bound : cell) bound >>= 1;
    }
  }
}

}  // namespace

ClassType* CollisionSpaceHash::ClassRecord = nullptr;

ClassType* CollisionSpaceHash::GetClass() const { return ClassRecord; }

int32 HashSpaceTableSize(int64 gridNodes) {
  for (int32 prime : kPrimes)
    if (prime >= 8 * gridNodes) return prime;
  return kPrimes[std::size(kPrimes) - 1];
}

int32 CollisionSpaceHash::GetBoxLevel(const AABB& box) {
  const float* bounds[2] = {&box.min.x, &box.max.x};
  for (const float* side : bounds)
    for (int axis = 0; axis < 3; ++axis)
      if (!(side[axis] > -FLT_MAX && side[axis] < FLT_MAX)) return HugeLevel;
  float extent = std::max({box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z});
  if (!std::isfinite(extent)) return HugeLevel;
  int exponent = 0;
  std::frexp(extent, &exponent);
  return exponent;
}

void CollisionSpaceHash::SetLevels(int32 minimum, int32 maximum) {
  minLevel = minimum;
  maxLevel = std::max(minimum, maximum);
}

void CollisionSpaceHash::CollideWith(void* data, CollisionVolume* volume, CollisionCallback callback) {
  if (!volume || !callback) return;
  for (CollisionVolume* own = volumes; own; own = own->GetNextInSpace())
    if ((own->GetFlags() & kBothEnableBits) == kBothEnableBits) TestOverlap(own, volume, data, callback);
}

void CollisionSpaceHash::NarrowPhase(void* data, CollisionCallback callback) {
  if (!callback) {
    LogPrintf("CollisionSpaceHash %s: no callback for the narrow phase; nothing tested", GetDisplayName().c_str());
    return;
  }
  // The generic path keeps axes here for the pairs it met; those it did not
  // meet in the last two steps are gone.
  int32 step = GetPhysicsServices().GetStepNumber();
  DropPairsStampedBefore(step > std::numeric_limits<int32>::min() ? step - 1 : step);
  if (volumeCount <= 1) return;

  Grid& grid = SharedGrid();
  grid.nodes.clear();
  grid.boxes.clear();
  grid.bigBoxes.clear();
  grid.cells.clear();
  int32 highest = minLevel - 1;
  for (CollisionVolume* volume = volumes; volume; volume = volume->GetNextInSpace()) {
    if ((volume->GetFlags() & kBothEnableBits) != kBothEnableBits) continue;
    const AABB& box = volume->GetAABB();
    int32 level = std::max(GetBoxLevel(box), minLevel);
    GridNode node{level, {}, volume, IsStaticOnly(volume)};
    if (level > maxLevel || !CellBounds(box, level, node.cell)) {
      grid.bigBoxes.push_back(volume);
      continue;
    }
    highest = std::max(highest, level);
    grid.nodes.push_back(node);
    grid.boxes.push_back(box);
  }

  // One volume in the grid has no grid pair (a node never pairs with itself):
  // a lone body over big scenery goes straight to the big-box tests.
  if (grid.nodes.size() >= 2) FindGridPairs(grid, highest, data, callback);

  // A section only while the profiler runs: finding its slot by name costs
  // more than a small scene's big-box tests.
  int bigBoxes = ProfilerIsEnabled() ? ProfilerBegin("CollisionSpaceHash::Detect collision in the big-boxes list") : -1;
  for (const GridNode& node : grid.nodes)
    for (CollisionVolume* big : grid.bigBoxes) TestOverlap(node.volume, big, data, callback);
  for (size_t i = 0; i < grid.bigBoxes.size(); ++i)
    for (size_t j = i + 1; j < grid.bigBoxes.size(); ++j) TestOverlap(grid.bigBoxes[i], grid.bigBoxes[j], data, callback);
  ProfilerEndSlot(bigBoxes);
}

int CollisionSpaceHash::Render() {
  if (!(renderflags & RENDER_GIZMO)) return 0;
  GetRenderServices().SetWorldTransform(Matrix4());
  uint32 colour = GetColorARGB();
  for (CollisionVolume* volume = volumes; volume; volume = volume->GetNextInSpace()) {
    if ((volume->GetFlags() & kBothEnableBits) != kBothEnableBits) continue;
    const AABB& box = volume->GetAABB();
    DrawDebugWireBox(box.min, box.max, colour);
  }
  return 0;
}

namespace {
Entity* CreateCollisionSpaceHash() { return new CollisionSpaceHash; }
}  // namespace

void RegisterCollisionSpaceHashClass() {
  if (CollisionSpaceHash::ClassRecord) return;
  RegisterCollisionSpaceClass();
  auto* type = new ClassType("CollisionSpaceHash", &CreateCollisionSpaceHash, &CollisionSpaceHash::ClassRecord);
  CollisionSpaceHash::ClassRecord = type;
  type->SetParent(CollisionSpace::ClassRecord);
  type->SetCategory("Collision");
}
