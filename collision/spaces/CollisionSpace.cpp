/*
 * Holds the volumes of one collision space in an intrusive list threaded through the volumes, a
 * search tree that is told whenever that list changes, and an optional cached union box guarded by
 * RENDER_CACHE_AABB. Pairs are cached in an open-addressing table of CachedPair slots with linear
 * probing. A dense active array points into that table, and each record stores its index in that
 * array, so records are added, found and removed without scanning. Each pair is ordered by
 * construction serial, which makes its slot and its record independent of call order. Removing a
 * volume first drops every record that names it. All spaces share one RayQuery, one hit point and
 * one script search list, so the getters report the last query of any space.
 */
#include "collision/spaces/CollisionSpace.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "collision/shapes/CollisionPlane.h"
#include "collision/shapes/CollisionVolume.h"
#include "core/ClassType.h"
#include "core/FrameProfiler.h"
#include "core/ObjectRef.h"
#include "core/ScalarProperty.h"
#include "core/ScriptFunction.h"
#include "scene/RayQuery.h"
#include "scene/RenderServices.h"

namespace {

// The reach of LineCollision.
constexpr float kMaxLineQueryDistance = 1e24f;

// The last line query of any space and its hit point.
RayQuery g_query;
// TraceLine writes the hit point only on a hit; LineCollision writes it on every call.
float3 g_lastHitPoint;
// The volumes of the last script search; a dead one reads null.
std::vector<ObjectRef> g_volumesInAABB;


// Both enable bits must be set; a node with only one of them counts as disabled.
bool EnabledBoth(const Node* node) { return (node->GetFlags() & kBothEnableBits) == kBothEnableBits; }

// A plane against a box, sphere or capsule whose world box lies clear in
// front of it: their pair test would find nothing. Most volumes of a scene
// with a ground plane stand well above it, so this saves the callback.
bool ClearOfPlane(CollisionVolume* plane, CollisionVolume* other, const AABB& box) {
  if (plane->GetType() != COLLISION_PLANE) return false;
  int type = other->GetType();
  if (type != COLLISION_BOX && type != COLLISION_SPHERE && type != COLLISION_CAPSULE) return false;
  return static_cast<CollisionPlane*>(plane)->IsBoxClearInFront(box);
}

// The later-made volume is the pair's first.
void OrderPair(CollisionVolume*& a, CollisionVolume*& b) {
  // For example, serials 7 and 12 give (12, 7) whichever order they arrive in, so both orders
  // reach the same record.
  if (a->GetSerial() < b->GetSerial()) std::swap(a, b);
}

}  // namespace

ClassType* CollisionSpace::ClassRecord = nullptr;

// Starts with InitialPairSlots empty slots and with the inverted empty box that ComputeAABB gives
// an empty list.
CollisionSpace::CollisionSpace() : slots(InitialPairSlots) { ComputeAABB(); }

CollisionSpace::~CollisionSpace() {
  // Pairs are cleared first, so the removals that follow find no records. Each qualified
  // RemoveVolume call runs this class's version and unlinks the list head, which ends the loop
  // once the list is empty.
  ClearPairs();
  while (volumes) CollisionSpace::RemoveVolume(volumes);
}

ClassType* CollisionSpace::GetClass() const { return ClassRecord; }

CollisionSpace* CollisionSpace::From(IdObject* object) {
  if (!object) return nullptr;
  Entity* entity = object->AsEntity();
  // A class detached from the table (depth 0) has no code to test against.
  const ClassType* entityClass = entity && ClassRecord && ClassRecord->GetDepth() > 0 ? entity->GetClass() : nullptr;
  // Falls back on C++ RTTI when the class table cannot be used.
  if (!entityClass) return dynamic_cast<CollisionSpace*>(object);
  return entityClass->IsA(ClassRecord) ? static_cast<CollisionSpace*>(entity) : nullptr;
}

// --- volumes -----------------------------------------------------------------------

void CollisionSpace::AddVolume(CollisionVolume* volume) {
  if (!volume) return;
  // New volumes go to the head of the list. The cached union only grows while it is valid;
  // otherwise ComputeAABB must rebuild it.
  volume->LinkToSpace(this, &volumes);
  tree.MarkStructureChanged();
  ++volumeCount;
  if (renderflags & RENDER_CACHE_AABB) aabb.AddBox(volume->GetAABB());
}

