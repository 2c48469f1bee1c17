/*
 * Keeps a bounding-box tree over the volumes of one space for box and segment queries. Prepare
 * runs at the start of each query. After MarkStructureChanged it copies the list and its boxes and
 * builds a median-split tree over them; after MarkMoved alone it rereads the boxes and refits the
 * node boxes. Items and their copied boxes share one array order, each leaf owning a contiguous
 * range, and the nodes array holds every parent before its children. Query results are sorted by
 * link sequence at the end.
 */
#include "collision/spaces/VolumeBoxTree.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "collision/shapes/CollisionVolume.h"

namespace {

// A range of four or fewer items becomes a leaf.
constexpr int32 kLeafSize = 4;
// The margin a segment test grants a box, relative to its coordinates, so
// that a shape hit right on its box's face is never dropped by rounding.
constexpr float kSegmentMargin = 1e-5f;

// Union that skips NaN components, so one broken box cannot hide others.
void Grow(AABB& box, const AABB& other) {
  // fmin and fmax return the other operand when one is NaN, so a NaN component leaves the running
  // box as it was.
  box.min = float3(std::fmin(box.min.x, other.min.x), std::fmin(box.min.y, other.min.y),
                   std::fmin(box.min.z, other.min.z));
  box.max = float3(std::fmax(box.max.x, other.max.x), std::fmax(box.max.y, other.max.y),
                   std::fmax(box.max.z, other.max.z));
}

// An inverted box, so the first Grow replaces every component.
AABB EmptyBox() { return AABB{float3(FLT_MAX, FLT_MAX, FLT_MAX), float3(-FLT_MAX, -FLT_MAX, -FLT_MAX)}; }

bool Overlaps(const AABB& a, const float3& min, const float3& max) {
  return a.max.x >= min.x && a.min.x <= max.x && a.max.y >= min.y && a.min.y <= max.y && a.max.z >= min.z &&
         a.min.z <= max.z;
}

// Whether the segment start + t (end - start), t in [0, 1], meets the box
// grown by the margin.
bool SegmentMeets(const AABB& box, const float3& start, const float3& delta) {
  float t0 = 0.0f, t1 = 1.0f;
  const float* lo = &box.min.x;
  const float* hi = &box.max.x;
  const float* s = &start.x;
  const float* d = &delta.x;
  for (int axis = 0; axis < 3; ++axis) {
    // Example: a bound at 1000 gets a margin of 1e-5 × 1001, about 0.01, while a bound at 0 still
    // gets 1e-5.
    float margin = kSegmentMargin * (1.0f + std::fmax(std::fabs(lo[axis]), std::fabs(hi[axis])));
    float low = lo[axis] - margin, high = hi[axis] + margin;
    // A segment parallel to this slab meets it only if its start lies inside it.
    if (d[axis] == 0.0f) {
      if (s[axis] < low || s[axis] > high) return false;
      continue;
    }
    float inverse = 1.0f / d[axis];
    float near = (low - s[axis]) * inverse;
    float far = (high - s[axis]) * inverse;
    // A negative direction meets the far plane first; the swap keeps near ≤ far.
    if (near > far) std::swap(near, far);
    t0 = std::fmax(t0, near);
    t1 = std::fmin(t1, far);
    // The ranges of t on the slabs so far no longer overlap, so the segment misses the box.
    if (t0 > t1) return false;
  }
  return true;
}

}  // namespace

void VolumeBoxTree::Prepare(CollisionVolume* head) {
  // A structural change is handled by a full rebuild, which also covers any moves, so both flags
  // clear.
  if (structureDirty) {
    items.clear();
    for (CollisionVolume* volume = head; volume; volume = volume->GetNextInSpace()) items.push_back(volume);
    itemBoxes.resize(items.size());
    for (size_t i = 0; i < items.size(); ++i) itemBoxes[i] = items[i]->GetAABB();
    nodes.clear();
    // Build is never called on an empty range. An empty space leaves nodes empty, and queries then
    // return nothing.
    if (!items.empty()) Build(0, int32(items.size()));
    structureDirty = false;
    boxesDirty = false;
  } else if (boxesDirty) {
    Refit();
    boxesDirty = false;
  }
}

