/*
 * Keeps one array of end points per axis, sorted by key with a sentinel at each end, and stores in
 * each box the positions of its six end points. A moved box walks its end points to their new
 * places and learns its new and lost overlaps from the end points it passes. Added boxes wait in
 * pendingInsert and removed ones in pendingRemove. DumpPairs merges the first into the arrays,
 * reports and settles the pairs queued in touched, then compacts out the second. Pair state lives
 * in the low bits of the owner words: object0 bit 0 marks a pair queued in touched, object0 bit 1
 * a pair created since the last settle, and object1 bit 0 a lost pair.
 */
#include "collision/sweepandprune/ArraySweepAndPrune.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/Log.h"

namespace {

// End point data is the box index shifted left by two, with 0 in the low bits for a minimum and 3
// for a maximum. The values from 0xFFFFFFFC up are taken by the sentinels and the removal mark.
constexpr uint32 kMinSentinelData = 0xFFFFFFFCu;
constexpr uint32 kMaxSentinelData = 0xFFFFFFFFu;
constexpr uint32 kRemovedData = 0xFFFFFFFEu;

// The maximum sentinel also counts as a maximum here.
inline bool IsMax(uint32 data) { return (data & 3) == 3; }
// Covers both sentinels and the removal mark.
inline bool IsSentinel(uint32 data) { return data >= kRemovedData - 2; }

}  // namespace

