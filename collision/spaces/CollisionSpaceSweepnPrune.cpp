/*
 * Runs a collision space on the array sweep-and-prune engine, whose box owners are the volume
 * pointers themselves. Volume changes reach the engine at once through AddToEngine, RemoveObject
 * and UpdateObject, while the adds, removes and updates counters track which kind of batch is
 * pending. DumpPairs settles that batch, and its create and delete callbacks keep one CachedPair
 * record per kept pair, the engine pair's user word set to 1 when a record exists. BroadPhase then
 * drops records with no engine pair behind them, and NarrowPhase tests the records that remain. A
 * static list of live spaces in creation order backs the editor's layer menu.
 */
#include "collision/spaces/CollisionSpaceSweepnPrune.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

#include "collision/shapes/CollisionVolume.h"
#include "core/ClassType.h"
#include "core/Log.h"
#include "core/ScalarProperty.h"
#include "core/ScriptFunction.h"
#include "core/ValidityCheck.h"
#include "core/math/Matrix4.h"
#include "scene/RenderServices.h"
#include "scene/ShellServices.h"

namespace {

constexpr uint32 kAabbColour = 0xFFFF0000u;

// Every live space in construction order: the constructor appends and the destructor erases, so
// when an earlier space is destroyed the later ones move down, and layer 0 is the oldest space
// still alive.
std::vector<CollisionSpaceSweepnPrune*>& LiveSpaces() {
  static std::vector<CollisionSpaceSweepnPrune*> spaces;
  return spaces;
}

bool IsStatic(const CollisionVolume* volume) { return (volume->GetFlagsCopy() & COLL_STATIC) != 0; }
// Enabled means both enable bits are set; one of them alone is not enough.
bool IsEnabled(const CollisionVolume* volume) { return (volume->GetFlags() & kBothEnableBits) == kBothEnableBits; }

// The pairs the cache keeps: two different volumes, not both static, both
// enabled.
bool KeepsPair(const CollisionVolume* a, const CollisionVolume* b) {
  if (a == b || (IsStatic(a) && IsStatic(b))) return false;
  // Since a must have both bits, the equality asks the same of b. A pair of two static volumes
  // never gets a record, so static scenery is only tested against moving volumes.
  return IsEnabled(a) && (b->GetFlags() & kBothEnableBits) == (a->GetFlags() & kBothEnableBits);
}

// Flattens the volume's world box into the engine's layout: the three minima, then the three
// maxima.
void BoxOf(CollisionVolume* volume, float out[6]) {
  const AABB& box = volume->GetAABB();
  out[0] = box.min.x;
  out[1] = box.min.y;
  out[2] = box.min.z;
  out[3] = box.max.x;
  out[4] = box.max.y;
  out[5] = box.max.z;
}

}  // namespace

ClassType* CollisionSpaceSweepnPrune::ClassRecord = nullptr;

CollisionSpaceSweepnPrune::CollisionSpaceSweepnPrune() { LiveSpaces().push_back(this); }

CollisionSpaceSweepnPrune::~CollisionSpaceSweepnPrune() {
  auto& spaces = LiveSpaces();
  spaces.erase(std::remove(spaces.begin(), spaces.end(), this), spaces.end());
  ClearPairs();
  // The base RemoveVolume is called instead of this class's override, which would rebuild the pair
  // cache after every single volume.
  while (volumes) {
    volumes->SetSweepHandle(-1);
    CollisionSpace::RemoveVolume(volumes);
  }
  engine.Release();
}

ClassType* CollisionSpaceSweepnPrune::GetClass() const { return ClassRecord; }

// Create callback of DumpPairs. Its return value becomes the engine pair's user word: 0 when the
// filter rejects the pair or no record could be made, 1 otherwise. OnPairDeleted and
// DropUnlistedPairs read that word.
uintptr_t CollisionSpaceSweepnPrune::OnPairCreated(uintptr_t a, uintptr_t b, void* space) {
  auto* self = static_cast<CollisionSpaceSweepnPrune*>(space);
  auto* first = reinterpret_cast<CollisionVolume*>(a);
  auto* second = reinterpret_cast<CollisionVolume*>(b);
  if (!KeepsPair(first, second)) return 0;
  // The record itself may move in the cache; the word only says one exists.
  return self->FindOrAddPair(first, second) ? 1 : 0;
}