void CollisionSpace::RemoveVolume(CollisionVolume* volume) {
  if (!volume || volume->GetSpace() != this) return;
  // No record may outlive a volume it names.
  for (size_t i = active.size(); i-- > 0;) {
    CachedPair* record = active[i];
    // Walks backwards because RemovePair moves the last active entry into the freed index, and
    // that entry has already been visited.
    if (record->first == volume || record->second == volume) RemovePair(record);
  }
  volume->UnlinkFromSpace();
  tree.MarkStructureChanged();
  --volumeCount;
  // The removed box may have formed an edge of the union, so the cache is marked invalid instead
  // of being shrunk.
  renderflags &= ~RENDER_CACHE_AABB;
}

void CollisionSpace::UpdateVolume(CollisionVolume* volume) {
  if (!volume || volume->GetSpace() != this) return;
  // Relinking moves the volume to the list head with a new link sequence; the volume count stays
  // the same.
  volume->UnlinkFromSpace();
  volume->LinkToSpace(this, &volumes);
  tree.MarkMoved();
  // The moved volume's box may have shrunk out of the union.
  renderflags &= ~RENDER_CACHE_AABB;
}

void CollisionSpace::BroadPhase() {}
void CollisionSpace::NarrowPhase(void*, CollisionCallback) {}
void CollisionSpace::CollideWith(void*, CollisionVolume*, CollisionCallback) {}

void CollisionSpace::ComputeAABB() {
  // Starts inverted so the first AddBox sets both corners; with no volumes the box stays inverted,
  // with min above max.
  aabb.Set(FLT_MAX, FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX);
  for (CollisionVolume* volume = volumes; volume; volume = volume->GetNextInSpace()) aabb.AddBox(volume->GetAABB());
}

// --- pair cache --------------------------------------------------------------------

uint32 CollisionSpace::HomeSlot(const CollisionVolume* first, const CollisionVolume* second) const {
  // Each serial is multiplied by a different constant, so (a, b) and (b, a) hash differently, and
  // the high bits are folded down before masking. The mask needs a power-of-two slot count, which
  // doubling in GrowPairs keeps.
  uint64 h = first->GetSerial() * 0x9E3779B97F4A7C15ull ^ second->GetSerial() * 0xC2B2AE3D27D4EB4Full;
  h ^= h >> 29;
  return uint32(h) & uint32(slots.size() - 1);
}

int32 CollisionSpace::GetPairHomeSlot(CollisionVolume* a, CollisionVolume* b) const {
  // Returns -1 when either volume is null. The pair is ordered first so the slot matches the one
  // FindOrAddPair uses.
  if (!a || !b) return -1;
  OrderPair(a, b);
  return int32(HomeSlot(a, b));
}

void CollisionSpace::ClearPairs() {
  // Each used record is emptied in place; the slot array keeps its size.
  for (CachedPair* record : active) *record = CachedPair();
  active.clear();
}

CachedPair* CollisionSpace::FindPair(CollisionVolume* a, CollisionVolume* b) {
  if (!a || !b || a == b) return nullptr;
  OrderPair(a, b);
  uint32 mask = uint32(slots.size() - 1);
  // Probes linearly from the home slot and stops at the first empty slot. The table is never more
  // than three quarters full, so every probe ends.
  for (uint32 slot = HomeSlot(a, b);; slot = (slot + 1) & mask) {
    CachedPair& record = slots[slot];
    if (!record.first) return nullptr;
    if (record.first == a && record.second == b) return &record;
  }
}

CachedPair* CollisionSpace::FindOrAddPair(CollisionVolume* a, CollisionVolume* b) {
  if (!a || !b || a == b) return nullptr;
  if (CachedPair* found = FindPair(a, b)) return found;
  // Three quarters full at most, so that probes stay short and always end.
  if ((active.size() + 1) * 4 > slots.size() * 3) GrowPairs();
  // The pair is ordered after any growth, and HomeSlot then reads the new slot count.
  OrderPair(a, b);
  uint32 mask = uint32(slots.size() - 1);
  uint32 home = HomeSlot(a, b);
  uint32 slot = home;
  while (slots[slot].first) slot = (slot + 1) & mask;
  CachedPair& record = slots[slot];
  record = CachedPair();
  record.first = a;
  record.second = b;
  // The home slot is stored so that RemovePair's backward shift needs no rehash.
  record.homeSlot = int32(home);
  // Storing the active index lets RemovePair reach its active entry directly.
  record.activeIndex = int32(active.size());
  active.push_back(&record);
  // The pointer stays valid only until the next growth or until a removal shifts the record, so
  // callers should not keep it across those.
  return &record;
}