int32 VolumeBoxTree::Build(int32 first, int32 count) {
  int32 index = int32(nodes.size());
  // The node is reserved before its children, so every child index exceeds its parent's, which
  // Refit relies on. The node is reached by index afterwards because the recursion may reallocate
  // nodes.
  nodes.emplace_back();
  AABB box = EmptyBox();
  AABB centres = EmptyBox();
  for (int32 i = first; i < first + count; ++i) {
    const AABB& item = itemBoxes[size_t(i)];
    Grow(box, item);
    float3 centre = (item.min + item.max) * 0.5f;
    Grow(centres, AABB{centre, centre});
  }
  if (count <= kLeafSize) {
    nodes[size_t(index)].box = box;
    nodes[size_t(index)].first = first;
    nodes[size_t(index)].count = count;
    return index;
  }
  float3 extent = centres.max - centres.min;
  // The split runs along the axis where the item centres spread most.
  int axis = extent.x >= extent.y && extent.x >= extent.z ? 0 : extent.y >= extent.z ? 1 : 2;
  // Example: 10 items split into 5 and 5, and each 5 splits into 2 and 3, both of them leaves.
  int32 half = count / 2;
  // Items and their boxes move together: sort an index, then apply it.
  std::vector<int32> order(static_cast<size_t>(count));
  for (int32 i = 0; i < count; ++i) order[size_t(i)] = first + i;
  auto centre = [&](int32 i) {
    const AABB& b = itemBoxes[size_t(i)];
    // Twice the centre orders the same as the centre. A NaN becomes 0, so the comparison stays a
    // strict weak ordering for nth_element.
    float value = b.min[axis] + b.max[axis];
    return std::isnan(value) ? 0.0f : value;
  };
  std::nth_element(order.begin(), order.begin() + half, order.end(),
                   [&](int32 a, int32 b) { return centre(a) < centre(b); });
  std::vector<CollisionVolume*> movedItems(static_cast<size_t>(count));
  std::vector<AABB> movedBoxes(static_cast<size_t>(count));
  for (int32 i = 0; i < count; ++i) {
    movedItems[size_t(i)] = items[size_t(order[size_t(i)])];
    movedBoxes[size_t(i)] = itemBoxes[size_t(order[size_t(i)])];
  }
  std::copy(movedItems.begin(), movedItems.end(), items.begin() + first);
  std::copy(movedBoxes.begin(), movedBoxes.end(), itemBoxes.begin() + first);
  int32 left = Build(first, half);
  int32 right = Build(first + half, count - half);
  nodes[size_t(index)].box = box;
  nodes[size_t(index)].left = left;
  nodes[size_t(index)].right = right;
  return index;
}

void VolumeBoxTree::Refit() {
  // The tree's shape and item order stay as they were; only the boxes are reread.
  for (size_t i = 0; i < items.size(); ++i) itemBoxes[i] = items[i]->GetAABB();
  // Children come after their parent: walk backwards.
  for (size_t n = nodes.size(); n-- > 0;) {
    TreeNode& node = nodes[n];
    AABB box = EmptyBox();
    if (node.count > 0) {
      for (int32 i = node.first; i < node.first + node.count; ++i) Grow(box, itemBoxes[size_t(i)]);
    } else {
      Grow(box, nodes[size_t(node.left)].box);
      Grow(box, nodes[size_t(node.right)].box);
    }
    node.box = box;
  }
}

void VolumeBoxTree::SortByListOrder(std::vector<CollisionVolume*>& out) {
  // The list runs from the latest link to the earliest.
  std::sort(out.begin(), out.end(), [](const CollisionVolume* a, const CollisionVolume* b) {
    // Higher link sequence first, to match the list, which runs from the latest link.
    return a->GetLinkSequence() > b->GetLinkSequence();
  });
}

void VolumeBoxTree::FindInBox(CollisionVolume* head, const float3& min, const float3& max,
                              std::vector<CollisionVolume*>& out) {
  out.clear();
  Prepare(head);
  if (nodes.empty()) return;
  // Depth-first with an explicit stack that is reused between queries; the left child is pushed
  // last, so it is visited first.
  stack.assign(1, 0);
  while (!stack.empty()) {
    const TreeNode& node = nodes[size_t(stack.back())];
    stack.pop_back();
    if (!Overlaps(node.box, min, max)) continue;
    if (node.count == 0) {
      stack.push_back(node.right);
      stack.push_back(node.left);
      continue;
    }
    for (int32 i = node.first; i < node.first + node.count; ++i)
      if (Overlaps(itemBoxes[size_t(i)], min, max)) out.push_back(items[size_t(i)]);
  }
  SortByListOrder(out);
}

void VolumeBoxTree::FindOnSegment(CollisionVolume* head, const float3& start, const float3& end,
                                  std::vector<CollisionVolume*>& out) {
  out.clear();
  Prepare(head);
  if (nodes.empty()) return;
  // The segment's own bounding box is a cheap reject before the slab test.
  float3 min(std::fmin(start.x, end.x), std::fmin(start.y, end.y), std::fmin(start.z, end.z));
  float3 max(std::fmax(start.x, end.x), std::fmax(start.y, end.y), std::fmax(start.z, end.z));
  float3 delta = end - start;
  stack.assign(1, 0);
  while (!stack.empty()) {
    const TreeNode& node = nodes[size_t(stack.back())];
    stack.pop_back();
    if (!Overlaps(node.box, min, max) || !SegmentMeets(node.box, start, delta)) continue;
    if (node.count == 0) {
      stack.push_back(node.right);
      stack.push_back(node.left);
      continue;
    }
    for (int32 i = node.first; i < node.first + node.count; ++i) {
      const AABB& box = itemBoxes[size_t(i)];
      if (Overlaps(box, min, max) && SegmentMeets(box, start, delta)) out.push_back(items[size_t(i)]);
    }
  }
  SortByListOrder(out);
}
