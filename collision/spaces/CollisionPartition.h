#pragma once
// CollisionPartition: a node that keeps fixed storage for a node partition
// (node records with end points on three axes, pair records), announces
// itself as the scene's partitioner with the event "setpartitioner", draws
// what its storage holds, and answers line queries over a node subtree.
//
// Nothing fills the records yet: a partitioning scheme that does would use
// them. The first partition made is the global partitioner until it dies.
// Main thread only.
#include <vector>

#include "core/Types.h"
#include "render/RenderObject.h"
#include "scene/RayQuery.h"

// One end of a node's extent on an axis.
struct PartitionEndPoint {
  float value = 0.0f;
  int32 word = 0;
  int32 owner = -1;
};

// A node record: minimum and maximum on x, y and z, and one more end point.
struct PartitionNode {
  PartitionEndPoint ends[7];
};

// A pair record (24 bytes): the two node indexes and four words; a first
// node of -1 marks a free record.
struct PartitionPair {
  int32 nodeA = -1;
  int32 nodeB = -1;
  int32 words[4] = {};
};

class CollisionPartition : public RenderObject {
 public:
  static ClassType* ClassRecord;
  static constexpr int32 DefaultCapacity = 1024;
  // Largest record count the setters take.
  static constexpr int32 MaxCapacity = 1 << 20;

  CollisionPartition();
  ~CollisionPartition() override;
  ClassType* GetClass() const override;
  // "setpartitioner" with null, then the node's own destruction.
  void Destroy() override;
  // With GIZMO: a line between the box centres of each pair in use, each
  // node record in use as a box, and the count of pairs in use as text.
  int Render() override;

  int32 GetMaxNodes() const { return maxnodes; }
  // Replaces both node arrays; a count below 0 or above MaxCapacity is refused.
  void SetMaxNodes(int32 value);
  int32 GetMaxPairs() const { return maxpairs; }
  void SetMaxPairs(int32 value);
  // The pair records in use (a first node other than -1).
  int32 GetPairCount() const;
  std::vector<PartitionNode>& GetNodes() { return nodes; }
  std::vector<int32>& GetNodeOrder() { return nodeOrder; }
  std::vector<PartitionPair>& GetPairs() { return pairs; }
  std::vector<int32>& GetPairOrder() { return pairOrder; }

  bool LineCollision(Entity* node, float3 origin, float3 direction);
  Entity* GetCollisionNode();
  float GetCollisionDist();
  float3 GetCollisionPoint();
  float3 GetCollisionNormal();

 private:
  int32 maxnodes = 0;
  std::vector<PartitionNode> nodes;
  std::vector<int32> nodeOrder;
  int32 maxpairs = 0;
  std::vector<PartitionPair> pairs;
  std::vector<int32> pairOrder;
  RayQuery query;
  float3 lastHitPoint;
};

// The first partition alive; null when none.
CollisionPartition* GetPartitioner();

// Registers class CollisionPartition (with Node as its parent class).
void RegisterCollisionPartitionClass();
