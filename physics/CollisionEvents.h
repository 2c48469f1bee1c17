#pragma once
// Collision events and pair signals: how the contacts of a physics pass reach
// the game once the pass is over and the scene may safely change.
//
// The near callback queues events ("trig", "probe", "collision") in one
// program-wide queue; DispatchCollisionEvents hands each to its receivers'
// subtrees. Word 0 of an event's block is the result slot and its arguments
// follow from word 1, as every script handler reads them.
//
// Volumes that trigger or probe each other are kept as touching pairs, each
// pair unordered (the later-made volume first). A pass marks the pairs it
// sees; DispatchPairSignals then sends "signalenter" for a pair that started
// touching in this pass and "signalleave" for one the pass did not mark, and
// advances the pass stamp. A pair holds its volumes by weak references: a
// pair whose volume died is dropped, and the survivor gets its leave signal
// (with no activator) when its enter was sent. A volume without an id cannot
// be referenced and is never kept as touching (logged once).
//
// Handlers may destroy receivers, volumes or the physics master: the queue is
// taken before delivery (events queued meanwhile wait for the next dispatch),
// receivers and volumes are looked up again before each call, and a dispatch
// that a handler starts inside another of its kind returns at once.
// ResetCollisionEvents (part of physics' global reset) empties everything.
// Main thread only.
#include <cstddef>

#include "core/ObjectRef.h"
#include "core/Types.h"

class CollisionVolume;

struct CollisionEvent {
  static constexpr int kWords = 16;

  Word block[kWords] = {};     // word 0 the result slot, the arguments from word 1
  const char* name = nullptr;  // "trig", "probe" or "collision"
  ObjectRef receiver1;         // either may be empty
  ObjectRef receiver2;
};

// The three event names.
extern const char* const kTrigEventName;
extern const char* const kProbeEventName;
extern const char* const kCollisionEventName;

// Appends a copy.
void QueueCollisionEvent(const CollisionEvent& event);
std::size_t GetQueuedCollisionEventCount();
const CollisionEvent* GetQueuedCollisionEvent(std::size_t index);
// Delivers every event queued so far, in order: on receiver 1 and each of
// its descendants in pre-order, disabled nodes included, then on receiver 2.
// Each receiver gets a fresh copy of the block.
void DispatchCollisionEvents();

struct TouchingPair {
  ObjectRef volume[2];       // the later-made volume first; empty once it died
  uint32 lastStamp = 0;      // the pass that last marked the pair
  uint32 firstStamp = 0;     // the pass that first marked it
  uint8 enterSent[2] = {};   // whether each volume's enter signal went out
};

// The pair's index in the list, in either order; -1 when absent.
int FindPairIndex(CollisionVolume* a, CollisionVolume* b);
// Adds the pair stamped with the present pass, or stamps it anew.
void MarkTouching(CollisionVolume* a, CollisionVolume* b);
// Enter signals for pairs new in this pass, leave signals (and removal) for
// pairs not marked in it; then the pass stamp grows by one.
void DispatchPairSignals();
int GetTouchingPairCount();
const TouchingPair* GetTouchingPair(int index);
uint32 GetPassStamp();

// Queue and pairs emptied, stamp 0.
void ResetCollisionEvents();