void CollisionSpace::GrowPairs() {
  // The new array is built twice as large and swapped in; the former slots stay in old while their
  // records are copied out, and old is released on return.
  std::vector<CachedPair> old(slots.size() * 2);
  old.swap(slots);
  uint32 mask = uint32(slots.size() - 1);
  // Re-insert in active order, so the active array keeps its order.
  for (CachedPair*& entry : active) {
    CachedPair moved = *entry;
    uint32 home = HomeSlot(moved.first, moved.second);
    uint32 slot = home;
    while (slots[slot].first) slot = (slot + 1) & mask;
    moved.homeSlot = int32(home);
    slots[slot] = moved;
    // Each active entry is repointed at the record's new slot.
    entry = &slots[slot];
  }
}

void CollisionSpace::RemovePair(CachedPair* record) {
  // Ignores null pointers, pointers outside the slot array and empty records.
  if (!record || record < slots.data() || record >= slots.data() + slots.size() || !record->first) return;
  // The last active entry takes the removed one's place.
  size_t index = size_t(record->activeIndex);
  CachedPair* last = active.back();
  // When the record is itself the last active entry, it overwrites itself and is then popped.
  active[index] = last;
  last->activeIndex = int32(index);
  active.pop_back();

  uint32 mask = uint32(slots.size() - 1);
  uint32 hole = uint32(record - slots.data());
  slots[hole] = CachedPair();
  // Backward shift: a record may move into the hole when its home does not
  // lie cyclically after the hole (up to its own slot).
  for (uint32 slot = (hole + 1) & mask; slots[slot].first; slot = (slot + 1) & mask) {
    CachedPair& moving = slots[slot];
    uint32 home = uint32(moving.homeSlot);
    // Example with mask 7 and the hole at 2: a record in slot 3 with home 3 gives 0 < 1 and stays,
    // while a record in slot 4 with home 2 gives 2 < 2, which is false, so it moves into the hole.
    if (((slot - home) & mask) < ((slot - hole) & mask)) continue;
    slots[hole] = moving;
    // A moved record's active entry must point at its new slot.
    active[size_t(moving.activeIndex)] = &slots[hole];
    moving = CachedPair();
    hole = slot;
  }
}

void CollisionSpace::DropPairsStampedBefore(int32 oldestStep) {
  // Walks backwards for the same reason as RemoveVolume, because each removal swaps the last entry
  // into the freed index.
  for (size_t i = active.size(); i-- > 0;)
    if (active[i]->stepStamp < oldestStep) RemovePair(active[i]);
}

// --- pair tests --------------------------------------------------------------------

void CollisionSpace::TestPair(CachedPair* record, CollisionCallback callback) {
  if (!record || !callback) return;
  CollisionVolume* a = record->first;
  CollisionVolume* b = record->second;
  if (!a || !b) return;
  // Volumes on the same body never collide with each other.
  if (a->GetBody() && a->GetBody() == b->GetBody()) return;
  if (!EnabledBoth(a) || (b->GetFlags() & kBothEnableBits) != kBothEnableBits) return;
  // The pair is tested when either volume's filter accepts the other.
  if (!a->PassesCollisionFilter(b) && !b->PassesCollisionFilter(a)) return;
  a->GetAABB();
  b->GetAABB();
  callback(record, a, b);
}

void CollisionSpace::TestOverlap(CollisionVolume* a, CollisionVolume* b, void* data, CollisionCallback callback) {
  if (!a || !b || !callback) return;
  if (a->GetBody() && a->GetBody() == b->GetBody()) return;
  if (!EnabledBoth(a) || (b->GetFlags() & kBothEnableBits) != kBothEnableBits) return;
  // Each side's active flags are compared with the other side's flag copy, in both directions; the
  // pair goes no further unless some bit is shared.
  if (!((b->GetActiveFlags() & a->GetFlagsCopy()) | (b->GetFlagsCopy() & a->GetActiveFlags()))) return;
  const AABB& boxA = a->GetAABB();
  const AABB& boxB = b->GetAABB();
  if (!BoxesOverlap(boxB, boxA.min, boxA.max)) return;
  // The plane shortcut is checked with the plane on either side of the pair.
  if (ClearOfPlane(a, b, boxB) || ClearOfPlane(b, a, boxA)) return;
  // Unlike TestPair, which passes the cached record, this passes the caller's data.
  callback(data, a, b);
}

