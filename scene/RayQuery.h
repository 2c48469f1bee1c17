#pragma once
// RayQuery: one pick or line query, the record every drawable's and every
// collision volume's line test fills. The query words say what is asked (the
// COLINFO_* flags, and a collflags test value and mask that collision volumes
// compare with theirs); the candidate is the hit a test fills in, the best is
// the nearest accepted so far, and a query that asks for all hits collects up
// to 32 of them in test order.
//
// TestSubtree walks an enabled subtree in pre-order, as a loop (a chain of any
// depth is safe), and asks each drawable (NODE_IS_RENDEROBJECT) through the
// rendering seam. PickNode turns a screen point into such a walk from the
// scene root. Queries live on the caller's stack for one query; main thread
// only.
#include "core/Types.h"
#include "core/math/Vector.h"

class Node;

// Query flags (script constants of collision).
enum : uint32 {
  COLINFO_COLLISION = 1,
  COLINFO_GEOMETRY = 2,
  COLINFO_GIZMO = 4,
  COLINFO_2D = 8,
  COLINFO_CURSOR = 16,
  COLINFO_TRUE_FALSE = 32,
  COLINFO_GET_NORMAL = 64,
  COLINFO_GET_FEATURE = 128,
  COLINFO_VISIBLE_ONLY = 256,          // only drawables that pass their visibility test
  COLINFO_VISIBLE_FEATURE_ONLY = 512,
  COLINFO_DIR_NORMALIZED = 1024,
  COLINFO_GET_ALL_HITS = 2048,         // collect every hit, not only the nearest
  COLINFO_CLICKABLE_ONLY = 4096,       // only drawables with RENDER_CLICKABLE
};

// One hit: the node tested, the node it stands for (a drawable may pick
// another node, as a path controller picks its path pivot), the distance
// along the ray, the part word the test set (RayQuery::NoPart: none), the
// point and, for traces that ask for it, the normal.
struct RayHit {
  Node* tested = nullptr;
  Node* picked = nullptr;
  float distance = 0.0f;
  uint32 part = 0xFFFFFFFF;
  float3 point;
  float3 normal;
};

// A collected hit.
struct RayHitRecord {
  Node* tested = nullptr;
  Node* picked = nullptr;
  float distance = 0.0f;
  uint32 part = 0xFFFFFFFF;
};

class RayQuery {
 public:
  static constexpr int MaxRecords = 32;
  static constexpr uint32 NoPart = 0xFFFFFFFF;
  // Distance that a render flag RENDER_ZBIAS takes off a hit.
  static constexpr float ZBias = 0.0001f;

  // Flags COLINFO_COLLISION | COLINFO_GET_NORMAL, no test value or mask,
  // maximum distance 1e24.
  RayQuery();
  // Sets the query words and clears the best hit and the collected hits.
  void Init(float maxDistance, uint32 queryFlags, uint32 collTestValue, uint32 collMask);
  // Clears the best hit (its distance becomes maxDistance) and the collected hits.
  void Reset(float maxDistance);
  // Takes the candidate as the best hit when it is nearer; true when it did.
  bool AcceptCandidate();
  // Tests every drawable of node's enabled subtree (see the file comment);
  // true when a best hit exists.
  bool TestSubtree(Node* node, const float3& origin, const float3& direction);

  bool HasBest() const { return best.tested != nullptr; }

  uint32 flags = COLINFO_COLLISION | COLINFO_GET_NORMAL;
  uint32 testValue = 0;
  uint32 mask = 0;
  float2 screenPoint;  // a pick's screen point in pixels
  RayHit candidate;
  RayHit best;
  float3 resultPoint;  // a pick's point on the nearest hit with a part
  RayHitRecord records[MaxRecords];
  int count = 0;

 private:
  void TestRenderObject(Node* node, const float3& origin, const float3& direction);

  float maxDistance_ = 1e24f;
};

// The flags of a screen pick.
constexpr uint32 PICK_QUERY_FLAGS = COLINFO_COLLISION | COLINFO_GEOMETRY | COLINFO_GIZMO | COLINFO_2D |
                                    COLINFO_CURSOR | COLINFO_GET_NORMAL | COLINFO_VISIBLE_ONLY |
                                    COLINFO_VISIBLE_FEATURE_ONLY | COLINFO_GET_ALL_HITS | COLINFO_CLICKABLE_ONLY;

// Picks from the scene root along the ray from the current camera through
// the screen point (pixels). False without a camera or a hit; otherwise the
// query holds the best hit, the collected hits sorted by distance, and as
// its result point the point on the nearest collected hit whose part word is
// not NoPart (unchanged when every one is).
bool PickNode(RayQuery& query, float x, float y);
