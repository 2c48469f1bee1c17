#pragma once
// CollisionSpace: the abstract base of the collision spaces, scene nodes that
// hold the volumes of one space number, find the pairs that may touch (broad
// phase), keep one record per such pair in the pair cache, and hand pairs to
// the physics' near callback (narrow phase). The space also answers line and
// box queries from scripts.
//
// A space's box is the union of its volumes' world boxes (the empty box,
// +FLT_MAX to -FLT_MAX, without volumes). Destroying a space removes its
// volumes (they stay alive, with no space). A dying volume calls RemoveVolume
// from its destructor, so RemoveVolume may not ask the volume for its shape
// operations; it drops every cached pair that names the volume.
//
// The pair cache is an open-addressing table with linear probing, keyed by
// the two volumes' serial numbers (the later-made volume is the pair's
// first), so the order of pairs and of the contacts they make is the same
// from run to run. It starts with 8192 slots and doubles when it is three
// quarters full; removal shifts the probe chain back, so lookups need no
// deleted markers. A dense active array lists the records in use in the
// order they were added (a removal moves the last one into the hole).
// Record pointers stay valid until the next FindOrAddPair or RemovePair.
//
// Queries answer from a box tree over the volumes (VolumeBoxTree.h) and give
// their volumes in list order, as a walk of the list would. A volume whose
// box changes tells its space through UpdateVolume.
//
// The four hit getters of every space read one global query and one global
// hit point, shared by TraceLine and LineCollision; FindVolumesInAABB's
// script form keeps one global result array. Main thread only.
#include <vector>

#include "collision/spaces/VolumeBoxTree.h"
#include "core/Types.h"
#include "core/math/AABB.h"
#include "core/math/Vector.h"
#include "render/RenderObject.h"

// A volume takes part in collisions only while it and every parent are enabled.
constexpr uint32 kBothEnableBits = NODE_ENABLED | NODE_PARENTS_ENABLED;

// The box test of TestOverlap: touching boxes overlap, a NaN bound overlaps nothing.
inline bool BoxesOverlap(const AABB& a, const float3& min, const float3& max) {
  return a.max.x >= min.x && a.min.x <= max.x && a.max.y >= min.y && a.min.y <= max.y && a.max.z >= min.z &&
         a.min.z <= max.z;
}

class CollisionVolume;
class RayQuery;

// One pair record of the cache. The space moves the three spare words with
// the record and never reads them.
struct CachedPair {
  CollisionVolume* first = nullptr;   // the later-made volume; null: free slot
  CollisionVolume* second = nullptr;  // the earlier-made one
  int32 stepStamp = 0;                // step number of the last stored axis
  int32 homeSlot = 0;                 // the slot the hash gave the pair
  Word spare0 = 0;
  float3 axis;                        // cached axis, from first towards second; zero when new
  int32 activeIndex = 0;              // the record's entry in the active array
  Word spare1 = 0;
  Word spare2 = 0;
};

// The callback of the narrow phase: (the pair record for TestPair, the data
// word for TestOverlap, volume A, volume B).
using CollisionCallback = void (*)(void* data, CollisionVolume* a, CollisionVolume* b);

class CollisionSpace : public RenderObject {
 public:
  static ClassType* ClassRecord;
  static constexpr int InitialPairSlots = 8192;
  // Most volumes the script form of FindVolumesInAABB keeps.
  static constexpr int ScriptAABBLimit = 1024;

  CollisionSpace();
  ~CollisionSpace() override;
  ClassType* GetClass() const override;
  // The object as a collision space, or null: the class table's test while
  // CollisionSpace is registered, else a dynamic_cast. The physics step asks
  // it every step, and a dynamic_cast walks the object's class tree.
  static CollisionSpace* From(IdObject* object);

