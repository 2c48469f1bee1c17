#pragma once
// VolumeBoxTree: a bounding-box tree over the volumes of one space, so that
// box and line queries visit only the volumes near them. It is rebuilt from
// the space's list after volumes joined or left, and refitted (every box read
// again, the tree's shape kept) after volumes moved; both happen lazily, at
// the next query. Queries hand back candidates in the space's list order
// (volumes carry their link sequence), so results equal a walk of the list.
// Main thread only.
#include <vector>

#include "core/Types.h"
#include "core/math/Vector.h"
#include "render/RenderObject.h"

class CollisionVolume;

class VolumeBoxTree {
 public:
  void MarkStructureChanged() { structureDirty = true; }
  void MarkMoved() { boxesDirty = true; }

  // The volumes of the list from head whose world box overlaps the box
  // (touching counts), in list order.
  void FindInBox(CollisionVolume* head, const float3& min, const float3& max, std::vector<CollisionVolume*>& out);
  // Those of them whose box, grown by a rounding margin, the segment from
  // start to end meets, in list order.
  void FindOnSegment(CollisionVolume* head, const float3& start, const float3& end,
                     std::vector<CollisionVolume*>& out);

 private:
  struct TreeNode {
    AABB box;
    int32 left = -1;  // children of an inner node: left and left + 1... see Build
    int32 right = -1;
    int32 first = 0;  // a leaf's items
    int32 count = 0;  // 0 for an inner node
  };

  void Prepare(CollisionVolume* head);
  int32 Build(int32 first, int32 count);
  void Refit();
  static void SortByListOrder(std::vector<CollisionVolume*>& out);

  std::vector<TreeNode> nodes;
  std::vector<CollisionVolume*> items;
  std::vector<AABB> itemBoxes;
  std::vector<int32> stack;
  bool structureDirty = true;
  bool boxesDirty = false;
};
