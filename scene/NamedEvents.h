#pragma once
// Named events: the engine's broadcast bus. Any part sends an event by name with
// one argument block; every object and every class that subscribed to the name
// receives it through its script method of the same name. Nodes that are not
// enabled ((flags & 3) != 3) are skipped unless the event is forced. A receiver
// may cancel the event (CancelEvent); the sender then gets false.
//
// Delivery order: object subscribers in the order they subscribed, then, per
// class subscription in the order of subscribing, the live instances of the
// class that owns the method, then those of its subclasses depth first.
//
// Argument blocks are real word blocks: word 0 is the result slot, the arguments
// follow from word 1. Each receiver gets a fresh copy of the sender's block, so a
// handler's result never reaches the sender or the next receiver. An object
// argument becomes the block {0, object id}; an EventArgs block is passed as
// pushed (its word 0 is the first word pushed); no argument gives a zeroed block.
// Event blocks are kEventBlockWords long; a handler whose signature needs more
// words is skipped (logged).
//
// Receivers may delete objects during delivery, themselves included: a dead
// receiver is skipped and the rest still get the event. Objects subscribed during
// a delivery first hear the next event of that name. Events nest; each delivery
// pass saves the cancel flag and restores it around its own walk, so a cancel
// never leaks into an enclosing delivery.
//
// Subscriptions are global: they live until removed, until their object dies
// (the Entity destructor drops them) or until ClearEventSubscriptions. A class
// subscription holds a method of its class; it must not outlive that class.
// Main thread only.
#include <cstddef>

#include "core/Entity.h"
#include "core/Types.h"

class ClassType;
class Entity;
class Node;
class ScriptFunction;

// Words of the block each event receiver gets.
constexpr int kEventBlockWords = 64;

// An argument block built by pushing words from word 0 on ("addundolabel":
// word 0 the node's id, word 1 the label text). Objects are pushed as their ids,
// texts as pointer words, floats with FloatToWord.
struct EventArgs {
  static constexpr int Capacity = 16;

  Word words[Capacity] = {};
  uint32 count = 0;

  // Stores word at index count; beyond Capacity the word is dropped (logged).
  EventArgs& Push(Word word);
  // Pushes a typed value in its word form (one word per component), so an
  // int arrives sign-extended, a float bit-exact and a text as its pointer.
  template <typename T>
  EventArgs& PushValue(const T& value) {
    static_assert(WordCodec<T>::shape.words <= MaxWordsOfValue);
    Word valueWords[MaxWordsOfValue] = {};
    WordCodec<T>::Write(valueWords, value);
    for (int i = 0; i < WordCodec<T>::shape.words; ++i) Push(valueWords[i]);
    return *this;
  }
  static constexpr int MaxWordsOfValue = 4;
};

// Delivers the event; false when a receiver cancelled it.
bool SendEvent(const char* name, const EventArgs* args, bool forced);
// The receivers' first argument (word 1) is the object's id.
bool SendEvent(const char* name, Entity* object, bool forced);
// No argument: receivers get a zeroed block.
bool SendEvent(const char* name, std::nullptr_t, bool forced);

// Called by a receiver to stop the event it is handling.
void CancelEvent();

// Adds (name -> object, the object's method named like the event). The entry is
// kept even when the object has no such method (delivery skips it); subscribing
// twice delivers twice.
void SubscribeToEvent(const char* name, Entity* object);
// Adds the class's method named like the event (own or inherited); nothing when
// the class has none.
void SubscribeClassToEvent(const char* name, ClassType* type);
// Removes every subscription of object under name.
void UnsubscribeFromEvent(const char* name, Entity* object);
// Removes every subscription of object.
void UnsubscribeFromAllEvents(Entity* object);
// Empties both kinds of subscription.
void ClearEventSubscriptions();
// Subscriptions cleared and no cancel pending (part of the global reset).
void ResetNamedEvents();
// Hooks the event system into every Entity: a dying object drops its
// subscriptions, and every signal sent is announced as the event "sendevent".
// Called by the scene's registration.
void InstallNamedEventHooks();
// Number of object subscriptions under name (editor views and tests).
int GetNumEventSubscribers(const char* name);

// Calls object's script method of that name (own or inherited) with block (may
// be null for methods without arguments); false when there is none.
bool CallScriptFunction(Entity* object, const char* name, Word* block);
// Calls the named method on node, then on each descendant in pre-order. Unless
// forced, a node that is not enabled is skipped with its whole subtree. All calls
// get the same block.
void CallScriptFunctionInSubtree(Node* node, const char* name, Word* block, bool forced);
// Calls function on every live instance of type (instance-list order), then on
// the instances of each subclass, recursively, in child order; instances that
// are not enabled are skipped unless forced. When a call cancels, the classes
// below the one being walked are not visited. All calls get the same block.
void CallScriptFunctionOnInstances(ClassType* type, ScriptFunction* function, Word* block, bool forced);