// --- queries -----------------------------------------------------------------------

int CollisionSpace::FindVolumesInAABB(const float3& min, const float3& max, CollisionVolume** out, int limit) {
  if (!out) return 0;
  // Fills the shared candidates vector, so the results are valid only until the next query on this
  // space.
  FindVolumesInAABB(min, max, candidates);
  // A negative limit copies nothing. For example, 5 hits with a limit of 3 copy the first 3.
  int count = std::min(int(candidates.size()), std::max(limit, 0));
  std::copy(candidates.begin(), candidates.begin() + count, out);
  return count;
}

void CollisionSpace::FindVolumesInAABB(const float3& min, const float3& max, std::vector<CollisionVolume*>& out) {
  // The tree searches the volume list, and disabled volumes are removed from its results.
  tree.FindInBox(volumes, min, max, out);
  std::erase_if(out, [](CollisionVolume* volume) { return !EnabledBoth(volume); });
}

bool CollisionSpace::TraceLine(float3 origin, float3 offset, int32 testValue, int32 mask) {
  // Every candidate is tested: a cap would miss hits in crowded spaces.
  int selection = ProfilerBegin("TraceLine 1");
  tree.FindOnSegment(volumes, origin, origin + offset, candidates);
  std::erase_if(candidates, [](CollisionVolume* volume) { return !EnabledBoth(volume); });
  ProfilerEndSlot(selection);
  float length = offset.Length();
  float3 direction = offset;
  // A zero offset leaves a zero direction and a reach of 0.
  if (length != 0.0f) direction = offset / length;
  // The reach is the segment length, and the query also asks for the normal.
  g_query.Init(length, COLINFO_COLLISION | COLINFO_GET_NORMAL, uint32(testValue), uint32(mask));
  int tests = ProfilerBegin("TraceLine 2");
  for (CollisionVolume* volume : candidates) {
    // Each volume starts from a fresh candidate, and the volume is recorded as both the tested and
    // the picked object.
    g_query.candidate = RayHit();
    g_query.candidate.tested = volume;
    g_query.candidate.picked = volume;
    if (volume->LineIntersect(origin, direction, g_query)) g_query.AcceptCandidate();
  }
  ProfilerEndSlot(tests);
  // The test is strict: a hit exactly at the segment end, a reach of 0 or a NaN distance counts as
  // a miss.
  if (!(g_query.best.distance < length)) return false;
  g_lastHitPoint = origin + direction * g_query.best.distance;
  return true;
}

bool CollisionSpace::LineCollision(Node* node, float3 origin, float3 direction, int32 queryFlags, int32 testValue,
                                   int32 mask) {
  // A null node gives false, but the query is still reset and the hit point is still written.
  g_query.Init(kMaxLineQueryDistance, uint32(queryFlags), uint32(testValue), uint32(mask));
  bool hit = node && g_query.TestSubtree(node, origin, direction);
  g_lastHitPoint = origin + direction * g_query.best.distance;
  return hit;
}

// These getters read the last TraceLine or LineCollision of any space, since all spaces share one
// query.
Entity* CollisionSpace::GetCollisionNode() { return g_query.best.tested; }
float CollisionSpace::GetCollisionDist() { return g_query.best.distance; }
float3 CollisionSpace::GetCollisionPoint() { return g_lastHitPoint; }
float3 CollisionSpace::GetCollisionNormal() { return g_query.best.normal; }
RayQuery& CollisionSpace::GetGlobalQuery() { return g_query; }

int CollisionSpace::ScriptFindVolumesInAABB(float3 min, float3 max) {
  // Holds at most ScriptAABBLimit volumes on the stack; any volumes found beyond that limit are
  // dropped.
  CollisionVolume* found[ScriptAABBLimit];
  int count = FindVolumesInAABB(min, max, found, ScriptAABBLimit);
  g_volumesInAABB.clear();
  g_volumesInAABB.reserve(size_t(count));
  // Volumes are held by reference, so a later read can tell when a volume has been deleted.
  for (int i = 0; i < count; ++i) g_volumesInAABB.push_back(ObjectRef::MakeFromEntity(found[i]));
  return count;
}

CollisionVolume* CollisionSpace::GetVolumeInAABB(int index) {
  if (index < 0 || index >= int(g_volumesInAABB.size())) return nullptr;
  // Looked up again by id: a volume deleted since the search reads null.
  ObjectId id = g_volumesInAABB[size_t(index)].GetId();
  // An id of 0 means no object, so the result is null.
  if (id == 0) return nullptr;
  return dynamic_cast<CollisionVolume*>(ObjectRef::FromId(id).Get());
}

