#pragma once
// ContainerBox: a Pivot that keeps an axis-aligned box around its contents (its
// extents), remembers which node defines each face of the box (the extreme
// nodes), and keeps the box current as descendants move, arrive and leave. The
// renderer may cull a container's subtree by its box; with logical culling a
// culled container is switched off while the game plays. Layer and Branch
// derive from it; every ContainerBox carries node flag NODE_IS_CONTAINERBOX.
//
// The box is in world space, or with EXTENTS_RELATIVE relative to the
// container's world position (rotation and scale are not taken out). Each
// descendant pivot contributes its world position (a drawable its world box);
// a child container contributes its own box instead of its subtree. Screen-
// space pivots (SCREEN, VIEWSPACE) count only for screen-space containers and
// the other way round.
//
// The box is valid (both valid bits set) after a recompute or after both
// corners were set by hand. Transform changes (unless relative), leaving
// extreme nodes (with autoshrink) and writes of "extentflags" make it stale;
// with autoexpand or autoshrink a stale box is recomputed on the next read,
// otherwise it stays as it is. Autoexpand also grows a valid box at once as
// nodes arrive or move outward.
//
// Extreme nodes are only compared, never dereferenced, so a deleted one is
// harmless. Cheap: reading a valid box. Linear in the subtree: a recompute.
// Main thread only.
#include "core/Types.h"
#include "core/math/AABB.h"
#include "core/math/Vector.h"
#include "scene/Pivot.h"

class ClassType;

// Node flag set by the ContainerBox constructor.
constexpr uint32 NODE_IS_CONTAINERBOX = 0x80000;

// Options in the low 16 bits of extentflags, then the two valid bits.
enum : uint32 {
  EXTENTS_VISUALCULL = 1,    // the renderer may skip the subtree when the box is not visible
  EXTENTS_LOGICALCULL = 2,   // while the game plays, culling switches NODE_ENABLED
  EXTENTS_AUTOEXPAND = 4,    // grows when a descendant moves outside or a node is attached
  EXTENTS_AUTOSHRINK = 8,    // recomputed when a face's node moves or leaves
  EXTENTS_INCLUDESELF = 16,  // the container's own position is part of the box
  EXTENTS_FORCECULL = 32,    // read by the renderer
  EXTENTS_RELATIVE = 64,     // the box is relative to the container's position
  EXTENTS_OPTIONS_MASK = 0xFFFF,
  EXTENTS_MIN_VALID = 0x10000,
  EXTENTS_MAX_VALID = 0x20000,
  EXTENTS_VALID = EXTENTS_MIN_VALID | EXTENTS_MAX_VALID,
};

// Faces of the box, the order of the extreme nodes and of GrowBox's mask bits.
enum { FACE_MIN_X, FACE_MIN_Y, FACE_MIN_Z, FACE_MAX_X, FACE_MAX_Y, FACE_MAX_Z, FACE_COUNT };

class ContainerBox : public Pivot {
 public:
  static ClassType* ClassRecord;

  // Both corners (0, 0, 0), EXTENTS_VISUALCULL, no extreme nodes.
  ContainerBox();

  ClassType* GetClass() const override;
  int GetTreeIcon() override { return HasFlag(NODE_EXPANDED) ? 20 : 19; }
  // Step 25 sets EXTENTS_VISUALCULL; step 33 re-packs the older option bits.
  void UpdateVersion(int versionStep) override;
  // An attached subtree grows the box (autoexpand); a detached subtree holding
  // an extreme node makes it stale (autoshrink). Then as Node.
  void OnSubtreeChanged(Node* node, bool attached) override;
  // The box goes stale unless it is relative; then as Pivot.
  void OnTransformChanged() override;

  // Rebuilds the box and the extreme nodes from the subtree; marks both valid.
  void RecomputeExtents();
  // RecomputeExtents when autoexpand or autoshrink is on and the box is stale.
  void UpdateAutoExtents();
  // Widens the box to include [low, high]; returns the moved faces (bit i for
  // face i).
  uint32 GrowBox(const float3& low, const float3& high);
  // Widens the box by one node (not its children); a moved face records the
  // node as its extreme node. True when any face moved.
  bool GrowByNode(Node* node);
  // Widens the box by a node and its subtree.
  void GrowByChild(Node* child);
  bool IsExtremeNode(const Node* node) const;
  Node* GetExtremeNode(int face) const { return extremeNodes[face]; }
  // Logical culling: while the game plays with EXTENTS_LOGICALCULL, switches
  // the container off when culled and on when not; a container that is not
  // culled passes that on to every container of its subtree when asked.
  void SetCulled(bool culled, bool propagate);
  // Selects the extreme nodes in the editor: "selectnode" with the first,
  // "selectnodealso" with the other five (null for an empty slot).
  void SelectPeripheryNodes();
  bool IsPointInside(const float3& point) const;

  // The corners as stored (no recompute); the property getters recompute first.
  const float3& GetStoredMin() const { return extentsMin; }
  const float3& GetStoredMax() const { return extentsMax; }
  float3 GetExtentsMin();
  float3 GetExtentsMax();
  // The box in world space (a relative box moved to the container's world
  // position), recomputed first when automatic; what the renderer culls by.
  AABB GetWorldExtents();
  // Stores the corner and marks it valid.
  void SetExtentsMin(float3 value);
  void SetExtentsMax(float3 value);
  uint32 GetExtentFlagsWord() const { return extentFlags; }
  uint32 GetExtentFlags() const { return extentFlags & EXTENTS_OPTIONS_MASK; }
  // Stores the options (low 16 bits), which also makes the box stale.
  void SetExtentFlags(uint32 value) { extentFlags = value & EXTENTS_OPTIONS_MASK; }
  bool HasExtentFlag(uint32 mask) const { return (extentFlags & mask) != 0; }
  void InvalidateExtents() { extentFlags &= ~EXTENTS_VALID; }

 private:
  bool IsStale() const { return !(extentFlags & EXTENTS_VALID); }
  bool IsAutomatic() const { return HasExtentFlag(EXTENTS_AUTOEXPAND | EXTENTS_AUTOSHRINK); }
  // The point the box is measured from: the origin, or the container's world
  // position when relative.
  float3 BoxOrigin();

  float3 extentsMin;
  float3 extentsMax;
  uint32 extentFlags = EXTENTS_VISUALCULL;
  Node* extremeNodes[FACE_COUNT] = {};
};

// Registers class ContainerBox (after Pivot): its properties, methods, the
// EXTENTS_ constants and the listeners on "pos" and "orient".
void RegisterContainerBoxClass();