// A word of 0 means OnPairCreated made no record, so there is nothing to find. Otherwise the
// record is looked up by its two volumes, since its address is not kept.
void CollisionSpaceSweepnPrune::OnPairDeleted(uintptr_t a, uintptr_t b, void* space, uintptr_t word) {
  if (!word) return;
  auto* self = static_cast<CollisionSpaceSweepnPrune*>(space);
  CachedPair* record =
      self->FindPair(reinterpret_cast<CollisionVolume*>(a), reinterpret_cast<CollisionVolume*>(b));
  if (record) self->RemovePair(record);
}

// Settles every pending engine batch with both callbacks, so the records follow the pairs the
// engine created and lost. All three counters reset because nothing is pending afterwards.
void CollisionSpaceSweepnPrune::UpdatePairs() {
  engine.DumpPairs(&OnPairCreated, &OnPairDeleted, this, nullptr);
  adds = removes = updates = 0;
}

// Settles the engine with no callbacks, so its lost pairs touch no record. It then makes a record,
// starting from an empty cache, for each pair the engine holds. The low two bits of the owner
// words carry pair flags, so they are masked off to get the volume pointers.
void CollisionSpaceSweepnPrune::RebuildPairs() {
  ClearPairs();
  const SapPair* pairs = nullptr;
  int count = engine.DumpPairs(nullptr, nullptr, nullptr, &pairs);
  // The callbacks were skipped: the user words are set here.
  auto* records = const_cast<SapPair*>(pairs);
  for (int i = 0; i < count; ++i) {
    SapPair& pair = records[i];
    auto* a = reinterpret_cast<CollisionVolume*>(pair.object0 & ~uintptr_t(3));
    auto* b = reinterpret_cast<CollisionVolume*>(pair.object1 & ~uintptr_t(3));
    pair.userData = KeepsPair(a, b) && FindOrAddPair(a, b) ? 1 : 0;
  }
  pairsValid = true;
}

// A cache marked invalid, after a removal or RefreshPairList, is rebuilt from the engine's full
// pair list; otherwise only the changes since the last settle are applied.
void CollisionSpaceSweepnPrune::BroadPhase() {
  if (pairsValid)
    UpdatePairs();
  else
    RebuildPairs();
  adds = removes = updates = 0;
  DropUnlistedPairs();
}

void CollisionSpaceSweepnPrune::DropUnlistedPairs() {
  // Records the generic path stored for pairs the engine does not keep (a
  // script's IsCollidingWith) would otherwise stay and be walked every step.
  for (int32 i = GetActivePairCount(); i-- > 0;) {
    CachedPair* record = GetActivePair(i);
    int32 first = record->first->GetSweepHandle(), second = record->second->GetSweepHandle();
    // A volume with handle -1 has left the engine, so its records are always dropped. The engine's
    // FindPair takes box indices, the low 16 bits of each handle.
    const SapPair* pair =
        first >= 0 && second >= 0 ? engine.FindPair(uint32(first) & 0xFFFF, uint32(second) & 0xFFFF) : nullptr;
    if (!pair || !pair->userData) RemovePair(record);
  }
}

void CollisionSpaceSweepnPrune::NarrowPhase(void*, CollisionCallback callback) {
  // A null callback returns at once, with no log line.
  if (!callback) return;
  // A callback may not add or remove records; walk by index all the same.
  for (int32 i = 0; i < GetActivePairCount(); ++i) TestPair(GetActivePair(i), callback);
}

void CollisionSpaceSweepnPrune::CollideWith(void*, CollisionVolume*, CollisionCallback) {}

uint32 CollisionSpaceSweepnPrune::AddToEngine(CollisionVolume* volume, int32 slot) {
  float box[6];
  BoxOf(volume, box);
  return engine.AddObject(reinterpret_cast<uintptr_t>(volume), uint32(slot), box);
}

void CollisionSpaceSweepnPrune::AddVolume(CollisionVolume* volume) {
  // A volume already in this space is not added twice. While maxvolumes is at its default of 0,
  // every volume is refused with the validity message.
  if (!volume || volume->GetSpace() == this) return;
  if (!ValidityCheck(engineVolumes < maxvolumes && !freeSlots.empty(), "Max volumes reached in sweep-n-prune space"))
    return;
  // An add may not join a batch of removals or updates, so such a batch is settled first.
  if (removes || updates) UpdatePairs();
  // After SetMaxVolumes refilled freeSlots, its back is the lowest free slot.
  int32 slot = freeSlots.back();
  uint32 box = AddToEngine(volume, slot);
  // If the engine refuses the box, the slot stays free and the volume stays outside the space.
  if (box == ArraySweepAndPrune::kInvalid) return;
  freeSlots.pop_back();
  // Packs the handle. Box 5 in slot 2 gives 5 + 2 × 65536 = 131077; RemoveVolume reads the slot
  // back with >> 16, and the box with & 0xFFFF.
  volume->SetSweepHandle(int32(box) + slot * 65536);
  ++engineVolumes;
  CollisionSpace::AddVolume(volume);
  ++adds;
}