  // Links the volume at the head of the list, counts it and, while the cached
  // box is valid, grows that box by the volume's box.
  virtual void AddVolume(CollisionVolume* volume);
  // Unlinks the volume, drops its pairs, counts down and marks the cached box
  // stale.
  virtual void RemoveVolume(CollisionVolume* volume);
  // After the volume moved: links it again and marks the cached box stale.
  virtual void UpdateVolume(CollisionVolume* volume);
  // The kinds' broad and narrow phases and the test of an outside volume;
  // the base does nothing.
  virtual void BroadPhase();
  virtual void NarrowPhase(void* data, CollisionCallback callback);
  virtual void CollideWith(void* data, CollisionVolume* volume, CollisionCallback callback);

  int32 GetSpaceNum() const { return spacenum; }
  void SetSpaceNum(int32 value) { spacenum = value; }
  CollisionVolume* GetFirstVolume() const { return volumes; }
  int32 GetVolumeCount() const { return volumeCount; }

  // --- pair cache ---
  void ClearPairs();
  CachedPair* FindPair(CollisionVolume* a, CollisionVolume* b);
  // The existing record of (a, b), or a new one with a zero axis; null when
  // a or b is null or a equals b.
  CachedPair* FindOrAddPair(CollisionVolume* a, CollisionVolume* b);
  void RemovePair(CachedPair* record);
  int32 GetActivePairCount() const { return int32(active.size()); }
  CachedPair* GetActivePair(int index) const { return active[size_t(index)]; }
  int32 GetPairSlotCount() const { return int32(slots.size()); }
  // The home slot (a, b) would get in the current table.
  int32 GetPairHomeSlot(CollisionVolume* a, CollisionVolume* b) const;
  // The slot a record occupies.
  int32 GetPairSlot(const CachedPair* record) const { return int32(record - slots.data()); }
  // Drops every record whose stamp is older than oldestStep.
  void DropPairsStampedBefore(int32 oldestStep);

  // --- pair tests handed to callbacks ---
  // The filter of pairs kept in the cache: callback(record, first, second).
  static void TestPair(CachedPair* record, CollisionCallback callback);
  // The filter of pairs found anew: callback(data, a, b).
  static void TestOverlap(CollisionVolume* a, CollisionVolume* b, void* data, CollisionCallback callback);

  // --- queries ---
  // Enabled volumes whose world box overlaps the box (touching counts), in
  // list order, up to limit; returns how many were stored.
  int FindVolumesInAABB(const float3& min, const float3& max, CollisionVolume** out, int limit);
  // Every such volume, in list order.
  void FindVolumesInAABB(const float3& min, const float3& max, std::vector<CollisionVolume*>& out);
  bool TraceLine(float3 origin, float3 offset, int32 testValue, int32 mask);
  bool LineCollision(Node* node, float3 origin, float3 direction, int32 queryFlags, int32 testValue, int32 mask);
  Entity* GetCollisionNode();
  float GetCollisionDist();
  float3 GetCollisionPoint();
  float3 GetCollisionNormal();
  int ScriptFindVolumesInAABB(float3 min, float3 max);
  // Entry i of the last script search; null outside it or when that volume died.
  CollisionVolume* GetVolumeInAABB(int index);
  // The query the four hit getters read.
  static RayQuery& GetGlobalQuery();

 protected:
  void ComputeAABB() override;

  int32 spacenum = 0;
  CollisionVolume* volumes = nullptr;
  int32 volumeCount = 0;

 private:
  // Rebuilds the table with twice the slots, active order kept.
  void GrowPairs();
  uint32 HomeSlot(const CollisionVolume* first, const CollisionVolume* second) const;

  std::vector<CachedPair> slots;
  std::vector<CachedPair*> active;
  VolumeBoxTree tree;
  std::vector<CollisionVolume*> candidates;
};

// Draws the twelve edges of a box through the rendering seam's debug lines.
void DrawDebugWireBox(const float3& low, const float3& high, uint32 colour);

// Clears the global line-query results and the AABB result array (part of
// collision's global reset).
void ResetCollisionSpaceGlobals();

// Registers class CollisionSpace (abstract, after CollisionVolume).
void RegisterCollisionSpaceClass();
