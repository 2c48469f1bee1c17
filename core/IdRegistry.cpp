#include "core/IdRegistry.h"

#include <algorithm>

#include "core/Assertion.h"
#include "core/Format.h"
#include "core/IdObject.h"
#include "core/Log.h"
#include "core/Types.h"

namespace {

constexpr int kHashBuckets = 4096;
constexpr int kEmptyBucket = -1;
constexpr int kMaxNumber = 0xFFFF;

struct RegistryState {
  std::vector<IdSystem> records;
  // GlobalId -> id-system number, linear probing. A bucket is used exactly
  // while its record has a GlobalId, so the table never fills and every run
  // of used buckets stays unbroken (removal shifts later entries back).
  int hash[kHashBuckets];
  int freeStack[kIdSystemCount];
  int freeCount = 0;

  constexpr RegistryState() { Clear(); }
  constexpr void Clear() {
    records.clear();
    std::fill(std::begin(hash), std::end(hash), kEmptyBucket);
    // The top of the stack is 0, so numbers come out in rising order.
    for (int i = 0; i < kIdSystemCount; ++i) freeStack[i] = kIdSystemCount - 1 - i;
    freeCount = kIdSystemCount;
  }
};

// Set up at compile time: every lookup (a render pass makes one per queued
// node) reaches it without a first-use check, and it outlives every object
// that unregisters itself while the program ends.
constinit RegistryState registryState;

RegistryState& State() { return registryState; }

bool IsValidIdSystem(int n) { return n >= 0 && n < kIdSystemCount; }

bool ExistsIdSystem(int n) { return n >= 0 && n < int(State().records.size()); }

void GrowRecords(int n) {
  auto& records = State().records;
  while (int(records.size()) <= n) {
    records.emplace_back();
    records.back().slots.push_back(nullptr);
  }
}

int HomeBucket(const GlobalId& globalId) { return int(globalId.words[3] & (kHashBuckets - 1)); }

int NextBucket(int bucket) { return (bucket + 1) & (kHashBuckets - 1); }

void HashInsert(int n, const GlobalId& globalId) {
  int* hash = State().hash;
  int bucket = HomeBucket(globalId);
  int step = 0;
  for (; step < kHashBuckets && hash[bucket] != kEmptyBucket; ++step) bucket = NextBucket(bucket);
  // There is one bucket for every record.
  if (ENGINE_CHECK(step < kHashBuckets, "IdRegistry: the GlobalId table is full")) hash[bucket] = n;
}

// Empties the bucket of record n, probing from the home of the GlobalId it was
// stored under, then moves every later entry of the run whose home does not
// lie between the hole and itself back into the hole, so that no entry ends up
// behind an empty bucket on its probe path.
void HashRemove(int n, const GlobalId& storedUnder) {
  int* hash = State().hash;
  const auto& records = State().records;
  int hole = HomeBucket(storedUnder);
  int step = 0;
  for (; step < kHashBuckets && hash[hole] != n; ++step, hole = NextBucket(hole)) {
    if (hash[hole] == kEmptyBucket) return;
  }
  if (step == kHashBuckets) return;
  hash[hole] = kEmptyBucket;
  for (int bucket = NextBucket(hole); hash[bucket] != kEmptyBucket; bucket = NextBucket(bucket)) {
    int home = HomeBucket(records[hash[bucket]].globalId);
    bool reachable = hole <= bucket ? (hole < home && home <= bucket) : (hole < home || home <= bucket);
    if (reachable) continue;
    hash[hole] = hash[bucket];
    hash[bucket] = kEmptyBucket;
    hole = bucket;
  }
}

// Sets record n up for owner; its GlobalId, if any, leaves the hash.
void InitRecord(int n, IdObject* owner) {
  IdSystem& record = State().records[n];
  if (record.HasGlobalId()) HashRemove(n, record.globalId);
  record.slots.assign(1, owner);
  record.gaps.clear();
  record.gapPlaces.clear();
  record.globalId = GlobalId();
}

}  // namespace

// The address of a private object: no live object can ever share it, wherever
// the allocator puts objects. It is only compared, never followed.
IdObject* IdSystem::GapSlot() {
  alignas(IdObject) static unsigned char marker[sizeof(IdObject)];
  return reinterpret_cast<IdObject*>(marker);
}

void IdRegistry::Reset() {
  ++version;
  State().Clear();
  AllocateIdSystem(nullptr);
}

int IdRegistry::AllocateIdSystem(IdObject* owner) {
  RegistryState& state = State();
  while (state.freeCount > 0) {
    int n = state.freeStack[--state.freeCount];
    GrowRecords(n);
    const IdSystem& record = state.records[n];
    if (!record.slots.empty() && record.slots[0]) continue;  // taken by SetOwner meanwhile
    ++version;
    InitRecord(n, owner);
    return n;
  }
  LogPrintf("IdRegistry::AllocateIdSystem: all %d id systems are in use", kIdSystemCount);
  return -1;
}

void IdRegistry::ReleaseIdSystem(int n) {
  if (!ENGINE_CHECK(ExistsIdSystem(n), FormatString("IdRegistry::ReleaseIdSystem: no id system %d", n).c_str())) return;
  ++version;
  InitRecord(n, nullptr);
  RegistryState& state = State();
  // A number given back twice (or owned through SetOwner without leaving the
  // stack) is there already; pushing it again would overflow the stack.
  if (std::find(state.freeStack, state.freeStack + state.freeCount, n) == state.freeStack + state.freeCount) {
    state.freeStack[state.freeCount++] = n;
  }
}