void CollisionSpaceSweepnPrune::RemoveVolume(CollisionVolume* volume) {
  if (!volume || volume->GetSpace() != this) return;
  // A removal may not join a batch of adds or updates, so such a batch is settled first.
  if (adds || updates) UpdatePairs();
  int32 handle = volume->GetSweepHandle();
  if (handle >= 0) {
    // The freed slot goes to the back, so the next AddVolume takes it first.
    freeSlots.push_back(handle >> 16);
    engine.RemoveObject(uint32(handle) & 0xFFFF);
    --engineVolumes;
  }
  CollisionSpace::RemoveVolume(volume);
  volume->SetSweepHandle(-1);
  ++removes;
  // With the cache marked invalid, the BroadPhase below settles the removal and rebuilds every
  // record from the engine's pair list, so no record of the removed volume survives.
  pairsValid = false;
  BroadPhase();
}

void CollisionSpaceSweepnPrune::UpdateVolume(CollisionVolume* volume) {
  if (!volume || volume->GetSpace() != this) return;
  // The base update runs even for a volume outside the engine, with handle -1.
  CollisionSpace::UpdateVolume(volume);
  int32 handle = volume->GetSweepHandle();
  if (handle < 0) return;
  if (adds || removes) UpdatePairs();
  float box[6];
  BoxOf(volume, box);
  // The engine moves the box's end points now and queues the pairs it gained or lost; the
  // callbacks for them run at the next settle.
  engine.UpdateObject(uint32(handle) & 0xFFFF, box);
  ++updates;
}

void CollisionSpaceSweepnPrune::SetMaxVolumes(int32 value) {
  // Shrinking only lowers the limit; freeSlots is rebuilt only when the limit grows.
  if (value == 0 || value < engineVolumes || value > MaxVolumesLimit) return;
  if (value > maxvolumes) {
    // Slots in use stay taken; the rest are refilled so that the lowest is
    // taken first.
    std::vector<bool> used(size_t(value), false);
    for (CollisionVolume* volume = volumes; volume; volume = volume->GetNextInSpace())
      if (volume->GetSweepHandle() >= 0 && (volume->GetSweepHandle() >> 16) < value)
        used[size_t(volume->GetSweepHandle() >> 16)] = true;
    freeSlots.clear();
    // Example: growing to 4 with slot 1 taken leaves freeSlots as 3, 2, 0, so slot 0 is handed out
    // first.
    for (int32 slot = value - 1; slot >= 0; --slot)
      if (!used[size_t(slot)]) freeSlots.push_back(slot);
  }
  maxvolumes = value;
}

void CollisionSpaceSweepnPrune::RefreshAll() {
  // Every box leaves the engine. The DumpPairs without callbacks settles that removal, so no
  // delete callback reaches the records about to be cleared.
  for (CollisionVolume* volume = volumes; volume; volume = volume->GetNextInSpace())
    if (volume->GetSweepHandle() >= 0) engine.RemoveObject(uint32(volume->GetSweepHandle()) & 0xFFFF);
  engine.DumpPairs(nullptr, nullptr, nullptr, nullptr);
  ClearPairs();
  for (CollisionVolume* volume = volumes; volume; volume = volume->GetNextInSpace()) {
    int32 handle = volume->GetSweepHandle();
    if (handle < 0) continue;
    // Each volume keeps its slot, but the engine may hand it a different box index, so the handle
    // is written again.
    uint32 box = AddToEngine(volume, handle >> 16);
    volume->SetSweepHandle(int32(box) + (handle >> 16) * 65536);
  }
  // Settling with callbacks finds every pair among the re-added boxes and makes their records.
  UpdatePairs();
  pairsValid = true;
}

