/*
 * Keeps fixed-size node and pair record arrays for a partition of nodes, sized by the maxnodes and
 * maxpairs setters, which discard the old contents. The first partition constructed becomes the
 * global partitioner returned by GetPartitioner. Every partition announces itself through
 * "setpartitioner" and announces null again when it goes away. LineCollision fills the partition's
 * own RayQuery and hit point, and the four getters read that last result back. Render draws only
 * the records in use, so it shows whatever outside code has written into the arrays.
 */
#include "collision/spaces/CollisionPartition.h"

#include <cstdio>

#include "collision/spaces/CollisionSpace.h"
#include "core/ClassType.h"
#include "core/Log.h"
#include "core/ScalarProperty.h"
#include "core/ScriptFunction.h"
#include "core/math/Matrix4.h"
#include "scene/NamedEvents.h"
#include "scene/RenderServices.h"

namespace {

// Set by the first constructor while it is null, and cleared only when that same object is
// destroyed; later partitions never take over.
CollisionPartition* g_partitioner = nullptr;

constexpr float kMaxLineDistance = 1e24f;
constexpr uint32 kPairLineColour = 0x7F008080;
constexpr uint32 kNodeBoxColour = 0x3F00FFFF;
// The pair count's line in the top-left corner of the view.
constexpr float kPairTextX = 10.0f;
constexpr float kPairTextY = 10.0f;
constexpr uint32 kPairTextColour = 0xFFFFFFFF;

// The factory given to the class record, so scripts and the editor can create partitions.
Entity* CreateCollisionPartition() { return new CollisionPartition; }

// Accepts 0 to MaxCapacity inclusive. For example, -1 or MaxCapacity + 1 is logged and refused,
// and the current storage stays untouched.
bool CapacityFits(int32 value, const char* what) {
  if (value >= 0 && value <= CollisionPartition::MaxCapacity) return true;
  LogPrintf("CollisionPartition: %s %d refused (0 to %d)", what, value, CollisionPartition::MaxCapacity);
  return false;
}

// End points 0 to 2 are the minimum corner and 3 to 5 the maximum; the seventh end point plays no
// part in the box.
void NodeBox(const PartitionNode& node, float3& low, float3& high) {
  low = float3(node.ends[0].value, node.ends[1].value, node.ends[2].value);
  high = float3(node.ends[3].value, node.ends[4].value, node.ends[5].value);
}

}  // namespace

ClassType* CollisionPartition::ClassRecord = nullptr;

CollisionPartition* GetPartitioner() { return g_partitioner; }

// Both arrays start at DefaultCapacity, and the event passes this partition to listeners.
CollisionPartition::CollisionPartition() {
  if (!g_partitioner) g_partitioner = this;
  SetMaxNodes(DefaultCapacity);
  SetMaxPairs(DefaultCapacity);
  SendEvent("setpartitioner", static_cast<Entity*>(this), false);
}

CollisionPartition::~CollisionPartition() {
  SendEvent("setpartitioner", nullptr, false);
  if (g_partitioner == this) g_partitioner = nullptr;
}

ClassType* CollisionPartition::GetClass() const { return ClassRecord; }

// Announces null before the base teardown, so listeners drop the partition before it is destroyed.
void CollisionPartition::Destroy() {
  SendEvent("setpartitioner", nullptr, false);
  RenderObject::Destroy();
}

// Every node record is reset to defaults (owner -1, so it is not drawn), and nodeOrder becomes the
// identity: a count of 3 gives {0, 1, 2}.
void CollisionPartition::SetMaxNodes(int32 value) {
  if (!CapacityFits(value, "maxnodes")) return;
  maxnodes = value;
  nodes.assign(size_t(value), PartitionNode());
  nodeOrder.resize(size_t(value));
  for (int32 i = 0; i < value; ++i) nodeOrder[size_t(i)] = i;
}

// Every pair record becomes free (nodeA -1), and every pairOrder entry becomes 0.
void CollisionPartition::SetMaxPairs(int32 value) {
  if (!CapacityFits(value, "maxpairs")) return;
  maxpairs = value;
  pairs.assign(size_t(value), PartitionPair());
  pairOrder.assign(size_t(value), 0);
}

int32 CollisionPartition::GetPairCount() const {
  // Counted from the records, so whatever fills or frees them keeps it true.
  int32 count = 0;
  // The comparison counts as 1 for each record in use.
  for (const PartitionPair& pair : pairs) count += pair.nodeA != -1;
  return count;
}