void IdRegistry::ResetIdSystem(int n, IdObject* owner) {
  ++version;
  if (ExistsIdSystem(n)) InitRecord(n, owner);
}

void IdRegistry::SetOwner(int n, IdObject* owner) {
  if (!ENGINE_CHECK(IsValidIdSystem(n), FormatString("IdRegistry::SetOwner: id system %d is out of range", n).c_str())) return;
  GrowRecords(n);
  IdSystem& record = State().records[n];
  if (record.slots.empty()) record.slots.push_back(owner);
  ++version;
  record.slots[0] = owner;
}

void IdRegistry::SetGlobalId(int n, const GlobalId& globalId) {
  if (!ENGINE_CHECK(IsValidIdSystem(n), FormatString("IdRegistry::SetGlobalId: id system %d is out of range", n).c_str())) return;
  GrowRecords(n);
  IdSystem& record = State().records[n];
  if (record.globalId == globalId) return;
  // A changed id moves to the bucket of its new value.
  if (record.HasGlobalId()) HashRemove(n, record.globalId);
  record.globalId = globalId;
  if (record.HasGlobalId()) HashInsert(n, globalId);
}

bool IdRegistry::HasOwner(int n) {
  return ExistsIdSystem(n) && !State().records[n].slots.empty() && State().records[n].slots[0];
}

IdSystem* IdRegistry::GetIdSystem(int n) { return ExistsIdSystem(n) ? &State().records[n] : nullptr; }

int IdRegistry::GetRecordCount() { return int(State().records.size()); }

int IdRegistry::GetUsedCount() { return kIdSystemCount - State().freeCount; }

int IdRegistry::FindIdSystemByGlobalId(const GlobalId& globalId) {
  if (globalId.IsZero()) return -1;
  const RegistryState& state = State();
  int bucket = HomeBucket(globalId);
  for (int step = 0; step < kHashBuckets && state.hash[bucket] != kEmptyBucket; ++step) {
    if (state.records[state.hash[bucket]].globalId == globalId) return state.hash[bucket];
    bucket = NextBucket(bucket);
  }
  return -1;
}

bool IdRegistry::RegisterObject(ObjectId id, IdObject* object, RegisterMode mode) {
  uint32_t number = IdNumber(id);
  if (number == 0 || !object) return false;
  int n = IdSystemOf(id);
  GrowRecords(n);
  IdSystem& record = State().records[n];
  // Every number skipped over becomes a listed gap.
  if (record.gapPlaces.size() < number) record.gapPlaces.resize(number);
  while (record.slots.size() < number) {
    uint32_t gap = uint32_t(record.slots.size());
    record.gapPlaces[gap] = uint32_t(record.gaps.size());
    record.gaps.push_back(gap);
    record.slots.push_back(IdSystem::GapSlot());
  }
  if (record.slots.size() == number) {
    record.slots.push_back(object);
    return true;
  }
  IdObject*& slot = record.slots[number];
  if (slot == object) return true;
  if (slot == IdSystem::GapSlot()) {
    uint32_t place = record.gapPlaces[number];
    uint32_t last = record.gaps.back();
    record.gaps[place] = last;
    record.gapPlaces[last] = place;
    record.gaps.pop_back();
  } else if (mode != kOverwrite) {
    return false;
  } else {
    ++version;
  }
  slot = object;
  return true;
}

void IdRegistry::UnregisterId(ObjectId id) {
  int n = IdSystemOf(id);
  uint32_t number = IdNumber(id);
  if (!ExistsIdSystem(n) || number == 0) return;
  IdSystem& record = State().records[n];
  // A gap was never used: it stays listed and free rather than becoming a
  // released number that GetNextFreeNumber would still hand out.
  if (number < record.slots.size() && !record.IsGap(number)) {
    ++version;
    record.slots[number] = IdSystem::ReleasedSlot();
  }
}

bool IdRegistry::IsIdFree(ObjectId id, RegisterMode mode) {
  int n = IdSystemOf(id);
  if (!ExistsIdSystem(n)) return true;
  uint32_t number = IdNumber(id);
  if (number == 0) return false;
  const IdSystem& record = State().records[n];
  if (mode == kOverwrite || number >= record.slots.size()) return true;
  return record.IsGap(number);
}

int IdRegistry::GetNextFreeNumber(int n) {
  if (!IsValidIdSystem(n)) {
    LogPrintf("IdRegistry::GetNextFreeNumber: id system %d is out of range", n);
    return 0;
  }
  if (!ExistsIdSystem(n)) return 1;  // a new record starts with the owner slot only
  const IdSystem& record = State().records[n];
  if (!record.gaps.empty()) return int(record.gaps.back());
  return record.slots.size() > size_t(kMaxNumber) ? 0 : int(record.slots.size());
}

void IdRegistry::UnlinkRef(IdObject& target, ObjectRef& ref) {
  for (ObjectRef** link = &target.m_refs; *link; link = &(*link)->m_next) {
    if (*link == &ref) {
      *link = ref.m_next;
      ref.m_next = nullptr;
      return;
    }
  }
}

IdObject* FindObjectById(ObjectId id) {
  if ((id & ~kIdSuffixMask) == 0) return nullptr;
  int n = IdSystemOf(id);
  // The registry is reached once: a render pass resolves every queued node here.
  const std::vector<IdSystem>& records = State().records;
  if (n < 0 || n >= int(records.size())) return nullptr;
  const IdSystem& record = records[size_t(n)];
  uint32_t number = IdNumber(id);
  if (number >= record.slots.size() || record.slots[number] == IdSystem::GapSlot()) return nullptr;
  return record.slots[number];
}
