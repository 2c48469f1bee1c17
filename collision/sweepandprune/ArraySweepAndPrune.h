#pragma once
// ArraySweepAndPrune: the broad phase of the sweep-and-prune space. It keeps
// the axis-aligned boxes of up to 65,536 objects in three sorted arrays of end
// points, one per world axis, finds the pairs whose boxes overlap on all three
// axes (touching counts) and reports pairs that begin or stop overlapping
// through two callbacks.
//
// Insertions and removals are queued and carried out in one batch at the next
// DumpPairs (one sort and one merge per axis); an updated box is re-sorted at
// once by walking its six end points, which costs little for small motions.
// Coordinates are stored as 32-bit keys that compare as unsigned integers in
// the order of the floats; all overlap tests compare end-point positions.
//
// Robustness: keys are clamped strictly inside the two sentinels, so an
// infinite or FLT_MAX bound (a plane's box) still overlaps everything and no
// end point can pass a sentinel. A box with a NaN coordinate is parked (all
// six keys the largest allowed key) and forms no pairs until it is finite
// again; it is logged once. Past 65,536 boxes AddObject fails with a log line.
//
// Owners must be at least 4-byte aligned: their two low bits carry the pair
// flags. Main thread only.
#include <vector>

#include "collision/sweepandprune/SapPairManager.h"
#include "core/Types.h"

class ArraySweepAndPrune {
 public:
  static constexpr uint32 kInvalid = 0xFFFFFFFFu;
  static constexpr uint32 kMaxBoxes = 65536;
  static constexpr uint32 kMinSentinelKey = 0x00800000u;  // key of -FLT_MAX
  static constexpr uint32 kMaxSentinelKey = 0xFF7FFFFFu;  // key of +FLT_MAX
  static constexpr uint32 kLowestKey = kMinSentinelKey + 1;
  static constexpr uint32 kHighestKey = kMaxSentinelKey - 1;

  using CreateCallback = uintptr_t (*)(uintptr_t object0, uintptr_t object1, void* userData);
  using DeleteCallback = void (*)(uintptr_t object0, uintptr_t object1, void* userData, uintptr_t pairUser);

  struct SapEndPoint {
    uint32 value;  // the encoded key
    uint32 data;   // (box index << 2) | kind: 0 minimum, 3 maximum
  };

  ArraySweepAndPrune() = default;
  ~ArraySweepAndPrune() = default;
  ArraySweepAndPrune(const ArraySweepAndPrune&) = delete;
  ArraySweepAndPrune& operator=(const ArraySweepAndPrune&) = delete;

  // The float's bits as an unsigned key in the order of the floats, clamped
  // strictly inside the sentinels; NaN gives kHighestKey.
  static uint32 EncodeKey(float value);

  // Queues a box (min x, y, z, max x, y, z) for insertion; returns its handle,
  // or kInvalid (logged) when 65,536 boxes are in use.
  uint32 AddObject(uintptr_t owner, uint32 slot, const float aabb[6]);
  // Queues the box for removal; false for a handle not in use.
  bool RemoveObject(uint32 handle);
  // Moves the box to new coordinates at once, recording pairs created and
  // lost. A box still waiting for insertion gets its queued box replaced.
  bool UpdateObject(uint32 handle, const float aabb[6]);
  // Carries out pending insertions, reports the touched pairs, drops lost
  // pairs, carries out pending removals; returns the pair count and, when
  // pairsOut is given, the packed pair array. Either callback may be null.
  int DumpPairs(CreateCallback onCreate, DeleteCallback onDelete, void* userData, const SapPair** pairsOut);
  // Frees every array; the engine is empty afterwards.
  void Release();

  uint32 GetBoxCount() const { return boxCount; }
  uint32 GetCapacity() const { return capacity; }
  uint32 GetPairCount() const { return pairs.GetPairCount(); }
  const SapPairManager& GetPairManager() const { return pairs; }
  const SapPair* FindPair(uint32 handle0, uint32 handle1) const { return pairs.FindPair(handle0, handle1); }
  bool HasPending() const { return !pendingInsert.empty() || !pendingRemove.empty(); }
  // The end points of one axis, sentinels included (for tests).
  const SapEndPoint* GetEndPoints(int axis) const { return endPoints[axis].data(); }
  uint32 GetEndPointCount() const;
  uintptr_t GetOwner(uint32 handle) const { return handle < capacity ? boxes[handle].owner : 0; }

 private:
  enum class BoxState : uint8 { Free, Pending, Live, Removing };
  struct SapBox {
    // Positions in the end-point arrays: minimum x, y, z, then maximum x, y,
    // z, so that an end point's kind bits (0 or 3) plus its axis index it.
    uint32 ends[6];
    uintptr_t owner;
    uint32 id;  // own index in use, next free index on the free list
    BoxState state;
    bool parked;
    bool parkLogged;
  };
  struct PendingBox {
    uint32 index;
    float aabb[6];
  };

  void Grow();
  void EncodeBox(SapBox& box, const float aabb[6], uint32 keys[6]);
  bool Overlaps(const SapBox& a, const SapBox& b, int axis) const {
    return b.ends[3 + axis] >= a.ends[axis] && a.ends[3 + axis] >= b.ends[axis];
  }
  // Whether the end point (data) passed by the moving box is of the kind
  // (0 minimum, 3 maximum), of another box, and that box overlaps this one on
  // the other two axes b and c.
  bool MeetsOverlapping(const SapBox& box, uint32 handle, uint32 data, uint32 kind, int b, int c) const;
  void RecordCreated(uint32 mover, uint32 other);
  void RecordLost(uint32 mover, uint32 other);
  void InsertBatch();
  void RemoveBatch();
  void CompletePrune(const std::vector<uint32>& list);
  void BipartitePrune(const std::vector<uint32>& fresh, const std::vector<uint32>& old);
  void SetPosition(uint32 data, int axis, uint32 position);

  std::vector<uint32> touched;
  SapPairManager pairs;
  uint32 boxCount = 0;
  uint32 usedBoxes = 0;  // boxes ever taken from the end (free ones included)
  uint32 capacity = 0;
  std::vector<SapBox> boxes;
  std::vector<SapEndPoint> endPoints[3];
  uint32 firstFree = kInvalid;
  std::vector<PendingBox> pendingInsert;
  std::vector<uint32> pendingRemove;
  // Scratch storage kept between reports.
  std::vector<uint32> removedBits;
  std::vector<uint32> order;
  std::vector<SapEndPoint> fresh;
  std::vector<uint32> listA, listB, rankA, rankB;
  std::vector<uint8> isNew;
};