int CollisionSpaceSweepnPrune::Render() {
  RenderServices& services = GetRenderServices();
  if (spaceflags & SHOW_AABBS) {
    services.SetWorldTransform(Matrix4());
    // Only volumes in at least one active pair are drawn, each once even when it is in several
    // pairs. While the cache awaits a rebuild, no box is drawn.
    if (pairsValid) {
      std::unordered_set<CollisionVolume*> drawn;
      for (int32 i = 0; i < GetActivePairCount(); ++i) {
        CachedPair* record = GetActivePair(i);
        for (CollisionVolume* volume : {record->first, record->second}) {
          if (!drawn.insert(volume).second) continue;
          const AABB& box = volume->GetAABB();
          DrawDebugWireBox(box.min, box.max, kAabbColour);
        }
      }
    }
  }
  // The statistics text shows the engine volume count and the active record count.
  if ((renderflags & RENDER_GIZMO) || HasFlag(ShowStatisticsFlag)) {
    char text[96];
    std::snprintf(text, sizeof text, "%d nodes, %d overlapping pairs", engineVolumes, GetActivePairCount());
    services.DrawDebugText(10, 100, text, GetColorARGB());
  }
  return 0;
}

CollisionSpaceSweepnPrune* CollisionSpaceSweepnPrune::GetLayerSpace(int layer) {
  auto& spaces = LiveSpaces();
  // The layer is an index into the live-space list; an index out of range gives null.
  return layer >= 0 && size_t(layer) < spaces.size() ? spaces[size_t(layer)] : nullptr;
}

bool CollisionSpaceSweepnPrune::ToggleLayer(int layer) {
  CollisionSpaceSweepnPrune* space = GetLayerSpace(layer);
  if (!space) return false;
  space->spaceflags ^= SHOW_VOLUMES;
  return true;
}

bool CollisionSpaceSweepnPrune::IsLayerChecked(int layer) {
  CollisionSpaceSweepnPrune* space = GetLayerSpace(layer);
  return space && (space->spaceflags & SHOW_VOLUMES);
}

bool CollisionSpaceSweepnPrune::LayerMenuHandler(int code, int query) {
  // The query codes the menu passes: 0 runs the toggle, 1 asks whether the item is enabled, and 2
  // asks whether it is checked.
  enum : int { kExecute = 0, kEnabled = 1, kChecked = 2 };
  switch (query) {
    case kExecute: return ToggleLayer(code);
    case kEnabled: return GetLayerSpace(code) != nullptr;
    case kChecked: return IsLayerChecked(code);
    default: return false;
  }
}

namespace {
Entity* CreateCollisionSpaceSweepnPrune() { return new CollisionSpaceSweepnPrune; }

// The editor's two layer toggles: picture, code (the layer), name.
struct LayerItem {
  int image;
  int layer;
  const char* name;
};
constexpr LayerItem kLayerItems[] = {{22, 0, "Collision layer"}, {23, 1, "Area layer"}};
}  // namespace

void RegisterCollisionSpaceSweepnPruneClass() {
  // A second call returns at once. The parent class is registered first, so that SetParent finds
  // its record.
  if (CollisionSpaceSweepnPrune::ClassRecord) return;
  RegisterCollisionSpaceClass();
  auto* type = new ClassType("CollisionSpaceSweepnPrune", &CreateCollisionSpaceSweepnPrune,
                             &CollisionSpaceSweepnPrune::ClassRecord);
  CollisionSpaceSweepnPrune::ClassRecord = type;
  type->SetParent(CollisionSpace::ClassRecord);
  type->SetCategory("Collision");
  type->AddProperty("maxvolumes", new IntProperty, Getter<&CollisionSpaceSweepnPrune::GetMaxVolumes>,
                    Setter<&CollisionSpaceSweepnPrune::SetMaxVolumes>)
      ->SetDefault(int32{0});
  type->AddProperty("spaceflags:show_volumes,show_aabbs,show_active_overlaps_only", new BitfieldProperty,
                    Getter<&CollisionSpaceSweepnPrune::GetSpaceFlags>, Setter<&CollisionSpaceSweepnPrune::SetSpaceFlags>)
      ->SetDefault(uint32{0});
  type->AddMethod("RefreshPairList()", Native<&CollisionSpaceSweepnPrune::RefreshPairList>, FUNCTION_METHOD_AND_COMMAND);
  type->AddMethod("RefreshAll()", Native<&CollisionSpaceSweepnPrune::RefreshAll>, FUNCTION_METHOD_AND_COMMAND);
  // Adds the two layer items to the editor's menu, both handled by LayerMenuHandler, with the
  // layer as the code.
  for (const LayerItem& item : kLayerItems)
    GetShellServices().AddMenuItem(item.image, item.layer, true, item.name, "Layer",
                                   &CollisionSpaceSweepnPrune::LayerMenuHandler);
}