// The query is reset even when node is null or not a Node, so the getters then report an empty
// result.
bool CollisionPartition::LineCollision(Entity* node, float3 origin, float3 direction) {
  query.Init(kMaxLineDistance, COLINFO_COLLISION, 0, 0);
  Node* start = dynamic_cast<Node*>(node);
  bool hit = start && query.TestSubtree(start, origin, direction);
  // The hit point is written on a miss as well, from whatever distance best holds after the query.
  lastHitPoint = origin + direction * query.best.distance;
  return hit;
}

// These getters read the result of the last LineCollision on this partition.
Entity* CollisionPartition::GetCollisionNode() { return query.best.tested; }
float CollisionPartition::GetCollisionDist() { return query.best.distance; }
float3 CollisionPartition::GetCollisionPoint() { return lastHitPoint; }
float3 CollisionPartition::GetCollisionNormal() { return query.best.normal; }

int CollisionPartition::Render() {
  if (!(renderflags & RENDER_GIZMO)) return 0;
  RenderServices& render = GetRenderServices();
  // Node boxes are drawn as stored, under an identity world transform.
  render.SetWorldTransform(Matrix4());
  // Pairs that name a node index outside 0 to maxnodes - 1 are skipped instead of being read.
  auto valid = [this](int32 index) { return index >= 0 && index < maxnodes; };
  for (const PartitionPair& pair : pairs) {
    if (pair.nodeA == -1 || !valid(pair.nodeA) || !valid(pair.nodeB)) continue;
    float3 lowA, highA, lowB, highB;
    NodeBox(nodes[size_t(pair.nodeA)], lowA, highA);
    NodeBox(nodes[size_t(pair.nodeB)], lowB, highB);
    render.DrawDebugLine((lowA + highA) * 0.5f, (lowB + highB) * 0.5f, kPairLineColour);
  }
  for (const PartitionNode& node : nodes) {
    // An owner below 0 on the first end point marks a node record that is not in use.
    if (node.ends[0].owner < 0) continue;
    float3 low, high;
    NodeBox(node, low, high);
    DrawDebugWireBox(low, high, kNodeBoxColour);
  }
  // 32 bytes is enough: a 32-bit count takes at most 11 characters, plus " pairs" and the
  // terminator.
  char text[32];
  std::snprintf(text, sizeof text, "%d pairs", GetPairCount());
  render.AddAnnotationString(kPairTextX, kPairTextY, text, kPairTextColour, 0.0f);
  return 0;
}

void RegisterCollisionPartitionClass() {
  if (CollisionPartition::ClassRecord) return;
  RegisterRenderObjectClass();
  auto* type = new ClassType("CollisionPartition", &CreateCollisionPartition, &CollisionPartition::ClassRecord);
  CollisionPartition::ClassRecord = type;
  // Unlike the other collision classes, which are created without a factory, this one is parented
  // to Node and is created through CreateCollisionPartition.
  type->SetParent(Node::ClassRecord);
  type->SetCategory("Collision");
  type->AddProperty("maxnodes", new IntProperty, Getter<&CollisionPartition::GetMaxNodes>,
                    Setter<&CollisionPartition::SetMaxNodes>)
      ->SetDefault(int32{CollisionPartition::DefaultCapacity});
  type->AddProperty("maxpairs", new IntProperty, Getter<&CollisionPartition::GetMaxPairs>,
                    Setter<&CollisionPartition::SetMaxPairs>)
      ->SetDefault(int32{CollisionPartition::DefaultCapacity});
  type->AddMethod("LineCollision(entity,float3,float3):bool", Native<&CollisionPartition::LineCollision>,
                  FUNCTION_METHOD);
  type->AddMethod("GetCollisionNode():entity", Native<&CollisionPartition::GetCollisionNode>, FUNCTION_METHOD);
  type->AddMethod("GetCollisionDist():float", Native<&CollisionPartition::GetCollisionDist>, FUNCTION_METHOD);
  type->AddMethod("GetCollisionPoint():float3", Native<&CollisionPartition::GetCollisionPoint>, FUNCTION_METHOD);
  type->AddMethod("GetCollisionNormal():float3", Native<&CollisionPartition::GetCollisionNormal>, FUNCTION_METHOD);
}