void DrawDebugWireBox(const float3& low, const float3& high, uint32 colour) {
  RenderServices& render = GetRenderServices();
  // Corner index bits choose the high side: bit 1 for x, bit 2 for y and bit 4 for z.
  auto corner = [&](int i) {
    return float3(i & 1 ? high.x : low.x, i & 2 ? high.y : low.y, i & 4 ? high.z : low.z);
  };
  // Each corner draws only towards the bits it lacks, so each of the 12 edges is drawn once.
  // Corner 0 draws to 1, 2 and 4, while corner 7 draws nothing.
  for (int i = 0; i < 8; ++i)
    for (int bit = 1; bit < 8; bit <<= 1)
      if (!(i & bit)) render.DrawDebugLine(corner(i), corner(i | bit), colour);
}

// Empties the shared query, the hit point and the search list, as part of collision's global
// reset.
void ResetCollisionSpaceGlobals() {
  g_query = RayQuery();
  g_lastHitPoint = {};
  g_volumesInAABB.clear();
}

void RegisterCollisionSpaceClass() {
  if (CollisionSpace::ClassRecord) return;
  // Registers CollisionVolume first, which also clears the shape-pair table and fills the feature
  // collider table.
  RegisterCollisionVolumeClass();
  auto* type = new ClassType("CollisionSpace", nullptr, &CollisionSpace::ClassRecord);
  CollisionSpace::ClassRecord = type;
  type->SetParent(RenderObject::ClassRecord);
  type->SetCategory("Collision");
  type->AddProperty("spacenum:enum:COLLISION,AREA,DUMMY,TRON,META", new EnumProperty,
                    Getter<&CollisionSpace::GetSpaceNum>, Setter<&CollisionSpace::SetSpaceNum>)
      ->SetDefault(int32{SPACE_COLLISION});
  type->AddMethod("LineCollision(Node,float3,float3,int,int,int):bool", Native<&CollisionSpace::LineCollision>,
                  FUNCTION_METHOD);
  type->AddMethod("TraceLine(float3,float3,int,int):bool", Native<&CollisionSpace::TraceLine>, FUNCTION_METHOD);
  type->AddMethod("GetCollisionNode():entity", Native<&CollisionSpace::GetCollisionNode>, FUNCTION_METHOD);
  type->AddMethod("GetCollisionDist():float", Native<&CollisionSpace::GetCollisionDist>, FUNCTION_METHOD);
  type->AddMethod("GetCollisionPoint():float3", Native<&CollisionSpace::GetCollisionPoint>, FUNCTION_METHOD);
  type->AddMethod("GetCollisionNormal():float3", Native<&CollisionSpace::GetCollisionNormal>, FUNCTION_METHOD);
  type->AddMethod("FindVolumesInAABB(float3,float3):int", Native<&CollisionSpace::ScriptFindVolumesInAABB>,
                  FUNCTION_METHOD);
  type->AddMethod("GetVolumeInAABB(int):CollisionVolume", Native<&CollisionSpace::GetVolumeInAABB>, FUNCTION_METHOD);
  static const NamedConstant kConstants[] = {
      {"COLINFO_COLLISION", COLINFO_COLLISION},
      {"COLINFO_GEOMETRY", COLINFO_GEOMETRY},
      {"COLINFO_GIZMO", COLINFO_GIZMO},
      {"COLINFO_2D", COLINFO_2D},
      {"COLINFO_CURSOR", COLINFO_CURSOR},
      {"COLINFO_TRUE_FALSE", COLINFO_TRUE_FALSE},
      {"COLINFO_GET_NORMAL", COLINFO_GET_NORMAL},
      {"COLINFO_GET_FEATURE", COLINFO_GET_FEATURE},
      {"COLINFO_VISIBLE_ONLY", COLINFO_VISIBLE_ONLY},
      {"COLINFO_VISIBLE_FEATURE_ONLY", COLINFO_VISIBLE_FEATURE_ONLY},
      {"COLINFO_DIR_NORMALIZED", COLINFO_DIR_NORMALIZED},
      {"COLINFO_GET_ALL_HITS", COLINFO_GET_ALL_HITS},
      {"COLINFO_CLICKABLE_ONLY", COLINFO_CLICKABLE_ONLY},
  };
  type->AddConstants(kConstants);
}
