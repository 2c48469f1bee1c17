#include "physics/CollisionEvents.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "collision/shapes/CollisionVolume.h"
#include "core/IdObject.h"
#include "core/Log.h"
#include "core/Signal.h"
#include "scene/NamedEvents.h"
#include "scene/Node.h"

const char* const kTrigEventName = "trig";
const char* const kProbeEventName = "probe";
const char* const kCollisionEventName = "collision";

namespace {

// The signal values of the two outputs.
constexpr float kEnterValue = 1.0f;
constexpr float kLeaveValue = 0.0f;
// The leave signal comes from the volume's output pin 1.
constexpr uint32 kLeavePin = 1;

// Owns the pairs' references, so they empty when a volume dies and follow it
// when its id changes.
class PairReferenceOwner : public IdObject {};

PairReferenceOwner g_referenceOwner;
std::vector<CollisionEvent> g_queue;
// Pointers, so that a pair's references never move while they are tracked.
std::vector<std::unique_ptr<TouchingPair>> g_pairs;
uint32 g_passStamp = 0;
bool g_dispatchingEvents = false;
bool g_dispatchingSignals = false;
bool g_idlessLogged = false;

// The later-made volume first, as the spaces order their pairs.
void OrderPair(CollisionVolume*& a, CollisionVolume*& b) {
  if (a->GetSerial() < b->GetSerial()) std::swap(a, b);
}

CollisionVolume* Resolve(const ObjectRef& ref) {
  return ref.GetId() ? dynamic_cast<CollisionVolume*>(static_cast<Entity*>(ref.Get())) : nullptr;
}

void DeliverTo(const ObjectRef& receiver, const CollisionEvent& event) {
  Node* node = receiver.GetId() ? FindNodeById(receiver.GetId()) : nullptr;
  if (!node) return;
  // A handler whose signature asks for more words reads zeros, never past the block.
  Word block[kEventBlockWords] = {};
  std::memcpy(block, event.block, sizeof event.block);
  CallScriptFunctionInSubtree(node, event.name, block, true);
}

// One output of the volume: pin 0 "enter" (signalenter), pin 1 "leave" (signalleave).
void SendPairSignal(CollisionVolume* volume, CollisionVolume* activator, bool enter) {
  ObjectId target = enter ? volume->GetSignalEnterId() : volume->GetSignalLeaveId();
  if (!target) return;
  ObjectId caller = volume->GetId() | (enter ? 0u : MakeObjectId(0, 0, kLeavePin));
  SendSignal(ObjectRef::FromId(caller), ObjectRef::FromId(target), activator, enter ? kEnterValue : kLeaveValue);
}

// The leave signals of a pair that stops: each live volume whose enter went out.
void SendLeaves(TouchingPair& pair) {
  for (int k = 0; k < 2; ++k) {
    CollisionVolume* self = Resolve(pair.volume[k]);
    if (self && pair.enterSent[k]) SendPairSignal(self, Resolve(pair.volume[1 - k]), false);
  }
}

void SendEnters(TouchingPair& pair) {
  for (int k = 0; k < 2; ++k) {
    CollisionVolume* self = Resolve(pair.volume[k]);
    CollisionVolume* other = Resolve(pair.volume[1 - k]);
    if (!self || !other || !self->PassesCollisionFilter(other)) continue;
    pair.enterSent[k] = 1;
    SendPairSignal(self, other, true);
  }
}

}  // namespace

// --- the event queue -----------------------------------------------------------------

void QueueCollisionEvent(const CollisionEvent& event) { g_queue.push_back(event); }

std::size_t GetQueuedCollisionEventCount() { return g_queue.size(); }

const CollisionEvent* GetQueuedCollisionEvent(std::size_t index) {
  return index < g_queue.size() ? &g_queue[index] : nullptr;
}

void DispatchCollisionEvents() {
  if (g_dispatchingEvents) return;
  g_dispatchingEvents = true;
  std::vector<CollisionEvent> events;
  events.swap(g_queue);
  for (const CollisionEvent& event : events) {
    if (!event.name) continue;
    DeliverTo(event.receiver1, event);
    DeliverTo(event.receiver2, event);
  }
  g_dispatchingEvents = false;
}

// --- touching pairs ------------------------------------------------------------------

int FindPairIndex(CollisionVolume* a, CollisionVolume* b) {
  if (!a || !b) return -1;
  for (std::size_t i = 0; i < g_pairs.size(); ++i) {
    CollisionVolume* first = Resolve(g_pairs[i]->volume[0]);
    CollisionVolume* second = Resolve(g_pairs[i]->volume[1]);
    if ((first == a && second == b) || (first == b && second == a)) return int(i);
  }
  return -1;
}

void MarkTouching(CollisionVolume* a, CollisionVolume* b) {
  if (!a || !b || a == b) return;
  if (!a->GetId() || !b->GetId()) {
    if (!g_idlessLogged)
      LogPrintf("MarkTouching: %s or %s has no id and cannot be kept as touching; no enter or leave signals",
                a->GetDisplayName().c_str(), b->GetDisplayName().c_str());
    g_idlessLogged = true;
    return;
  }
  int index = FindPairIndex(a, b);
  if (index >= 0) {
    g_pairs[size_t(index)]->lastStamp = g_passStamp;
    return;
  }
  OrderPair(a, b);
  auto pair = std::unique_ptr<TouchingPair>(
      new TouchingPair{{ObjectRef(&g_referenceOwner), ObjectRef(&g_referenceOwner)}});
  pair->volume[0].Set(a->GetId());
  pair->volume[1].Set(b->GetId());
  pair->firstStamp = pair->lastStamp = g_passStamp;
  g_pairs.push_back(std::move(pair));
}

void DispatchPairSignals() {
  if (g_dispatchingSignals) return;
  g_dispatchingSignals = true;
  for (std::size_t i = 0; i < g_pairs.size();) {
    TouchingPair& pair = *g_pairs[i];
    bool alive = Resolve(pair.volume[0]) && Resolve(pair.volume[1]);
    if (alive && pair.firstStamp == g_passStamp) SendEnters(pair);
    // A handler of the enter signals may have destroyed a volume.
    alive = alive && Resolve(pair.volume[0]) && Resolve(pair.volume[1]);
    if (alive && pair.lastStamp >= g_passStamp) {
      ++i;
      continue;
    }
    SendLeaves(pair);
    g_pairs.erase(g_pairs.begin() + std::ptrdiff_t(i));
  }
  ++g_passStamp;
  g_dispatchingSignals = false;
}

int GetTouchingPairCount() { return int(g_pairs.size()); }

const TouchingPair* GetTouchingPair(int index) {
  return index >= 0 && index < int(g_pairs.size()) ? g_pairs[size_t(index)].get() : nullptr;
}

uint32 GetPassStamp() { return g_passStamp; }

void ResetCollisionEvents() {
  g_queue.clear();
  g_pairs.clear();
  g_passStamp = 0;
  g_dispatchingEvents = false;
  g_dispatchingSignals = false;
  g_idlessLogged = false;
}