uint32 ArraySweepAndPrune::EncodeKey(float value) {
  if (std::isnan(value)) return kHighestKey;
  uint32 bits;
  std::memcpy(&bits, &value, sizeof bits);
  // Maps float order onto unsigned order: a negative value has all its bits flipped, and a
  // positive one gets its sign bit set. Example: 1.0f (0x3F800000) becomes 0xBF800000, and -1.0f
  // (0xBF800000) becomes 0x407FFFFF, so -1 sorts below 1. -0.0 becomes 0x7FFFFFFF, just below +0.0
  // at 0x80000000.
  uint32 key = (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
  return std::clamp(key, kLowestKey, kHighestKey);
}

// Two end points for each box already in the arrays, plus the two sentinels; boxes still pending
// have no end points yet.
uint32 ArraySweepAndPrune::GetEndPointCount() const { return capacity ? 2 * (boxCount - uint32(pendingInsert.size())) + 2 : 0; }

void ArraySweepAndPrune::EncodeBox(SapBox& box, const float aabb[6], uint32 keys[6]) {
  bool nan = false;
  for (int i = 0; i < 6; ++i) nan |= std::isnan(aabb[i]);
  box.parked = nan;
  if (nan) {
    // The warning repeats only after the box has had a finite update in between.
    if (!box.parkLogged)
      LogPrintf("Sweep-and-prune: box %u has a NaN coordinate; it is parked and overlaps nothing", box.id);
    box.parkLogged = true;
    // A parked box's end points all sit at the top key on every axis, and RecordCreated ignores
    // the box.
    for (int i = 0; i < 6; ++i) keys[i] = kHighestKey;
    return;
  }
  box.parkLogged = false;
  for (int i = 0; i < 6; ++i) keys[i] = EncodeKey(aabb[i]);
  // A box from +0.0 to -0.0 is inverted in key order; its maximum is raised
  // to its minimum so that its end points never cross.
  for (int i = 0; i < 3; ++i) keys[i + 3] = std::max(keys[i + 3], keys[i]);
}

void ArraySweepAndPrune::Grow() {
  // Capacity doubles, starting from 64. Each axis holds two end points per box plus the two
  // sentinels, and the sentinels are written only at the first growth, since resize keeps existing
  // entries.
  uint32 newCapacity = capacity ? capacity * 2 : 64;
  boxes.resize(newCapacity);
  for (auto& axis : endPoints) {
    axis.resize(2 * size_t(newCapacity) + 2);
    if (!capacity) {
      axis[0] = {kMinSentinelKey, kMinSentinelData};
      axis[1] = {kMaxSentinelKey, kMaxSentinelData};
    }
  }
  capacity = newCapacity;
}

uint32 ArraySweepAndPrune::AddObject(uintptr_t owner, uint32, const float aabb[6]) {
  uint32 index;
  // Freed boxes form a list linked through their id fields, newest first, so the index freed last
  // is reused first.
  if (firstFree != kInvalid) {
    index = firstFree;
    firstFree = boxes[index].id;
  } else {
    // The box limit is checked only when no freed box is available.
    if (usedBoxes >= kMaxBoxes) {
      LogPrintf("Sweep-and-prune: %u boxes are in use; no more can be added", kMaxBoxes);
      return kInvalid;
    }
    if (usedBoxes == capacity) Grow();
    index = usedBoxes++;
  }
  SapBox& box = boxes[index];
  box.owner = owner;
  box.id = index;
  box.state = BoxState::Pending;
  box.parked = false;
  box.parkLogged = false;
  // Positions stay invalid until InsertBatch places the box; UpdateObject tests ends[0] for this.
  std::fill(std::begin(box.ends), std::end(box.ends), kInvalid);
  ++boxCount;
  PendingBox pending{index, {}};
  std::copy(aabb, aabb + 6, pending.aabb);
  pendingInsert.push_back(pending);
  return index;
}

bool ArraySweepAndPrune::RemoveObject(uint32 handle) {
  if (handle >= usedBoxes) return false;
  SapBox& box = boxes[handle];
  // A box that is already queued for removal, or free, is refused, so each box is queued only
  // once.
  if (box.state != BoxState::Pending && box.state != BoxState::Live) return false;
  box.state = BoxState::Removing;
  pendingRemove.push_back(handle);
  return true;
}

// (data & 3) is 0 or 3, so a minimum writes ends[axis] and a maximum writes ends[3 + axis].
void ArraySweepAndPrune::SetPosition(uint32 data, int axis, uint32 position) {
  // Indexed, not branched on: minima and maxima cross in no predictable order.
  boxes[data >> 2].ends[(data & 3) + uint32(axis)] = position;
}

bool ArraySweepAndPrune::MeetsOverlapping(const SapBox& box, uint32 handle, uint32 data, uint32 kind, int b,
                                          int c) const {
  // All six tests at once and one branch on the answer, which is rarely yes:
  // the kinds of the end points a box passes come in no predictable order,
  // so a branch on each test would often guess wrong. The other box's line
  // is at hand, SetPosition writes it anyway.
  const SapBox& other = boxes[data >> 2];
  // True when the passed end point has the given kind, belongs to another box, and the two boxes
  // overlap by position on the other two axes, b and c.
  return ((data & 3) == kind) & ((data >> 2) != handle) & (other.ends[3 + b] >= box.ends[b]) &
         (box.ends[3 + b] >= other.ends[b]) & (other.ends[3 + c] >= box.ends[c]) & (box.ends[3 + c] >= other.ends[c]);
}

void ArraySweepAndPrune::RecordCreated(uint32 mover, uint32 other) {
  if (boxes[mover].parked || boxes[other].parked) return;
  // AddPair hands back the existing pair when there is one. A zero object0 marks a pair just made,
  // which is then queued in touched and flagged as created.
  SapPair* pair = pairs.AddPair(mover, other, 0, 0);
  if (!pair->object0) {
    pair->object0 = boxes[mover].owner | 1;
    pair->object1 = boxes[other].owner;
    touched.push_back(pairs.GetPairIndex(pair));
    pair->object0 |= 2;
  }
  // Clearing the lost bit lets a pair that was lost and regained within one batch survive.
  pair->object1 &= ~uintptr_t(1);
}

void ArraySweepAndPrune::RecordLost(uint32 mover, uint32 other) {
  SapPair* pair = pairs.FindPair(mover, other);
  if (!pair) return;
  // The pair is queued in touched only once, however many times it is lost.
  if (!(pair->object0 & 1)) {
    pair->object0 |= 1;
    touched.push_back(pairs.GetPairIndex(pair));
  }
  pair->object1 |= 1;
}

bool ArraySweepAndPrune::UpdateObject(uint32 handle, const float aabb[6]) {
  if (handle >= usedBoxes) return false;
  SapBox& box = boxes[handle];
  // A box that has not been placed yet, including one queued both to join and to leave, only has
  // its queued box replaced.
  if (box.state == BoxState::Pending || (box.state == BoxState::Removing && box.ends[0] == kInvalid)) {
    // Not in the arrays yet: the queued box is replaced.
    for (PendingBox& pending : pendingInsert)
      if (pending.index == handle) std::copy(aabb, aabb + 6, pending.aabb);
    return true;
  }
  if (box.state != BoxState::Live && box.state != BoxState::Removing) return false;
  uint32 keys[6];
  bool wasParked = box.parked;
  EncodeBox(box, aabb, keys);
  // On each axis the minimum moves before the maximum; b and c are the two other axes, whose
  // overlap MeetsOverlapping checks.
  for (int a = 0; a < 3; ++a) {
    const int b = (a + 1) % 3, c = (a + 2) % 3;
    SapEndPoint* ep = endPoints[a].data();
    // Minimum.
    {
      uint32 k = keys[a];
      uint32 p = box.ends[a];
      SapEndPoint moving{k, ep[p].data};
      // A minimum moving down passes other boxes' maxima, and each one is a new overlap on this
      // axis. Moving up, it passes maxima it used to overlap, so those pairs are lost. Minima it
      // passes either way change nothing.
      if (k < ep[p].value) {
        while (ep[p - 1].value > k) {
          SapEndPoint e = ep[p - 1];
          uint32 other = e.data >> 2;
          if (MeetsOverlapping(box, handle, e.data, 3, b, c))
            RecordCreated(handle, other);
          ep[p] = e;
          SetPosition(e.data, a, p);
          --p;
        }
      } else if (k > ep[p].value) {
        while (ep[p + 1].value < k) {
          SapEndPoint e = ep[p + 1];
          uint32 other = e.data >> 2;
          if (MeetsOverlapping(box, handle, e.data, 3, b, c))
            RecordLost(handle, other);
          ep[p] = e;
          SetPosition(e.data, a, p);
          ++p;
        }
      }
      ep[p] = moving;
      box.ends[a] = p;
    }
    // Maximum.
    {
      uint32 k = keys[a + 3];
      uint32 p = box.ends[3 + a];
      SapEndPoint moving{k, ep[p].data};
      if (k > ep[p].value) {
        // Positions, not keys, decide the overlap on this axis: a key test
        // would pair a box touching this one's minimum from below, and no
        // later crossing would ever remove that pair. The box's own minimum,
        // moved up past the old maximum, is passed even at an equal key so
        // that the maximum never ends below it.
        while (ep[p + 1].value < k || ep[p + 1].data == handle << 2) {
          SapEndPoint e = ep[p + 1];
          uint32 other = e.data >> 2;
          // Example: a box moves from [0, 1] to [10, 11] across another at [5, 6]. Its minimum has
          // already walked past 6, so when its maximum passes 5, the other box's maximum lies
          // below the new minimum and no pair is made.
          if (MeetsOverlapping(box, handle, e.data, 0, b, c) &&
              boxes[other].ends[3 + a] > box.ends[a])
            RecordCreated(handle, other);
          ep[p] = e;
          SetPosition(e.data, a, p);
          ++p;
        }
      } else if (k < ep[p].value) {
        // A maximum moving down passes the minima of boxes it overlapped on this axis, and those
        // pairs are lost.
        while (ep[p - 1].value > k) {
          SapEndPoint e = ep[p - 1];
          uint32 other = e.data >> 2;
          if (MeetsOverlapping(box, handle, e.data, 0, b, c))
            RecordLost(handle, other);
          ep[p] = e;
          SetPosition(e.data, a, p);
          --p;
        }
      }
      ep[p] = moving;
      box.ends[3 + a] = p;
    }
  }
  if (wasParked && !box.parked) {
    // Crossings met while parked were not recorded: find the box's pairs anew.
    for (uint32 i = 0; i < usedBoxes; ++i) {
      const SapBox& other = boxes[i];
      if (i == handle || other.parked || other.ends[0] == kInvalid ||
          (other.state != BoxState::Live && other.state != BoxState::Removing))
        continue;
      if (Overlaps(box, other, 0) && Overlaps(box, other, 1) && Overlaps(box, other, 2)) RecordCreated(handle, i);
    }
  }
  if (box.parked) {
    // Touching keys at the top can keep a pair alive through the walk above.
    const SapPair* all = pairs.GetPairs();
    for (uint32 i = 0; i < pairs.GetPairCount(); ++i)
      if (all[i].id0 == handle || all[i].id1 == handle) RecordLost(all[i].id0, all[i].id1);
  }
  return true;
}

void ArraySweepAndPrune::InsertBatch() {
  uint32 n = uint32(pendingInsert.size());
  if (!n) return;
  uint32 oldCount = boxCount - n;
  fresh.resize(2 * size_t(n));
  order.resize(2 * size_t(n));
  for (int axis = 0; axis < 3; ++axis) {
    for (uint32 i = 0; i < n; ++i) {
      const PendingBox& pending = pendingInsert[i];
      SapBox& box = boxes[pending.index];
      uint32 keys[6];
      EncodeBox(box, pending.aabb, keys);
      fresh[2 * i] = {keys[axis], pending.index << 2};
      fresh[2 * i + 1] = {keys[axis + 3], (pending.index << 2) | 3};
    }
    for (uint32 i = 0; i < 2 * n; ++i) order[i] = i;
    // The stable sort keeps equal keys in their order in fresh, a box's minimum before its
    // maximum.
    std::stable_sort(order.begin(), order.end(), [&](uint32 l, uint32 r) { return fresh[l].value < fresh[r].value; });
    SapEndPoint* ep = endPoints[axis].data();
    // The max sentinel moves from just above the old end points to the top of the grown range.
    ep[2 * boxCount + 1] = ep[2 * oldCount + 1];
    uint32 oldAt = 2 * oldCount;  // the last old end point below the sentinel
    uint32 write = 2 * boxCount;
    // Merges from the top down into the space freed above, taking the larger key each time. Old
    // entries below the lowest new one stay where they are.
    for (uint32 remaining = 2 * n; remaining > 0; --write) {
      const SapEndPoint& candidate = fresh[order[remaining - 1]];
      const SapEndPoint& old = ep[oldAt];
      // At equal keys a new maximum goes above the old end point and a new minimum below it, so a
      // touching box counts as overlapping.
      bool takeNew = candidate.value > old.value || (candidate.value == old.value && IsMax(candidate.data));
      if (takeNew) {
        ep[write] = candidate;
        --remaining;
      } else {
        ep[write] = old;
        --oldAt;
      }
      SetPosition(ep[write].data, axis, write);
    }
  }
  // Parked boxes were encoded on every axis; log them once only.
  isNew.assign(capacity, 0);
  listA.clear();
  for (const PendingBox& pending : pendingInsert) {
    isNew[pending.index] = 1;
    listA.push_back(pending.index);
    if (boxes[pending.index].state == BoxState::Pending) boxes[pending.index].state = BoxState::Live;
  }
  // Finds pairs among the fresh boxes, then between fresh and old boxes, where old includes boxes
  // queued for removal.
  CompletePrune(listA);
  if (oldCount) {
    listB.clear();
    for (uint32 i = 0; i < usedBoxes; ++i)
      if (!isNew[i] && boxes[i].state != BoxState::Free) listB.push_back(i);
    BipartitePrune(listA, listB);
  }
  pendingInsert.clear();
}

void ArraySweepAndPrune::CompletePrune(const std::vector<uint32>& list) {
  // Sorted by the position of the axis-0 minimum. A box meets as candidates only the boxes whose
  // minimum lies above its own and not above its maximum, so each overlapping pair is found once,
  // from the box with the lower minimum; axes 2 and 1 decide the rest.
  rankA = list;
  std::sort(rankA.begin(), rankA.end(), [&](uint32 l, uint32 r) { return boxes[l].ends[0] < boxes[r].ends[0]; });
  size_t cursor = 0;
  for (size_t at = 0; at < rankA.size(); ++at) {
    const SapBox& box = boxes[rankA[at]];
    while (cursor < rankA.size() && boxes[rankA[cursor]].ends[0] < box.ends[0]) ++cursor;
    ++cursor;  // past the box itself
    for (size_t j = cursor; j < rankA.size() && boxes[rankA[j]].ends[0] <= box.ends[3]; ++j) {
      const SapBox& other = boxes[rankA[j]];
      if (Overlaps(box, other, 2) && Overlaps(box, other, 1)) RecordCreated(rankA[at], rankA[j]);
    }
  }
}

void ArraySweepAndPrune::BipartitePrune(const std::vector<uint32>& freshList, const std::vector<uint32>& oldList) {
  auto byMin = [&](uint32 l, uint32 r) { return boxes[l].ends[0] < boxes[r].ends[0]; };
  rankA = freshList;
  rankB = oldList;
  std::sort(rankA.begin(), rankA.end(), byMin);
  std::sort(rankB.begin(), rankB.end(), byMin);
  size_t cursor = 0;
  // In the first pass, fresh boxes find old ones whose minimum lies between their own minimum and
  // maximum. The second pass lets old boxes find fresh ones whose minimum lies above theirs, so no
  // pair is reported by both passes.
  for (uint32 i : rankA) {
    const SapBox& box = boxes[i];
    while (cursor < rankB.size() && boxes[rankB[cursor]].ends[0] < box.ends[0]) ++cursor;
    for (size_t j = cursor; j < rankB.size() && boxes[rankB[j]].ends[0] <= box.ends[3]; ++j) {
      const SapBox& other = boxes[rankB[j]];
      if (Overlaps(box, other, 2) && Overlaps(box, other, 1)) RecordCreated(i, rankB[j]);
    }
  }
  cursor = 0;
  for (uint32 i : rankB) {
    const SapBox& box = boxes[i];
    while (cursor < rankA.size() && boxes[rankA[cursor]].ends[0] <= box.ends[0]) ++cursor;
    for (size_t j = cursor; j < rankA.size() && boxes[rankA[j]].ends[0] <= box.ends[3]; ++j) {
      const SapBox& other = boxes[rankA[j]];
      // The fresh box is always passed first, as the mover.
      if (Overlaps(box, other, 2) && Overlaps(box, other, 1)) RecordCreated(rankA[j], i);
    }
  }
}

void ArraySweepAndPrune::RemoveBatch() {
  uint32 r = uint32(pendingRemove.size());
  if (!r) return;
  // pendingInsert is empty when DumpPairs calls this, so total counts every end point in the
  // arrays, the sentinels included.
  uint32 total = 2 * (boxCount - uint32(pendingInsert.size())) + 2;
  for (int axis = 0; axis < 3; ++axis) {
    SapEndPoint* ep = endPoints[axis].data();
    uint32 lowest = total;
    for (uint32 index : pendingRemove) {
      const SapBox& box = boxes[index];
      ep[box.ends[axis]].data = kRemovedData;
      ep[box.ends[3 + axis]].data = kRemovedData;
      lowest = std::min({lowest, box.ends[axis], box.ends[3 + axis]});
    }
    // Compacts from the lowest removed position upward. The sentinels move down with the rest but
    // store no box position.
    uint32 write = lowest;
    for (uint32 read = lowest; read < total; ++read) {
      if (ep[read].data == kRemovedData) continue;
      ep[write] = ep[read];
      if (!IsSentinel(ep[write].data)) SetPosition(ep[write].data, axis, write);
      ++write;
    }
  }
  // One bit per box index, handed to the pair manager so that it drops every pair of a removed
  // box; these losses reach no callback.
  removedBits.assign(kMaxBoxes / 32, 0);
  for (uint32 index : pendingRemove) {
    SapBox& box = boxes[index];
    removedBits[index >> 5] |= 1u << (index & 31);
    box.state = BoxState::Free;
    box.owner = 0;
    // Pushed onto the free list headed by firstFree.
    box.id = firstFree;
    firstFree = index;
  }
  boxCount -= r;
  pairs.RemovePairsOfBoxes(removedBits.data(), removedBits.size());
  pendingRemove.clear();
}

int ArraySweepAndPrune::DumpPairs(CreateCallback onCreate, DeleteCallback onDelete, void* userData,
                                  const SapPair** pairsOut) {
  // Inserting first places even the boxes queued both to join and to leave, so RemoveBatch finds
  // their end points.
  InsertBatch();
  listA.clear();  // the ids of lost pairs
  SapPair* all = pairs.GetPairs();
  for (uint32 index : touched) {
    SapPair& pair = all[index];
    uintptr_t first = pair.object0 & ~uintptr_t(3), second = pair.object1 & ~uintptr_t(3);
    if (pair.object1 & 1) {
      // A pair created and lost in the same batch was never reported, so it gets no delete
      // callback either.
      if (onDelete && !(pair.object0 & 2)) onDelete(first, second, userData, pair.userData);
      listA.push_back(pair.id0);
      listA.push_back(pair.id1);
    } else {
      pair.object0 &= ~uintptr_t(1);
      if (pair.object0 & 2) {
        if (onCreate) pair.userData = onCreate(first, second, userData);
        pair.object0 &= ~uintptr_t(2);
      }
    }
  }
  // Lost pairs are removed only after the walk, since removing them during it could change the
  // pair array while touched still indexes into it.
  for (size_t i = 0; i < listA.size(); i += 2) pairs.RemovePair(listA[i], listA[i + 1]);
  touched.clear();
  RemoveBatch();
  if (pairsOut) *pairsOut = pairs.GetPairs();
  return int(pairs.GetPairCount());
}

// Drops all storage and boxes. The next AddObject grows the arrays again and writes the sentinels
// anew.
void ArraySweepAndPrune::Release() {
  pairs.Release();
  touched = {};
  boxes = {};
  for (auto& axis : endPoints) axis = {};
  pendingInsert = {};
  pendingRemove = {};
  boxCount = usedBoxes = capacity = 0;
  firstFree = kInvalid;
}
